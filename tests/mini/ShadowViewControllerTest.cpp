/*
 * Tests the popover page that keeps one note per document of the program in front. Each test
 * starts a real child process and describes it as a RunningApplication. It may write a shell
 * script, named after the program's identifier in the private user scripts folder, that prints the
 * documents as JSON. It then builds a ShadowViewController and sets the current application, which
 * starts the listing. The tests then watch the popup, the text editor, the notices and the stored
 * ShadowDocument records. The usual order is script, stored notes, page, setCurrentApp, then
 * waitForList before any check, because listing and note reading run asynchronously.
 */
#include "ShadowViewController.h"
#include "ShadowScripts.h"

#include "CoreNotifications.h"
#include "LoopbackHttpServer.h"
#include "MiniTestSupport.h"
#include "NoteWriterSupport.h"
#include "Extensions/StringAdditions.h"
#include "TextEditor/TextEditorView.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace penwick;

namespace {

// Identifier of the program under test. Listing scripts are looked up as this identifier plus
// ".sh", and storeNote tags notes with it, so the page finds notes written by the helper as notes
// of this program.
const QString kId = QStringLiteral("org.example.Editor");

// Gives each test the database of the base fixture, private folders for scripts, and a live
// process with a RunningApplication that points at it. Tests change the copy in app freely,
// because SetUp builds it again for the next test.
class ShadowViewControllerTest : public test::MiniDatabaseTest {
protected:
    // Raises the script time limit for the test, starts the child and fills in app. It clears the
    // tracker so that the first setCurrentApp in a test counts as a change.
    void SetUp() override
    {
        test::MiniDatabaseTest::SetUp();
        // The page is tested on what scripts answer, with all the time a busy machine may need
        // to run them; the time limit itself is tested with the scripts alone.
        ShadowScripts::setTimeoutMs(10 * 60 * 1000);
        // A sleeping process supplies a real pid whose /proc entry can be read. Sixty seconds
        // outlasts a test, and TearDown kills it in any case.
        program.start(QStringLiteral("sleep"), { QStringLiteral("60") });
        ASSERT_TRUE(program.waitForStarted(60000));
        app.pid = program.processId();
        app.identifier = kId;
        app.localizedName = QStringLiteral("Example Editor");
        // Resolves the /proc/<pid>/exe link to the real binary of the child. When no script lists
        // documents, the program's own entry is stored under this path, as the tests without a
        // script expect.
        app.executablePath = QFileInfo(QStringLiteral("/proc/%1/exe").arg(app.pid)).symLinkTarget();
        app.windowTitle = QStringLiteral("two.md - Example Editor");
        // Both slots are cleared, or the application from an earlier test could remain as previous
        // or current and change which program the page shows.
        AppTracker::sharedInstance().setPrevApp(std::nullopt);
        AppTracker::sharedInstance().setCurrentApp(std::nullopt);
    }
    // Undoes what the tests and SetUp changed, in reverse order, so that no state leaks into the
    // next test.
    void TearDown() override
    {
        AppTracker::sharedInstance().setDelegate(nullptr);
        // ANewNoteStartsWithItsSourceWhenAsked turns this default on. Without the removal, later
        // new notes would start with a source line.
        platform::UserDefaults::standard().removeObject(QStringLiteral("autoInsertSourcePath"));
        // The child gets no chance to exit cleanly; waitForFinished reaps it so it does not
        // outlive the test.
        program.kill();
        program.waitForFinished(5000);
        // Puts the shared script time limit back, because SetUp raised it for this test only.
        ShadowScripts::setTimeoutMs(ShadowScripts::kTimeoutMs);
        test::MiniDatabaseTest::TearDown();
    }
    // Writes a listing script that prints three documents, the second marked active. The popup
    // therefore holds the program at index 0 and one.md, two.md and three.md at 1 to 3, with
    // two.md (index 2) chosen at first.
    void writeListingScript()
    {
        test::PrivateFolders::write(folders.userScripts() + kId + QStringLiteral(".sh"), R"(#!/bin/sh
echo '[{"title":"one.md","path":"/docs/one.md"},{"title":"two.md","path":"/docs/two.md","active":true},{"title":"three.md","path":"/docs/three.md"}]'
)");
    }
    // The program's script has answered.
    static void waitForList(const ShadowViewController& page)
    {
        // Both flags must settle: the script has to finish, and so does reading the note of the
        // entry it picked. Otherwise the editor could still show the previous text.
        ASSERT_TRUE(test::waitUntil([&] { return !page.isListing() && !page.isReadingNote(); }, 60000));
    }
    // Collects the popup's item texts in display order, so a test can compare the whole list in
    // one check.
    QStringList popupTitles(const ShadowViewController& page)
    {
        QStringList titles;
        for (int i = 0; i < page.shadowListPopUpBtn()->count(); ++i)
            titles << page.shadowListPopUpBtn()->itemText(i);
        return titles;
    }
    // Adds a record with a fresh id for the given path, tagged with kId. Realm::write returns an
    // error only on failure, so an empty optional means the note is stored.
    void storeNote(const QString& path, const QString& content)
    {
        ShadowDocument note;
        note.setId(makeRecordId());
        note.setPath(path);
        note.setSourceIdentifier(kId);
        note.setContent(content);
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }).has_value());
    }

    // Private home and scripts folders for the test. Listing scripts are written under
    // folders.userScripts().
    test::PrivateFolders folders;
    // The child process whose pid and executable path identify the program in app.
    QProcess program;
    RunningApplication app;
};

// The entry marked active in the script's answer is selected, at index 2 after the program itself,
// and its stored note and path are shown.
TEST_F(ShadowViewControllerTest, TheScriptsActiveDocumentIsSelectedWithItsNote)
{
    writeListingScript();
    storeNote(QStringLiteral("/docs/two.md"), QStringLiteral("note of two"));
    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    EXPECT_EQ(popupTitles(page), (QStringList { QStringLiteral("Example Editor"), QStringLiteral("one.md"),
                                                QStringLiteral("two.md"), QStringLiteral("three.md") }));
    EXPECT_EQ(page.shadowListPopUpBtn()->currentIndex(), 2);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("note of two"));
    EXPECT_EQ(page.pathLbl()->text(), QStringLiteral("/docs/two.md"));
    // The program's own entry, first in the list, carries the page's window title as its tool tip.
    EXPECT_EQ(page.shadowList()[0].toolTip, page.windowTitle());
}

// With no script, the list holds the program alone, and a note typed there is keyed on the
// executable path. Its title and source name come from localizedName.
TEST_F(ShadowViewControllerTest, WithoutAScriptOnlyTheProgramIsListed)
{
    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    EXPECT_EQ(popupTitles(page), QStringList { QStringLiteral("Example Editor") });
    page.textEditor()->insertText(QStringLiteral("about the program"));
    // saveDocument returns an error only when the save could not be queued. The write itself
    // finishes later, hence the wait that follows.
    ASSERT_FALSE(page.saveDocument().has_value());
    ASSERT_TRUE(test::waitForNotesWritten());
    const auto notes = ShadowDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].path(), app.executablePath);
    EXPECT_EQ(notes[0].sourceIdentifier(), kId);
    EXPECT_EQ(notes[0].sourceName(), QStringLiteral("Example Editor"));
    EXPECT_EQ(notes[0].title(), QStringLiteral("Example Editor"));
    EXPECT_EQ(notes[0].content(), QStringLiteral("about the program"));
}

// With autoInsertSourcePath on, the empty note of the active entry starts with its path in
// italics. A document that already has a note shows that note unchanged.
TEST_F(ShadowViewControllerTest, ANewNoteStartsWithItsSourceWhenAsked)
{
    writeListingScript();
    storeNote(QStringLiteral("/docs/one.md"), QStringLiteral("stored"));
    platform::UserDefaults::standard().setValue(QStringLiteral("autoInsertSourcePath"), true);
    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("*Source: /docs/two.md*\n"));
    // The inserted source line does not count as an edit, so leaving this note would write
    // nothing.
    EXPECT_FALSE(page.canSaveNote()) << "the inserted line is no typing";
    // Index 1 is one.md, the entry with a stored note.
    page.changeShadowListPopUpSelection(1);
    ASSERT_TRUE(test::waitForNoteRead(page));
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("stored"));
}

// Leaving a note that was only shown writes nothing. Leaving a typed note writes it. Later saves
// of that note post UPDATED after the first ADDED, each sent by the page and carrying the
// document's path.
TEST_F(ShadowViewControllerTest, SwitchingSavesOnlyATypedNoteAndPostsAddedThenUpdated)
{
    writeListingScript();
    std::vector<platform::Notification> posted;
    // Observes every notification name and keeps only those whose name starts with "ShadowNote",
    // so that notices from the database or the tracker do not enter the count.
    auto observation = platform::NotificationCenter::defaultCenter().observe(
        QString(), nullptr, [&](const platform::Notification& n) {
            if (n.name.startsWith(QStringLiteral("ShadowNote")))
                posted.push_back(n);
        });
    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    page.changeShadowListPopUpSelection(1); // two.md untouched: nothing saved
    ASSERT_TRUE(test::waitForNoteRead(page));
    EXPECT_TRUE(ShadowDocument::fetchAllItems().isEmpty());
    EXPECT_TRUE(posted.empty());
    page.textEditor()->insertText(QStringLiteral("first words"));
    // Index 3 is three.md; the switch away from one.md is what saves the typed text.
    page.changeShadowListPopUpSelection(3);
    ASSERT_TRUE(test::waitForNoteRead(page));
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_EQ(ShadowDocument::fetchAllItems().size(), 1);
    EXPECT_EQ(ShadowDocument::fetchAllItems()[0].path(), QStringLiteral("/docs/one.md"));
    EXPECT_EQ(ShadowDocument::fetchAllItems()[0].title(), QStringLiteral("one.md"));
    page.changeShadowListPopUpSelection(1);
    ASSERT_TRUE(test::waitForNoteRead(page));
    page.textEditor()->moveCursor(QTextCursor::End);
    // Appending to the note read back gives "first words, more", which the second save stores as
    // an update of the same record.
    page.textEditor()->insertText(QStringLiteral(", more"));
    ASSERT_FALSE(page.saveDocument().has_value());
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].name, CoreNotifications::SHADOW_NOTE_ADDED);
    EXPECT_EQ(posted[1].name, CoreNotifications::SHADOW_NOTE_UPDATED);
    for (const auto& n : posted) {
        EXPECT_EQ(n.object, &page);
        EXPECT_EQ(n.userInfo.value(CoreNotifications::SHADOW_NOTE_PAYLOAD).toString(), QStringLiteral("/docs/one.md"));
    }
    EXPECT_EQ(ShadowDocument::fetchAllItems()[0].content(), QStringLiteral("first words, more"));
}

// A note saved when the page hides is found again after the database is closed and opened anew in
// the same folder.
TEST_F(ShadowViewControllerTest, ANoteIsFoundAgainAfterARestart)
{
    writeListingScript();
    {
        ShadowViewController page;
        AppTracker::sharedInstance().setCurrentApp(app);
        waitForList(page);
        page.textEditor()->insertText(QStringLiteral("remember me"));
        // The page must be shown before it is hidden, so that hiding triggers the save.
        test::showAndRead(page);
        page.hide(); // the disappearance save
        ASSERT_TRUE(test::waitForNotesWritten());
    }
    // Reopening in the base fixture's folder makes the note come from disk, not from an open
    // database.
    RealmSetup::close();
    ASSERT_TRUE(RealmSetup::setupInFolder(folder));
    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("remember me"));
    // A note found in the database counts as savable at once, unlike the source line inserted into
    // a new note.
    EXPECT_TRUE(page.canSaveNote());
}

// When the tracked current program is this test binary, the page treats the previous program as
// the one it follows. With no script for that program, only its own entry is listed.
TEST_F(ShadowViewControllerTest, PenwickMiniItselfStandsForThePreviousProgram)
{
    ShadowViewController page;
    RunningApplication self;
    self.pid = QCoreApplication::applicationPid();
    self.identifier = QStringLiteral("PenwickMini");
    self.localizedName = QStringLiteral("Penwick Mini");
    self.executablePath = QCoreApplication::applicationFilePath();
    AppTracker::sharedInstance().setPrevApp(app);
    AppTracker::sharedInstance().setCurrentApp(self);
    ASSERT_TRUE(page.shadowApp().has_value());
    EXPECT_EQ(page.shadowApp()->identifier, kId);
    EXPECT_EQ(popupTitles(page), QStringList { QStringLiteral("Example Editor") });
}

// The shipped script for this identifier reads the command line of the process. Of the arguments,
// only the existing file becomes an entry, and it is marked active.
TEST_F(ShadowViewControllerTest, TheShippedScriptListsTheFilesOnTheCommandLine)
{
    const QString file = test::temporaryFolder() + QStringLiteral("/chapter one.md");
    test::PrivateFolders::write(file, "# one", false);
    QProcess editor;
    // With sh -c, the word after the command becomes $0. The process's arguments are therefore
    // "editor", a flag, a real file and a path that does not exist, while sleep keeps it running.
    editor.start(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("sleep 60"), QStringLiteral("editor"),
                                          QStringLiteral("--flag"), file, QStringLiteral("/no/such/file") });
    ASSERT_TRUE(editor.waitForStarted(60000));
    // The real resources, with the shipped scripts.
    qputenv("PENWICK_RESOURCES", QByteArray());
    app.pid = editor.processId();
    // Changing the identifier selects the shipped script for that program rather than one written
    // by the test.
    app.identifier = QStringLiteral("org.gnome.gedit");
    app.windowTitle = QStringLiteral("chapter one.md (~/notes) - gedit");
    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    // The listing is already taken by now, so the editor can end before the checks.
    editor.kill();
    editor.waitForFinished(5000);
    // Two entries: the program at index 0 and the existing file at index 1. The flag and the
    // missing path add none.
    ASSERT_EQ(page.shadowList().size(), 2);
    EXPECT_EQ(page.shadowList()[1].path, file);
    EXPECT_EQ(page.shadowList()[1].title, QStringLiteral("chapter one.md"));
    EXPECT_EQ(page.shadowList()[1].isActive, std::optional<bool>(true));
    EXPECT_EQ(page.shadowListPopUpBtn()->currentIndex(), 1);
}

// Losing the program saves what was typed and then empties the page, makes it read-only and
// refuses keys. When the program returns, the saved note comes back and typing is allowed again.
TEST_F(ShadowViewControllerTest, WithoutAProgramThePageSaysSoAndTakesNoTyping)
{
    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    EXPECT_FALSE(page.textEditor()->isReadOnly());
    page.textEditor()->insertText(QStringLiteral("kept"));
    // Clearing the current program must save the typed "kept" before the editor is emptied.
    AppTracker::sharedInstance().setCurrentApp(std::nullopt);
    ASSERT_TRUE(test::waitForNotesWritten());
    const auto notes = ShadowDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].content(), QStringLiteral("kept")) << "the note typed so far is saved first";
    EXPECT_EQ(page.pathLbl()->text(), ShadowViewController::noProgramText());
    EXPECT_EQ(page.shadowListPopUpBtn()->count(), 0);
    EXPECT_TRUE(page.textEditor()->string().isEmpty());
    EXPECT_TRUE(page.textEditor()->isReadOnly());
    // Real key events go through the read-only editor, so the check covers what a user could type,
    // not only the insertText API.
    QTest::keyClicks(page.textEditor(), QStringLiteral("into nothing"));
    EXPECT_TRUE(page.textEditor()->string().isEmpty()) << "typing that could not be kept is refused";
    EXPECT_FALSE(page.canSaveNote());
    // A program again: typing is taken.
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    EXPECT_FALSE(page.textEditor()->isReadOnly());
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("kept"));
}

// The list is built anew whenever the popover becomes active; the note shown keeps its place.
TEST_F(ShadowViewControllerTest, TheSameNoteKeepsItsSelectionWhenTheListIsBuiltAnew)
{
    writeListingScript();
    storeNote(QStringLiteral("/docs/two.md"), QStringLiteral("hello world"));
    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    ASSERT_EQ(page.textEditor()->string(), QStringLiteral("hello world"));
    // The range covers part of the text and is set in the editor only, so the check below shows
    // whether the rebuild reloaded the note.
    page.textEditor()->setSelectedRange({ 6, 5 });
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("hello world"));
    EXPECT_EQ(page.textEditor()->selectedRange(), (platform::TextRange { 6, 5 }));
    // Another note starts at its beginning.
    page.changeShadowListPopUpSelection(1);
    ASSERT_TRUE(test::waitForNoteRead(page));
    EXPECT_EQ(page.textEditor()->selectedRange(), (platform::TextRange { 0, 0 }));
}

// The same program again (the popover shown once more): the note shown stays while the script
// runs, so typing goes on there; the answer then shows the document active now, unless the user
// typed meanwhile.
TEST_F(ShadowViewControllerTest, TheSameProgramKeepsTheNoteShownUntilItsScriptAnswers)
{
    const QString go = folders.home + QStringLiteral("/go");
    const QString activeFile = folders.home + QStringLiteral("/active");
    test::PrivateFolders::write(folders.userScripts() + kId + QStringLiteral(".sh"), "#!/bin/sh\nwhile [ ! -e '" + go.toUtf8()
        + "' ]; do sleep 0.02; done\nactive=$(cat '" + activeFile.toUtf8() + R"SH(')
printf '[{"title":"one.md","path":"/docs/one.md","active":%s},{"title":"two.md","path":"/docs/two.md","active":%s}]'   "$([ "$active" = one ] && echo true || echo false)" "$([ "$active" = two ] && echo true || echo false)"
)SH");
    storeNote(QStringLiteral("/docs/one.md"), QStringLiteral("note of one"));
    storeNote(QStringLiteral("/docs/two.md"), QStringLiteral("note of two"));
    // Writes the active file before the go file. The script reads the active file only after go
    // appears, so it always sees the value just written.
    const auto answer = [&](const char* active) {
        test::PrivateFolders::write(activeFile, active, false);
        test::PrivateFolders::write(go, "", false);
    };
    ShadowViewController page;
    answer("two");
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    ASSERT_EQ(page.textEditor()->string(), QStringLiteral("note of two"));

    // The first round types during the run and saves; the second round does not. Both follow the
    // first listing, so the first round checks the saved typed text and the second checks a plain
    // switch.
    for (const bool typeMeanwhile : { true, false }) {
        // Without go, the next script run blocks in its loop. This keeps the page in the listing
        // state while the checks below run.
        QFile::remove(go);
        AppTracker::sharedInstance().setCurrentApp(app);
        // The old list of three titles and the selection of two.md at index 2 stay while the new
        // run is pending.
        EXPECT_TRUE(page.isListing());
        EXPECT_EQ(page.shadowListPopUpBtn()->currentIndex(), 2) << "the note shown stays while the script runs";
        EXPECT_EQ(popupTitles(page).size(), 3);
        if (typeMeanwhile) {
            page.textEditor()->moveCursor(QTextCursor::End);
            page.textEditor()->insertText(QStringLiteral(", typed"));
        }
        answer("one"); // the user went to one.md in the program meanwhile
        waitForList(page);
        if (typeMeanwhile) {
            // Typing during the run wins over the new active document, so two.md stays selected
            // with the typed text.
            EXPECT_EQ(page.shadowListPopUpBtn()->currentIndex(), 2) << "typing meanwhile keeps the note";
            EXPECT_EQ(page.textEditor()->string(), QStringLiteral("note of two, typed"));
            ASSERT_FALSE(page.saveDocument().has_value());
            ASSERT_TRUE(test::waitForNotesWritten());
        } else {
            // With nothing typed, the answer moves the selection to one.md at index 1 and shows
            // its note.
            EXPECT_EQ(page.shadowListPopUpBtn()->currentIndex(), 1);
            EXPECT_EQ(page.textEditor()->string(), QStringLiteral("note of one"));
        }
    }
    // Only two.md took typing, in the first round, so only its note is checked.
    for (const ShadowDocument& note : ShadowDocument::fetchAllItems()) {
        if (note.path() == QStringLiteral("/docs/two.md")) {
            EXPECT_EQ(note.content(), QStringLiteral("note of two, typed"));
        }
    }
}

// A note that was only shown is not saved back when the page hides or the program changes. Text
// and date written directly to the database in the meantime stay as they are.
TEST_F(ShadowViewControllerTest, AnUntouchedNoteIsNotWrittenBackOverPenwicksEdit)
{
    const QDateTime penwicksDate(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // No script is written, so the program's own entry is selected, and its note is keyed on the
    // executable path.
    storeNote(app.executablePath, QStringLiteral("as stored"));
    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    ASSERT_EQ(page.textEditor()->string(), QStringLiteral("as stored"));
    test::showAndRead(page);
    // Penwick edits the note while the popover shows it.
    ShadowDocument edited = ShadowDocument::fetchAllItems().value(0);
    edited.setContent(QStringLiteral("edited in Penwick"));
    // A fixed update date lets the test see whether any later save touched the record.
    edited.setUpdatedDate(penwicksDate);
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(edited); }).has_value());
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    RunningApplication other = app;
    other.identifier = QStringLiteral("org.example.Other");
    // Switching to another program is a second occasion that could save the note shown, and it
    // must not save it either.
    AppTracker::sharedInstance().setCurrentApp(other);
    const auto notes = ShadowDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].content(), QStringLiteral("edited in Penwick"));
    EXPECT_EQ(notes[0].updatedDate(), penwicksDate);
}

// The program's own entry is listed and editable before the script answers. When the answer comes,
// the active document is selected, unless the user has already typed into the program's note.
TEST_F(ShadowViewControllerTest, TheProgramIsListedAtOnceAndItsDocumentsWhenTheScriptAnswers)
{
    const QString go = folders.home + QStringLiteral("/go");
    test::PrivateFolders::write(folders.userScripts() + kId + QStringLiteral(".sh"), "#!/bin/sh\nwhile [ ! -e '" + go.toUtf8() + R"(' ]; do sleep 0.02; done
echo '[{"title":"one.md","path":"/docs/one.md"},{"title":"two.md","path":"/docs/two.md","active":true}]'
)");
    storeNote(QStringLiteral("/docs/two.md"), QStringLiteral("note of two"));
    // Each round builds a fresh page. The no-typing round runs first, so the stored note of two.md
    // is the one written by storeNote.
    for (const bool typeFirst : { false, true }) {
        // Removing go holds the script, so the checks below see the page before the answer.
        QFile::remove(go);
        ShadowViewController page;
        AppTracker::sharedInstance().setCurrentApp(app);
        EXPECT_TRUE(page.isListing());
        EXPECT_EQ(popupTitles(page), QStringList { QStringLiteral("Example Editor") });
        EXPECT_FALSE(page.textEditor()->isReadOnly());
        if (typeFirst)
            page.textEditor()->insertText(QStringLiteral("about the program"));
        test::PrivateFolders::write(go, "", false);
        waitForList(page);
        EXPECT_EQ(popupTitles(page), (QStringList { QStringLiteral("Example Editor"), QStringLiteral("one.md"), QStringLiteral("two.md") }));
        if (typeFirst) {
            // Typing into the program's note while the script ran keeps that entry (index 0)
            // selected after the answer.
            EXPECT_EQ(page.shadowListPopUpBtn()->currentIndex(), 0) << "typing meanwhile keeps the program's note";
            EXPECT_EQ(page.textEditor()->string(), QStringLiteral("about the program"));
        } else {
            EXPECT_EQ(page.shadowListPopUpBtn()->currentIndex(), 2);
            EXPECT_EQ(page.textEditor()->string(), QStringLiteral("note of two"));
        }
        // Clearing the current program ends the round, so the next round's setCurrentApp is a
        // change for the tracker.
        AppTracker::sharedInstance().setCurrentApp(std::nullopt);
    }
}

// The icon comes from the page's own site, port included: a site on another port than its
// scheme's serves its own icon there.
TEST_F(ShadowViewControllerTest, AWebPageShowsItsSitesIconFromTheSite)
{
    test::LoopbackHttpServer site;
    ASSERT_TRUE(site.isListening());
    // A flat, distinctive colour lets the test recognise the served icon by a single pixel once it
    // is shown.
    QImage favicon(16, 16, QImage::Format_ARGB32);
    favicon.fill(QColor(0xd0, 0x20, 0x30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(favicon.save(&buffer, "PNG"));
    site.setResponse(QStringLiteral("/favicon.ico"), png, "image/png");
    // The query string is part of the path shown. The checks below count requests by path alone.
    const QString page = site.url(QStringLiteral("/articles/today.html?view=full")).toString();
    test::PrivateFolders::write(folders.userScripts() + kId + QStringLiteral(".sh"),
                                "#!/bin/sh\necho '[{\"title\":\"Today\",\"path\":\"" + page.toUtf8()
                                    + "\",\"active\":true}]'\n");

    ShadowViewController view;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(view);
    ASSERT_EQ(view.shadowListPopUpBtn()->currentIndex(), 1);
    EXPECT_EQ(view.pathLbl()->text(), page) << "a web address is shown as it is";
    // Samples the centre pixel of the icon view. A null image gives an invalid QColor, which never
    // equals the fill colour, so the wait keeps polling until the icon arrives.
    const auto shownColour = [&] {
        const QImage shown = view.appIconImageView()->pixmap().toImage();
        return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
    };
    ASSERT_TRUE(test::waitUntil([&] { return shownColour() == QColor(0xd0, 0x20, 0x30); }, 60000))
        << "the site's icon, from the site's own port, replaces the program's";
    // The icon is fetched once, and the page itself is never requested.
    EXPECT_EQ(site.requestCount(QStringLiteral("/favicon.ico")), 1);
    EXPECT_EQ(site.requestCount(QStringLiteral("/articles/today.html")), 0) << "only the icon is fetched";
}

} // namespace

namespace {

// Penwick stores the note while the popover shows it: with nothing typed the popover shows
// Penwick's text; with typing, its save keeps both texts.
TEST_F(ShadowViewControllerTest, AShownNoteTakesPenwicksChangeAndASaveOverOneKeepsBothTexts)
{
    // No script, so the program's own entry with this stored note is the one shown.
    storeNote(app.executablePath, QStringLiteral("base"));
    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    test::showAndRead(page);
    ASSERT_EQ(page.textEditor()->string(), QStringLiteral("base"));
    // Writes the content straight to the database, as another writer would, without going through
    // the page.
    const auto penwickStores = [](const QString& content) {
        ShadowDocument edited = ShadowDocument::fetchAllItems().value(0);
        edited.setContent(content);
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(edited); }).has_value());
    };
    penwickStores(QStringLiteral("base P"));
    // With nothing typed, the page takes the outside change into the view.
    ASSERT_TRUE(test::waitUntil([&] { return page.textEditor()->string() == QStringLiteral("base P"); }, 60000));

    page.textEditor()->moveCursor(QTextCursor::End);
    // After this, the view holds unsaved typing, so outside changes must no longer replace its
    // text.
    page.textEditor()->insertText(QStringLiteral(" M"));
    penwickStores(QStringLiteral("base P X"));
    bool heard = false; // told in the same round as the page
    // This observer is registered after the page's own. When it is called, the page has been told
    // of the same write, so waiting on heard is enough.
    auto observation = Realm::observe<ShadowDocument>(nullptr, [&](const platform::store::StoreChange&) { heard = true; });
    penwickStores(QStringLiteral("base P XY"));
    ASSERT_TRUE(test::waitUntil([&] { return heard; }, 60000));
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("base P M")) << "unsaved typing is never replaced";
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    // The stored text was "base P XY" and the user appended " M" after "base P", so the save gives
    // "base P XY M" and the view shows the same.
    EXPECT_EQ(ShadowDocument::fetchAllItems().value(0).content(), QStringLiteral("base P XY M"));
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("base P XY M"));
}

} // namespace

namespace {

// A document whose path is empty is looked up by that path as by any other: each opening shows
// the one note typed for it.
TEST_F(ShadowViewControllerTest, ADocumentWithAnEmptyPathKeepsItsOneNote)
{
    test::PrivateFolders::write(folders.userScripts() + kId + QStringLiteral(".sh"), R"(#!/bin/sh
echo '[{"title":"empty path","path":"","active":true}]'
)");
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        ShadowViewController page;
        // A pause of a full day means typing never triggers a save by itself, so only the hide
        // saves.
        page.setTypingPauseMs(24 * 3600 * 1000);
        AppTracker::sharedInstance().setCurrentApp(app);
        waitForList(page);
        ASSERT_EQ(page.shadowListPopUpBtn()->currentIndex(), 1);
        // Round 0 expects "", round 1 "typed", round 2 "typedtyped": each opening shows what the
        // earlier rounds saved.
        const QString expected = QStringLiteral("typed").repeated(opening);
        EXPECT_EQ(page.textEditor()->string(), expected) << "the earlier text shows again";
        page.textEditor()->moveCursor(QTextCursor::End);
        page.textEditor()->insertText(QStringLiteral("typed"));
        test::showAndRead(page);
        page.hide();
        ASSERT_TRUE(test::waitForNotesWritten());
        // Dropping the program between rounds makes the next setCurrentApp load the note again.
        AppTracker::sharedInstance().setCurrentApp(std::nullopt);
    }
    const auto notes = ShadowDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].path(), QString());
    EXPECT_EQ(notes[0].title(), QStringLiteral("empty path"));
    EXPECT_EQ(notes[0].content(), QStringLiteral("typedtypedtyped"));
}

} // namespace

namespace {

// Penwick types at the start of the note while the popover is closed: shown again, the
// popover's caret is still after its own typing.
TEST_F(ShadowViewControllerTest, TheCaretKeepsItsPlaceWhenTheNoteChangedWhileThePageWasHidden)
{
    storeNote(app.executablePath, QStringLiteral("base"));
    ShadowViewController page;
    // The long pause leaves the hide as the only save, so the stored "base M" comes from that save
    // alone.
    page.setTypingPauseMs(24 * 3600 * 1000);
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    test::showAndRead(page);
    page.textEditor()->moveCursor(QTextCursor::End);
    page.textEditor()->insertText(QStringLiteral(" M"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    ShadowDocument edited = ShadowDocument::fetchAllItems().value(0);
    ASSERT_EQ(edited.content(), QStringLiteral("base M"));
    // Two characters before the caret. A caret kept at its old offset would now sit before the
    // final "M" instead of after it.
    edited.setContent(QStringLiteral("P base M"));
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(edited); }).has_value());
    test::showAndRead(page);
    ASSERT_EQ(page.textEditor()->string(), QStringLiteral("P base M"));
    // "Z" landing after "M" shows that the caret moved forward by the length of the prepended
    // text.
    page.textEditor()->insertText(QStringLiteral("Z"));
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("P base MZ"));
}

} // namespace

// A note renamed in Penwick keeps the person's title through later saves from the popover,
// whether the page wrote the note or found it in the database.
TEST_F(ShadowViewControllerTest, ATitleGivenInPenwickStaysThroughLaterSaves)
{
    writeListingScript();
    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    ASSERT_EQ(page.shadowListPopUpBtn()->currentIndex(), 2);
    page.textEditor()->insertText(QStringLiteral("first"));
    ASSERT_FALSE(page.saveDocument().has_value());
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_EQ(ShadowDocument::fetchAllItems().size(), 1);
    EXPECT_EQ(ShadowDocument::fetchAllItems()[0].title(), QStringLiteral("two.md")) << "a new note takes the entry's title";

    // Changes only the title, written straight to the database, and leaves the content the page
    // last saved.
    const auto rename = [](const QString& title) {
        ShadowDocument renamed = ShadowDocument::fetchAllItems().value(0);
        renamed.setTitle(title);
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(renamed); }).has_value());
    };
    rename(QStringLiteral("Chapter two, reviewed"));
    page.textEditor()->moveCursor(QTextCursor::End);
    page.textEditor()->insertText(QStringLiteral(" second"));
    ASSERT_FALSE(page.saveDocument().has_value());
    ASSERT_TRUE(test::waitForNotesWritten());
    auto notes = ShadowDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].title(), QStringLiteral("Chapter two, reviewed"));
    EXPECT_EQ(notes[0].content(), QStringLiteral("first second"));

    // Loaded again from the database, renamed once more, typed into and saved.
    page.changeShadowListPopUpSelection(1);
    ASSERT_TRUE(test::waitForNoteRead(page));
    page.changeShadowListPopUpSelection(2);
    ASSERT_TRUE(test::waitForNoteRead(page));
    rename(QStringLiteral("Final name"));
    page.textEditor()->moveCursor(QTextCursor::End);
    page.textEditor()->insertText(QStringLiteral(" third"));
    // The switch itself must save the typed " third" while keeping "Final name" and the path.
    page.changeShadowListPopUpSelection(1); // the switch saves
    ASSERT_TRUE(test::waitForNoteRead(page));
    ASSERT_TRUE(test::waitForNotesWritten());
    notes = ShadowDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].title(), QStringLiteral("Final name"));
    EXPECT_EQ(notes[0].content(), QStringLiteral("first second third"));
    EXPECT_EQ(notes[0].path(), QStringLiteral("/docs/two.md"));
}

// The notes folder cannot be made when the program starts (a plain file stands where it should
// be); the person clears the way. Without a restart the page reads the database again: the note
// typed meanwhile is found, typing goes on in it, and the document keeps one note.
TEST_F(ShadowViewControllerTest, ADatabaseThatCouldNotBeOpenedIsReadOnceItCanBe)
{
    writeListingScript();
    RealmSetup::close();
    const QString blocker = folder + QStringLiteral("/blocked");
    test::PrivateFolders::write(blocker, "a plain file", false);
    const QString notes = blocker + QStringLiteral("/Penwick");
    ASSERT_FALSE(RealmSetup::setupInFolder(notes));
    NoteWriter* writer = NoteWriter::shared();
    ASSERT_TRUE(writer);
    // A short retry interval lets the writer notice quickly that the folder can be created.
    writer->setRetryIntervalMs(50);

    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    page.textEditor()->insertText(QStringLiteral("typed while blocked"));
    ASSERT_FALSE(page.saveDocument().has_value());
    ASSERT_TRUE(test::waitForNotesWritten());
    // With no database, the save is held by the writer instead of being written.
    ASSERT_TRUE(writer->hasKeptNotes());

    ASSERT_TRUE(QFile::remove(blocker));
    // Both conditions must hold: the database has opened, and the held note has reached it. Only
    // then does the switch below read the note back.
    ASSERT_TRUE(test::waitUntil([&] { return RealmSetup::isAvailable() && !writer->hasKeptNotes(); }, 60000));
    // Shown anew (as at the next opening of the popover): the note is read from the database.
    page.changeShadowListPopUpSelection(1);
    ASSERT_TRUE(test::waitForNoteRead(page));
    page.changeShadowListPopUpSelection(2);
    ASSERT_TRUE(test::waitForNoteRead(page));
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("typed while blocked"));
    page.textEditor()->moveCursor(QTextCursor::End);
    page.textEditor()->insertText(QStringLiteral(", then more"));
    ASSERT_FALSE(page.saveDocument().has_value());
    ASSERT_TRUE(test::waitForNotesWritten());
    const auto stored = ShadowDocument::fetchAllItems();
    // The held note and the later save must land in one record, not two.
    ASSERT_EQ(stored.size(), 1) << "one note for the document";
    EXPECT_EQ(stored[0].content(), QStringLiteral("typed while blocked, then more"));
}

// The database cannot be read when the note is shown, but can by the time the person types: the
// document's stored note is the one typed into, with both texts.
TEST_F(ShadowViewControllerTest, TypingIntoANoteShownWhileTheDatabaseWasUnreadableGoesIntoItsStoredNote)
{
    writeListingScript();
    const QString data = folder + QStringLiteral("/data");
    const QString notes = data + QStringLiteral("/Penwick");
    RealmSetup::close();
    ASSERT_TRUE(RealmSetup::setupInFolder(notes));
    storeNote(QStringLiteral("/docs/two.md"), QStringLiteral("stored before"));
    RealmSetup::close();
    // Moving the data folder aside and putting a plain file in its place makes the setup below
    // fail without losing the stored note.
    ASSERT_TRUE(QDir().rename(data, data + QStringLiteral(".away")));
    test::PrivateFolders::write(data, "a plain file", false);
    ASSERT_FALSE(RealmSetup::setupInFolder(notes));

    ShadowViewController page;
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    EXPECT_EQ(page.textEditor()->string(), QString());

    ASSERT_TRUE(QFile::remove(data));
    ASSERT_TRUE(QDir().rename(data + QStringLiteral(".away"), data));
    // The database must be readable again before typing, so the save meets the stored note and
    // joins the texts instead of holding them.
    ASSERT_TRUE(test::waitUntil([] { return RealmSetup::isAvailable(); }, 60000));
    page.textEditor()->insertText(QStringLiteral("typed after"));
    ASSERT_FALSE(page.saveDocument().has_value());
    ASSERT_TRUE(test::waitForNotesWritten());
    const auto stored = ShadowDocument::fetchAllItems();
    ASSERT_EQ(stored.size(), 1) << "one note for the document";
    // "stored before" plus the typed "typed after", with a line break between them as the joiner
    // adds.
    EXPECT_EQ(stored[0].content(), QStringLiteral("stored before\ntyped after")) << "both texts, at a line break";
    // The page says what happened: the note could not be read, not that another program changed it.
    EXPECT_TRUE(page.storeNotice()->text().contains(QStringLiteral("could not be read when you typed in it")))
        << page.storeNotice()->text().toStdString();
    EXPECT_FALSE(page.storeNotice()->text().contains(QStringLiteral("another program"))) << page.storeNotice()->text().toStdString();
}

// The notes folder cannot be used when the program starts, though the document has a note in
// the database. The page says that it could not read the note instead of showing it empty; what
// is typed meanwhile is kept; once the database can be used again it is joined into the
// document's note, which the page shows and goes on typing into: one note per document.
TEST_F(ShadowViewControllerTest, ANoteTypedWhileTheDatabaseCouldNotBeOpenedJoinsTheDocumentsNote)
{
    writeListingScript();
    const QString data = folder + QStringLiteral("/data");
    const QString notes = data + QStringLiteral("/Penwick");
    RealmSetup::close();
    ASSERT_TRUE(RealmSetup::setupInFolder(notes));
    storeNote(QStringLiteral("/docs/two.md"), QStringLiteral("first text A\n"));
    RealmSetup::close();
    ASSERT_TRUE(QDir().rename(data, data + QStringLiteral(".away")));
    test::PrivateFolders::write(data, "a plain file", false);
    ASSERT_FALSE(RealmSetup::setupInFolder(notes));
    NoteWriter* writer = NoteWriter::shared();
    ASSERT_TRUE(writer);
    writer->setRetryIntervalMs(50);

    ShadowViewController page;
    page.resize(340, 400);
    test::showAndRead(page);
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    ASSERT_EQ(page.shadowListPopUpBtn()->currentText(), QStringLiteral("two.md"));
    // The unreadNotice tells the user that the shown note is not the stored one. An empty editor
    // alone would look like a note that was never written.
    EXPECT_TRUE(page.unreadNotice()->isVisible()) << "the note that could not be read is not shown as empty";
    page.textEditor()->insertText(QStringLiteral("second text B\n"));
    ASSERT_FALSE(page.saveDocument().has_value());
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_TRUE(writer->hasKeptNotes());

    ASSERT_TRUE(QFile::remove(data));
    ASSERT_TRUE(QDir().rename(data + QStringLiteral(".away"), data));
    ASSERT_TRUE(test::waitUntil([&] { return !writer->hasKeptNotes(); }, 60000));
    // The stored text already ends in a line break, and the expected join places the typed text
    // right after it, with no blank line between.
    const QString joined = QStringLiteral("first text A\nsecond text B\n");
    ASSERT_TRUE(test::waitUntil([&] { return page.textEditor()->string() == joined; }, 60000)) << page.textEditor()->string().toStdString();
    // The notice goes away once the joined note is shown.
    EXPECT_FALSE(page.unreadNotice()->isVisible());
    auto stored = ShadowDocument::fetchAllItems();
    ASSERT_EQ(stored.size(), 1) << "one note for the document";
    EXPECT_EQ(stored[0].content(), joined);

    page.textEditor()->moveCursor(QTextCursor::End);
    page.textEditor()->insertText(QStringLiteral("third text C\n"));
    ASSERT_FALSE(page.saveDocument().has_value());
    ASSERT_TRUE(test::waitForNotesWritten());
    stored = ShadowDocument::fetchAllItems();
    ASSERT_EQ(stored.size(), 1) << "one note for the document";
    // Typing after the join appends to the same record, so there is still one note.
    EXPECT_EQ(stored[0].content(), joined + QStringLiteral("third text C\n"));
}

// With the notes folder unusable, the page says so in a line or two per notice, each path at
// most once, and keeps most of the popover to type in; the details show on pointing at them.
TEST_F(ShadowViewControllerTest, TheNoticesOfAnUnusableDatabaseLeaveTheTextAreaItsRoom)
{
    writeListingScript();
    const QString data = folder + QStringLiteral("/data");
    const QString notes = data + QStringLiteral("/Penwick");
    RealmSetup::close();
    ASSERT_TRUE(RealmSetup::setupInFolder(notes));
    storeNote(QStringLiteral("/docs/two.md"), QStringLiteral("first text A\n"));
    RealmSetup::close();
    ASSERT_TRUE(QDir().rename(data, data + QStringLiteral(".away")));
    test::PrivateFolders::write(data, "a plain file", false);
    ASSERT_FALSE(RealmSetup::setupInFolder(notes));
    NoteWriter* writer = NoteWriter::shared();
    ASSERT_TRUE(writer);
    writer->setRetryIntervalMs(50);

    ShadowViewController page;
    // A fixed size makes the height checks below relative to a known popover.
    page.resize(340, 400); // the popover's size
    test::showAndRead(page);
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    page.textEditor()->insertText(QStringLiteral("typed meanwhile\n"));
    ASSERT_FALSE(page.saveDocument().has_value());
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_TRUE(test::waitUntil([&] { return page.storeNotice()->isVisible() && page.unreadNotice()->isVisible(); }));
    QApplication::processEvents(); // laid out

    const QString database = notes + QStringLiteral("/penwick.db");
    // The notices abbreviate the home folder with a tilde, so the expected path is abbreviated in
    // the same way before counting.
    const QString kept = stringByAbbreviatingWithTildeInPath(writer->keptNotesPath());
    QString shown;
    const int lineHeight = page.storeNotice()->fontMetrics().lineSpacing();
    for (QLabel* notice : { page.storeNotice(), page.unreadNotice() }) {
        SCOPED_TRACE(notice->objectName().toStdString());
        // Two line spacings plus the label's margins, with two pixels of slack.
        EXPECT_LE(notice->height(), 2 * lineHeight + notice->contentsMargins().top() + notice->contentsMargins().bottom() + 2)
            << notice->text().toStdString();
        EXPECT_FALSE(notice->toolTip().isEmpty()) << "the details are there to read";
        // Before a long path is shortened to the width.
        const QVariant whole = notice->property("notice");
        shown += whole.isValid() ? whole.toString() : notice->text();
    }
    EXPECT_FALSE(shown.contains(database)) << shown.toStdString();
    EXPECT_EQ(shown.count(kept), 1) << shown.toStdString();
    EXPECT_TRUE(page.storeNotice()->toolTip().contains(database));
    // The notices together leave the editor at least half the page height.
    EXPECT_GE(page.textEditor()->height(), page.height() / 2) << "room to type";

    // The folder comes back, and what was typed goes in: nothing is left kept for later tests.
    ASSERT_TRUE(QFile::remove(data));
    ASSERT_TRUE(QDir().rename(data + QStringLiteral(".away"), data));
    // Waiting for the held notes to be written keeps the shared writer empty for the tests that
    // follow.
    ASSERT_TRUE(test::waitUntil([&] { return !writer->hasKeptNotes(); }, 60000));
}

// The popover opens again on the same note, which nobody changed: nothing is read (a long note
// took half a second at each opening); a change elsewhere is read at the next opening.
TEST_F(ShadowViewControllerTest, ShowingTheSameUnchangedNoteAgainReadsNoRecord)
{
    storeNote(app.executablePath, QStringLiteral("as stored"));
    ShadowViewController page;
    test::showAndRead(page);
    AppTracker::sharedInstance().setCurrentApp(app);
    waitForList(page);
    ASSERT_EQ(page.textEditor()->string(), QStringLiteral("as stored"));
    page.hide();
    // Adds the records read by the database and by NoteReader, so a read through either path is
    // counted.
    const auto reads = [] { return Realm::database()->recordsRead() + NoteReader::recordsRead(); };
    for (int opening = 0; opening < 3; ++opening) {
        const quint64 before = reads();
        test::showAndRead(page);
        EXPECT_EQ(reads(), before) << "opening " << opening << " read the note again";
        EXPECT_EQ(page.textEditor()->string(), QStringLiteral("as stored"));
        page.hide();
    }

    ShadowDocument edited = ShadowDocument::fetchAllItems().value(0);
    edited.setContent(QStringLiteral("edited in Penwick"));
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(edited); }).has_value());
    test::showAndRead(page);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("edited in Penwick"));
    page.hide();
    const quint64 before = reads();
    test::showAndRead(page);
    // After the edit has been read once, a further opening reads nothing more.
    EXPECT_EQ(reads(), before) << "read once, not at every showing";
}

// The program ends while a long note Penwick changed comes in: the keys typed meanwhile (while
// it is read, or once it goes into the view) are stored with it at once, and none of it is put
// into the view for that.
TEST_F(ShadowViewControllerTest, AtTheEndTheKeysTypedWhileALongNoteComesInAreStoredWithoutPuttingItIn)
{
    const QString longText = test::longNoteText(4 * 1024 * 1024);
    // Round false types while the note is still being read. Round true first finishes the read, so
    // the keys arrive while the editor loads slices.
    for (const bool keysWhileGoingIn : { false, true }) {
        SCOPED_TRACE(keysWhileGoingIn ? "keys while it goes in" : "keys while it is read");
        // Clears the notes between rounds, so each round starts with the one "short" note.
        ASSERT_FALSE(Realm::write([](RealmTransaction& tx) { tx.removeAll<ShadowDocument>(); }).has_value());
        storeNote(app.executablePath, QStringLiteral("short"));
        ShadowViewController page;
        test::showAndRead(page);
        AppTracker::sharedInstance().setCurrentApp(app);
        waitForList(page);
        ASSERT_EQ(page.textEditor()->string(), QStringLiteral("short"));
        // The caret is at the end of "short". The long text is added in front of it, so the keys
        // belong after "short".
        page.textEditor()->moveCursor(QTextCursor::End);
        page.hide();
        // Penwick adds before the caret.
        ShadowDocument changed = ShadowDocument::fetchAllItems().value(0);
        changed.setContent(longText + QStringLiteral("short"));
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(changed); }).has_value());

        page.show();
        ASSERT_TRUE(page.isReadingNote());
        if (keysWhileGoingIn) {
            // Completes pending reads, so the editor moves on to loading the text in slices.
            NoteReader::finishReads();
            ASSERT_TRUE(page.textEditor()->isLoadingSlices());
        }
        QTest::keyClicks(page.textEditor(), QStringLiteral("XYZ"));
        // The character count from before the save. The check after saveForTermination compares
        // against it to show the long text was not pushed into the view to save.
        const int inView = page.textEditor()->document()->characterCount();
        page.saveForTermination();
        EXPECT_EQ(page.textEditor()->document()->characterCount(), inView) << "the end put the long note into the view";
        ASSERT_TRUE(test::waitForNotesWritten());
        const auto stored = ShadowDocument::fetchAllItems();
        ASSERT_EQ(stored.size(), 1);
        // The stored content is the long text, then "short", then the typed keys, in the order
        // they should read.
        EXPECT_TRUE(stored[0].content() == longText + QStringLiteral("shortXYZ")) << qPrintable(stored[0].content().right(40));
    }
}

// The popover closes before a long note Penwick changed is all in, and the keys typed meanwhile
// go into it afterwards: opened again, the caret is after those keys, and keys typed then follow
// them.
TEST_F(ShadowViewControllerTest, KeysTypedAfterTheLongNoteWentInWhileThePopoverWasClosedFollowTheEarlierOnes)
{
    const QString longText = test::longNoteText(4 * 1024 * 1024);
    for (const bool keysWhileGoingIn : { false, true }) {
        SCOPED_TRACE(keysWhileGoingIn ? "keys while it goes in" : "keys while it is read");
        ASSERT_FALSE(Realm::write([](RealmTransaction& tx) { tx.removeAll<ShadowDocument>(); }).has_value());
        storeNote(app.executablePath, QStringLiteral("short"));
        ShadowViewController page;
        // A short typing pause lets the keys be saved soon after they arrive, while the page is
        // hidden.
        page.setTypingPauseMs(50);
        test::showAndRead(page);
        AppTracker::sharedInstance().setCurrentApp(app);
        waitForList(page);
        ASSERT_EQ(page.textEditor()->string(), QStringLiteral("short"));
        page.textEditor()->moveCursor(QTextCursor::End);
        page.hide();
        // Penwick adds before the caret.
        const QString changedText = longText + QStringLiteral("short");
        ShadowDocument changed = ShadowDocument::fetchAllItems().value(0);
        changed.setContent(changedText);
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(changed); }).has_value());

        page.show();
        ASSERT_TRUE(page.isReadingNote());
        if (keysWhileGoingIn) {
            NoteReader::finishReads();
            ASSERT_TRUE(page.textEditor()->isLoadingSlices());
        }
        QTest::keyClicks(page.textEditor(), QStringLiteral("XYZ"));
        page.hide();
        // The long note takes a while to go in, so the wait allows two minutes for the stored
        // content to end with the keys.
        ASSERT_TRUE(test::waitUntil([&] { return ShadowDocument::fetchAllItems().value(0).content().endsWith(QStringLiteral("XYZ")); }, 120000));
        ASSERT_TRUE(test::waitForNotesWritten());

        test::showAndRead(page);
        // Loading must be done and held keys handed on before the caret can be checked.
        ASSERT_TRUE(test::waitUntil([&] { return !page.textEditor()->isLoadingSlices() && !page.textEditor()->hasHeldInput(); }, 120000));
        // The caret sits after the changed text plus the three keys, that is, at the end of the
        // stored note.
        EXPECT_EQ(page.textEditor()->textCursor().position(), changedText.size() + 3) << "the caret came back before the keys";
        QTest::keyClicks(page.textEditor(), QStringLiteral("W"));
        page.hide();
        ASSERT_TRUE(test::waitForNotesWritten());
        const auto stored = ShadowDocument::fetchAllItems();
        ASSERT_EQ(stored.size(), 1);
        // "W" follows "XYZ" directly, so the reopened caret and the earlier keys agree.
        EXPECT_TRUE(stored[0].content() == changedText + QStringLiteral("XYZW")) << qPrintable(stored[0].content().right(20));
    }
}
