/*
 * Checks how the application delegate and the document controller place documents in windows: the
 * untitled launch document against a stored session and the auto-add setting, the
 * open-in-new-window check box, panels in front of a window, dropped files, closed tabs and
 * windows, torn-off tabs, the clean argument, the update feed, session restore, the snippets
 * window and paths handed over by a second start. Each test builds a controller and a delegate
 * through launch. The fixture clears the settings it touches before and after every test.
 * Activation arrives asynchronously, so tests wait for the active window before asserting which
 * window is main.
 */
#include "OpenDocument.h"
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "platform/UserDefaults.h"
#include "platform/tabs/TabView.h"
#include "common/Prefs.h"
#include "shell/TVXAppDelegate.h"
#include "shell/TVXDocumentController.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/UpdateFeed.h"
#include "tools/SnippetsWindowController.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace penwick;

namespace {

// Creates or truncates the file, writes the bytes and returns the same path, so a call can stand
// wherever the path itself is needed.
QString writeFile(const QString& path, const QByteArray& bytes = "# text\n")
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// The application as it starts: settings as the case says, then the launch callbacks.
class Application : public ::testing::Test {
protected:
    // Clears the keys launch and the tests write, so a value left by an earlier case or run cannot
    // change what the delegate decides.
    void SetUp() override
    {
        auto& defaults = platform::UserDefaults::standard();
        defaults.removeObject(Prefs::SESSION_RESTORE_DOCS);
        defaults.removeObject(Prefs::AUTO_ADD_UNTITLED_DOCUMENT);
        defaults.removeObject(UpdateFeed::GET_ALPHA_UPDATES);
    }
    void TearDown() override
    {
        // The delegate holds a raw pointer to the controller, so it is destroyed first.
        delegate.reset();
        documents.reset();
        auto& defaults = platform::UserDefaults::standard();
        defaults.removeObject(Prefs::SESSION_RESTORE_DOCS);
        defaults.removeObject(Prefs::AUTO_ADD_UNTITLED_DOCUMENT);
        defaults.removeObject(UpdateFeed::GET_ALPHA_UPDATES);
    }
    // The settings are written before the delegate exists, then awakeFromNib and
    // applicationWillFinishLaunching run in that order. The stored session holds one entry, the
    // URL of old.md in the temporary folder. The file itself is only written by the test that
    // needs it. The program name is put in front of the arguments, as in a real argument list.
    void launch(bool storedSession, bool autoAdd, const QStringList& arguments = {})
    {
        auto& defaults = platform::UserDefaults::standard();
        defaults.setValue(Prefs::AUTO_ADD_UNTITLED_DOCUMENT, autoAdd);
        if (storedSession)
            defaults.setValue(Prefs::SESSION_RESTORE_DOCS, QVariantList { QUrl::fromLocalFile(dir + "/old.md").toString() });
        documents = std::make_unique<TVXDocumentController>();
        delegate = std::make_unique<TVXAppDelegate>(documents.get());
        delegate->awakeFromNib();
        delegate->applicationWillFinishLaunching(QStringList { "Penwick" } + arguments);
    }
    TVXDocument* openFile(const QString& name)
    {
        // Writes the default content under the temporary folder and opens the file through the
        // shared helper. Reopening a name overwrites the file first.
        return test::openDocument(*documents, writeFile(dir + "/" + name), true);
    }
    // One entry per registered window, in registry order: { 1, 2 } means the first window has one
    // tab and the second has two.
    QList<int> tabCounts() const
    {
        QList<int> counts;
        for (TVXDocumentWindowController* window : delegate->windowControllers())
            counts.append(window->tabItemsCount());
        return counts;
    }
    // Showing a window does not make it active at once, so this waits for it. A failed ASSERT here
    // only leaves this helper; the calling test goes on.
    void activate(TVXDocumentWindowController* window)
    {
        window->showWindow();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window->window(); }));
    }

    QString dir = test::temporaryFolder();
    test::PlainEditorFactoryScope factory;
    test::RecordingDialogs dialogs;
    std::unique_ptr<TVXDocumentController> documents;
    std::unique_ptr<TVXAppDelegate> delegate;
};

} // namespace

// What the untitled document opened at launch becomes, by stored session and setting.
TEST_F(Application, TheLaunchDocumentByStoredSessionAndSetting)
{
    // tabs holds the expected tab count of each window after the untitled open. emptyStoredList
    // replaces the stored session with an empty list after launch.
    const struct {
        bool storedSession;
        bool autoAdd;
        QList<int> tabs;
        bool emptyStoredList = false;
    } cases[] = {
        { false, true, { 1 } },       // first launch: a new window with one tab
        { false, false, { 0 } },      // removed; one blank window stays
        { true, true, { 0 } },        // a stored session drops it whatever the setting says
        { true, false, { 0 } },
        { false, true, { 1 }, true }, // a stored list with nothing in it keeps it
        { false, false, { 0 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "session " << c.storedSession << " autoAdd " << c.autoAdd << " empty list " << c.emptyStoredList);
        launch(c.storedSession, c.autoAdd);
        // Written after launch, so by the time the untitled document is routed the stored session
        // is an empty list. The expected counts equal those of the rows without a session.
        if (c.emptyStoredList)
            platform::UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_DOCS, QVariantList {});
        documents->openUntitledDocumentAndDisplay(true);
        EXPECT_EQ(tabCounts(), c.tabs);
        // All documents live in the single window, so the controller's count equals that window's
        // tab count.
        EXPECT_EQ(documents->documents().size(), c.tabs.value(0));
        // Neither flag depends on the row: both hold for every combination, even with autoAdd off.
        EXPECT_FALSE(delegate->newBlankWindowRequested());
        EXPECT_TRUE(delegate->autoAddBlankWindow());
        // Resets the fixture between rows. The framework runs TearDown once more after the last
        // row.
        TearDown();
        SetUp();
    }
}

TEST_F(Application, AFileAtLaunchIsNeverDroppedAndTheSessionDropsOnlyTheFirstUntitled)
{
    // A stored session with auto-add off. The first routing is a real file, and it still gets its
    // tab.
    launch(true, false);
    TVXDocument* file = openFile("a.md");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(tabCounts(), QList<int> { 1 });
    // After the first routing a stored session no longer removes anything; the setting still
    // decides only for a new blank window.
    documents->openUntitledDocumentAndDisplay(true);
    EXPECT_EQ(tabCounts(), QList<int> { 2 });
}

TEST_F(Application, TheCheckBoxOpensANewWindowOnceAndWithoutAMainWindowTheFirstTakesIt)
{
    // Trace: a.md gives { 1 }. With the check box on, b.md gets a new window, { 1, 1 }. c.md goes
    // to the active second window, { 1, 2 }. With both hidden, d.md goes to the first registered
    // window, { 2, 2 }.
    launch(false, true);
    openFile("a.md");
    ASSERT_EQ(tabCounts(), QList<int> { 1 });
    TVXDocumentWindowController* first = delegate->windowControllers().first();
    activate(first);

    documents->setOpenInNewWindowRequested(true);
    openFile("b.md");
    EXPECT_EQ(tabCounts(), (QList<int> { 1, 1 }));
    EXPECT_FALSE(documents->openInNewWindowRequested()) << "the check box is off afterwards";

    // The second window is active now; with none active the first registered one is main.
    TVXDocumentWindowController* second = delegate->windowControllers().at(1);
    activate(second);
    openFile("c.md");
    EXPECT_EQ(tabCounts(), (QList<int> { 1, 2 }));
    second->window()->hide();
    first->window()->hide();
    // No application window may be active before the main window is asked for; otherwise the
    // second window would still count as main.
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activeWindow() == nullptr; }));
    EXPECT_EQ(delegate->mainWindowController(), first);
    openFile("d.md");
    EXPECT_EQ(tabCounts(), (QList<int> { 2, 2 }));
}

// The open panel and alerts are windows of their own: while one is in front, the document
// window it was opened from stays the main one, and a file chosen in it opens there.
TEST_F(Application, WhileAPanelIsInFrontTheWindowItWasOpenedFromStaysMain)
{
    launch(false, true);
    openFile("a.md");
    documents->setOpenInNewWindowRequested(true);
    openFile("b.md");
    ASSERT_EQ(tabCounts(), (QList<int> { 1, 1 }));
    TVXDocumentWindowController* first = delegate->windowControllers().at(0);
    TVXDocumentWindowController* second = delegate->windowControllers().at(1);
    // childOfSecond makes the panel a child widget of the second window. inFrontOfSecond leaves it
    // without a parent but sets the second window as its transient parent.
    const struct {
        const char* name;
        TVXDocumentWindowController* activeBefore;
        bool childOfSecond;
        bool inFrontOfSecond; // kept in front of it by the window system
    } cases[] = {
        { "a panel of no parent", second, false, false },
        // The window a panel belongs to decides, whichever was active before.
        { "a dialog of the window", first, true, false },
        { "a panel of no parent kept in front of the window", first, false, true },
    };
    // Each row adds one tab to the second window, so the expected counts run { 1, 2 }, { 1, 3 }, {
    // 1, 4 } and the files are c1.md, c2.md and c3.md.
    int secondTabs = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        activate(c.activeBefore);
        // The panel is a stack object, destroyed at the end of each row after it is hidden.
        QDialog panel(c.childOfSecond ? second->window() : nullptr);
        if (c.inFrontOfSecond) {
            // Forces the native window to be created, because windowHandle is null until it exists
            // and the transient parent could not be set.
            panel.winId();
            panel.windowHandle()->setTransientParent(second->window()->windowHandle());
        }
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &panel; }));
        // In the first row the second window was active before the panel. In the other two the
        // first window was, yet the second is still main.
        EXPECT_EQ(delegate->mainWindowController(), second);
        openFile(QStringLiteral("c%1.md").arg(secondTabs));
        EXPECT_EQ(tabCounts(), (QList<int> { 1, ++secondTabs }));
        panel.hide();
    }
}

TEST_F(Application, DroppedFilesAllGoToTheWindowDroppedOnEvenWithTheCheckBox)
{
    launch(false, true);
    openFile("first.md");
    documents->setOpenInNewWindowRequested(true);
    openFile("second.md");
    ASSERT_EQ(tabCounts(), (QList<int> { 1, 1 }));
    TVXDocumentWindowController* first = delegate->windowControllers().first();
    activate(delegate->windowControllers().at(1));

    TVXDocument* open = openFile("open.md"); // goes to the active second window
    ASSERT_EQ(tabCounts(), (QList<int> { 1, 2 }));
    // Four new files plus the path of a document already open in the second window.
    QStringList paths;
    for (const char* name : { "1.md", "2.md", "3.md", "4.md" })
        paths << writeFile(dir + "/" + name);
    paths << open->filePath();
    // The check box is set again just before the drop, to show that a drop ignores it.
    documents->setOpenInNewWindowRequested(true);
    delegate->handleDragAndDropPaths(paths, first);
    // 1 + 4 = 5 tabs in the window dropped on. The open file stays in the second window and
    // becomes its current document.
    EXPECT_EQ(tabCounts(), (QList<int> { 5, 2 })) << "four new tabs; the open file was brought forward";
    EXPECT_EQ(delegate->dragAndDropController(), nullptr);
    EXPECT_EQ(delegate->windowControllers().at(1)->document(), open);

    // An empty drop changes nothing and leaves no drag-and-drop controller behind.
    delegate->handleDragAndDropPaths({}, first);
    EXPECT_EQ(tabCounts(), (QList<int> { 5, 2 }));
    EXPECT_EQ(delegate->dragAndDropController(), nullptr);
}

TEST_F(Application, ClosingTheLastTabBlanksTheWindowAndMayOpenANewUntitledDocument)
{
    // With auto-add the window gets a fresh untitled document with no file URL. Without it the
    // window stays open, blank, with no tabs.
    for (const bool autoAdd : { true, false }) {
        SCOPED_TRACE(autoAdd);
        launch(false, autoAdd);
        openFile("a.md");
        TVXDocumentWindowController* window = delegate->windowControllers().first();
        ASSERT_TRUE(window->removeActiveTabItem());
        EXPECT_EQ(tabCounts(), QList<int> { autoAdd ? 1 : 0 });
        EXPECT_EQ(window->isBlank(), !autoAdd);
        if (autoAdd) {
            EXPECT_TRUE(window->document()->fileURL().isEmpty());
        }
        TearDown();
        SetUp();
    }
}

// Auto-add is off, so closing a's tab leaves b as the controller's only document.
TEST_F(Application, AClosedTabsDocumentLeavesTheApplicationSoItCanBeOpenedAgain)
{
    launch(false, false);
    TVXDocument* a = openFile("a.md");
    openFile("b.md");
    TVXDocumentWindowController* window = delegate->windowControllers().first();
    window->switchToDocument(a);
    ASSERT_TRUE(window->removeActiveTabItem());
    EXPECT_EQ(documents->documents().size(), 1);
    // Reopening a.md gives a second tab, so the closed document is no longer known to the
    // controller.
    TVXDocument* again = openFile("a.md");
    EXPECT_EQ(tabCounts(), QList<int> { 2 }) << "a new tab, not a report of an open document";
    EXPECT_NE(again, nullptr);
}

// The drop point is 40 pixels inside the bottom-right corner of the available area. A 400 by 300
// window placed there would cross the edge, yet its frame must lie wholly on the screen.
TEST_F(Application, ATornOffTabOpensAWindowOfTheSameSizeOnTheScreen)
{
    launch(false, true);
    openFile("a.md");
    TVXDocument* b = openFile("b.md");
    TVXDocumentWindowController* source = delegate->windowControllers().first();
    source->window()->resize(400, 300);
    activate(source);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint drop = screen.bottomRight() - QPoint(40, 40);
    platform::TabViewItem* item = source->findTabItemForDocument(b);
    ASSERT_TRUE(source->tabBarView()->tearOffTabViewItem(item, drop));

    ASSERT_EQ(delegate->windowControllers().size(), 2);
    TVXDocumentWindowController* torn = delegate->windowControllers().at(1);
    // Only b moves. The source keeps a, and the new window reports to the same delegate.
    EXPECT_EQ(torn->documentsInTabOrder(), QList<TVXDocument*> { b });
    EXPECT_EQ(source->documentsInTabOrder().size(), 1);
    EXPECT_EQ(torn->delegate(), delegate.get());
    QMainWindow* window = torn->window();
    EXPECT_EQ(window->size(), source->window()->size());
    EXPECT_TRUE(screen.contains(window->frameGeometry()));
}

// Neither launch nor awakeFromNib runs here. The arguments --x and clean alone must remove the
// stored values, while the registered default for auto sync reads true again.
TEST_F(Application, CleanForgetsTheStoredSettingsButNotTheRegisteredDefaults)
{
    auto& defaults = platform::UserDefaults::standard();
    defaults.setValue(Prefs::ENABLE_AUTO_SYNC, false);
    defaults.setValue(Prefs::SESSION_RESTORE_DOCS, QVariantList { "file:///tmp/x.md" });
    documents = std::make_unique<TVXDocumentController>();
    delegate = std::make_unique<TVXAppDelegate>(documents.get());
    delegate->applicationWillFinishLaunching({ "Penwick", "--x", "clean" });
    EXPECT_FALSE(defaults.hasValue(Prefs::ENABLE_AUTO_SYNC));
    EXPECT_FALSE(defaults.hasValue(Prefs::SESSION_RESTORE_DOCS));
    EXPECT_TRUE(defaults.boolForKey(Prefs::ENABLE_AUTO_SYNC)) << "the bundled default applies again";
}

// 86400 seconds is one day and 3600 is one hour. The background check count goes from 0 to 1 the
// moment the setting turns on.
TEST_F(Application, PreReleaseUpdatesSwitchFeedAndIntervalAndCheckAtOnce)
{
    launch(false, true);
    EXPECT_EQ(delegate->updateFeed().feedURL(), UpdateFeed::releaseFeedURL());
    EXPECT_EQ(delegate->updateFeed().updateCheckInterval(), 86400.0);
    EXPECT_EQ(delegate->updateFeed().backgroundChecks(), 0);

    platform::UserDefaults::standard().setValue(UpdateFeed::GET_ALPHA_UPDATES, true);
    EXPECT_EQ(delegate->updateFeed().feedURL(), UpdateFeed::preReleaseFeedURL());
    EXPECT_EQ(delegate->updateFeed().updateCheckInterval(), 3600.0);
    EXPECT_EQ(delegate->updateFeed().backgroundChecks(), 1);

    // After termination the setting is no longer watched, so turning it off leaves the count at 1.
    delegate->applicationWillTerminate();
    platform::UserDefaults::standard().setValue(UpdateFeed::GET_ALPHA_UPDATES, false);
    EXPECT_EQ(delegate->updateFeed().backgroundChecks(), 1) << "no longer observed after termination";
}

// Restoring waits until a window becomes main. Here that is the second window, and afterwards the
// delegate asks for no further restore.
TEST_F(Application, TheSessionIsRestoredIntoTheFirstWindowThatBecomesMainOnly)
{
    launch(false, true);
    openFile("a.md");
    documents->setOpenInNewWindowRequested(true);
    openFile("b.md");
    ASSERT_EQ(delegate->windowControllers().size(), 2);
    EXPECT_TRUE(delegate->shouldRestoreDocuments());
    activate(delegate->windowControllers().at(1));
    EXPECT_TRUE(delegate->documentsRestoredForThisSession());
    EXPECT_FALSE(delegate->shouldRestoreDocuments());
}

// A window manager may keep the focus elsewhere, and without one the focus asked for at launch
// is lost when the window's native window is made anew: the session still comes back into the
// window that showed. (Here the window hears nothing of its activation.)
TEST_F(Application, TheSessionIsRestoredIntoTheLaunchWindowThatNeverBecomesActive)
{
    // Swallows every activation-change event of the window it is installed on, so the window never
    // hears that it became active.
    struct NoActivation : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            return event->type() == QEvent::ActivationChange;
        }
    } noActivation;
    // The stored session names old.md, so the file is written before launch.
    writeFile(dir + "/old.md");
    launch(true, true);
    // Installed after launch, so the window made for the untitled document comes from this factory
    // and carries the filter.
    delegate->setWindowFactory([&noActivation] {
        auto* controller = new TVXDocumentWindowController;
        controller->window()->installEventFilter(&noActivation);
        return controller;
    });
    documents->openUntitledDocumentAndDisplay(true);
    ASSERT_EQ(delegate->windowControllers().size(), 1);
    ASSERT_TRUE(delegate->windowControllers().first()->window()->isVisible());
    EXPECT_TRUE(test::waitUntil([&] { return delegate->documentsRestoredForThisSession(); }));
    // The window still has the filter installed, so the delegate and its windows must go before
    // the stack filter is destroyed at the end of the test.
    delegate.reset(); // before the filter goes
}

TEST_F(Application, AClosedWindowDisposesItsDocumentsAndLeavesTheRegistry)
{
    launch(false, true);
    TVXDocument* a = openFile("a.md");
    ASSERT_NE(a, nullptr);
    // QPointer turns null once the controller is deleted. The deletion is deferred, hence the wait
    // at the end.
    QPointer<TVXDocumentWindowController> window = delegate->windowControllers().first();
    window->showWindow();
    ASSERT_TRUE(window->window()->close());
    EXPECT_TRUE(delegate->windowControllers().isEmpty());
    EXPECT_TRUE(documents->documents().isEmpty());
    EXPECT_EQ(delegate->mainWindowController(), nullptr);
    // Called with no window and no document left. The test expects it to complete without effect.
    delegate->saveSession(); // no window: nothing to save, nothing breaks
    EXPECT_TRUE(test::waitUntil([&] { return window.isNull(); })) << "the registry frees the controller";
}

// Auto-add is off, and no snippets window exists until the first command.
TEST_F(Application, EachNewSnippetCommandShowsAFreshSnippetsWindowInPlaceOfTheLast)
{
    launch(false, false);
    EXPECT_EQ(delegate->snippetsWindowController(), nullptr);
    delegate->newSnippet();
    QPointer<SnippetsWindowController> first = delegate->snippetsWindowController();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    delegate->newSnippet();
    // The second command frees the first window rather than reusing it.
    EXPECT_TRUE(first.isNull()) << "the previous window is let go";
    ASSERT_NE(delegate->snippetsWindowController(), nullptr);
    EXPECT_TRUE(delegate->snippetsWindowController()->isVisible());
}

// The snippets window opens over the window it was asked from, wholly on the screen.
TEST_F(Application, ANewSnippetWindowOpensCentredOverTheActiveWindowAndOnTheScreen)
{
    launch(false, false);
    QWidget host;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QRect hostGeometry;
        bool centred; // else pushed back onto the screen
    };
    // The first host is inset by 60 and 40 pixels, so a window centred over it fits on the screen.
    // The second is 200 by 150 in the bottom-right corner, so a centred window would cross the
    // edge and must be moved back on.
    const Case cases[] = {
        { QRect(area.topLeft() + QPoint(60, 40), QSize(area.width() - 120, area.height() - 80)), true },
        { QRect(area.bottomRight() - QPoint(200, 150), QSize(200, 150)), false },
    };
    for (const Case& c : cases) {
        host.setGeometry(c.hostGeometry);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &host; }));
        delegate->newSnippet();
        SnippetsWindowController* window = delegate->snippetsWindowController();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isVisible());
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        if (c.centred)
            EXPECT_LE((frame.center() - host.frameGeometry().center()).manhattanLength(), 4);
        // Closed before the next row, whose command makes a fresh window.
        window->close();
    }
}

// A second start names a file that is open in a window behind another: that window comes forward.
TEST_F(Application, AHandedOverFileThatIsOpenBringsItsWindowForward)
{
    launch(false, true);
    ASSERT_TRUE(openFile("a.md"));
    // The new window stays without a document, and it is made active so the window holding a.md is
    // behind it.
    delegate->newBlankWindow();
    const QList<TVXDocumentWindowController*> windows = delegate->windowControllers();
    ASSERT_EQ(windows.size(), 2);
    activate(windows[1]);
    delegate->openHandedOverPaths({ dir + "/a.md" });
    // The longer limit is passed because bringing a window forward can take a while under a window
    // manager.
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == windows[0]->window(); }, 60000));
    EXPECT_EQ(windows[0]->document()->displayName(), QStringLiteral("a.md"));
    // The open file is not opened a second time, and no tab is added anywhere.
    EXPECT_EQ(tabCounts(), (QList<int> { 1, 1 }));
}

// A second start while the only window is minimized: what it hands over is shown, not left in
// a window the user cannot see, and no other window is made for it.
TEST_F(Application, AHandedOverFileOrFolderUncoversAMinimizedWindow)
{
    launch(false, true);
    ASSERT_TRUE(openFile("a.md"));
    const QString folder = dir + "/notes";
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/n.md");
    TVXDocumentWindowController* window = delegate->windowControllers().value(0);
    ASSERT_TRUE(window);
    activate(window);
    // b.md is a new file; the folder holds one file, n.md. Each handed path must uncover the
    // minimized window, and neither may make another window.
    for (const QString& handed : { writeFile(dir + "/b.md"), folder }) {
        window->window()->showMinimized();
        ASSERT_TRUE(window->window()->isMinimized());
        delegate->openHandedOverPaths({ handed });
        EXPECT_TRUE(test::waitUntil([&] { return !window->window()->isMinimized() && window->window()->isVisible(); }, 60000))
            << qPrintable(handed);
        EXPECT_EQ(delegate->windowControllers().size(), 1) << qPrintable(handed);
    }
    // Only b.md adds a tab; handing over the folder leaves the count at two, a.md and b.md.
    EXPECT_EQ(tabCounts(), QList<int> { 2 });
}
