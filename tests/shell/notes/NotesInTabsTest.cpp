// Scratch and shadow notes in tabs: loading, saving into the record, reloading a newer record,
// retitling, and saving a note as a file, including writes that fail.
#include "NoteWriterSupport.h"
#include "../../core/database/DatabaseHelperProcess.h"
#include "FileSizeLimit.h"
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "common/Notifications.h"
#include "common/Prefs.h"
#include "shell/StoreNotice.h"
#include "shell/TVXDocument.h"
#include "OpenDocument.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>


using namespace penwick;

namespace {

// Returns one fixed UTC instant, optionally moved forward, so stored dates compare exactly;
// fixedDate(60) is one minute later and reads as a newer record than one stamped fixedDate().
QDateTime fixedDate(int secondsAfter = 0)
{
    return QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC).addSecs(secondsAfter);
}

QByteArray bytesOf(const QString& path)
{
    // An unreadable or missing file yields an empty array, so a draft that was never written
    // compares unequal to the expected text instead of stopping the test.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `body` with writes past `bytes` refused (the file-size limit), as a full disk would.
template <class Body>
void withFileSizeLimit(rlim_t bytes, Body body)
{
    // The limit lasts only while `limit` is in scope, so it covers exactly the call to `body`; the
    // database and the writer are unrestricted again before the checks that follow.
    const test::FileSizeLimit limit(bytes);
    // Inside this void helper, a failed assertion returns early, so `body` never runs without the
    // limit in force and a refused write is never mistaken for a successful one.
    ASSERT_TRUE(limit.isActive());
    body();
}

// Each test gets a fresh database folder, a recording dialog set, a plain-editor factory and one
// tab, all declared before the tab. SetUp opens the database and TearDown closes it, so every
// record a test stores starts from an empty store.
class Notes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RealmSetup::setupInFolder(databaseFolder));
        // Clearing the retain-after-save preference means any test that does not set it runs with
        // the default, whatever an earlier test left behind.
        platform::UserDefaults::standard().removeObject(Prefs::DOCS_RETAIN_DOC_AFTER_SAVE);
    }
    void TearDown() override { RealmSetup::close(); }

    // The title is "Scratch " plus the id. The default date is the fixed instant, so a tab opened
    // on this record holds exactly fixedDate() as its modification date.
    ScratchDocument storeScratch(const QString& id, const QString& content, const QDateTime& updated = fixedDate())
    {
        return store<ScratchDocument>(QStringLiteral("Scratch ") + id, id, content, updated);
    }
    // The title is "Shadow " plus the id. Shadow and scratch records live under separate types, so
    // the same id can name one of each.
    ShadowDocument storeShadow(const QString& id, const QString& content, const QDateTime& updated = fixedDate())
    {
        return store<ShadowDocument>(QStringLiteral("Shadow ") + id, id, content, updated);
    }
    template <class Note>
    Note store(const QString& title, const QString& id, const QString& content, const QDateTime& updated)
    {
        // Every record is created at the fixed instant and only its updated date varies. Storing
        // again with an existing id is how the tests put a newer record under the same key.
        Note note;
        note.setId(id);
        note.setTitle(title);
        note.setContent(content);
        note.setCreatedDate(fixedDate());
        note.setUpdatedDate(updated);
        // The tests treat a false result as a successful write. The record is returned as it was
        // built, so callers can read its URL and title without a lookup.
        EXPECT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));
        return note;
    }
    // A document showing the note, as the sidebar opens it.
    TVXDocument& openScratch(const ScratchDocument& note)
    {
        // The URL half is an optional and is dereferenced directly, so a record made here must
        // yield one. The title half becomes the tab's display name.
        const auto [url, title] = note.makePathURLAndTitle();
        document.setAsScratchDocument(note, *url, title);
        return document;
    }
    TVXDocument& openShadow(const ShadowDocument& note)
    {
        const auto [url, title] = note.makePathURLAndTitle();
        document.setAsShadowDocument(note, QIcon(), *url, title);
        return document;
    }
    // Typing alone does not mark the tab edited here. The change count is raised explicitly, as an
    // edit in the app would, so saves and close checks see unsaved text.
    void type(const QString& text)
    {
        typeAtEnd(document, text);
        document.updateChangeCount(platform::DocumentChange::Done);
    }
    // Typing goes where the caret is; these tests type at the end.
    static void typeAtEnd(TVXDocument& tab, const QString& text)
    {
        auto* view = test::plainEditor(tab)->getEditorTextView();
        // A zero-length selection at the string's length puts the caret after the last character,
        // so `type` appends instead of replacing whatever was selected when the note loaded.
        view->setSelectedRange({ view->string().size(), 0 });
        test::plainEditor(tab)->type(text);
    }
    QString editorText() { return test::plainEditor(document)->getEditorTextView()->string(); }
    // Gives nullopt once the record has been deleted, which the retain-setting and deletion tests
    // check with has_value().
    static std::optional<ScratchDocument> scratch(const QString& id) { return Realm::objectForPrimaryKey<ScratchDocument>(id); }

    // Each fixture gets its own folder, so database and journal files from one test never feed the
    // size measurements of another.
    QString databaseFolder = test::temporaryFolder();
    test::PlainEditorFactoryScope factory;
    test::RecordingDialogs dialogs;
    // Declared last, so the tab is destroyed before the dialogs and editor factory it may still
    // use while tearing down.
    TVXDocument document;
};

} // namespace

TEST_F(Notes, ANoteLoadsItsRecordAndAnUneditedNoteWritesNothing)
{
    const ScratchDocument note = storeScratch(QStringLiteral("aa11"), QStringLiteral("# Kept\n"));
    openScratch(note);
    EXPECT_EQ(editorText(), QStringLiteral("# Kept\n"));
    EXPECT_EQ(document.displayName(), note.makePathURLAndTitle().second);
    EXPECT_EQ(document.canonicalURL(), *note.makePathURLAndTitle().first);
    EXPECT_FALSE(document.isDocumentEdited());

    // Saving an unedited note still reports success, but the record's updated date must stay at
    // the fixed instant, which shows nothing was written.
    EXPECT_TRUE(document.saveMiniDocument());
    EXPECT_EQ(scratch(QStringLiteral("aa11"))->updatedDate(), fixedDate());
    EXPECT_EQ(document.fileModificationDate(), fixedDate());
}

TEST_F(Notes, ASaveWritesTheRecordAndAnImmediateRestoreKeepsTheUndoHistory)
{
    openScratch(storeScratch(QStringLiteral("bb22"), QStringLiteral("start ")));
    type(QStringLiteral("typed"));
    ASSERT_TRUE(document.isDocumentEdited());

    // The timer's save of a note goes to its record, never to a panel.
    document.setIsQuickOpen(true);
    // A null parent window marks the timed save. It must clear the quick-open flag and leave no
    // save panel recorded.
    document.saveDocument(nullptr);
    // Record writes finish on the writer's thread, so the record is read only after the writer
    // reports it is done.
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_TRUE(dialogs.savePanels.isEmpty());
    EXPECT_FALSE(document.isQuickOpen());
    const auto stored = scratch(QStringLiteral("bb22"));
    EXPECT_EQ(stored->content(), QStringLiteral("start typed"));
    // The save stamps a new updated date later than the stored one, and the tab adopts that date
    // so its next reload treats this record as already seen.
    EXPECT_GT(stored->updatedDate(), fixedDate());
    EXPECT_EQ(document.fileModificationDate(), stored->updatedDate());
    EXPECT_FALSE(document.isDocumentEdited());

    auto* undo = test::plainEditor(document)->getEditorTextView()->undoManager();
    ASSERT_TRUE(undo->canUndo());
    // The record now holds the same text and date as the tab, so restoring must neither replace
    // the editor's text nor clear its undo stack.
    document.restoreMiniDocument();
    EXPECT_EQ(editorText(), QStringLiteral("start typed"));
    EXPECT_TRUE(undo->canUndo());
}

TEST_F(Notes, ANewerRecordIsLoadedAndAbsentContentGivesAnEmptyEditor)
{
    struct Case {
        bool shadow;
        QString newer; // null: the record's content is absent
    };
    // Scratch and shadow cases may share an id because the two types are stored apart; the
    // null-content cases use "cc1" and the others "cc2".
    for (const Case& c : { Case { false, QStringLiteral("from elsewhere") }, Case { true, QStringLiteral("from elsewhere") },
             Case { false, QString() }, Case { true, QString() } }) {
        SCOPED_TRACE(c.shadow ? "shadow" : "scratch");
        // A fresh tab per case keeps quick-open state and editor text from leaking between cases.
        TVXDocument tab;
        const QString id = QStringLiteral("cc%1").arg(c.newer.isNull() ? 1 : 2);
        if (c.shadow) {
            const ShadowDocument note = storeShadow(id, QStringLiteral("old"));
            tab.setAsShadowDocument(note, QIcon(), *note.makePathURLAndTitle().first, note.title());
        } else {
            const ScratchDocument note = storeScratch(id, QStringLiteral("old"));
            tab.setAsScratchDocument(note, *note.makePathURLAndTitle().first, note.title());
        }
        auto* editor = test::plainEditor(tab);
        tab.setIsQuickOpen(true);
        tab.restoreMiniDocument(); // same date: nothing changes
        EXPECT_EQ(editor->getEditorTextView()->string(), QStringLiteral("old"));

        // Re-storing under the same id with fixedDate(60) makes the record one minute newer than
        // the date the tab loaded, which is what makes the next restore reload it.
        if (c.shadow)
            storeShadow(id, c.newer, fixedDate(60));
        else
            storeScratch(id, c.newer, fixedDate(60));
        tab.restoreMiniDocument();
        // A null QString stored as content comes back as an empty editor, not as leftover "old"
        // text.
        EXPECT_EQ(editor->getEditorTextView()->string(), c.newer.isNull() ? QString() : c.newer);
        EXPECT_TRUE(tab.isQuickOpen()); // a quick-open tab stays one through the reload
        // The tab takes the reloaded record's date, so a second restore with no new write would
        // change nothing.
        EXPECT_EQ(tab.fileModificationDate(), fixedDate(60));
    }
}

TEST_F(Notes, AQuickOpenTabStaysQuickOpenThroughSetAs)
{
    // The flag is set before the note is attached, so this checks that attaching a scratch or
    // shadow note does not reset it.
    document.setIsQuickOpen(true);
    openScratch(storeScratch(QStringLiteral("dd44"), QStringLiteral("x")));
    EXPECT_TRUE(document.isQuickOpen());
    TVXDocument shadowTab;
    shadowTab.setIsQuickOpen(true);
    const ShadowDocument shadow = storeShadow(QStringLiteral("dd45"), QStringLiteral("y"));
    shadowTab.setAsShadowDocument(shadow, QIcon(), *shadow.makePathURLAndTitle().first, shadow.title());
    EXPECT_TRUE(shadowTab.isQuickOpen());
}

TEST_F(Notes, TheRecordIsFoundOnlyUnderItsOwnScheme)
{
    // One id stored as both a scratch and a shadow record, so a lookup that ignored the scheme
    // would find both.
    storeScratch(QStringLiteral("ee55"), QStringLiteral("scratch"));
    storeShadow(QStringLiteral("ee55"), QStringLiteral("shadow"));
    struct Case {
        QString url;
        bool scratch;
        bool shadow;
    };
    // Cases: each scheme finds only its own record, an uppercase host still finds the scratch
    // record, an unknown id finds nothing, and a URL with no host finds nothing.
    for (const Case& c : { Case { "pwscratch://ee55?title=A", true, false }, Case { "pwshadow://ee55?title=A", false, true },
             Case { "pwscratch://EE55?title=A", true, false }, Case { "pwscratch://ff66?title=A", false, false },
             Case { "pwscratch:?title=A", false, false } }) {
        TVXDocument tab;
        // Only the pseudo-URL is set, with no record attached, so any record found must come from
        // parsing this URL.
        tab.setPseudoURL(QUrl(c.url));
        EXPECT_EQ(tab.asScratchDocument().has_value(), c.scratch) << qPrintable(c.url);
        EXPECT_EQ(tab.asShadowDocument().has_value(), c.shadow) << qPrintable(c.url);
    }
}

TEST_F(Notes, ATitleEditReachesOnlyTheTabWhoseURLMatchesExactly)
{
    const ScratchDocument note = storeScratch(QStringLiteral("ab12"), QStringLiteral("x"));
    const QUrl url(QStringLiteral("pwscratch://ab12?title=Old"));
    document.setAsScratchDocument(note, url, QStringLiteral("Old"));
    const QUrl renamed(QStringLiteral("pwscratch://ab12?title=New"));
    // Builds the title-edited payload the way the sidebar would and posts it with no sender; the
    // tab reacts synchronously, so checks can follow the call directly.
    auto post = [](const QVariant& title, const QVariant& oldURL, const QVariant& newURL) {
        QVariantMap payload;
        payload.insert(Notifications::MINI_NOTE_EDITED_TITLE_PAYLOAD, title);
        payload.insert(Notifications::MINI_NOTE_EDITED_OLDURL_PAYLOAD, oldURL);
        payload.insert(Notifications::MINI_NOTE_EDITED_NEWURL_PAYLOAD, newURL);
        platform::NotificationCenter::defaultCenter().post(Notifications::MINI_NOTE_TITLE_EDITED, nullptr, payload);
    };
    // The same note under an older title, URLs sent as strings, a title that is no string.
    post(QStringLiteral("New"), QUrl(QStringLiteral("pwscratch://ab12?title=Older")), renamed);
    post(QStringLiteral("New"), url.toString(), renamed.toString());
    // Each of these three posts must be ignored: an old URL that differs only in title, URLs sent
    // as strings instead of QUrl, and a title that is an integer.
    post(42, url, renamed);
    EXPECT_EQ(document.pseudoURL(), url);
    EXPECT_EQ(document.displayName(), QStringLiteral("Old"));

    // Only an exact QUrl match on the tab's current URL renames it: URL, display name and the
    // editor's shown title all follow.
    post(QStringLiteral("New"), url, renamed);
    EXPECT_EQ(document.pseudoURL(), renamed);
    EXPECT_EQ(document.displayName(), QStringLiteral("New"));
    EXPECT_EQ(test::plainEditor(document)->shownTitle, QStringLiteral("New"));
    // The tab's URL is now the renamed one, so a post naming the original URL no longer matches
    // and the title stays "New".
    post(QStringLiteral("Again"), url, QUrl(QStringLiteral("pwscratch://ab12?title=Again")));
    EXPECT_EQ(document.displayName(), QStringLiteral("New"));
}

TEST_F(Notes, AWriteThatNeitherTheDatabaseNorTheFileBesideItTakesKeepsTheTabEditedAndTheNextSaveWritesIt)
{
    openScratch(storeScratch(QStringLiteral("fa11"), QStringLiteral("short")));
    // Large enough that the journal, and the file of kept notes, must grow past the limit below.
    const QString text = QString(256 * 1024, QLatin1Char('n'));
    type(text);
    // The largest file now in the database folder sets the limit: 4096 bytes above it still lets
    // small writes through but refuses the growth this save needs.
    qint64 largest = 0;
    for (const QFileInfo& info : QDir(databaseFolder).entryInfoList(QDir::Files))
        largest = std::max(largest, info.size());

    // Captures standard output during the failing save, because the writer reports the refusal
    // only as an "Error: " line.
    test::StdoutCapture capture;
    bool handedOver = false;
    withFileSizeLimit(rlim_t(largest + 4096), [&] {
        // The save only hands the text to the writer, so it returns true even though the write
        // later fails.
        handedOver = document.saveMiniDocument();
        ASSERT_TRUE(test::waitForNotesWritten());
    });
    const QString logged = capture.text();

    EXPECT_TRUE(handedOver) << "the write waits on the writer's thread";
    EXPECT_TRUE(document.isDocumentEdited()) << "the tab holds the only copy";
    EXPECT_TRUE(logged.contains(QStringLiteral("Error: "))) << qPrintable(logged);
    // The failed write must leave the record and the tab's date exactly as stored. The tab stays
    // edited, so nothing is lost.
    EXPECT_EQ(scratch(QStringLiteral("fa11"))->content(), QStringLiteral("short"));
    EXPECT_EQ(document.fileModificationDate(), fixedDate());

    // With the limit gone, the same save succeeds: the record grows from 5 to 5 + 262144
    // characters.
    EXPECT_TRUE(document.saveMiniDocument());
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_EQ(scratch(QStringLiteral("fa11"))->content().size(), QStringLiteral("short").size() + text.size());
}

TEST_F(Notes, SavingANoteToAFileFollowsTheRetainSetting)
{
    for (const bool retainSetting : { false, true }) {
        SCOPED_TRACE(retainSetting ? "setting on" : "setting off");
        // ids "a2" (off) and "a1" (on) keep the two runs from sharing a record.
        platform::UserDefaults::standard().setValue(Prefs::DOCS_RETAIN_DOC_AFTER_SAVE, retainSetting);
        const QString id = retainSetting ? QStringLiteral("a1") : QStringLiteral("a2");
        TVXDocument tab;
        const ScratchDocument note = storeScratch(id, QStringLiteral("note "));
        tab.setAsScratchDocument(note, *note.makePathURLAndTitle().first, note.title());
        typeAtEnd(tab, QStringLiteral("text"));
        tab.updateChangeCount(platform::DocumentChange::Done);
        const QString file = test::temporaryFolder() + QStringLiteral("/note.md");
        // The recording dialogs answer the next save panel with this path; with no queued answer
        // the panel counts as cancelled.
        dialogs.savePanelAnswers.push_back(file);

        // saveToTheEnd drives the save-to-file through its panel and write, and reports whether it
        // succeeded.
        EXPECT_TRUE(test::saveToTheEnd(tab, [&] { return tab.persistMiniDocumentToFile(nullptr); }));
        ASSERT_TRUE(test::waitForNotesWritten());
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), QByteArray("note text"));
        // On: the record goes. Off: the record stays and holds the text.
        EXPECT_EQ(scratch(id).has_value(), !retainSetting);
        if (!retainSetting) {
            EXPECT_EQ(scratch(id)->content(), QStringLiteral("note text"));
        }
        // After the save, the tab is an ordinary file document: no note URL, no note icon, and the
        // chosen file as its canonical URL.
        EXPECT_TRUE(tab.pseudoURL().isEmpty());
        EXPECT_TRUE(tab.icon().isNull());
        EXPECT_EQ(tab.canonicalURL(), QUrl::fromLocalFile(file));
        EXPECT_FALSE(tab.isDocumentEdited());
    }
}

// Whatever a note is called, the name the panel proposes for its file is one its folder takes.
TEST_F(Notes, TheNameProposedForANotesFileCanBeSavedAsItStands)
{
    const QString folder = test::temporaryFolder();
    // Each 'é' is 2 bytes in UTF-8, so 200 of them make a 400-byte title that cannot be a file
    // name as it stands.
    const QString longTitle = QString(200, QChar(0x00E9)); // 400 bytes
    const struct {
        QString title;
        QString proposed;
    } cases[] = {
        { QStringLiteral("Untitled - 12/14/26 03:22"), QStringLiteral("Untitled - 12-14-26 03:22.md") },
        { QStringLiteral("one\ntwo\tthree"), QStringLiteral("one two three.md") },
        { QStringLiteral(".plan for monday"), QStringLiteral("plan for monday.md") }, // not a hidden file
        { longTitle, QString(124, QChar(0x00E9)) + QStringLiteral("….md") }, // one more would pass 255 bytes
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        TVXDocument tab;
        // Ids "c1", "c2", … keep each case's record apart; the title is passed in directly so the
        // panel derives its name from it unchanged.
        const ScratchDocument note = store<ScratchDocument>(c.title, QStringLiteral("c%1").arg(++n), QStringLiteral("text"), fixedDate());
        tab.setAsScratchDocument(note, *note.makePathURLAndTitle().first, c.title);
        // Cleared per case so the single recorded panel is this case's; no answer is queued yet,
        // so the panel is cancelled and the save returns false.
        dialogs.savePanels.clear();
        EXPECT_FALSE(test::saveToTheEnd(tab, [&] { return tab.persistMiniDocumentToFile(nullptr); })); // the panel is cancelled
        ASSERT_EQ(dialogs.savePanels.size(), 1);
        const QString proposed = dialogs.savePanels.front().nameFieldStringValue;
        EXPECT_EQ(proposed, c.proposed);

        // The proposed name is then used as is, which must create the file with no alert, proving
        // the name is valid in the folder.
        dialogs.savePanelAnswers.push_back(folder + QLatin1Char('/') + proposed);
        EXPECT_TRUE(test::saveToTheEnd(tab, [&] { return tab.persistMiniDocumentToFile(nullptr); }));
        ASSERT_TRUE(test::waitForNotesWritten());
        EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + proposed).isFile());
        EXPECT_TRUE(dialogs.alerts.isEmpty());
    }
}

TEST_F(Notes, ARefusedFileWriteKeepsTheNoteAndItsRecord)
{
    const QString folder = test::temporaryFolder();
    // An empty regular file whose path later serves as a parent directory, so creating
    // "regular/note.md" under it must fail.
    QFile blocker(folder + QStringLiteral("/regular"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    enum class Failure { UnderARegularFile, FileSizeLimit };
    int n = 0;
    // All four combinations of retain setting and failure kind, with ids b1 to b4; each case uses
    // a fresh tab and record.
    for (const bool retainSetting : { false, true }) {
        for (const Failure failure : { Failure::UnderARegularFile, Failure::FileSizeLimit }) {
            SCOPED_TRACE(::testing::Message() << "setting " << retainSetting << " failure " << int(failure));
            platform::UserDefaults::standard().setValue(Prefs::DOCS_RETAIN_DOC_AFTER_SAVE, retainSetting);
            const QString id = QStringLiteral("b%1").arg(++n);
            TVXDocument tab;
            const ScratchDocument note = storeScratch(id, QStringLiteral("record"));
            const QUrl url = *note.makePathURLAndTitle().first;
            tab.setAsScratchDocument(note, url, note.title());
            // 65536 characters, far more than the 4096-byte limit below lets the file grow to.
            typeAtEnd(tab, QString(64 * 1024, QLatin1Char('z')));
            tab.updateChangeCount(platform::DocumentChange::Done);
            const QString target = failure == Failure::UnderARegularFile ? folder + QStringLiteral("/regular/note.md")
                                                                        : folder + QStringLiteral("/big%1.md").arg(n);
            dialogs.savePanelAnswers.push_back(target);
            bool saved = true;
            if (failure == Failure::FileSizeLimit)
                withFileSizeLimit(4096, [&] { saved = test::saveToTheEnd(tab, [&] { return tab.persistMiniDocumentToFile(nullptr); }); });
            else
                saved = test::saveToTheEnd(tab, [&] { return tab.persistMiniDocumentToFile(nullptr); });

            // Whatever the retain setting, a failed file write must not delete or change the
            // record, and the tab keeps its note URL with no file URL.
            EXPECT_FALSE(saved);
            ASSERT_TRUE(scratch(id).has_value());
            EXPECT_EQ(scratch(id)->content(), QStringLiteral("record"));
            EXPECT_EQ(tab.pseudoURL(), url);
            EXPECT_TRUE(tab.fileURL().isEmpty());
            EXPECT_TRUE(tab.isDocumentEdited());
            EXPECT_FALSE(dialogs.alerts.isEmpty()); // the failure was shown
            // The tab is still the note's: its next timed save reaches the record.
            tab.saveDocument(nullptr);
            ASSERT_TRUE(test::waitForNotesWritten());
            // 6 characters of "record" plus the 65536 typed, showing the full text reached the
            // record.
            EXPECT_EQ(scratch(id)->content().size(), 64 * 1024 + 6);
        }
    }
}

TEST_F(Notes, ClosingANoteSavesItFirstAndThenClosesWithoutAQuestion)
{
    openScratch(storeScratch(QStringLiteral("c1"), QStringLiteral("a")));
    type(QStringLiteral("b"));
    bool closes = false;
    // The callback is invoked with the answer; for an edited note it must be true with no alert,
    // while the save proceeds on the writer's thread.
    document.canCloseDocument(nullptr, [&](bool answer) { closes = answer; });
    EXPECT_TRUE(closes);
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(scratch(QStringLiteral("c1"))->content(), QStringLiteral("ab"));
}

TEST_F(Notes, WhileAnotherProgramHoldsTheDatabaseTheTimersSaveReturnsAtOnceAndTheRecordFollows)
{
    openScratch(storeScratch(QStringLiteral("10c4"), QStringLiteral("start ")));
    type(QStringLiteral("typed"));
    // Another process holds the database lock, so the writer cannot store anything until it is
    // released.
    test::DatabaseLockHolder other(databaseFolder);
    ASSERT_TRUE(other.isLocked());
    int turns = 0;
    QTimer timer;
    // The timer counts event-loop turns every 5 ms; reaching 50 turns shows the main thread was
    // not blocked by the pending write.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++turns; });
    timer.start(5);

    document.saveDocument(nullptr); // the ten-second timer
    // The tab is clean as soon as the text is handed over, even though the record cannot yet be
    // written.
    EXPECT_FALSE(document.isDocumentEdited()) << "the writer answers for the text now";
    // The main thread goes on turning while the write waits for the lock.
    ASSERT_TRUE(test::waitUntil([&] { return turns >= 50; }, 60000));
    // The lock still blocks the writer, so the record keeps its old text.
    EXPECT_EQ(scratch(QStringLiteral("10c4"))->content(), QStringLiteral("start "));
    type(QStringLiteral(" more")); // typing goes on meanwhile
    EXPECT_TRUE(document.isDocumentEdited());

    other.release();
    ASSERT_TRUE(test::waitForNotesWritten());
    const auto stored = scratch(QStringLiteral("10c4"));
    EXPECT_EQ(stored->content(), QStringLiteral("start typed"));
    // The tab adopts the date of its own write, so the next restore does not reload this record
    // over the newer typing.
    EXPECT_EQ(document.fileModificationDate(), stored->updatedDate()) << "its own write is not loaded back";
    document.restoreMiniDocument();
    // The tab is edited again, so restore keeps " more" instead of loading the record's older
    // text.
    EXPECT_EQ(editorText(), QStringLiteral("start typed more"));
    EXPECT_TRUE(document.isDocumentEdited());
}

TEST(StoreNoticeInTheWindow, ADamagedDatabaseIsNamedWithTheFileThatKeepsTheNotesUntilItCanTakeThem)
{
    const QString folder = test::temporaryFolder();
    const QString database = folder + QStringLiteral("/penwick.db");
    {
        QFile damaged(database);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // 8192 bytes that are not a valid database, so setup must fail and leave the file in
        // place.
        damaged.write(QByteArray(8192, '\x7f'));
    }
    EXPECT_FALSE(RealmSetup::setupInFolder(folder));
    NoteWriter* writer = NoteWriter::shared();
    // A short retry interval lets the writer try the database again soon after it becomes usable.
    writer->setRetryIntervalMs(50);
    QWidget window;
    // The notice is parented to the window, which deletes it; it shows itself while notes cannot
    // be stored.
    auto* notice = new StoreNotice(&window);
    window.show();
    ASSERT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith(
        QStringLiteral("Notes cannot be stored: The database file %1 is damaged or is not a database; it was left as it is. ").arg(database)))
        << notice->text().toStdString();
    EXPECT_TRUE(notice->text().endsWith(QStringLiteral("What you type in notes is kept in “%1” until the database can take it.").arg(writer->keptNotesPath())))
        << notice->text().toStdString();

    ScratchDocument note;
    note.setId(makeRecordId());
    note.setContent(QStringLiteral("kept"));
    // With no usable database, the writer keeps the note in its kept-notes file, and the notice
    // stays up.
    writer->put(note);
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_TRUE(QFile::exists(writer->keptNotesPath()));
    EXPECT_TRUE(notice->isVisible());

    // Moving the damaged file aside lets the writer's next retry open a database, store the kept
    // note, delete the kept-notes file and hide the notice.
    ASSERT_TRUE(QFile::rename(database, database + QStringLiteral(".damaged")));
    ASSERT_TRUE(test::waitUntil([&] { return !notice->isVisible(); }, 60000)) << "the notice goes once the notes are stored";
    EXPECT_FALSE(QFile::exists(writer->keptNotesPath()));
    // Not a fixture test, so it must close the database itself.
    RealmSetup::close();
}

// Another program (the companion) stores the note while the tab holds unsaved typing: the tab
// keeps its typing, and its save keeps both texts; an unedited tab shows the newer record.
TEST_F(Notes, ATabNeverReloadsOverUnsavedTypingAndItsSaveKeepsTheOtherProgramsText)
{
    for (const bool shadow : { false, true }) {
        SCOPED_TRACE(shadow ? "shadow" : "scratch");
        TVXDocument tab;
        const QString id = shadow ? QStringLiteral("dd1") : QStringLiteral("dd2");
        // Re-storing under the same id with a later date writes a newer record as the other
        // program would, while the tab keeps its own unsaved text.
        const auto storeNote = [&](const QString& content, int seconds) {
            if (shadow)
                storeShadow(id, content, fixedDate(seconds));
            else
                storeScratch(id, content, fixedDate(seconds));
        };
        const auto record = [&] {
            return shadow ? Realm::objectForPrimaryKey<ShadowDocument>(id)->content() : scratch(id)->content();
        };
        if (shadow) {
            const ShadowDocument note = storeShadow(id, QStringLiteral("base"));
            tab.setAsShadowDocument(note, QIcon(), *note.makePathURLAndTitle().first, note.title());
        } else {
            const ScratchDocument note = storeScratch(id, QStringLiteral("base"));
            tab.setAsScratchDocument(note, *note.makePathURLAndTitle().first, note.title());
        }
        auto* view = test::plainEditor(tab)->getEditorTextView();
        // After this the tab holds "base PENWICK-TYPED" against a stored "base".
        typeAtEnd(tab, QStringLiteral(" PENWICK-TYPED"));
        tab.updateChangeCount(platform::DocumentChange::Done);

        storeNote(QStringLiteral("base MINI-TYPED"), 60);
        // The record is newer, but the tab is edited, so restore must not touch the editor.
        tab.restoreMiniDocument();
        EXPECT_EQ(view->string(), QStringLiteral("base PENWICK-TYPED")) << "unsaved typing stays";
        EXPECT_TRUE(tab.isDocumentEdited());

        // The save sees both the newer record and its own text and keeps both: the record's text
        // is followed by the tab's addition.
        ASSERT_TRUE(tab.saveMiniDocument());
        ASSERT_TRUE(test::waitForNotesWritten());
        EXPECT_EQ(record(), QStringLiteral("base MINI-TYPED PENWICK-TYPED"));
        EXPECT_EQ(view->string(), QStringLiteral("base MINI-TYPED PENWICK-TYPED")) << "the tab shows what was kept";
        // "base MINI-TYPED PENWICK-TYPED" is 29 characters, so the caret is expected at 29.
        EXPECT_EQ(view->selectedRange().location, view->string().size()) << "the caret stays after the person's own typing";
        ASSERT_TRUE(NoteWriter::shared());
        // The writer also records a problem note saying both texts were kept, so the merge is not
        // silent.
        EXPECT_TRUE(NoteWriter::shared()->problemDescription().contains(QStringLiteral("both texts were kept")));

        // Nothing unsaved: the newer record shows.
        storeNote(QStringLiteral("newest"), 120);
        tab.restoreMiniDocument();
        EXPECT_EQ(view->string(), QStringLiteral("newest"));
        // The caret was at 29 and the new text has only 6 characters, so the caret is expected at
        // 6, the end of "newest".
        EXPECT_EQ(view->selectedRange().location, 6) << "the caret stays on its line, as far as the new text goes";
    }
}

// The record of a note open in a tab is deleted (from the sidebar, by PenwickMini, by another
// program): the tab says so as soon as the change is seen, and what is typed in it is kept as a
// draft named after the note, by the timer and at a termination, until the person closes the
// tab and answers. A termination that comes before the change is seen keeps it too.
TEST_F(Notes, TypingInTheTabOfADeletedNoteIsKeptAsADraftUntilThePersonAnswers)
{
    const struct {
        const char* name;
        bool shadow;
        bool seenBeforeTheEnd; // the database's change notification reached the tab
    } cases[] = {
        { "scratch note, deletion seen", false, true },
        { "shadow note, deletion seen", true, true },
        { "scratch note, terminated first", false, false },
        { "shadow note, terminated first", true, false },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ids de1 to de4, one per case, so deletions in one case never touch another's record.
        const QString id = QStringLiteral("de%1").arg(++n);
        TVXDocument tab;
        QString title;
        if (c.shadow) {
            const ShadowDocument note = storeShadow(id, QStringLiteral("kept"));
            title = note.makePathURLAndTitle().second;
            tab.setAsShadowDocument(note, QIcon(), *note.makePathURLAndTitle().first, title);
        } else {
            const ScratchDocument note = storeScratch(id, QStringLiteral("kept"));
            title = note.makePathURLAndTitle().second;
            tab.setAsScratchDocument(note, *note.makePathURLAndTitle().first, title);
        }
        typeAtEnd(tab, QStringLiteral(" before"));
        tab.updateChangeCount(platform::DocumentChange::Done);
        // The deletion happens after unsaved typing, so the tab holds text the record no longer
        // has.
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) {
            if (c.shadow)
                tx.removeObject<ShadowDocument>(id);
            else
                tx.removeObject<ScratchDocument>(id);
        }));

        if (c.seenBeforeTheEnd) {
            tab.restoreMiniDocument(); // what every change of the database runs
            // Once restore sees the deletion, the editor title gains " (deleted)", a save problem
            // is set and a draft file is written at once with the typing so far.
            EXPECT_EQ(test::plainEditor(tab)->title(), title + QStringLiteral(" (deleted)"));
            EXPECT_TRUE(tab.saveProblem().contains(QStringLiteral("was deleted"))) << tab.saveProblem().toStdString();
            ASSERT_FALSE(tab.tempFileURL().isEmpty()) << "the typing so far is kept at once";
            EXPECT_EQ(bytesOf(tab.tempFileURL().toLocalFile()), "kept before");
            typeAtEnd(tab, QStringLiteral(" after"));
            tab.updateChangeCount(platform::DocumentChange::Done);
            tab.saveDocument(nullptr); // the timer
            // The timed save writes the draft asynchronously; waiting here makes the file hold
            // "kept before after" before it is read.
            tab.finishDraftWrite();
            EXPECT_EQ(bytesOf(tab.tempFileURL().toLocalFile()), "kept before after");
            typeAtEnd(tab, QStringLiteral(" last"));
            tab.updateChangeCount(platform::DocumentChange::Done);
        }
        // Termination must write the draft synchronously. If the deletion was never seen, the
        // draft still holds the text typed before it.
        ASSERT_TRUE(tab.saveForTermination()) << "the termination keeps the text";
        const QByteArray expected = c.seenBeforeTheEnd ? "kept before after last" : "kept before";
        ASSERT_FALSE(tab.tempFileURL().isEmpty());
        EXPECT_EQ(bytesOf(tab.tempFileURL().toLocalFile()), expected);
        // The draft becomes the tab's canonical URL with no file URL, and the tab counts as
        // deleted, so a session restore reopens the draft.
        EXPECT_EQ(tab.canonicalURL(), tab.tempFileURL()) << "the session lists the draft";
        EXPECT_TRUE(tab.fileURL().isEmpty());
        EXPECT_TRUE(tab.isFileDeleted());
        // Neither record type exists under the id, so saving the draft never re-creates the
        // deleted record.
        EXPECT_FALSE(Realm::objectForPrimaryKey<ScratchDocument>(id) || Realm::objectForPrimaryKey<ShadowDocument>(id))
            << "the person's deletion stands";

        // Closing the tab asks; Cancel keeps it and its draft.
        dialogs.alerts.clear();
        // Answer index 1 is queued for the close alert, so the callback must receive false.
        dialogs.alertAnswers = { 1 };
        bool closes = true;
        tab.canCloseDocument(nullptr, [&](bool answer) { closes = answer; });
        EXPECT_FALSE(closes);
        ASSERT_EQ(dialogs.alerts.size(), 1);
        // The alert names the note's title so the person knows which draft is meant.
        EXPECT_TRUE(dialogs.alerts.first().messageText.contains(title));
        EXPECT_EQ(bytesOf(tab.tempFileURL().toLocalFile()), expected);
        // The draft is removed here because the tab is kept and no later close deletes it.
        tab.unlinkTempFile();
    }
}
