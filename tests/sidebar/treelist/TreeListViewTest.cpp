// The tree list on a small tree of plain items, in a real view offscreen.
#include "platform/ColorContrast.h"
#include "platform/treelist/TreeListModel.h"
#include "platform/treelist/TreeListView.h"

#include "../support/QtPrinters.h"
#include "TestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace penwick;
using namespace penwick::platform;

namespace {

// Answers from a tree of plain items and writes down every call in order.
class Recorder : public TreeListDataSource, public TreeListDelegate, public TreeListTarget {
public:
    // Children of the invisible root, which the view asks for with a null item.
    std::vector<TreeListItemPtr> top;
    QStringList log;

    // A null item means the top level, so top doubles as the root's child list.
    const std::vector<TreeListItemPtr>& childrenOf(const TreeListItemPtr& item) const { return item ? item->children() : top; }
    static QString name(const TreeListItemPtr& item) { return item ? item->title() : QStringLiteral("<none>"); }

    // Logs every count so the tests can tell when and how often the view reads a folder's
    // children.
    int numberOfChildrenOfItem(TreeListView*, const TreeListItemPtr& item) override
    {
        log << "count:" + name(item);
        return int(childrenOf(item).size());
    }
    // at() throws on an index the data source does not have, so a view asking past the count fails
    // loudly.
    TreeListItemPtr childOfItem(TreeListView*, int index, const TreeListItemPtr& item) override { return childrenOf(item).at(std::size_t(index)); }
    // Whether an item is a folder depends only on the identifier prefix that make gives it.
    bool isItemExpandable(TreeListView*, const TreeListItemPtr& item) override { return item->identifier().startsWith("dir"); }
    bool shouldEditItem(TreeListView*, const TreeListItemPtr&) override { return true; }
    // The edit is logged before the rename, so the log holds the title the view committed.
    void setObjectValue(TreeListView*, const QVariant& value, const TreeListItemPtr& item) override
    {
        log << "edit:" + name(item) + "=" + value.toString();
        item->setTitle(value.toString());
    }

    void itemWillExpand(TreeListView*, const TreeListItemPtr& item) override { log << "will:" + name(item); }
    void itemDidExpand(TreeListView*, const TreeListItemPtr& item) override { log << "did:" + name(item); }
    void itemDidCollapse(TreeListView*, const TreeListItemPtr& item) override { log << "collapse:" + name(item); }
    std::unique_ptr<QMenu> menuForItem(TreeListView*, const TreeListItemPtr& item) override
    {
        log << "menu:" + name(item);
        auto menu = std::make_unique<QMenu>();
        menu->addAction(QStringLiteral("Open"));
        return menu;
    }
    void deleteKeyPressedOnRows(TreeListView*, const QList<int>& rows) override
    {
        QStringList text;
        for (int row : rows)
            text << QString::number(row);
        log << "delete:" + text.join(',');
    }
    void listAction(TreeListView*, const TreeListItemPtr& item) override { log << "click:" + name(item); }
    void listDoubleAction(TreeListView*, const TreeListItemPtr& item) override { log << "double:" + name(item); }

    // Returns everything logged so far and leaves the log empty, letting each check start fresh.
    QStringList take() { return std::exchange(log, {}); }
};

// Folders get the identifier "dir:" plus the title and files get "file:" plus the title, which is
// the prefix that isItemExpandable tests.
TreeListItemPtr make(const QString& title, bool folder, std::initializer_list<TreeListItemPtr> children = {})
{
    auto item = TreeListItem::itemWithTitle(title, (folder ? "dir:" : "file:") + title);
    for (const auto& child : children)
        item->addChildItem(child);
    return item;
}

class TreeList : public ::testing::Test {
protected:
    // The tree is GROUP holding a (a1, a2, inner holding deep) and b, next to OTHER holding x;
    // both top rows start collapsed.
    void SetUp() override
    {
        a1 = make("a1", false);
        a2 = make("a2", false);
        inner = make("inner", true, { make("deep", false) });
        a = make("a", true, { a1, a2, inner });
        b = make("b", false);
        group = make("GROUP", true, { a, b });
        other = make("OTHER", true, { make("x", false) });
        recorder.top = { group, other };
        view.setDataSource(&recorder);
        view.setDelegate(&recorder);
        view.setTarget(&recorder);
        view.resize(300, 400);
        // Records the text of each action instead of popping up a menu, so menu tests never block
        // on a real popup.
        view.setMenuPresenter([this](QMenu& menu, const QPoint&) {
            for (QAction* action : menu.actions())
                shownMenus << action->text();
        });
        view.show();
        view.reloadData();
        // Drops the counts made by the first reload so tests begin with an empty log.
        recorder.take();
    }

    QRect rectOf(const TreeListItemPtr& item) { return view.visualRect(view.listModel()->indexForItem(item.get())); }

    // Sends the key straight to the view, with no focus or window activation needed.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&view, &press);
    }

    Recorder recorder;
    TreeListView view;
    QStringList shownMenus;
    TreeListItemPtr group, other, a, a1, a2, inner, b;
};

// Readable is not enough: at the least contrast that is (4.5:1, #777 on white) a header
// looks disabled beside the rows; it keeps 7:1.
TEST_F(TreeList, SectionHeadersAreQuieterThanTheItemsYetClearlyTextInLightAndDark)
{
    QPalette dark = view.palette();
    // A dark palette built by hand, so the header colour is checked against both a light base and
    // a dark one.
    dark.setColor(QPalette::Base, QColor(0x1e, 0x22, 0x27));
    dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    for (const QPalette& palette : { QApplication::palette(), dark }) {
        view.setPalette(palette);
        const QModelIndex header = view.listModel()->indexForItem(group.get());
        const QModelIndex item = view.listModel()->indexForItem(b.get());
        ASSERT_TRUE(header.isValid());
        // The header's text colour is whatever the model returns for its foreground role.
        const QColor shown = header.data(Qt::ForegroundRole).value<QBrush>().color();
        const QColor base = palette.color(QPalette::Base);
        EXPECT_GE(platform::contrastRatio(shown, base), 7.0) << shown.name().toStdString() << " on " << base.name().toStdString();
        // Quieter than the items, which keep the palette's text colour.
        EXPECT_LT(platform::contrastRatio(shown, base), platform::contrastRatio(palette.color(QPalette::Text), base));
        EXPECT_FALSE(item.data(Qt::ForegroundRole).isValid());
    }
}

TEST(ColorContrast, RatiosAreThoseOfTheGuidelines)
{
    // Black on white gives the top ratio of 21 and a colour on itself gives 1.
    EXPECT_NEAR(platform::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(platform::contrastRatio(Qt::white, Qt::white), 1.0, 0.001);
    EXPECT_NEAR(platform::contrastRatio(QColor(0xbe, 0xbe, 0xbe), Qt::white), 1.86, 0.01);
    EXPECT_NEAR(platform::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // A colour that has too little contrast already is not made worse.
    EXPECT_EQ(platform::mutedTextColor(QColor(0xbe, 0xbe, 0xbe), Qt::white), QColor(0xbe, 0xbe, 0xbe));
}

TEST_F(TreeList, WillExpandComesBeforeTheFirstChildCountAndDidExpandAfter)
{
    // The first expansion of a folder runs will, then the child count, then did.
    view.expandItem(group);
    EXPECT_EQ(recorder.take(), (QStringList { "will:GROUP", "count:GROUP", "did:GROUP" }));

    // The user's way: the Right arrow on a selected folder.
    view.selectRowIndexes({ view.rowForItem(a) }, false);
    key(Qt::Key_Right);
    EXPECT_TRUE(view.isItemExpanded(a));
    EXPECT_EQ(recorder.take(), (QStringList { "will:a", "count:a", "did:a" }));

    // Later expansions count nothing and are still announced; expanding an open row says nothing.
    view.collapseItem(a);
    view.expandItem(a);
    view.expandItem(a);
    EXPECT_EQ(recorder.take(), (QStringList { "collapse:a", "will:a", "did:a" }));
}

TEST_F(TreeList, ARowExpandedInsideACollapsedParentStaysExpanded)
{
    // Opening GROUP, a and then inner, and then closing a, leaves inner open but hidden.
    view.expandItem(group);
    view.expandItem(a);
    view.expandItem(inner);
    view.collapseItem(a);
    recorder.take();
    EXPECT_TRUE(view.isItemExpanded(inner));
    EXPECT_EQ(view.rowForItem(inner), -1);
    view.expandItem(a);
    // Rows now run GROUP 0, a 1, a1 2, a2 3, inner 4, deep 5, so inner's saved expansion shows at
    // once.
    EXPECT_EQ(view.rowForItem(inner), 4);
    EXPECT_EQ(view.itemAtRow(5)->title(), "deep");
}

TEST_F(TreeList, ReloadKeepsExpansionAndReportsNothing)
{
    view.expandItem(group);
    view.expandItem(a);
    view.selectRowIndexes({ view.rowForItem(a2) }, false);
    recorder.take();

    // A reload may count children again, but it must not report any expansion or collapse.
    view.reloadData();
    for (const QString& call : recorder.take())
        EXPECT_TRUE(call.startsWith("count:")) << call.toStdString();
    EXPECT_TRUE(view.isItemExpanded(group));
    EXPECT_TRUE(view.isItemExpanded(a));
    EXPECT_FALSE(view.isItemExpanded(other));
    // GROUP, a, a1, a2, inner, b and OTHER make 7 rows; inner is still closed.
    EXPECT_EQ(view.numberOfRows(), 7);
    EXPECT_EQ(view.selectedRow(), view.rowForItem(a2));
}

TEST_F(TreeList, InsertAndRemoveAtAnIndexUpdateTheRows)
{
    view.expandItem(group);
    view.expandItem(a);
    ASSERT_EQ(view.numberOfRows(), 7);

    auto c = make("c", false);
    // The item is placed in the source first and the view is told afterwards; the view reads the
    // new child from the data source at that index.
    a->insertChildItem(c, 1);
    view.insertItemsAtIndexes({ 1 }, a);
    EXPECT_EQ(view.numberOfRows(), 8);
    // c lands right after a1: GROUP 0, a 1, a1 2, c 3, a2 4.
    EXPECT_EQ(view.itemAtRow(3), c);
    EXPECT_EQ(view.rowForItem(a2), 4);

    std::weak_ptr<TreeListItem> weak = a1;
    a->removeChildItem(a1.get());
    view.removeItemsAtIndexes({ 0 }, a);
    // The view must drop its own reference on removal; otherwise the weak pointer below would
    // still be live.
    a1.reset();
    EXPECT_TRUE(weak.expired()) << "the list must not keep a removed row";
    EXPECT_EQ(view.numberOfRows(), 7);
    // With a1 gone, c moves up to row 2.
    EXPECT_EQ(view.itemAtRow(2), c);

    // Inserting under a folder the list never opened waits for its first expansion.
    inner->addChildItem(make("new", false));
    // inner was never expanded, so this insertion only takes effect when inner is first read on
    // expansion.
    view.insertItemsAtIndexes({ 1 }, inner);
    view.expandItem(inner);
    EXPECT_EQ(view.numberOfRows(), 9);
    // Rows become GROUP, a, c, a2, inner, deep, new, b, OTHER: nine in all, with new at row 6.
    EXPECT_EQ(view.itemAtRow(6)->title(), "new");
}

TEST_F(TreeList, AnEditCommitsThroughTheDataSource)
{
    view.expandItem(group);
    const int row = view.rowForItem(b);
    // Editing opens a QLineEdit inside the view, which the test finds as a child widget.
    view.editRow(row);
    ASSERT_TRUE(view.isEditingRow());
    auto* editor = view.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("renamed.md");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // The editor may close after the event returns, so the test waits for it.
    ASSERT_TRUE(test::waitUntil([&] { return !view.isEditingRow(); }));
    EXPECT_TRUE(recorder.take().contains("edit:b=renamed.md"));
    EXPECT_EQ(view.itemAtRow(row)->title(), "renamed.md");
}

TEST_F(TreeList, RightClickAndTheMenuKeyAskForAMenuAndALeftClickDoesNot)
{
    // Rows now run GROUP 0, a 1, b 2, OTHER 3.
    view.expandItem(group);
    recorder.take();

    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, rectOf(b).center());
    EXPECT_EQ(recorder.take(), QStringList { "click:b" });

    // Ctrl+left click toggles the row's selection and asks for no menu.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, rectOf(a).center());
    // Ctrl+click on a adds row 1 to b's row 2; a second Ctrl+click removes it again.
    EXPECT_EQ(view.selectedRowIndexes(), (QList<int> { 1, 2 }));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, rectOf(a).center());
    EXPECT_EQ(view.selectedRowIndexes(), (QList<int> { 2 }));
    for (const QString& call : recorder.take())
        EXPECT_FALSE(call.startsWith("menu:")) << call.toStdString();

    // A mouse context-menu event aims at the row under its position, which is a.
    QContextMenuEvent right(QContextMenuEvent::Mouse, rectOf(a).center(), view.viewport()->mapToGlobal(rectOf(a).center()));
    QApplication::sendEvent(view.viewport(), &right);
    EXPECT_EQ(recorder.take(), QStringList { "menu:a" });

    view.selectRowIndexes({ view.rowForItem(b) }, false);
    // A keyboard context-menu event has no usable position, so the menu is for the selected row,
    // b.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(view.viewport(), &menuKey);
    EXPECT_EQ(recorder.take(), QStringList { "menu:b" });
    // One "Open" entry for each menu the presenter showed, from a and then b.
    EXPECT_EQ(shownMenus, (QStringList { "Open", "Open" }));
}

TEST_F(TreeList, DeleteWithTwoRowsSelectedReportsBothUpperFirst)
{
    // With both top folders open, rows are GROUP 0, a 1, b 2, OTHER 3, x 4.
    view.expandItem(group);
    view.expandItem(other);
    view.selectRowIndexes({ 4 }, false);
    view.selectRowIndexes({ view.rowForItem(b) }, true);
    recorder.take();
    key(Qt::Key_Delete);
    key(Qt::Key_Backspace);
    // Delete and Backspace both report the selected rows in ascending order, whatever order they
    // were selected in.
    EXPECT_EQ(recorder.take(), (QStringList { "delete:2,4", "delete:2,4" }));
}

TEST_F(TreeList, ADoubleClickGivesClickThenDoubleClickAndExpandsNothing)
{
    view.expandItem(group);
    recorder.take();
    const QPoint point = rectOf(a).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, point);
    // The double click follows a single click at the same point; only the first and last calls are
    // pinned, since the press inside the double click may log a click as well.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, point);
    const QStringList calls = recorder.take();
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls.first(), "click:a");
    EXPECT_EQ(calls.last(), "double:a");
    EXPECT_EQ(calls.count("double:a"), 1);
    // A double click on a folder must not expand it, so the double action is the only effect.
    EXPECT_FALSE(view.isItemExpanded(a));
}

TEST_F(TreeList, CtrlReturnSendsTheDoubleActionAndOtherReturnsGetStandardHandling)
{
    view.expandItem(group);
    view.selectRowIndexes({ view.rowForItem(b) }, false);
    recorder.take();

    // Only Control without Shift counts as the double-action shortcut.
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(recorder.take(), QStringList { "double:b" });

    key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_Return);
    // Ctrl+Shift+Return and plain Return reach the target with nothing, so the log stays empty.
    EXPECT_EQ(recorder.take(), QStringList());

    // Without a target the key is swallowed.
    view.setTarget(nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(&view, &press);
    // With no target the Ctrl+Return press is still accepted, so it does not travel on to a parent
    // widget.
    EXPECT_TRUE(press.isAccepted());
    EXPECT_TRUE(recorder.take().isEmpty());
}

TEST_F(TreeList, ScrollingToARowPutsItsTopAtTheTopAndAHiddenRowScrollsToTheTop)
{
    // 200 children make OTHER long enough for row 100 to need scrolling.
    for (int i = 0; i < 200; ++i)
        other->addChildItem(make(QString("n%1").arg(i), false));
    view.reloadData();
    view.expandItem(other);
    QApplication::processEvents(); // lays the rows out
    const int row = view.rowForItem(other->children().at(100));
    const int expected = view.scrollOffsetForRow(row);
    ASSERT_GT(expected, 0);
    // The target offset lies strictly inside the scroll range, so the wait below checks the exact
    // offset rather than a capped one.
    ASSERT_LT(expected, view.verticalScrollBar()->maximum());
    view.scrollWithAnimationToRowIndex(row);
    ASSERT_TRUE(test::waitUntil([&] { return view.verticalScrollBar()->value() == expected; }, 60000));
    // A point one pixel below the viewport top falls on row 100, so the row's top edge is at the
    // top.
    EXPECT_EQ(view.indexAt(QPoint(5, 1)), view.listModel()->indexForItem(other->children().at(100).get()));

    view.scrollWithAnimationToRowIndex(-1);
    EXPECT_TRUE(test::waitUntil([&] { return view.verticalScrollBar()->value() == 0; }, 60000));
}

} // namespace

namespace {

// A top-level row with more children than a first expansion records.
class BigFolder : public TreeList {
protected:
    // At least three first batches plus some extra, so a first expansion cannot read every child
    // at once.
    static constexpr int count = 3 * TreeListModel::firstFetchRows + 17;

    // A new big row below the others, its children not read yet.
    TreeListItemPtr addBigFolder()
    {
        // Named after the number of top rows so far: the first big folder after GROUP and OTHER is
        // BIG2, the next BIG3.
        big = make(QString("BIG%1").arg(recorder.top.size()), true);
        for (int i = 0; i < count; ++i)
            big->addChildItem(make(QString("n%1").arg(i), false));
        recorder.top.push_back(big);
        view.reloadData();
        // Drops the counts from the reload so each test sees only its own calls.
        recorder.take();
        return big;
    }

    // Counts the rows the model holds for big, which can be fewer than the rows in the source.
    int recordedRows() const { return view.listModel()->rowCount(view.listModel()->indexForItem(big.get())); }
    // True between the first batch and the whole list: at least firstFetchRows rows held, yet
    // fewer than big has children.
    bool isPartlyRead() const { return recordedRows() >= TreeListModel::firstFetchRows && recordedRows() < int(big->children().size()); }

    QStringList recordedTitles() const
    {
        QStringList titles;
        const QModelIndex parent = view.listModel()->indexForItem(big.get());
        for (int row = 0; row < view.listModel()->rowCount(parent); ++row)
            titles << view.listModel()->itemForIndex(view.listModel()->index(row, 0, parent))->title();
        return titles;
    }
    QStringList sourceTitles() const
    {
        QStringList titles;
        for (const auto& child : big->children())
            titles << child->title();
        return titles;
    }

    TreeListItemPtr big;
};

TEST_F(BigFolder, AFirstExpansionShowsTheFirstRowsAndTheRestFollowUnasked)
{
    addBigFolder();
    view.expandItem(big);
    // A partial read still logs a single count; the rows that follow are not reported as counts.
    EXPECT_EQ(recorder.take(), (QStringList { "will:BIG2", "count:BIG2", "did:BIG2" }));
    EXPECT_TRUE(isPartlyRead());
    EXPECT_TRUE(view.listModel()->hasPartialItems());
    view.viewport()->repaint();
    // After a repaint the first child already has a valid visual rect, so the first batch can be
    // shown while the rest are still pending.
    EXPECT_TRUE(rectOf(big->children().front()).isValid());

    ASSERT_TRUE(test::waitUntil([&] { return !view.listModel()->hasPartialItems(); }));
    EXPECT_EQ(recordedTitles(), sourceTitles());
    // GROUP and OTHER stay closed, so the rows are those two, BIG2 and its count children.
    EXPECT_EQ(view.numberOfRows(), 3 + count); // GROUP, OTHER, BIG2, its rows
}

TEST_F(BigFolder, AskingAboutARowOrAnItemReadsTheRestAtOnce)
{
    // Each question on a big row freshly opened; the answers count every row.
    const std::vector<std::pair<const char*, std::function<void()>>> asks = {
        { "row of the last child", [this] { EXPECT_EQ(view.rowForItem(big->children().back()), view.rowForItem(big) + count); } },
        { "item at the last row", [this] { EXPECT_EQ(view.itemAtRow(view.numberOfRows() - 1), big->children().back()); } },
        // Every big row so far is open: the top rows, and the children of all but GROUP and OTHER.
        { "number of rows", [this] { EXPECT_EQ(view.numberOfRows(), int(recorder.top.size()) * (1 + count) - 2 * count); } },
        { "index of the last child", [this] { EXPECT_TRUE(view.listModel()->indexForItem(big->children().back().get()).isValid()); } },
    };
    // Every pass adds and opens a fresh big folder, so the top level grows from three rows to six
    // across the four asks.
    for (const auto& [name, ask] : asks) {
        SCOPED_TRACE(name);
        addBigFolder();
        view.expandItem(big);
        ASSERT_TRUE(isPartlyRead());
        // Each ask needs a row or an index past the first batch, so the model must read the rest
        // before it answers.
        ask();
        EXPECT_FALSE(view.listModel()->hasPartialItems());
        EXPECT_EQ(recordedTitles(), sourceTitles());
    }
}

TEST_F(BigFolder, ChangesWhileTheRowsAreBeingReadLeaveTheRecordEqualToTheSource)
{
    addBigFolder();
    view.expandItem(big);
    ASSERT_TRUE(isPartlyRead());
    // How many rows the first batch read before the changes below.
    const int read = recordedRows();

    // One added among the rows read and one after them; one removed among them and one after.
    big->insertChildItem(make("first", false), 0);
    // Index 0 lies within the rows already read, so the record grows by one there.
    view.insertItemsAtIndexes({ 0 }, big);
    big->addChildItem(make("last", false));
    // The appended child lies past the rows read, so it is only picked up by the later reads.
    view.insertItemsAtIndexes({ int(big->children().size()) - 1 }, big);
    const TreeListItemPtr late = big->children().at(std::size_t(read + 10));
    big->removeChildItem(late.get());
    // Index read + 10 lies past the rows read, so only the source loses it.
    view.removeItemsAtIndexes({ read + 10 }, big);
    const TreeListItemPtr early = big->children().at(5);
    big->removeChildItem(early.get());
    // Index 5 lies within the rows read, so the record loses it; with one gained and one lost
    // inside, the count is back to read.
    view.removeItemsAtIndexes({ 5 }, big);
    EXPECT_EQ(recordedRows(), read);

    ASSERT_TRUE(test::waitUntil([&] { return !view.listModel()->hasPartialItems(); }));
    EXPECT_EQ(recordedTitles(), sourceTitles());
    EXPECT_EQ(recordedTitles().front(), "first");
    EXPECT_EQ(recordedTitles().back(), "last");
    EXPECT_FALSE(recordedTitles().contains(early->title()));
    EXPECT_FALSE(recordedTitles().contains(late->title()));
}

TEST_F(BigFolder, ARowRemovedOrReloadedWhileBeingReadIsReadNoFurther)
{
    addBigFolder();
    view.expandItem(big);
    ASSERT_TRUE(view.listModel()->hasPartialItems());
    // Removing the last top-level row while its children are still being read stops the pending
    // reads.
    recorder.top.pop_back();
    // After pop_back the top list's size equals the removed row's old index.
    view.removeItemsAtIndexes({ int(recorder.top.size()) }, nullptr);
    EXPECT_FALSE(view.listModel()->hasPartialItems());
    EXPECT_FALSE(view.listModel()->indexForItem(big->children().back().get()).isValid());

    // The top list is back to two entries, so this folder is named BIG2 again.
    addBigFolder();
    view.expandItem(big);
    ASSERT_TRUE(view.listModel()->hasPartialItems());
    recorder.take();
    view.reloadData(); // reads an open row whole, quietly
    EXPECT_FALSE(view.listModel()->hasPartialItems());
    EXPECT_EQ(recordedTitles(), sourceTitles());
    EXPECT_TRUE(view.isItemExpanded(big));
    // The reload keeps the row expanded without announcing a new expansion.
    EXPECT_EQ(recorder.take().filter("will:").size(), 0);
}

} // namespace

namespace {

// Many rows leaving one folder at once, in many separate runs.
class ManyRows : public TreeList {
protected:
    void SetUp() override
    {
        TreeList::SetUp();
        many = make("MANY", true);
        for (int i = 0; i < 200; ++i)
            many->addChildItem(i == 11 ? make("n11", true, { make("inside", false) }) : make(QString("n%1").arg(i), false));
        recorder.top.push_back(many);
        view.reloadData();
        view.expandItem(many);
        // Reads every child at once, so the removals below work on a fully read record.
        view.listModel()->fetchRemaining();
        recorder.take();
    }
    QStringList recordedTitles() const
    {
        QStringList titles;
        const QModelIndex parent = view.listModel()->indexForItem(many.get());
        for (int row = 0; row < view.listModel()->rowCount(parent); ++row)
            titles << view.listModel()->itemForIndex(view.listModel()->index(row, 0, parent))->title();
        return titles;
    }
    QStringList sourceTitles() const
    {
        QStringList titles;
        for (const auto& child : many->children())
            titles << child->title();
        return titles;
    }
    TreeListItemPtr many;
};

TEST_F(ManyRows, ScatteredRemovalsKeepSelectionExpansionAndRowLookupsRight)
{
    const TreeListItemPtr n11 = many->children()[11];
    const TreeListItemPtr n13 = many->children()[13];
    const TreeListItemPtr n150 = many->children()[150];
    view.expandItem(n11);
    // GROUP and OTHER are closed and MANY is the last top row, so its first child sits one row
    // below it.
    const int firstRow = view.rowForItem(many) + 1;
    view.selectRowIndexes({ view.rowForItem(n13), view.rowForItem(n150), view.rowForItem(many->children()[14]) }, false);
    const QPersistentModelIndex kept(view.listModel()->indexForItem(n150.get()));
    const QPersistentModelIndex leaving(view.listModel()->indexForItem(many->children()[14].get()));

    // Every even row but n150 goes, and n14 with them: far more runs than one step each.
    std::vector<std::size_t> positions;
    QList<int> rows;
    for (int i = 0; i < 200; ++i) {
        // i == 14 is even already, so the list holds the even indexes except 150: ninety-nine
        // positions in separate runs.
        if ((i % 2 == 0 && i != 150) || i == 13 + 1) {
            positions.push_back(std::size_t(i));
            rows << i;
        }
    }
    int layoutChanges = 0;
    int removals = 0;
    QObject::connect(view.listModel(), &QAbstractItemModel::layoutChanged, &view, [&] { ++layoutChanges; });
    QObject::connect(view.listModel(), &QAbstractItemModel::rowsRemoved, &view, [&] { ++removals; });
    // The source is changed first; the view is then told with the same indexes, which refer to the
    // positions before the removal.
    many->removeChildItemsAtIndexes(positions);
    view.removeItemsAtIndexes(rows, many);

    // The whole scattered removal reaches the model's users as a single signal, either one layout
    // change or one row removal.
    EXPECT_EQ(layoutChanges + removals, 1);
    EXPECT_EQ(recordedTitles(), sourceTitles());
    EXPECT_TRUE(kept.isValid());
    EXPECT_EQ(view.listModel()->itemForIndex(kept), n150);
    // n14 was selected and has been removed, so its persistent index is invalid.
    EXPECT_FALSE(leaving.isValid());
    EXPECT_TRUE(view.isItemExpanded(n11));
    // The selection is what is left of it, found by row.
    QStringList selected;
    for (int row : view.selectedRowIndexes())
        selected << view.itemAtRow(row)->title();
    EXPECT_EQ(selected, (QStringList { "n13", "n150" }));
    // Rows count the open folder's child.
    EXPECT_EQ(view.rowForItem(n11), firstRow + 5);
    EXPECT_EQ(view.itemAtRow(firstRow + 6)->title(), "inside");
    EXPECT_EQ(view.rowForItem(n13), firstRow + 7);
    // The extra row is inside, shown because n11 is still open.
    EXPECT_EQ(view.numberOfRows(), firstRow + int(many->children().size()) + 1);

    // A few runs go one step each, and the lookups follow.
    positions = { 0, 1, 7 }; // n1, n3 and n15
    many->removeChildItemsAtIndexes(positions);
    view.removeItemsAtIndexes({ 0, 1, 7 }, many);
    EXPECT_EQ(recordedTitles(), sourceTitles());
    EXPECT_EQ(view.itemAtRow(view.rowForItem(n150)), n150);
    EXPECT_EQ(view.numberOfRows(), firstRow + int(many->children().size()) + 1);
}

TEST_F(ManyRows, RowsInsertedTogetherArriveAsOneInsertion)
{
    int insertions = 0;
    QObject::connect(view.listModel(), &QAbstractItemModel::rowsInserted, &view, [&] { ++insertions; });
    QList<int> indexes;
    for (int i = 0; i < 50; ++i) {
        many->addChildItem(make(QString("new%1").arg(i), false));
        // Each new child is appended, so its index is the last position at the time it is added.
        indexes << int(many->children().size()) - 1;
    }
    view.insertItemsAtIndexes(indexes, many);
    // Fifty appended rows with consecutive indexes reach the model as one rowsInserted signal.
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(recordedTitles(), sourceTitles());
    EXPECT_EQ(view.itemAtRow(view.numberOfRows() - 1)->title(), "new49");
}

} // namespace

namespace {

// A window with the list and a text field that takes the focus when a row is clicked, as
// a document's editor does when a click opens it.
class ClickThenF2 : public ::testing::Test, public TreeListTarget {
protected:
    // The fixture is its own target: a click on a row moves focus to the line edit beside the
    // list, which is the situation the F2 tests need.
    void SetUp() override
    {
        window.resize(500, 400);
        auto* layout = new QHBoxLayout(&window);
        view = new TreeListView(&window);
        editor = new QLineEdit(&window);
        layout->addWidget(view);
        layout->addWidget(editor);
        // Rows once GROUP is open: GROUP 0, one.md 1, two.md 2; no delegate is set.
        recorder.top = { make("GROUP", true, { make("one.md", false), make("two.md", false) }) };
        view->setDataSource(&recorder);
        view->setTarget(this);
        window.show();
        view->reloadData();
        view->expandItem(recorder.top.front());
        // The window is made active so the focus change in listAction takes effect.
        QApplication::setActiveWindow(&window);
    }
    // Takes the focus away from the list on every click action, so a later key lands in the
    // editor.
    void listAction(TreeListView*, const TreeListItemPtr&) override { editor->setFocus(); }

    void clickRow(int row)
    {
        const QRect rect = view->visualRect(view->listModel()->indexForItem(view->itemAtRow(row).get()));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    Recorder recorder;
    QWidget window;
    TreeListView* view = nullptr;
    QLineEdit* editor = nullptr;
};

TEST_F(ClickThenF2, F2RightAfterAClickRenamesTheClickedRowAndTypesNothing)
{
    clickRow(1);
    ASSERT_EQ(view->selectedRow(), 1);
    // F2 is sent to the editor, which holds the focus, yet the list starts renaming the clicked
    // row.
    QTest::keyClick(editor, Qt::Key_F2);
    EXPECT_TRUE(view->isEditingRow());
    // The F2 press leaves no text behind in the editor.
    EXPECT_TRUE(editor->text().isEmpty());
    auto* field = view->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "one.md");
}

TEST_F(ClickThenF2, OnceThePersonTypedElsewhereF2IsTheirs)
{
    clickRow(2);
    // A key typed into the editor after the click means a later F2 stays with the editor.
    QTest::keyClick(editor, Qt::Key_A);
    QTest::keyClick(editor, Qt::Key_F2);
    EXPECT_FALSE(view->isEditingRow());
    EXPECT_EQ(editor->text(), "a");
}

} // namespace
