// The shared operations every sidebar section inherits, on a real list offscreen.
#include "TestSection.h"
#include "sidebar/SourceListController.h"

#include "../support/QtPrinters.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace penwick;
using penwick::test::addChild;
using penwick::test::TestSection;

namespace {

// Builds a section whose root holds the chain f1, f2, f3, leaf and then sixty more children n0 to
// n59, so an expanded root has 61 rows beneath it, more than the 200-pixel-high list shows at
// once.
class SectionBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.resize(300, 200);
        list.show();
        root = section.rootItem();
        f1 = addChild(root, "f1");
        f2 = addChild(f1, "f2");
        f3 = addChild(f2, "f3");
        leaf = addChild(f3, "leaf");
        for (int i = 0; i < 60; ++i)
            addChild(root, QString("n%1").arg(i));
        // The section is handed to the controller only after its tree is complete, and the log is
        // emptied afterwards so each test sees only the calls it causes.
        controller.addOutlineItem(&section);
        log.clear();
    }

    // Keeps only the expand calls from the log and strips each one to its item, e.g.
    // "NOTES:expand:f2" becomes "f2", because section(':', 2) returns everything from the third
    // field on.
    QStringList expansions() const
    {
        QStringList out;
        for (const QString& call : log) {
            if (call.contains(":expand:"))
                out << call.section(':', 2);
        }
        return out;
    }

    // The list and the log are declared before the controller and the section because members are
    // built in declaration order and both take their addresses.
    TreeListView list;
    QStringList log;
    SourceListController controller { &list };
    TestSection section { &list, &log, "NOTES", 10 };
    TreeListItemPtr root, f1, f2, f3, leaf;
};

TEST_F(SectionBase, ExpandingAncestorsOpensTheChainTopDownIncludingTheItem)
{
    // f3 is expanded too, so the chain runs from the root (titled NOTES) down to the item itself,
    // in that order.
    section.expandAncestorsOfItem(f3);
    EXPECT_EQ(expansions(), (QStringList { "NOTES", "f1", "f2", "f3" }));
    EXPECT_TRUE(list.isItemExpanded(f3));

    log.clear();
    // The collapse is recursive, so f1 and its descendants close as well; the log is cleared again
    // to drop whatever the collapse recorded.
    list.collapseItem(root, true);
    log.clear();
    // The root has no ancestors, so only the root opens, and f1 stays closed because the recursive
    // collapse closed it.
    section.expandAncestorsOfItem(root);
    EXPECT_EQ(expansions(), QStringList { "NOTES" });
    EXPECT_FALSE(list.isItemExpanded(f1));
}

TEST_F(SectionBase, SelectingAnItemDropsTheOldSelectionAndScrollsToIt)
{
    list.expandItem(root);
    list.selectRowIndexes({ 1, 2 }, false);
    // The 51st child of the root, well below the rows that fit in 200 pixels.
    const TreeListItemPtr far = root->children().at(50);
    section.selectItem(far);
    const int row = list.rowForItem(far);
    EXPECT_EQ(list.selectedRowIndexes(), QList<int> { row });
    QApplication::processEvents();
    // A row near the end cannot reach the top of the view, so the target offset is capped at the
    // scroll bar's maximum.
    const int expected = std::min(list.scrollOffsetForRow(row), list.verticalScrollBar()->maximum());
    ASSERT_GT(expected, 0);
    // The scroll is animated, so the test polls for up to 60000 ms rather than reading the value
    // at once.
    EXPECT_TRUE(test::waitUntil([&] { return list.verticalScrollBar()->value() == expected; }, 60000));

    // With its ancestors opened first, a hidden item is found and selected too.
    section.selectItem(leaf, true);
    EXPECT_EQ(list.selectedRowIndexes(), QList<int> { list.rowForItem(leaf) });
    EXPECT_GT(list.rowForItem(leaf), 0);
}

TEST_F(SectionBase, ARowThatIsNotShownScrollsToTheTop)
{
    list.expandItem(root);
    QApplication::processEvents();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    ASSERT_GT(list.verticalScrollBar()->value(), 0);
    // leaf sits under f1, which is collapsed, so it has no row and -1 is what gets scrolled to.
    list.scrollWithAnimationToRowIndex(list.rowForItem(leaf));
    EXPECT_EQ(list.rowForItem(leaf), -1);
    EXPECT_TRUE(test::waitUntil([&] { return list.verticalScrollBar()->value() == 0; }, 60000));
}

TEST_F(SectionBase, ToggleExpandTwiceLeavesTheItemCollapsed)
{
    list.expandItem(root);
    ASSERT_FALSE(list.isItemExpanded(f1));
    section.toggleExpand(f1);
    EXPECT_TRUE(list.isItemExpanded(f1));
    section.toggleExpand(f1);
    EXPECT_FALSE(list.isItemExpanded(f1));
}

TEST_F(SectionBase, AMenuActionReachesItsSectionWithItsItem)
{
    // The test section gives every item a one-action menu; the action carries its item so
    // triggering it logs "section:open:item".
    std::unique_ptr<QMenu> menu = section.menuItemForItem(f2);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* action = menu->actions().first();
    EXPECT_EQ(action->text(), "Open");
    EXPECT_TRUE(action->shortcut().isEmpty());
    EXPECT_EQ(representedItem(action), f2);
    action->trigger();
    EXPECT_EQ(log, QStringList { "NOTES:open:f2" });
}

TEST_F(SectionBase, ANewSectionCanReloadAndIsNotQuickOpening)
{
    QStringList ownLog;
    TestSection fresh(&list, &ownLog, "FRESH", 30);
    EXPECT_TRUE(fresh.canReload());
    EXPECT_FALSE(fresh.isQuickOpenInProgress());
    // A navigator built only from the list reports a weight of 100, as opposed to the 30 given to
    // this section.
    EXPECT_EQ(SidebarNavigator(&list).orderWeight(), 100);
    fresh.turnOffReload();
    EXPECT_FALSE(fresh.canReload());
    fresh.turnOnReload();
    EXPECT_TRUE(fresh.canReload());
}

} // namespace
