#include "ScratchViewController.h"

#include "../core/database/DatabaseHelperProcess.h"
#include "FileSizeLimit.h"
#include "MiniTestSupport.h"
#include "NoteWriterSupport.h"
#include "Extensions/StringAdditions.h"
#include "TextEditor/TextEditorView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace penwick;

namespace {

const QDateTime kNow(QDate(2026, 12, 10), QTime(14, 5), Qt::UTC);

class ScratchViewControllerTest : public test::MiniDatabaseTest {
protected:
    void SetUp() override
    {
        test::MiniDatabaseTest::SetUp();
        page.setClock([this] { return now; });
        page.setLocale(QLocale(QStringLiteral("en_US")));
        // Saves come when a test makes them, unless it asks for the pause's.
        page.setTypingPauseMs(kNever);
    }
    static constexpr int kNever = 24 * 3600 * 1000;
    void type(const QString& text) { page.textEditor()->insertText(text); }
    QList<ScratchDocument> stored() { return ScratchDocument::fetchAllItems(); }
    // The page shows, `text` is typed, and the popover closes: true once the note is stored.
    bool storeTypedNote(const QString& text)
    {
        test::showAndRead(page);
        type(text);
        page.hide();
        return test::waitForNotesWritten();
    }
    // Penwick's change of the page's note, by another connection: true once committed.
    bool changeStoredNote(const QString& content)
    {
        ScratchDocument changed = *Realm::objectForPrimaryKey<ScratchDocument>(page.scratchDocument()->id());
        changed.setContent(content);
        return !Realm::write([&](RealmTransaction& tx) { tx.add(changed); }).has_value();
    }
    // A note long enough to go into the view in slices.
    static QString longNote()
    {
        QString text;
        for (int line = 0; text.size() < EditViewController::kSlicedLoadLength * 2; ++line)
            text += QStringLiteral("- line %1 of a note written in Penwick\n").arg(line);
        return text;
    }

    QDateTime now = kNow;
    ScratchViewController page;
};

TEST(ScratchTitle, FollowsTheLocale)
{
    struct Case {
        const char* locale;
        const char* title;
    };
    const Case cases[] = {
        { "en_US", "Untitled - 12/10/26 14:05" },
        { "de_DE", "Untitled - 10.12.26 14:05" },
        { "en_GB", "Untitled - 10/12/26 14:05" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScratchViewController::untitledTitle(kNow, QLocale(QString::fromLatin1(c.locale))),
                  QString::fromLatin1(c.title))
            << c.locale;
}

TEST_F(ScratchViewControllerTest, ShowingAndHidingWithoutTypingWritesNothing)
{
    test::showAndRead(page);
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("Untitled - 12/10/26 14:05"));
    EXPECT_TRUE(page.textEditor()->string().isEmpty());
    EXPECT_TRUE(page.addNewScratchNoteBtn()->isVisible());
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_FALSE(page.addNewScratchNoteBtn()->isVisibleTo(&page));
}

// Opening and closing the popover without typing must not touch a stored note: Penwick may show
// it in a tab, and may have changed it while the popover was open.
TEST_F(ScratchViewControllerTest, ShowingAndHidingLeavesAStoredNoteAlone)
{
    test::showAndRead(page);
    type(QStringLiteral("first version"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_EQ(stored().size(), 1);
    const QString id = page.scratchDocument()->id();
    const ScratchDocument before = stored()[0];
    test::showAndRead(page);
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].updatedDate(), before.updatedDate());
    EXPECT_EQ(stored()[0].content(), before.content());
    EXPECT_EQ(stored()[0].title(), before.title());

    test::showAndRead(page);
    ASSERT_EQ(runHelper({ QStringLiteral("update-scratch"), folder, id, QStringLiteral("edited in Penwick") }),
              QStringLiteral("done"));
    const ScratchDocument edited = stored()[0];
    ASSERT_EQ(edited.content(), QStringLiteral("edited in Penwick"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(stored()[0].content(), QStringLiteral("edited in Penwick"));
    EXPECT_EQ(stored()[0].updatedDate(), edited.updatedDate());
    EXPECT_FALSE(page.saveDocument().has_value());
    EXPECT_EQ(stored()[0].updatedDate(), edited.updatedDate()) << "the save command writes nothing new either";

    // Typing is written, and only what changed.
    test::showAndRead(page);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("edited in Penwick"));
    page.textEditor()->moveCursor(QTextCursor::End);
    type(QStringLiteral(", then here"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(stored()[0].content(), QStringLiteral("edited in Penwick, then here"));
}

TEST_F(ScratchViewControllerTest, ATransientNoteGetsANewTimeAtEveryShowing)
{
    test::showAndRead(page);
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    now = kNow.addSecs(3 * 60);
    test::showAndRead(page);
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("Untitled - 12/10/26 14:08"));
}

TEST_F(ScratchViewControllerTest, TypingThenHidingStoresTitleAndContent)
{
    test::showAndRead(page);
    type(QStringLiteral("# Groceries\n- milk"));
    page.titleField()->setText(QStringLiteral("Shopping"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    const auto notes = stored();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].title(), QStringLiteral("Shopping"));
    EXPECT_EQ(notes[0].content(), QStringLiteral("# Groceries\n- milk"));
    EXPECT_TRUE(notes[0].updatedDate().isValid());
    EXPECT_EQ(notes[0].id(), page.scratchDocument()->id());

    // Shown again, it is the stored note, not a new one.
    test::showAndRead(page);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("# Groceries\n- milk"));
    EXPECT_TRUE(page.canSaveNote());
}

TEST_F(ScratchViewControllerTest, EditingTheTitleAloneStoresTheNote)
{
    test::showAndRead(page);
    QTest::keyClicks(page.titleField(), QStringLiteral("!"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].title(), QStringLiteral("Untitled - 12/10/26 14:05!"));
}

// A note nobody changed while the popover was closed is not put into the editor again (a long
// one took seconds at every opening); one changed elsewhere is.
TEST_F(ScratchViewControllerTest, ShowingAStoredNoteAgainReloadsItOnlyWhenItChanged)
{
    test::showAndRead(page);
    type(QStringLiteral("kept as it is"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    const QTextDocument* shown = page.textEditor()->document();
    const int revision = shown->revision();
    for (int opening = 0; opening < 2; ++opening) {
        test::showAndRead(page);
        page.hide();
    }
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(shown->revision(), revision) << "the text went in again";
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("kept as it is"));

    ASSERT_EQ(runHelper({ QStringLiteral("update-scratch"), folder, page.scratchDocument()->id(), QStringLiteral("changed in Penwick") }),
        QStringLiteral("done"));
    test::showAndRead(page);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("changed in Penwick"));
    EXPECT_NE(shown->revision(), revision);
}

TEST_F(ScratchViewControllerTest, ShowingAnUnchangedNoteAgainReadsNoRecordAndAChangeElsewhereIsReadAtTheNextShowing)
{
    const auto reads = [] { return Realm::database()->recordsRead() + NoteReader::recordsRead(); };
    test::showAndRead(page);
    type(QStringLiteral("typed here"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    test::showAndRead(page); // the note is read once
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    const QTextDocument* shown = page.textEditor()->document();
    const int revision = shown->revision();

    for (int opening = 0; opening < 3; ++opening) {
        const quint64 before = reads();
        test::showAndRead(page);
        EXPECT_EQ(reads(), before) << "opening " << opening << " read the note again";
        EXPECT_EQ(page.textEditor()->string(), QStringLiteral("typed here"));
        page.hide();
    }
    EXPECT_EQ(shown->revision(), revision) << "the text went in again";

    // Typing stored by the page itself leaves nothing to read either.
    test::showAndRead(page);
    page.textEditor()->moveCursor(QTextCursor::End);
    type(QStringLiteral(" and more"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    quint64 before = reads();
    test::showAndRead(page);
    EXPECT_EQ(reads(), before);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("typed here and more"));
    page.hide();

    // Penwick changes the note meanwhile: the next showing reads it and shows its text.
    const QString id = page.scratchDocument()->id();
    ASSERT_EQ(runHelper({ QStringLiteral("update-scratch"), folder, id, QStringLiteral("changed in Penwick") }), QStringLiteral("done"));
    before = reads();
    test::showAndRead(page);
    EXPECT_GT(reads(), before);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("changed in Penwick"));
    page.hide();
    before = reads();
    test::showAndRead(page);
    EXPECT_EQ(reads(), before) << "read once, not at every showing";
    page.hide();

    // Another note changed elsewhere: this one is read again, and still shows its own text.
    ScratchDocument other;
    other.setId(QStringLiteral("other-note"));
    other.setTitle(QStringLiteral("Other"));
    other.setContent(QStringLiteral("another text"));
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(other); }));
    test::showAndRead(page);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("changed in Penwick"));
    EXPECT_EQ(page.scratchDocument()->id(), id);
}

TEST_F(ScratchViewControllerTest, ANoteDeletedElsewhereGivesANewUntitledNote)
{
    test::showAndRead(page);
    type(QStringLiteral("to be deleted"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    const QString id = page.scratchDocument()->id();
    ASSERT_EQ(runHelper({ QStringLiteral("delete-scratch"), folder, id }), QStringLiteral("done"));
    test::showAndRead(page);
    EXPECT_NE(page.scratchDocument()->id(), id);
    EXPECT_TRUE(page.scratchDocument()->isTransient());
    EXPECT_TRUE(page.textEditor()->string().isEmpty());
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("Untitled - 12/10/26 14:05"));
}

TEST_F(ScratchViewControllerTest, ANewNoteStoresThePreviousOneFirst)
{
    test::showAndRead(page);
    type(QStringLiteral("first"));
    page.titleField()->setText(QStringLiteral("One"));
    const QString firstId = page.scratchDocument()->id();
    ASSERT_TRUE(page.addNewScratchNote());
    ASSERT_TRUE(test::waitForNotesWritten());
    const auto notes = stored();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].id(), firstId);
    EXPECT_EQ(notes[0].title(), QStringLiteral("One"));
    EXPECT_EQ(notes[0].content(), QStringLiteral("first"));
    EXPECT_NE(page.scratchDocument()->id(), firstId);
    EXPECT_TRUE(page.scratchDocument()->isTransient());
    EXPECT_TRUE(page.textEditor()->string().isEmpty());
}

TEST_F(ScratchViewControllerTest, AFailedSaveKeepsTheTextAndStoresItLater)
{
    test::showAndRead(page);
    type(QStringLiteral("precious"));
    page.titleField()->setText(QStringLiteral("Keep me"));
    RealmSetup::close();
    {
        test::StdoutCapture output;
        page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
        EXPECT_TRUE(output.text().startsWith(QStringLiteral("Error: Error saving scratch document"))) << output.text().toStdString();
    }
    test::showAndRead(page); // the database is still away: the note stays as it was
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("precious"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_TRUE(RealmSetup::setupInFolder(folder));
    test::showAndRead(page);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("precious"));
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("Keep me"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    const auto notes = stored();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].content(), QStringLiteral("precious"));
    EXPECT_EQ(notes[0].title(), QStringLiteral("Keep me"));
}

TEST_F(ScratchViewControllerTest, WhileAnotherProgramHoldsTheDatabaseThePageKeepsAnsweringAndTheNoteIsStoredAfterwards)
{
    const QString typed = QStringLiteral("typed while another program writes\n- a list\n");
    test::showAndRead(page);
    type(typed);
    test::DatabaseLockHolder other(folder);
    ASSERT_TRUE(other.isLocked());

    int turns = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++turns; });
    timer.start(5);
    QElapsedTimer hiding;
    hiding.start();
    page.hide(); // the disappearance save
    const qint64 hideMs = hiding.elapsed();
    // The main thread goes on turning while the write waits for the lock.
    ASSERT_TRUE(test::waitUntil([&] { return turns >= 50; }, 60000));
    EXPECT_TRUE(stored().isEmpty()) << "the other program still holds the lock";
    test::showAndRead(page); // shown again meanwhile: the page's own note, not a new one
    EXPECT_EQ(page.textEditor()->string(), typed);
    EXPECT_FALSE(page.scratchDocument()->isTransient());
    page.hide();

    other.release();
    ASSERT_TRUE(test::waitForNotesWritten());
    const auto notes = stored();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].content(), typed);
    EXPECT_EQ(notes[0].id(), page.scratchDocument()->id());
    std::printf("[ measure  ] hiding the page while the database was locked took %lld ms\n", static_cast<long long>(hideMs));
}

// Two programs on one note: the popover shows what Penwick stored while it is open, and a save
// over a record changed since it was read keeps both programs' text.
TEST_F(ScratchViewControllerTest, AShownNoteTakesAnotherProgramsChangeAndASaveOverOneKeepsBothTexts)
{
    test::showAndRead(page);
    type(QStringLiteral("note C base"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    const QString id = page.scratchDocument()->id();

    // No typing in the popover yet: Penwick's change shows, and typing goes after it.
    test::showAndRead(page);
    ASSERT_EQ(runHelper({ QStringLiteral("update-scratch"), folder, id, QStringLiteral("note C base P2") }), QStringLiteral("done"));
    ASSERT_TRUE(test::waitUntil([&] { return page.textEditor()->string() == QStringLiteral("note C base P2"); }, 60000))
        << page.textEditor()->string().toStdString();
    page.textEditor()->moveCursor(QTextCursor::End);
    type(QStringLiteral(" M2"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(stored()[0].content(), QStringLiteral("note C base P2 M2"));

    // Typed into before Penwick's change came: the popover keeps its typing, and the save keeps both.
    test::showAndRead(page);
    page.textEditor()->moveCursor(QTextCursor::End);
    type(QStringLiteral(" MINI"));
    bool heard = false; // told in the same round as the page
    auto observation = Realm::observe<ScratchDocument>(nullptr, [&](const platform::store::StoreChange&) { heard = true; });
    ASSERT_EQ(runHelper({ QStringLiteral("update-scratch"), folder, id, QStringLiteral("note C base P2 M2 PENWICK") }),
        QStringLiteral("done"));
    ASSERT_TRUE(test::waitUntil([&] { return heard; }, 60000));
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("note C base P2 M2 MINI")) << "unsaved typing is never replaced";
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(stored()[0].content(), QStringLiteral("note C base P2 M2 PENWICK MINI"));
    test::showAndRead(page);
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("note C base P2 M2 PENWICK MINI"));
    ASSERT_FALSE(page.storeNotice()->isHidden()) << "the person is told";
    EXPECT_TRUE(page.storeNotice()->text().contains(QStringLiteral("both texts were kept"))) << page.storeNotice()->text().toStdString();

    // The next plain save ends the notice.
    type(QStringLiteral("!"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_TRUE(page.storeNotice()->isHidden());
}

// The notice of a join takes two lines at most at the popover's width, however long the note's
// title, so that the text keeps its room; and it goes once the person has seen it and the page
// shows the other program's newer text, which it no longer describes: at once while the page
// shows, or at the next showing.
TEST_F(ScratchViewControllerTest, TheNoticeOfAJoinIsCompactAndGoesOnceANewerTextShows)
{
    page.resize(340, 400);
    test::showAndRead(page);
    type(QStringLiteral("base"));
    page.titleField()->setText(QStringLiteral("Shopping list for the long weekend at the lake house with everyone"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    const QString id = page.scratchDocument()->id();
    int round = 0;
    for (const bool shownMeanwhile : { true, false }) {
        SCOPED_TRACE(shownMeanwhile ? "the page shows" : "the popover is closed");
        // Typed here while Penwick stored another text: the save joins both.
        const QString stored = page.textEditor()->string();
        test::showAndRead(page);
        page.textEditor()->moveCursor(QTextCursor::End);
        type(QStringLiteral(" MINI%1").arg(round));
        bool heard = false;
        auto observation = Realm::observe<ScratchDocument>(nullptr, [&](const platform::store::StoreChange&) { heard = true; });
        ASSERT_EQ(runHelper({ QStringLiteral("update-scratch"), folder, id, stored + QStringLiteral(" PENWICK%1").arg(round) }),
            QStringLiteral("done"));
        ASSERT_TRUE(test::waitUntil([&] { return heard; }, 60000));
        page.hide();
        ASSERT_TRUE(test::waitForNotesWritten());
        test::showAndRead(page);
        ASSERT_TRUE(page.textEditor()->string().contains(QStringLiteral(" PENWICK%1").arg(round))) << "joined";
        QLabel* notice = page.storeNotice();
        ASSERT_TRUE(notice->isVisible()) << "the person is told";
        EXPECT_TRUE(notice->text().contains(QStringLiteral("both texts were kept"))) << notice->text().toStdString();
        EXPECT_LE(notice->heightForWidth(notice->width()), 2 * notice->fontMetrics().lineSpacing() + 2 * notice->margin())
            << "in two lines at most: " << notice->text().toStdString();
        EXPECT_TRUE(notice->toolTip().contains(QStringLiteral("Shopping list for the long weekend at the lake house with everyone")))
            << "the whole title on pointing at it";

        // Penwick changes the note again; the page shows its newer text.
        if (!shownMeanwhile)
            page.hide();
        const QString newer = QStringLiteral("newer text %1 from Penwick").arg(round);
        ASSERT_EQ(runHelper({ QStringLiteral("update-scratch"), folder, id, newer }), QStringLiteral("done"));
        if (!shownMeanwhile)
            test::showAndRead(page);
        ASSERT_TRUE(test::waitUntil([&] { return page.textEditor()->string() == newer; }, 60000)) << page.textEditor()->string().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return notice->isHidden(); }, 60000)) << notice->text().toStdString();
        page.hide();
        ++round;
    }
}

TEST_F(ScratchViewControllerTest, WhileAnotherProgramHoldsTheDatabaseThePageSaysTheNoteIsNotStoredYet)
{
    test::showAndRead(page);
    type(QStringLiteral("waiting"));
    {
        test::DatabaseLockHolder other(folder);
        ASSERT_TRUE(other.isLocked());
        page.hide();
        test::showAndRead(page);
        ASSERT_TRUE(test::waitUntil([&] { return !page.storeNotice()->isHidden(); }, 60000)) << "the person is told";
        EXPECT_TRUE(page.storeNotice()->text().contains(QStringLiteral("not stored yet"))) << page.storeNotice()->text().toStdString();
        EXPECT_TRUE(stored().isEmpty());
    }
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_TRUE(test::waitUntil([&] { return page.storeNotice()->isHidden(); }, 60000));
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].content(), QStringLiteral("waiting"));
}

TEST(ScratchDamagedDatabase, ThePageSaysWhereTheNoteIsKeptAndTheNextStartStoresIt)
{
    const QString folder = test::temporaryFolder();
    const QString database = folder + QStringLiteral("/penwick.db");
    {
        QFile damaged(database);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'x'));
    }
    EXPECT_FALSE(RealmSetup::setupInFolder(folder));
    const QString kept = NoteWriter::shared()->keptNotesPath();
    const QString typed = QStringLiteral("written on a bad day: **keep me**");
    {
        ScratchViewController page;
        test::showAndRead(page);
        ASSERT_TRUE(page.storeNotice()->isVisible()) << "the page says the notes cannot be stored";
        EXPECT_TRUE(page.storeNotice()->toolTip().contains(database)) << page.storeNotice()->toolTip().toStdString();
        EXPECT_TRUE(page.storeNotice()->toolTip().contains(kept));
        EXPECT_TRUE(page.storeNotice()->property("notice").toString().contains(stringByAbbreviatingWithTildeInPath(kept)))
            << "and names the file that keeps them";
        page.textEditor()->insertText(typed);
        page.hide();
        ASSERT_TRUE(test::waitForNotesWritten());
        QFile keptFile(kept);
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly)) << "the note is kept beside the database";
        EXPECT_TRUE(QString::fromUtf8(keptFile.readAll()).contains(QStringLiteral("written on a bad day: **keep me**")));
        test::showAndRead(page);
        EXPECT_EQ(page.textEditor()->string(), typed);
        EXPECT_TRUE(page.storeNotice()->isVisible());
        page.hide();
    }
    RealmSetup::close(); // the program ends; the note stays in the file

    // The person moves the damaged file away; at the next start the note is taken in.
    ASSERT_TRUE(QFile::rename(database, database + QStringLiteral(".damaged")));
    ASSERT_TRUE(RealmSetup::setupInFolder(folder));
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(kept); }, 60000));
    const auto notes = ScratchDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].content(), typed);
    ScratchViewController page;
    test::showAndRead(page);
    ASSERT_TRUE(test::waitUntil([&] { return !page.storeNotice()->isVisible(); }, 60000));
    RealmSetup::close();
}

TEST_F(ScratchViewControllerTest, TheSelectionComesBack)
{
    test::showAndRead(page);
    type(QStringLiteral("hello world"));
    page.textEditor()->setSelectedRange({ 6, 5 });
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    page.textEditor()->setSelectedRange({ 0, 0 });
    test::showAndRead(page);
    EXPECT_EQ(page.textEditor()->selectedRange(), (platform::TextRange { 6, 5 }));
}

TEST_F(ScratchViewControllerTest, SaveIsANoOpForATransientNote)
{
    test::showAndRead(page);
    EXPECT_FALSE(page.saveDocument().has_value());
    EXPECT_TRUE(stored().isEmpty());
}

} // namespace

namespace {

// Penwick renames the note while the popover holds unsaved typing: the popover's save stores
// its text and leaves the new title, which it shows; a title edited in the popover still counts.
TEST_F(ScratchViewControllerTest, ATitleGivenElsewhereStaysWhenThePopoverSavesItsText)
{
    test::showAndRead(page);
    type(QStringLiteral("listed"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    const QString id = page.scratchDocument()->id();

    test::showAndRead(page);
    page.textEditor()->moveCursor(QTextCursor::End);
    type(QStringLiteral(" more"));
    bool heard = false;
    auto observation = Realm::observe<ScratchDocument>(nullptr, [&](const platform::store::StoreChange&) { heard = true; });
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) {
        auto note = tx.objectForPrimaryKey<ScratchDocument>(id);
        note->setTitle(QStringLiteral("Renamed in Penwick"));
        tx.add(*note);
    }));
    ASSERT_TRUE(test::waitUntil([&] { return heard; }, 60000));
    EXPECT_TRUE(test::waitUntil([&] { return page.titleField()->text() == QStringLiteral("Renamed in Penwick"); })) << "the new title shows";
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("listed more")) << "the typing stays";
    page.saveDocumentWithoutThrowing();
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].title(), QStringLiteral("Renamed in Penwick"));
    EXPECT_EQ(stored()[0].content(), QStringLiteral("listed more"));

    // Renamed again while the page is hidden, then a save of the text alone.
    page.hide();
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) {
        auto note = tx.objectForPrimaryKey<ScratchDocument>(id);
        note->setTitle(QStringLiteral("Second name"));
        tx.add(*note);
    }));
    test::showAndRead(page);
    type(QStringLiteral("!"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(stored()[0].title(), QStringLiteral("Second name"));

    // A title the person gives in the popover is stored.
    test::showAndRead(page);
    QTest::keyClicks(page.titleField(), QStringLiteral(" mine"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(stored()[0].title(), QStringLiteral("Second name mine"));
}

// Penwick typed at the start of the note, the popover at its end: the save joins both, and the
// caret stays after the popover's own typing.
TEST_F(ScratchViewControllerTest, AfterTheTextsAreJoinedTheCaretKeepsItsPlaceInThePersonsText)
{
    test::showAndRead(page);
    type(QStringLiteral("BASEn"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    const QString id = page.scratchDocument()->id();

    test::showAndRead(page);
    page.textEditor()->moveCursor(QTextCursor::End);
    type(QStringLiteral(" M1"));
    ASSERT_EQ(runHelper({ QStringLiteral("update-scratch"), folder, id, QStringLiteral("P1 BASEn") }), QStringLiteral("done"));
    page.saveDocumentWithoutThrowing();
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_EQ(page.textEditor()->string(), QStringLiteral("P1 BASEn M1"));
    type(QStringLiteral("Z"));
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("P1 BASEn M1Z"));

    // A selection in the middle of the person's text moves with it.
    page.textEditor()->setSelectedRanges({ { 3, 5 } }); // "BASEn"
    ASSERT_EQ(runHelper({ QStringLiteral("update-scratch"), folder, id, QStringLiteral("P0 P1 BASEn M1") }), QStringLiteral("done"));
    page.saveDocumentWithoutThrowing();
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_EQ(page.textEditor()->string(), QStringLiteral("P0 P1 BASEn M1Z"));
    const auto ranges = page.textEditor()->selectedRanges();
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].location, 6);
    EXPECT_EQ(ranges[0].length, 5);

    // Changed at its start while the popover was closed: the caret comes back after the
    // person's own text.
    page.textEditor()->moveCursor(QTextCursor::End);
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_EQ(runHelper({ QStringLiteral("update-scratch"), folder, id, QStringLiteral("Q P0 P1 BASEn M1Z") }), QStringLiteral("done"));
    test::showAndRead(page);
    ASSERT_EQ(page.textEditor()->string(), QStringLiteral("Q P0 P1 BASEn M1Z"));
    type(QStringLiteral("!"));
    EXPECT_EQ(page.textEditor()->string(), QStringLiteral("Q P0 P1 BASEn M1Z!"));
}

// The disk is full while the popover saves: nothing is written. Once there is room, the next
// save stores the note's text once, not joined with itself.
TEST_F(ScratchViewControllerTest, AFailedWriteIsNotTakenForTheRecordsText)
{
    test::showAndRead(page);
    type(QStringLiteral("X"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());

    test::showAndRead(page);
    page.textEditor()->moveCursor(QTextCursor::End);
    type(QStringLiteral(" typed-on-full-disk"));
    {
        test::FileSizeLimit full(64);
        ASSERT_TRUE(full.isActive());
        page.saveDocumentWithoutThrowing();
        ASSERT_TRUE(test::waitForNotesWritten());
    }
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].content(), QStringLiteral("X")) << "the write failed";
    // Kept nowhere either: the page says that only it holds the text.
    ASSERT_FALSE(page.storeNotice()->isHidden());
    EXPECT_TRUE(page.storeNotice()->text().contains(QStringLiteral("nor kept in a file"))) << page.storeNotice()->text().toStdString();
    EXPECT_TRUE(page.storeNotice()->text().contains(QStringLiteral("keep this window open"))) << page.storeNotice()->text().toStdString();
    type(QStringLiteral(" after-freeing"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(stored()[0].content(), QStringLiteral("X typed-on-full-disk after-freeing"));
    EXPECT_TRUE(page.storeNotice()->isHidden()) << page.storeNotice()->text().toStdString();
}

// Typing is stored once it pauses, without the page closing.
TEST_F(ScratchViewControllerTest, TypingIsStoredWhenItPauses)
{
    page.setTypingPauseMs(50);
    test::showAndRead(page);
    type(QStringLiteral("first"));
    ASSERT_TRUE(test::waitUntil([&] { return stored().size() == 1 && stored()[0].content() == QStringLiteral("first"); }, 60000));
    type(QStringLiteral(" and more"));
    ASSERT_TRUE(test::waitUntil([&] { return stored()[0].content() == QStringLiteral("first and more"); }, 60000));
    EXPECT_TRUE(page.isVisible());
    QTest::keyClicks(page.titleField(), QStringLiteral(" named"));
    ASSERT_TRUE(test::waitUntil([&] { return stored()[0].title().endsWith(QStringLiteral(" named")); }, 60000));
}

} // namespace

// A long note changed in Penwick while the popover was closed goes into the view a slice at a
// time, as Penwick's long texts do: showing the page returns before all of it is in, and the
// page holds the whole text meanwhile (closing the popover then writes nothing less).
TEST_F(ScratchViewControllerTest, ALongNoteChangedElsewhereGoesInWhileThePageAnswers)
{
    ASSERT_TRUE(storeTypedNote(QStringLiteral("short")));
    const QString longText = test::longNoteText(4 * 1024 * 1024);
    ASSERT_TRUE(changeStoredNote(longText));

    test::showAndRead(page);
    EXPECT_TRUE(page.textEditor()->isLoadingSlices()) << "all of it went in before the page answered";
    EXPECT_EQ(page.editorText(), longText);
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(stored().value(0).content(), longText);

    test::showAndRead(page);
    ASSERT_TRUE(test::waitUntil([&] { return !page.textEditor()->isLoadingSlices(); }, 120000));
    EXPECT_EQ(page.textEditor()->string(), longText);
    EXPECT_EQ(page.editorText(), longText);
    page.textEditor()->moveCursor(QTextCursor::End);
    type(QStringLiteral("typed after"));
    page.hide();
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(stored().value(0).content(), longText + QStringLiteral("typed after"));
}

// The popover opens at once on a note Penwick changed: the window's thread reads no record
// (10 MB took up to a second), the page shows what it had meanwhile, and keys typed before the
// note is in go into it afterwards, in order, ahead of keys typed later; a long note hands them on
// to its slices.
TEST_F(ScratchViewControllerTest, ANoteChangedElsewhereIsReadBesideTheWindowAndKeysTypedMeanwhileGoIntoIt)
{
    ASSERT_TRUE(storeTypedNote(QStringLiteral("short")));
    const QString longText = longNote();
    // Penwick adds before the caret, which stays at the end.
    for (const QString& added : { QStringLiteral("changed in Penwick\n"), longText }) {
        const QString changedText = added + page.editorText();
        ASSERT_TRUE(changeStoredNote(changedText));
        const QString before = page.editorText();
        const quint64 readsBefore = Realm::database()->recordsRead();
        page.show();
        EXPECT_EQ(Realm::database()->recordsRead(), readsBefore) << "the window's thread read the note";
        EXPECT_TRUE(page.isReadingNote());
        QTest::keyClicks(page.textEditor(), QStringLiteral("ab"));
        EXPECT_EQ(page.editorText(), before) << "keys went into the text about to be replaced";
        ASSERT_TRUE(test::waitForNoteRead(page));
        QTest::keyClicks(page.textEditor(), QStringLiteral("cd"));
        ASSERT_TRUE(test::waitUntil([&] { return !page.textEditor()->isLoadingSlices() && !page.textEditor()->hasHeldInput(); }));
        EXPECT_EQ(page.textEditor()->string(), changedText + QStringLiteral("abcd")) << changedText.size();
        page.hide();
        ASSERT_TRUE(test::waitForNotesWritten());
        EXPECT_EQ(stored().value(0).content(), changedText + QStringLiteral("abcd"));
    }
}

// The popover closes before the changed note it was reading is in: the keys typed meanwhile
// still go into that note, and are stored with it after the pause in typing.
TEST_F(ScratchViewControllerTest, KeysTypedWhileTheNoteIsReadAreKeptWhenThePopoverClosesFirst)
{
    page.setTypingPauseMs(50);
    ASSERT_TRUE(storeTypedNote(QStringLiteral("short")));
    const QString changedText = QStringLiteral("changed in Penwick\n") + page.editorText();
    ASSERT_TRUE(changeStoredNote(changedText));
    page.show();
    ASSERT_TRUE(page.isReadingNote());
    QTest::keyClicks(page.textEditor(), QStringLiteral("ab"));
    page.hide();
    ASSERT_TRUE(test::waitForNoteRead(page));
    ASSERT_TRUE(test::waitUntil([&] { return stored().value(0).content() != changedText; }));
    EXPECT_EQ(stored().value(0).content(), changedText + QStringLiteral("ab"));
}

// The program ends while a changed note is read (or, long, still goes in): the note is stored
// with the keys typed meanwhile at once, and a long one is not put into the view for that.
TEST_F(ScratchViewControllerTest, AtTheEndTheKeysTypedWhileTheNoteIsReadAreStoredWithoutPuttingALongNoteIn)
{
    // Far more than a turn of the event loop puts into the view.
    const QString longText = test::longNoteText(4 * 1024 * 1024);
    struct Case {
        const char* name;
        bool longNote;
        bool keysWhileGoingIn; // typed once the note is read and goes into the view, else while read
    } cases[] = { { "short, keys while read", false, false }, { "long, keys while read", true, false },
        { "long, keys while it goes in", true, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchViewController ending;
        ending.setTypingPauseMs(kNever);
        test::showAndRead(ending);
        ending.textEditor()->insertText(QStringLiteral("short"));
        ending.hide();
        ASSERT_TRUE(test::waitForNotesWritten());
        const QString id = ending.scratchDocument()->id();
        const QString changedText = (c.longNote ? longText : QStringLiteral("changed in Penwick\n")) + QStringLiteral("short");
        ScratchDocument changed = *Realm::objectForPrimaryKey<ScratchDocument>(id);
        changed.setContent(changedText);
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(changed); }).has_value());

        ending.show();
        ASSERT_TRUE(ending.isReadingNote());
        if (c.keysWhileGoingIn) {
            NoteReader::finishReads();
            ASSERT_TRUE(ending.textEditor()->isLoadingSlices());
        }
        QTest::keyClicks(ending.textEditor(), QStringLiteral("XYZ"));
        const int inView = ending.textEditor()->document()->characterCount();
        ending.saveForTermination();
        EXPECT_FALSE(ending.isReadingNote());
        if (c.longNote) {
            EXPECT_EQ(ending.textEditor()->document()->characterCount(), inView) << "the end put the long note into the view";
        }
        ASSERT_TRUE(test::waitForNotesWritten());
        const auto note = Realm::objectForPrimaryKey<ScratchDocument>(id);
        ASSERT_TRUE(note.has_value());
        EXPECT_TRUE(note->content() == changedText + QStringLiteral("XYZ")) << qPrintable(note->content().right(40));
        // Closing the popover afterwards writes nothing less.
        ending.hide();
        ASSERT_TRUE(test::waitForNotesWritten());
        EXPECT_TRUE(Realm::objectForPrimaryKey<ScratchDocument>(id)->content() == changedText + QStringLiteral("XYZ"));
    }
}

// The popover closes before a long note changed elsewhere is all in, and the keys typed
// meanwhile go into it afterwards: opened again, the caret is after those keys, and keys typed
// then follow them.
TEST_F(ScratchViewControllerTest, KeysTypedAfterTheLongNoteWentInWhileThePopoverWasClosedFollowTheEarlierOnes)
{
    const QString longText = test::longNoteText(4 * 1024 * 1024);
    for (const bool keysWhileGoingIn : { false, true }) {
        SCOPED_TRACE(keysWhileGoingIn ? "keys while it goes in" : "keys while it is read");
        ScratchViewController scratch;
        scratch.setTypingPauseMs(50);
        test::showAndRead(scratch);
        scratch.textEditor()->insertText(QStringLiteral("short"));
        scratch.hide();
        ASSERT_TRUE(test::waitForNotesWritten());
        const QString id = scratch.scratchDocument()->id();
        // Penwick adds before the caret, which stays at the end.
        const QString changedText = longText + QStringLiteral("short");
        ScratchDocument changed = *Realm::objectForPrimaryKey<ScratchDocument>(id);
        changed.setContent(changedText);
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(changed); }).has_value());

        scratch.show();
        ASSERT_TRUE(scratch.isReadingNote());
        if (keysWhileGoingIn) {
            NoteReader::finishReads();
            ASSERT_TRUE(scratch.textEditor()->isLoadingSlices());
        }
        QTest::keyClicks(scratch.textEditor(), QStringLiteral("XYZ"));
        scratch.hide();
        ASSERT_TRUE(test::waitUntil([&] {
            return Realm::objectForPrimaryKey<ScratchDocument>(id)->content().endsWith(QStringLiteral("XYZ"));
        }, 120000));
        ASSERT_TRUE(test::waitForNotesWritten());

        test::showAndRead(scratch);
        ASSERT_TRUE(test::waitUntil([&] { return !scratch.textEditor()->isLoadingSlices() && !scratch.textEditor()->hasHeldInput(); }, 120000));
        EXPECT_EQ(scratch.textEditor()->textCursor().position(), changedText.size() + 3) << "the caret came back before the keys";
        QTest::keyClicks(scratch.textEditor(), QStringLiteral("W"));
        scratch.hide();
        ASSERT_TRUE(test::waitForNotesWritten());
        const QString content = Realm::objectForPrimaryKey<ScratchDocument>(id)->content();
        EXPECT_TRUE(content == changedText + QStringLiteral("XYZW")) << qPrintable(content.right(20));
    }
}

// A change is heard while a write of the note is still on its way to the database: the page
// leaves the note alone then (the write may join it), and looks at it again once the writer is
// done with it, also when that write committed nothing (no later change would tell the page).
TEST_F(ScratchViewControllerTest, AChangeHeardWhileTheNoteWasOnItsWayIsShownOnceTheWriterIsDone)
{
    ASSERT_TRUE(storeTypedNote(QStringLiteral("as typed")));
    test::showAndRead(page);
    ASSERT_EQ(page.editorText(), QStringLiteral("as typed"));
    const QString id = page.scratchDocument()->id();
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) {
        auto note = tx.objectForPrimaryKey<ScratchDocument>(id);
        note->setContent(QStringLiteral("changed elsewhere"));
        tx.add(*note);
        // Given to the writer meanwhile, the note waits for this transaction's lock, so that the
        // commit is heard (at once, on this thread) while the writer holds it; the writer then
        // refuses it (a field no record has) and commits nothing.
        platform::store::ObjectValues refused = note->toObjectValues();
        refused.insert(QStringLiteral("noSuchField"), 1);
        NoteWriter::shared()->put(ScratchDocument::className(), refused);
    }).has_value());
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_TRUE(test::waitUntil([&] { return page.editorText() == QStringLiteral("changed elsewhere"); }))
        << page.editorText().toStdString();
}
