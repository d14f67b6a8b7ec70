// Tabs dragged with the real pointer (XTest) on an X server of the test's own: into another
// window's tab bar, and off every bar into a window of their own.
#include "OpenDocument.h"
#include "PlainEditorViewController.h"

#include "X11TestClient.h"
#include "XvfbServer.h"
#include "common/Prefs.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileNames.h"
#include "platform/UserDefaults.h"
#include "platform/tabs/TabView.h"
#include "platform/text/UndoManager.h"
#include "shell/MainWindowLayout.h"
#include "shell/TVXAppDelegate.h"
#include "shell/TVXDocumentController.h"
#include "shell/TVXDocumentWindowController.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace penwick;

namespace {

// Moves the pointer through `points` with the button held, from a thread of its own, because
// the drag runs a nested event loop on the main thread until the button is released. The
// steps are paced as a hand moves (the drag needs motion to follow), not to wait for anything.
class PointerDrag {
public:
    // Starts the pointer thread at once, with its own X11TestClient connection. `points` must not
    // be empty, since the thread reads its front. The pointer moves to the first point before
    // pressing, so the press lands on the tab.
    explicit PointerDrag(std::vector<QPoint> points)
    {
        // Captures `this` only to set m_done. The destructor's join keeps the object alive until
        // the thread ends.
        m_thread = std::thread([this, points = std::move(points)] {
            test::X11TestClient pointer;
            pointer.movePointer(points.front());
            pointer.pressButton(1);
            for (size_t i = 1; i < points.size(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                pointer.movePointer(points[i]);
            }
            // Pauses after the last move so the main thread's drag loop can handle the final
            // motion before the release ends the drag.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            pointer.releaseButton(1);
            // Set only after the release. The tests wait on this together with the expected
            // outcome, so they never check before the drop has happened.
            m_done = true;
        });
    }
    // Joining here means a test that leaves early through a failed ASSERT still waits for the
    // release. The thread also never touches m_done after the object is gone.
    ~PointerDrag() { m_thread.join(); }
    bool done() const { return m_done; }

private:
    std::thread m_thread;
    // Atomic because the pointer thread writes it while waitUntil polls it on the main thread.
    std::atomic<bool> m_done { false };
};

// A straight path in small steps, as a person drags.
std::vector<QPoint> path(QPoint from, QPoint to, int steps = 24)
{
    // Yields steps + 1 points, both ends included. For example, from (0,0) to (100,0) in 24 steps,
    // point 1 is 100*1/24 rounded to 4, and point 24 is exactly (100,0).
    std::vector<QPoint> points;
    for (int i = 0; i <= steps; ++i)
        points.push_back(from + (to - from) * i / steps);
    return points;
}

// tabRect is in the bar's own coordinates. Mapping it to global gives the screen position that
// XTest moves the pointer to.
QPoint tabCentre(TVXDocumentWindowController* window, int index)
{
    QTabBar* bar = window->tabBarView()->tabBar();
    return bar->mapToGlobal(bar->tabRect(index).center());
}

class TabDrag : public ::testing::Test {
protected:
    // a, b and c open into one window. Turning on setOpenInNewWindowRequested before d makes d
    // open in a second window, hence the count of two. The windows sit side by side with a
    // 60-pixel gap: x 40 to 600 and 660 to 1220.
    void SetUp() override
    {
        PENWICK_REQUIRE_XVFB();
        delegate.applicationWillFinishLaunching({ "Penwick" });
        a = open("a.md");
        b = open("b.md");
        c = open("c.md");
        documents.setOpenInNewWindowRequested(true);
        d = open("d.md");
        ASSERT_EQ(delegate.windowControllers().size(), 2);
        first = delegate.windowControllers().at(0);
        second = delegate.windowControllers().at(1);
        first->window()->setGeometry(40, 40, 560, 400);
        second->window()->setGeometry(660, 40, 560, 400);
        first->showWindow();
        second->showWindow();
        ASSERT_TRUE(test::waitUntil([&] { return first->window()->isVisible() && second->window()->isVisible(); }));
        // Waits until the bar is mapped at the geometry set above, so the tab centres computed
        // from it are where the pointer will really go.
        ASSERT_TRUE(test::waitUntil([&] { return first->tabBarView()->tabBar()->mapToGlobal(QPoint(0, 0)).x() >= 40; }));
    }
    // Each file holds "# name" and a line break, so a document's text is known in advance. The
    // undo check in the first test relies on this.
    TVXDocument* open(const QString& name)
    {
        const QString path = dir + "/" + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("# " + name.toUtf8() + "\n");
        file.close();
        return test::openDocument(documents, path, true);
    }

    QString dir = test::temporaryFolder();
    test::PlainEditorFactoryScope factory;
    TVXDocumentController documents;
    // Members are built in declaration order, so `documents` exists before the delegate takes its
    // address.
    TVXAppDelegate delegate { &documents };
    TVXDocument *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    TVXDocumentWindowController* first = nullptr;
    TVXDocumentWindowController* second = nullptr;
};

} // namespace

TEST_F(TabDrag, ATabDraggedIntoAnotherWindowsBarKeepsItsTextSelectionUndoAndEditedMark)
{
    test::PlainEditorViewController* editor = test::plainEditor(*b);
    editor->type(QStringLiteral("typed "));
    // Letting events run before the selection is set means the later single undo removes all of
    // "typed " at once.
    QCoreApplication::processEvents(); // the typing's undo step closes
    platform::TextView* view = editor->getEditorTextView();
    view->setSelectedRange(platform::TextRange(2, 3));
    ASSERT_TRUE(b->isDocumentEdited());
    const QString text = view->string();

    const QPoint from = tabCentre(first, 1);
    QTabBar* target = second->tabBarView()->tabBar();
    // Aims 40 pixels past the right edge of the second bar's only tab, at the bar's mid-height.
    // The point is inside the bar but beyond any tab.
    const QPoint to = target->mapToGlobal(QPoint(target->tabRect(0).right() + 40, target->height() / 2));
    // Down out of the bar, across, and up into the other bar, as a hand moves.
    std::vector<QPoint> points = path(from, from + QPoint(0, 90), 8);
    const std::vector<QPoint> across = path(from + QPoint(0, 90), to + QPoint(0, 90));
    const std::vector<QPoint> up = path(to + QPoint(0, 90), to, 8);
    // Each leg after the first skips its first point, which repeats the last point of the leg
    // before. That gives 9 + 24 + 8 = 41 points, about 1.6 seconds of motion.
    points.insert(points.end(), across.begin() + 1, across.end());
    points.insert(points.end(), up.begin() + 1, up.end());
    PointerDrag drag(points);
    // The wait needs both the release and b's arrival in the second window. A drop that had not
    // yet been handled would otherwise pass as a failure.
    ASSERT_TRUE(test::waitUntil([&] { return drag.done() && second->containsDocument(b); }, 60000));

    EXPECT_EQ(first->documentsInTabOrder(), (QList<TVXDocument*> { a, c }));
    EXPECT_EQ(second->documentsInTabOrder().size(), 2);
    EXPECT_TRUE(second->documentsInTabOrder().contains(b));
    EXPECT_EQ(second->document(), b) << "the moved tab is selected in its new window";
    // Comparing pointers shows the editor object itself moved. That is why the text, selection and
    // undo history below survive.
    EXPECT_EQ(b->editorViewController(), editor) << "the same editor moved, not a copy";
    EXPECT_EQ(view->string(), text);
    EXPECT_EQ(view->selectedRange(), platform::TextRange(2, 3));
    EXPECT_TRUE(b->isDocumentEdited());
    EXPECT_TRUE(second->tabBarView()->selectedTabViewItem()->isEdited());
    ASSERT_TRUE(view->undoManager()->canUndo());
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("# b.md\n"));
}

TEST_F(TabDrag, ATabDroppedOffEveryBarBecomesAWindowAtTheDropPoint)
{
    const QPoint from = tabCentre(first, 2);
    // The first window spans y 40 to 440, so y 470 is just below it.
    const QPoint drop(320, 470); // below both windows, over the bare screen, with room for a window
    PointerDrag drag(path(from, drop));
    ASSERT_TRUE(test::waitUntil([&] { return drag.done() && delegate.windowControllers().size() == 3; }, 60000));

    TVXDocumentWindowController* torn = delegate.windowControllers().at(2);
    EXPECT_EQ(torn->documentsInTabOrder(), QList<TVXDocument*> { c });
    EXPECT_EQ(first->documentsInTabOrder(), (QList<TVXDocument*> { a, b }));
    QMainWindow* window = torn->window();
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
    // The frame height minus the client height gives the decoration above and around the client
    // area. The expected frame corner places the new window's bar, shifted by its left margin, at
    // the drop point.
    const int titleBar = window->frameGeometry().height() - window->geometry().height();
    EXPECT_EQ(window->frameGeometry().topLeft(), drop - QPoint(first->tabBarView()->leftMargin(), titleBar));

    // For a person to look at: the first window with two tabs and the torn-off one.
    QDir().mkpath(QStringLiteral(PENWICK_SCREENSHOT_DIR));
    QApplication::processEvents();
    // Grabbing window 0 takes the whole root screen, both windows included.
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(PENWICK_SCREENSHOT_DIR "/tab-tear-off.png"));
}

TEST_F(TabDrag, ATabTornOffNearTheScreensCornerGetsAWindowWhollyOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A window of 560 by 400 placed at this point would run past the screen's edge. The test
    // expects it moved back inside while keeping the first window's size.
    const QPoint drop = screen.bottomRight() - QPoint(60, 40);
    // Calls the tear-off directly instead of dragging, so the drop point is exact.
    ASSERT_TRUE(first->tabBarView()->tearOffTabViewItem(first->findTabItemForDocument(c), drop));
    ASSERT_EQ(delegate.windowControllers().size(), 3);
    QMainWindow* window = delegate.windowControllers().at(2)->window();
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
    QApplication::processEvents();
    EXPECT_TRUE(screen.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    EXPECT_EQ(window->size(), first->window()->size());
}

namespace {

// Windows as the program makes them, with their sidebars, which store the session.
class TabSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        PENWICK_REQUIRE_XVFB();
        auto& defaults = platform::UserDefaults::standard();
        // Removing both session keys makes the first stored session come only from this test's
        // windows.
        defaults.removeObject(Prefs::SESSION_RESTORE_DOCS);
        defaults.removeObject(Prefs::SESSION_RESTORE_WINDOWS);
        // Uses the real window layout instead of bare controllers. Its sidebars are what store the
        // session.
        delegate.setWindowFactory([this] { return MainWindowLayout::makeDocumentWindow(&delegate); });
        delegate.applicationWillFinishLaunching({ "Penwick" });
        delegate.didRestoredDocuments(); // as the first window does once it shows
        for (const char* name : { "a.md", "b.md", "c.md" }) {
            const QString path = dir + QLatin1Char('/') + QLatin1String(name);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("text\n");
            file.close();
            documents.push_back(test::openDocument(controller, path, true));
            ASSERT_TRUE(documents.back());
        }
        // All three documents open into the one window, because no new-window request is made
        // here.
        ASSERT_EQ(delegate.windowControllers().size(), 1);
        first = delegate.windowControllers().at(0);
        first->showWindow();
    }

    // The stored session: each window's documents (the main window's, then the others').
    static QList<QStringList> storedWindows(const platform::UserDefaults& defaults = platform::UserDefaults::standard())
    {
        // The first entry is the main window's documents, and the rest come from the other
        // windows. Sorting the outer list makes the comparison ignore which window is main and in
        // what order windows are stored. The tab order within each window still counts.
        QList<QStringList> windows { defaults.stringArrayForKey(Prefs::SESSION_RESTORE_DOCS) };
        for (const QVariant& window : defaults.object(Prefs::SESSION_RESTORE_WINDOWS).toList())
            windows << window.toStringList();
        std::sort(windows.begin(), windows.end());
        return windows;
    }
    // Turns indexes into `documents` into canonical URL strings and sorts them as storedWindows
    // does, so the two compare directly.
    QList<QStringList> windowsOf(QList<QList<int>> indexes) const
    {
        QList<QStringList> windows;
        for (const QList<int>& window : indexes) {
            QStringList urls;
            for (int i : window)
                urls << platform::urlToString(documents[size_t(i)]->canonicalURL());
            windows << urls;
        }
        std::sort(windows.begin(), windows.end());
        return windows;
    }

    QString dir = test::temporaryFolder();
    test::PlainEditorFactoryScope factory;
    TVXDocumentController controller;
    TVXAppDelegate delegate { &controller };
    std::vector<TVXDocument*> documents;
    TVXDocumentWindowController* first = nullptr;
};

} // namespace

TEST_F(TabSession, ATabTornOffOrMovedIsStoredInTheSessionInItsNewWindowAtOnce)
{
    // Checks the stored session with no wait after each change, so a save left pending would fail
    // here.
    ASSERT_EQ(storedWindows(), windowsOf({ { 0, 1, 2 } }));

    TVXDocument* c = documents[2];
    ASSERT_TRUE(first->tabBarView()->tearOffTabViewItem(first->findTabItemForDocument(c), QPoint(300, 500)));
    ASSERT_EQ(delegate.windowControllers().size(), 2);
    TVXDocumentWindowController* torn = delegate.windowControllers().at(1);
    ASSERT_EQ(torn->documentsInTabOrder(), QList<TVXDocument*> { c });
    EXPECT_EQ(storedWindows(), windowsOf({ { 0, 1 }, { 2 } }));

    // Moved into the other window's bar.
    TVXDocument* b = documents[1];
    // Index -1 appends b after c, which is why the expected order is { 2, 1 }.
    ASSERT_TRUE(first->tabBarView()->moveTabViewItem(first->findTabItemForDocument(b), torn->tabBarView(), -1));
    EXPECT_EQ(storedWindows(), windowsOf({ { 0 }, { 2, 1 } }));
}

// A kill may come just after any replacement of the settings file: every file a session save
// leaves on the way holds the whole session before the move or the whole session after it,
// never one window's new tabs beside the other's old ones.
TEST_F(TabSession, WhereverAKillComesInASaveTheSettingsHoldAWholeSession)
{
    ASSERT_TRUE(first->tabBarView()->tearOffTabViewItem(first->findTabItemForDocument(documents[2]), QPoint(300, 500)));
    ASSERT_EQ(delegate.windowControllers().size(), 2);
    TVXDocumentWindowController* torn = delegate.windowControllers().at(1);
    const QList<QStringList> before = windowsOf({ { 0, 1 }, { 2 } });
    const QList<QStringList> after = windowsOf({ { 0 }, { 2, 1 } });
    ASSERT_EQ(storedWindows(), before);

    const QString settings = platform::UserDefaults::standard().settingsFilePath();
    QList<QList<QStringList>> leftByAKill;
    // On each replacement of the settings file, reads that file through a fresh UserDefaults. What
    // gets recorded is what is on disk at that moment, not what is held in memory.
    platform::setSaveStepHook([&](platform::SaveStep step, const QString& path) {
        if (step == platform::SaveStep::Replaced && path == settings)
            leftByAKill << storedWindows(platform::UserDefaults(settings));
    });
    // Clears the hook even when an ASSERT returns early, so later tests save without it.
    const auto unhook = qScopeGuard([] { platform::setSaveStepHook({}); });
    ASSERT_TRUE(first->tabBarView()->moveTabViewItem(first->findTabItemForDocument(documents[1]), torn->tabBarView(), -1));

    // Without at least one replacement, the loop below would pass without checking anything.
    ASSERT_FALSE(leftByAKill.isEmpty());
    for (qsizetype i = 0; i < leftByAKill.size(); ++i) {
        const QList<QStringList>& session = leftByAKill.at(i);
        EXPECT_TRUE(session == before || session == after) << "replacement " << i << " of " << leftByAKill.size() << " left: "
            << session.value(0).join(QLatin1Char(' ')).toStdString() << " | " << session.value(1).join(QLatin1Char(' ')).toStdString();
    }
    // The last file left must hold the moved session, not just some whole session.
    EXPECT_EQ(leftByAKill.last(), after);
}
