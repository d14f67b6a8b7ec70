// Tabs leaving a window (into another window's bar, or torn off into a window of their own), and
// what the window they left keeps of them.
#include "OpenDocument.h"
#include "PlainEditorViewController.h"

#include "platform/tabs/TabView.h"
#include "shell/TVXAppDelegate.h"
#include "shell/TVXDocumentController.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXEditorViewController.h"
#include "common/WindowPlacement.h"
#include "TestSupport.h"

#include <QFile>
#include <QMainWindow>

#include <gtest/gtest.h>

using namespace penwick;
using platform::TabViewItem;

namespace {

// Fixture that opens a, b and c into the first window and d into a second one. The
// open-in-new-window request is on only while d opens, so the tests can rely on the first window
// holding a, b and c and the second holding only d.
class TabMoves : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The delegate is launched before any document opens; the name passed here is the title a
        // blank window shows later in this file.
        delegate.applicationWillFinishLaunching({ QStringLiteral("Penwick") });
        a = open("a.md");
        b = open("b.md");
        c = open("c.md");
        // The request is switched off again right after d, so any document a test opens later goes
        // to an existing window.
        documents.setOpenInNewWindowRequested(true);
        d = open("d.md");
        documents.setOpenInNewWindowRequested(false);
        // Window order matters: index 0 is the window of a, b and c, and index 1 is the window of
        // d.
        ASSERT_EQ(delegate.windowControllers().size(), 2);
        first = delegate.windowControllers().at(0);
        second = delegate.windowControllers().at(1);
    }
    // Writes a one-line Markdown file named after the document, "# a.md" for "a.md", into the
    // temporary folder and opens it with the test helper.
    TVXDocument* open(const char* name)
    {
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("# ") + name + "\n");
        file.close();
        return test::openDocument(documents, path, true);
    }
    // Maps tab items to their documents in the same order, so comparing against a list checks
    // order as well as membership.
    static QList<TVXDocument*> documentsOf(const QList<TabViewItem*>& items)
    {
        QList<TVXDocument*> list;
        for (TabViewItem* item : items)
            list << TVXDocumentWindowController::documentForTabViewItem(item);
        return list;
    }

    // Members are built in this order and destroyed in reverse, so the delegate, which keeps a
    // pointer to documents, goes before documents does.
    QString dir = test::temporaryFolder();
    test::PlainEditorFactoryScope factory;
    TVXDocumentController documents;
    TVXAppDelegate delegate { &documents };
    TVXDocument *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    TVXDocumentWindowController* first = nullptr;
    TVXDocumentWindowController* second = nullptr;
};

} // namespace

// b is moved into the second window's bar and c is torn off into a window of its own. After each
// move, the first window must hold nothing of the document: no MRU entry, no tab, and no more MRU
// entries than tabs.
TEST_F(TabMoves, ATabMovedOrTornOffLeavesTheRecentListOfItsFormerWindow)
{
    // Moved into the other window's bar, then torn off from the first window.
    const struct {
        const char* how;
        // Returns whether the move happened; the loop asserts it did before checking the results.
        std::function<bool(TabViewItem*)> move;
    } moves[] = {
        { "moved", [&](TabViewItem* item) { return first->tabBarView()->moveTabViewItem(item, second->tabBarView()); } },
        { "torn off", [&](TabViewItem* item) { return first->tabBarView()->tearOffTabViewItem(item, QPoint(300, 300)); } },
    };
    for (TVXDocument* moving : { b, c }) {
        // b takes the move into the other bar (moves[0]) and c takes the tear-off (moves[1]).
        const auto& move = moves[moving == b ? 0 : 1];
        SCOPED_TRACE(move.how);
        TabViewItem* item = first->findTabItemForDocument(moving);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(first->mruItems().contains(item));
        ASSERT_TRUE(move.move(item));
        EXPECT_FALSE(first->mruItems().contains(item));
        EXPECT_FALSE(documentsOf(first->mruItems()).contains(moving));
        EXPECT_FALSE(first->containsDocument(moving));
        // The first window's MRU list and its tab count must stay equal, so no stale entry is left
        // behind.
        EXPECT_EQ(documentsOf(first->mruItems()).size(), first->tabItemsCount());
    }
    EXPECT_EQ(documentsOf(first->mruItems()), QList<TVXDocument*> { a });
    // b arrived in the second window after d and is listed before it.
    EXPECT_EQ(documentsOf(second->mruItems()), (QList<TVXDocument*> { b, d }));
    // The tear-off adds a third window controller, which is appended after the two made in SetUp.
    ASSERT_EQ(delegate.windowControllers().size(), 3);
    EXPECT_EQ(documentsOf(delegate.windowControllers().at(2)->mruItems()), QList<TVXDocument*> { c });
}

// After b leaves, the first window's switcher must show three rows (a, c and e), and each row must
// still select a document of that window.
TEST_F(TabMoves, TheSwitcherOfTheFormerWindowListsOnlyItsOwnTabs)
{
    open("e.md"); // the first window: a, b, c, e
    ASSERT_TRUE(first->tabBarView()->moveTabViewItem(first->findTabItemForDocument(b), second->tabBarView()));
    // The first call opens the switcher on the first window; the controller must exist for the
    // rows to be checked.
    first->gotoNextDocInStack();
    ASSERT_NE(first->switchTabsController(), nullptr);
    EXPECT_EQ(first->switchTabsController()->numberOfRows(), 3);
    // Every row leads somewhere: choosing the last one (the oldest, a) selects it.
    first->switchTabsController()->gotoNextDocInStack();
    // Row 2 is the last of the three rows.
    ASSERT_EQ(first->switchTabsController()->selectedRow(), 2);
    first->switchTabsController()->notifyAndClose();
    EXPECT_EQ(first->document(), a);
}

// A window that loses its only tab stays open as a blank window, with no document, no tab list, no
// MRU entries and the application name as its title. The test checks this once for a move and once
// for a tear-off.
TEST_F(TabMoves, AWindowWhoseLastTabMovesOutIsBlank)
{
    // The second window starts with d as its only tab.
    ASSERT_FALSE(second->isBlank());
    ASSERT_TRUE(second->tabBarView()->moveTabViewItem(second->findTabItemForDocument(d), first->tabBarView()));
    EXPECT_TRUE(second->isBlank());
    EXPECT_EQ(second->document(), nullptr);
    EXPECT_TRUE(second->documents().isEmpty());
    EXPECT_TRUE(second->mruItems().isEmpty());
    EXPECT_EQ(second->window()->windowTitle(), QStringLiteral("Penwick"));
    EXPECT_FALSE(first->isBlank());
    EXPECT_EQ(first->document(), d);

    // The same for a window whose only tab is torn off.
    ASSERT_TRUE(first->tabBarView()->moveTabViewItem(first->findTabItemForDocument(a), second->tabBarView()));
    ASSERT_FALSE(second->isBlank());
    ASSERT_TRUE(second->tabBarView()->tearOffTabViewItem(second->findTabItemForDocument(a), QPoint(200, 200)));
    EXPECT_TRUE(second->isBlank());
    EXPECT_EQ(second->document(), nullptr);
}

// Uses the real editor factory, because the quick-open icon comes from TVXEditorViewController.
// The inner block destroys documents and delegate before the factory is reset.
TEST(TabIcons, ANoteNoLongerQuickOpenLosesTheQuickOpenIconInItsTab)
{
    TVXDocument::setEditorViewControllerFactory([](TVXDocument* document) { return new TVXEditorViewController(document); });
    {
        TVXDocumentController documents;
        TVXAppDelegate delegate { &documents };
        delegate.applicationWillFinishLaunching({ QStringLiteral("Penwick") });
        TVXDocument* note = documents.openUntitledDocumentAndDisplay(true);
        ASSERT_NE(note, nullptr);
        TVXDocumentWindowController* window = delegate.windowControllers().value(0);
        ASSERT_NE(window, nullptr);
        TabViewItem* item = window->findTabItemForDocument(note);
        ASSERT_NE(item, nullptr);
        // Icons are compared by pixmap cache key, which is equal only when they share the same
        // image data.
        const qint64 quickOpenIcon = TVXEditorViewController::quickOpenIcon().cacheKey();
        // A single click in the sidebar opens it for a look; a double click keeps it.
        note->setIsQuickOpen(true);
        // Setting the flag is followed by documentDidUpdate, but clearing it is not, so the tab
        // must drop the icon without that call.
        window->documentDidUpdate(note);
        ASSERT_EQ(item->icon().cacheKey(), quickOpenIcon);
        note->setIsQuickOpen(false);
        EXPECT_NE(item->icon().cacheKey(), quickOpenIcon);
    }
    TVXDocument::setEditorViewControllerFactory({});
}

// The window is placed at the drop point minus the tab's offset, then clamped so that the window
// and its title bar lie on the screen. If the screen is too small, the window shrinks. Case 3: x =
// 1400 − 8 = 1392 and 1392 + 1100 > 1600, so x becomes 500; y becomes 1000 − 720 = 280. Case 4:
// the title bar needs 20 px above, so y becomes 20 and x becomes 0. Case 5: the window is cut to
// 800 wide and 600 − 20 = 580 high.
TEST(TornOffWindows, LandWholeOnTheScreenOfTheDrop)
{
    const QMargins titleBar(0, 20, 0, 0);
    const struct {
        const char* where;
        QPoint drop;
        QPoint tabOffset;
        QSize size;
        QRect screen;
        QRect expected;
    } cases[] = {
        { "room enough: the tab starts under the pointer", { 300, 200 }, { 8, 0 }, { 600, 400 }, { 0, 0, 1600, 1000 }, { 292, 200, 600, 400 } },
        { "the tab past a sidebar and below a menu bar", { 400, 300 }, { 250, 24 }, { 600, 400 }, { 0, 0, 1600, 1000 }, { 150, 276, 600, 400 } },
        { "near the bottom right corner", { 1400, 900 }, { 8, 0 }, { 1100, 720 }, { 0, 0, 1600, 1000 }, { 500, 280, 1100, 720 } },
        { "near the top left corner: the title bar stays on", { 5, 5 }, { 8, 0 }, { 600, 400 }, { 0, 0, 1600, 1000 }, { 0, 20, 600, 400 } },
        { "a second, smaller screen", { 1700, 100 }, { 8, 0 }, { 1100, 720 }, { 1600, 0, 800, 600 }, { 1600, 20, 800, 580 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QRect placed = tornOffWindowGeometry(c.drop, c.size, c.tabOffset, titleBar, c.screen);
        EXPECT_EQ(placed, c.expected);
        // marginsAdded grows the rectangle 20 px upward, so this checks that the title bar is on
        // the screen as well.
        EXPECT_TRUE(c.screen.contains(placed.marginsAdded(titleBar)));
    }
}
