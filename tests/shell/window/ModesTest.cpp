// Window modes and closing: distraction-free mode tied to full screen, the editor font size
// commands, and the close review of a window's documents.
#include "OpenDocument.h"
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "../split/SplitFixture.h"
#include "FakeClock.h"
#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "platform/UserDefaults.h"
#include "common/EditorFontSize.h"
#include "shell/MainMenu.h"
#include "shell/PreviewControllerInterface.h"
#include "common/Prefs.h"
#include "shell/SidebarManagerInterface.h"
#include "shell/TVXDocumentController.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXWindowSplitViewController.h"
#include "NoteWriterSupport.h"
#include "TestSupport.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace penwick;

namespace {

// Returns empty bytes when the file cannot be opened, so a missing file compares as empty.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records each setIgnoreAutoSync argument in call order and counts stop(); every other method does
// nothing.
struct RecordingPreview : PreviewControllerInterface {
    void forceClean() override {}
    void renderUsingTextView(platform::TextView*, const QUrl&, const QUrl&) override {}
    void setOverriddenStylePath(const std::optional<QString>&) override {}
    void closeTextView(platform::TextView*) override {}
    void setIgnoreAutoSync(bool ignore) override { ignoreAutoSync << ignore; }
    void stop() override { ++stops; }
    QList<bool> ignoreAutoSync;
    int stops = 0;
};

// Reports no document as quick-open and counts navigator reloads turned off and on, so a test can
// check that they balance.
struct QuietSidebar : SidebarManagerInterface {
    void addAsARootFolder(const QString&) override {}
    bool isQuickOpenDocument(TVXDocument*) override { return false; }
    void turnOffNavigatorReload() override { ++off; }
    void turnOnNavigatorReload() override { ++on; }
    QStringList rootFolderPaths() const override { return {}; }
    void focusRootFolder(const QString&) override {}
    void saveSession(const QList<TVXDocument*>&, const QVariantMap&) override {}
    void revealDocument(TVXDocument*) override {}
    void addDocumentToFavorites(TVXDocument*) override {}
    int off = 0, on = 0;
};

// A window controller on its own, with no app delegate, given the recording preview and sidebar.
// Each file opened through openFile is added to it directly. dialogs records each alert and
// answers with alertAnswers in turn.
class Closing : public ::testing::Test {
protected:
    Closing()
    {
        // Set in the constructor, so both are in place before any test opens a document.
        window.setPreviewController(&preview);
        window.setSidebarManager(&sidebar);
    }
    TVXDocument* openFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        TVXDocument* opened = test::openDocument(documents, path, false);
        window.addDocument(opened);
        return opened;
    }
    // Types through the plain editor and then records a Done change, so the document counts as
    // edited.
    void type(TVXDocument* document, const QString& text)
    {
        test::plainEditor(*document)->type(text);
        document->updateChangeCount(platform::DocumentChange::Done);
    }
    // Lists the display names in tab order, which may differ from the order of window.documents().
    QStringList tabNames()
    {
        QStringList names;
        for (TVXDocument* d : window.documentsInTabOrder())
            names << d->displayName();
        return names;
    }

    QString folder = test::temporaryFolder();
    test::PlainEditorFactoryScope factory;
    test::RecordingDialogs dialogs;
    TVXDocumentController documents;
    RecordingPreview preview;
    QuietSidebar sidebar;
    // Declared last so that it is destroyed first, before the preview and sidebar it points to.
    TVXDocumentWindowController window;
};

} // namespace

// Realm gets its own temporary folder. The scratch note is stored as "note", and typing "my " at
// the start of the text makes "my note". The review must save it without any alert, and
// waitForNotesWritten lets that write finish before it is read back.
TEST_F(Closing, UneditedDocumentsCloseAtOnceAndEditedNotesAreSavedWithoutAQuestion)
{
    ASSERT_TRUE(RealmSetup::setupInFolder(test::temporaryFolder()));
    openFile(QStringLiteral("clean.md"), "clean\n");
    ScratchDocument note;
    note.setId(QStringLiteral("n1"));
    note.setContent(QStringLiteral("note"));
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));
    TVXDocument* noteTab = documents.openUntitledDocumentAndDisplay(false);
    window.addDocument(noteTab);
    noteTab->setAsScratchDocument(note, QUrl(QStringLiteral("pwscratch://n1?title=N")), QStringLiteral("N"));
    type(noteTab, QStringLiteral("my "));

    EXPECT_TRUE(window.reviewDocumentsForClosing());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(Realm::objectForPrimaryKey<ScratchDocument>(QStringLiteral("n1"))->content(), QStringLiteral("my note"));
    // setIgnoreAutoSync is called only around questions, as the next test shows, so an empty
    // record means no question was asked.
    EXPECT_TRUE(preview.ignoreAutoSync.isEmpty()); // nothing was asked
    RealmSetup::close();
}

// Three edited documents get the answers Save, Don't Save and Cancel in turn. The Cancel refuses
// the whole close, but the first file has already been saved with "1 2 one". The preview's
// auto-sync is switched off and on once for the whole review, not once per alert.
TEST_F(Closing, SaveDontSaveAndCancelInTurnThenASecondCloseAfterSaving)
{
    TVXDocument* first = openFile(QStringLiteral("first.md"), "one\n");
    TVXDocument* second = documents.openUntitledDocumentAndDisplay(false);
    window.addDocument(second);
    TVXDocument* third = openFile(QStringLiteral("third.md"), "three\n");
    type(first, QStringLiteral("1 "));
    type(second, QStringLiteral("scrap"));
    // The save timer writes "1 " into first.md and gives the untitled document its temporary copy,
    // so "2 " is the only unsaved change to the first file.
    test::fireSaveTimerToTheEnd(documents); // the untitled document gets its copy; the first file is written
    type(first, QStringLiteral("2 "));
    type(third, QStringLiteral("3 "));
    const QString copy = second->tempFileURL().toLocalFile();
    ASSERT_TRUE(QFile::exists(copy));
    ASSERT_TRUE(first->isDocumentEdited() && second->isDocumentEdited() && third->isDocumentEdited());

    dialogs.alertAnswers = { 0, 2, 1 }; // Save, Don't Save, Cancel
    EXPECT_FALSE(window.reviewDocumentsForClosing());
    EXPECT_EQ(dialogs.alerts.size(), 3);
    EXPECT_EQ(read(folder + QStringLiteral("/first.md")), QByteArray("1 2 one\n"));
    // third.md keeps its text on disk because its question was answered with Cancel.
    EXPECT_EQ(read(folder + QStringLiteral("/third.md")), QByteArray("three\n"));
    // Refused: every tab and document stays, the one that said "Don't Save" with its copy.
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_EQ(tabNames(), (QStringList { "first.md", second->displayName(), "third.md" }));
    EXPECT_EQ(window.documents(), (QList<TVXDocument*> { first, second, third }));
    for (TVXDocument* document : { first, second, third })
        EXPECT_FALSE(document->isClosed());
    EXPECT_TRUE(second->isDocumentEdited() && third->isDocumentEdited());
    EXPECT_EQ(preview.ignoreAutoSync, (QList<bool> { true, false }));

    // Saved and dropped this time: the window may close, and the dropped copy goes.
    dialogs.alertAnswers = { 2 };
    // With the third file saved and the first saved in the earlier review, only the untitled
    // document asks. Its Don't Save closes it and deletes its copy. The alert count of 4 includes
    // the three from before.
    EXPECT_TRUE(test::saveToTheEnd(*third, &documents));
    EXPECT_TRUE(window.reviewDocumentsForClosing());
    EXPECT_EQ(dialogs.alerts.size(), 4);
    EXPECT_TRUE(second->isClosed());
    EXPECT_FALSE(QFile::exists(copy));
}

TEST_F(Closing, ARefusedCloseKeepsEveryTabAndDocument)
{
    TVXDocument* a = openFile(QStringLiteral("a.md"), "a\n");
    TVXDocument* b = openFile(QStringLiteral("b.md"), "b\n");
    type(a, QStringLiteral("x"));
    type(b, QStringLiteral("y"));
    // Cancel on the first question ends the review at once, so b is never asked.
    dialogs.alertAnswers = { 1 }; // Cancel at the first question
    EXPECT_FALSE(window.reviewDocumentsForClosing());
    EXPECT_EQ(dialogs.alerts.size(), 1); // no further document is asked
    EXPECT_EQ(tabNames(), (QStringList { "a.md", "b.md" }));
    EXPECT_FALSE(a->isClosed() || b->isClosed());
    EXPECT_TRUE(a->isDocumentEdited() && b->isDocumentEdited());
    // Equal counts mean any navigator reload turned off during the review was turned back on.
    EXPECT_EQ(sidebar.off, sidebar.on);
}

// --- Modes ---

class Modes : public test::SplitFixture {
protected:
    // Builds on the split fixture's window. Four bars and the two toggle buttons are parented to
    // that window, so it deletes them. The split is shown at 250, 400 and 350, with the sidebar at
    // index 0 and the editor and preview at 1 and 2. item starts as the "Enter" entry with data 0.
    void SetUp() override
    {
        SplitFixture::SetUp();
        for (QWidget*& bar : bars)
            bar = new QWidget(window.get());
        layout.setWindowSplitView(split);
        layout.setNavigatorToggleBtn(new QPushButton(window.get()));
        layout.setPreviewToggleBtn(new QPushButton(window.get()));
        layout.setBars(bars[0], bars[1], bars[2], bars[3]);
        layout.setParentWindow(window.get());
        layout.setClock(&clock);
        show({ 250, 400, 350 });
        // Called only after every setter above, so the layout starts with its split, buttons,
        // bars, window and fake clock.
        layout.awakeFromNib();
        controller.setSplitViewController(&layout);
        controller.window()->show();
        item.setData(0);
        item.setText(QStringLiteral("Enter Distraction Free Mode"));
    }
    void TearDown() override
    {
        // Removes the font size the zoom test stores, so it does not carry into later tests.
        platform::UserDefaults::standard().removeObject(Prefs::EDITOR_FONTSIZE);
        SplitFixture::TearDown();
    }

    QWidget* bars[4] = {};
    test::FakeClock clock;
    TVXWindowSplitViewController layout;
    TVXDocumentWindowController controller;
    QAction item;
};

// Checks that the full-screen menu item gets a key even under platform themes that define no
// standard full-screen key.
TEST(FullScreenKeys, FullScreenHasAKeyWhereThePlatformThemeNamesNone)
{
    // The generic and offscreen themes name none; the menu item still gets one.
    EXPECT_FALSE(MainMenu::fullScreenKeys().isEmpty());
}

// One menu action enters full screen and the mode together, turning the item into "Exit" with data
// 1. The same action then leaves both and restores "Enter" with data 0. No change is left pending
// after either call.
TEST_F(Modes, TheMenuEntersFullScreenTogetherWithTheModeAndLeavesBoth)
{
    controller.enterDistractionFreeMode(&item);
    EXPECT_TRUE(controller.isFullScreen());
    EXPECT_TRUE(layout.isInDFM());
    EXPECT_FALSE(controller.isDFMPending());
    EXPECT_EQ(item.text(), QStringLiteral("Exit Distraction Free Mode"));
    EXPECT_EQ(item.data().toInt(), 1);

    controller.enterDistractionFreeMode(&item);
    EXPECT_FALSE(controller.isFullScreen());
    EXPECT_FALSE(layout.isInDFM());
    EXPECT_FALSE(controller.isDFMPending());
    EXPECT_EQ(item.text(), QStringLiteral("Enter Distraction Free Mode"));
    EXPECT_EQ(item.data().toInt(), 0);
}

TEST_F(Modes, InFullScreenOnlyTheModeSwitchesAndOtherTagsDoNothing)
{
    // Full screen from the window's own button leaves the mode off. The menu item can then switch
    // the mode on without leaving full screen.
    controller.toggleFullScreen(); // the window's own button: the mode stays off
    ASSERT_TRUE(controller.isFullScreen());
    EXPECT_FALSE(layout.isInDFM());
    controller.enterDistractionFreeMode(&item);
    EXPECT_TRUE(controller.isFullScreen());
    EXPECT_TRUE(layout.isInDFM());
    item.setData(1);
    // A data value other than 0 or 1 makes the menu action do nothing: the mode stays on and the
    // value is kept.
    item.setData(2);
    controller.enterDistractionFreeMode(&item);
    EXPECT_TRUE(layout.isInDFM());
    EXPECT_EQ(item.data().toInt(), 2);
}

// Full screen widens the window and leaving it narrows it again: the sidebar keeps its width
// through each round trip, the mode's and the window's own.
TEST_F(Modes, EachRoundTripGivesTheSidebarBackItsWidth)
{
    // The sidebar width after SetUp, which each round trip must restore.
    const int sidebar = split->sizes().at(0);
    ASSERT_GT(sidebar, 0);
    // Each change of state settles (its timer fires) before the next: on a busy machine it
    // does so anyway, at whatever point the machine lets it.
    const auto settled = [&] {
        return test::waitUntil([&] { return !controller.isFullScreenChangeSettling() && !split->isAnimatingDividerAtIndex(1); });
    };
    // A round trip toggles the state on, widens the split to 1600 and settles, then toggles off,
    // narrows to 1000 and settles. Finally it advances the fake clock 5000 ms so that the delayed
    // return of the preview runs. An ASSERT that fails inside this lambda ends only the lambda.
    const auto roundTrip = [&](const std::function<void()>& toggle) {
        toggle();
        split->resize(1600, 600);
        ASSERT_TRUE(settled());
        toggle();
        split->resize(1000, 600);
        ASSERT_TRUE(settled());
        clock.advance(5000); // the preview comes back a moment later
        ASSERT_TRUE(settled());
    };
    // Three trips through the mode, each keeping the sidebar's width and a visible preview, then
    // one trip through plain full screen.
    for (int i = 0; i < 3; ++i) {
        roundTrip([&] { controller.enterDistractionFreeMode(&item); });
        EXPECT_EQ(split->sizes().at(0), sidebar) << "after distraction-free round trip " << i + 1;
        EXPECT_GT(split->sizes().at(2), 0);
    }
    roundTrip([&] { controller.toggleFullScreen(); });
    EXPECT_EQ(split->sizes().at(0), sidebar) << "after a full-screen round trip";
}

// As a window manager does it: the new state first, the new size a moment later. The
// preview keeps its share of the room through every round trip and never disappears.
TEST_F(Modes, TheEditorAndPreviewKeepTheirSharesWhenTheSizeComesAfterTheState)
{
    // The editor's share of the editor and preview, for example 400 / (400 + 350) ≈ 0.53 if the
    // sizes given at SetUp still hold.
    const auto share = [&] {
        const QList<int> sizes = split->sizes();
        return double(sizes.at(1)) / double(sizes.at(1) + sizes.at(2));
    };
    const double before = share();
    ASSERT_GT(split->sizes().at(2), 0);
    const auto settle = [&] {
        ASSERT_TRUE(test::waitUntil([&] {
            return !controller.isFullScreenChangeSettling() && !split->isAnimatingDividerAtIndex(1);
        }));
    };
    // Lets the state change be handled at the old size first, then resizes both the split and the
    // window, and waits for things to settle.
    const auto arrive = [&](int width) {
        QApplication::processEvents(); // the state has changed; the size has not yet
        split->resize(width, 600);
        controller.window()->resize(width, 600);
        settle();
    };
    for (int round = 0; round < 3; ++round) {
        controller.toggleFullScreen();
        arrive(1600);
        // The share may drift by at most 0.02 from where it started.
        EXPECT_NEAR(share(), before, 0.02) << "in full screen, round " << round + 1;
        controller.toggleFullScreen();
        arrive(1000);
        ASSERT_GT(split->sizes().at(2), 0) << "the preview is gone after round " << round + 1;
        EXPECT_NEAR(share(), before, 0.02) << "after round " << round + 1;
    }
}

TEST_F(Modes, LeavingFullScreenOrTheModeGivesAMaximisedWindowBackMaximised)
{
    // processEvents lets the maximised state take effect before it is asserted.
    controller.window()->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(controller.window()->isMaximized());
    controller.toggleFullScreen();
    ASSERT_TRUE(controller.isFullScreen());
    controller.toggleFullScreen();
    EXPECT_FALSE(controller.isFullScreen());
    EXPECT_TRUE(controller.window()->isMaximized()) << "after full screen";

    controller.enterDistractionFreeMode(&item);
    ASSERT_TRUE(controller.isFullScreen());
    controller.enterDistractionFreeMode(&item);
    EXPECT_FALSE(controller.isFullScreen());
    EXPECT_TRUE(controller.window()->isMaximized()) << "after distraction-free mode";

    // A window that was shown normal must stay normal after a full-screen round trip.
    controller.window()->showNormal();
    QApplication::processEvents();
    controller.toggleFullScreen();
    controller.toggleFullScreen();
    EXPECT_FALSE(controller.window()->isMaximized()) << "a window that was not maximised is not made so";
    EXPECT_FALSE(controller.isFullScreen());
}

// Zoom steps by 1 point: 12 → 13 → 11, and actual size gives 16. From 7, four zoom-outs stop at
// the floor, and one more still leaves 6, the floor's value.
TEST_F(Modes, ZoomStepsByOnePointActualSizeIs16AndZoomOutStopsAtTheFloor)
{
    auto& defaults = platform::UserDefaults::standard();
    defaults.setValue(Prefs::EDITOR_FONTSIZE, 12.0);
    controller.zoomIn();
    EXPECT_EQ(defaults.doubleForKey(Prefs::EDITOR_FONTSIZE), 13.0);
    controller.zoomOut();
    controller.zoomOut();
    EXPECT_EQ(defaults.doubleForKey(Prefs::EDITOR_FONTSIZE), 11.0);
    controller.zoomImageToActualSize();
    EXPECT_EQ(defaults.doubleForKey(Prefs::EDITOR_FONTSIZE), 16.0);

    defaults.setValue(Prefs::EDITOR_FONTSIZE, 7.0);
    for (int i = 0; i < 4; ++i)
        controller.zoomOut();
    EXPECT_EQ(defaults.doubleForKey(Prefs::EDITOR_FONTSIZE), EditorFontSize::Minimum);
    controller.zoomOut();
    EXPECT_EQ(defaults.doubleForKey(Prefs::EDITOR_FONTSIZE), 6.0);
}

// Zero, negative values and NaN read as 0, meaning no size is set. Values between 0 and the floor
// read as 6, and anything from 6 up is kept. Zooming in by 1 from no size starts at the size
// shown, so the result is at least the floor plus 1.
TEST(EditorFontSize, AStoredSizeBelowTheFloorReadsAsTheFloorAndNoneKeepsItsMeaning)
{
    struct Case {
        double stored;
        double effective;
    };
    for (const Case& c : { Case { 0, 0 }, Case { -3, 0 }, Case { 0.5, 6 }, Case { 5.99, 6 }, Case { 6, 6 }, Case { 13, 13 },
             Case { std::nan(""), 0 } })
        EXPECT_EQ(EditorFontSize::effective(c.stored), c.effective) << c.stored;
    // Zooming from "none" starts at the size shown, never at 1.
    EXPECT_GE(EditorFontSize::zoomed(0, 1), EditorFontSize::Minimum + 1);
}
