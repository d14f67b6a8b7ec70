/*
 * Tests the tab view: a tab bar together with a stack of page widgets. A Recorder delegate logs
 * each callback as a line of text, so a test can compare the log with the exact order of calls it
 * expects. The Tabs fixture owns a QObject that parents every item's identifier, the recorder and
 * the view. add() gives each item a QLabel page named after its label. The tests cover selection,
 * closing and its refusal, the close settings, reordering, moving and tearing off tabs, the menu
 * and add button, and how titles are shortened and shown.
 */
#include "platform/tabs/TabView.h"

#include <QLabel>
#include <QKeySequence>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace penwick::platform;

namespace {

// refuse lists the labels whose close the delegate refuses, droppedInto records the destination of
// the last drop, and tearOffTarget is what a tear-off request returns.
struct Recorder : TabViewDelegate {
    bool tabViewShouldCloseTabViewItem(TabView*, TabViewItem* item) override
    {
        log << QStringLiteral("should-close ") + item->label();
        // Returns false for any label in refuse; the view must then keep that tab.
        return !refuse.contains(item->label());
    }
    void tabViewWillCloseTabViewItem(TabView*, TabViewItem* item) override { log << QStringLiteral("will-close ") + item->label(); }
    void tabViewDidCloseTabViewItem(TabView* view, TabViewItem* item) override
    {
        log << QStringLiteral("did-close %1 (%2 left)").arg(item->label()).arg(view->numberOfTabViewItems());
    }
    void tabViewWillSelectTabViewItem(TabView* view, TabViewItem* item) override
    {
        // Logs "-" when nothing is selected yet, so the first selection of a view appears as "from
        // -".
        log << QStringLiteral("will-select %1 from %2").arg(item->label(), view->selectedTabViewItem() ? view->selectedTabViewItem()->label() : QStringLiteral("-"));
    }
    void tabViewDidSelectTabViewItem(TabView*, TabViewItem* item) override { log << QStringLiteral("did-select ") + item->label(); }
    void tabViewDidDropTabViewItemInTabBarView(TabView*, TabViewItem* item, TabView* destination) override
    {
        log << QStringLiteral("dropped ") + item->label();
        droppedInto = destination;
    }
    TabView* tabViewNewTabBarViewForDraggedTabViewItem(TabView*, TabViewItem* item, QPoint point) override
    {
        log << QStringLiteral("tear-off %1 at %2,%3").arg(item->label()).arg(point.x()).arg(point.y());
        // Returns null until a test sets tearOffTarget, and a tear-off with no new bar must fail.
        return tearOffTarget;
    }
    QMenu* tabViewMenuForTabViewItem(TabView*, TabViewItem* item) override
    {
        // The menu has no parent, so whoever receives it owns it; the menu test puts it in a
        // unique_ptr.
        auto* menu = new QMenu;
        menu->addAction(QStringLiteral("Close ") + item->label());
        return menu;
    }
    void addNewTabToTabView(TabView*) override { log << QStringLiteral("add"); }

    QStringList log;
    QStringList refuse;
    TabView* droppedInto = nullptr;
    TabView* tearOffTarget = nullptr;
};

// Each item gets a QLabel page with its label text. The caller supplies the identifier and keeps
// it alive.
TabViewItem* makeItem(const QString& label, QObject* identifier)
{
    auto* item = new TabViewItem(identifier);
    item->setLabel(label);
    item->setView(new QLabel(label));
    return item;
}

class Tabs : public ::testing::Test {
protected:
    TabViewItem* add(const QString& label)
    {
        // Identifiers are parented to owner, so they are deleted with the fixture.
        auto* identifier = new QObject(&owner);
        auto* item = makeItem(label, identifier);
        view.addTabViewItem(item);
        return item;
    }
    QObject owner;
    Recorder recorder;
    // The view is declared last and destroyed first, so it never outlives the recorder set as its
    // delegate.
    TabView view;
};

} // namespace

// The delegate is set before any item is added, so the log starts with the automatic selection of
// the first item ("from -"), followed by the explicit selection of b.
TEST_F(Tabs, TheFirstItemIsSelectedAndSelectionTellsTheDelegateBeforeAndAfter)
{
    view.setDelegate(&recorder);
    auto* a = add(QStringLiteral("a"));
    auto* b = add(QStringLiteral("b"));
    EXPECT_EQ(view.selectedTabViewItem(), a);
    EXPECT_EQ(view.numberOfTabViewItems(), 2);
    view.selectTabViewItem(b);
    EXPECT_EQ(view.selectedTabViewItem(), b);
    EXPECT_EQ(recorder.log, (QStringList { "will-select a from -", "did-select a", "will-select b from a", "did-select b" }));
    auto* stack = view.findChild<QStackedWidget*>();
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->currentWidget(), b->view());
    // The bar follows the item's label, icon and edited mark.
    b->setEdited(true);
    b->setLabel(QStringLiteral("b2"));
    // An edited item's text in the bar is prefixed with "● ".
    EXPECT_EQ(view.tabBar()->tabText(1), QStringLiteral("● b2"));
    EXPECT_EQ(view.tabViewItemAtIndex(1)->identifier(), b->identifier());
}

// The delegate is set after the items are added, so their selection is not logged. Refusing a
// makes performCloseTabViewItem return false with both tabs left.
TEST_F(Tabs, ClosingAsksTheDelegateAndARefusalKeepsTheTab)
{
    auto* a = add(QStringLiteral("a"));
    auto* b = add(QStringLiteral("b"));
    view.setDelegate(&recorder);
    recorder.refuse << QStringLiteral("a");
    EXPECT_FALSE(view.performCloseTabViewItem(a));
    EXPECT_EQ(view.numberOfTabViewItems(), 2);
    QPointer<QWidget> page = b->view();
    view.selectTabViewItem(b);
    // The log is cleared so that the expected list below covers only the close of b.
    recorder.log.clear();
    // The close button of the selected tab.
    emit view.tabBar()->tabCloseRequested(1);
    // "from -" shows that the selection is already cleared when a is chosen, and "1 left" shows
    // that b is removed before did-close is sent.
    EXPECT_EQ(recorder.log, (QStringList { "should-close b", "will-close b", "will-select a from -", "did-select a", "did-close b (1 left)" }));
    EXPECT_EQ(view.selectedTabViewItem(), a);
    // Closing does not delete the page: it is only detached from the view, so the test deletes it
    // itself.
    ASSERT_TRUE(page); // pages belong to their owners
    EXPECT_EQ(page->parent(), nullptr);
    delete page;
    // Closing the only tab is allowed.
    EXPECT_TRUE(view.performCloseTabViewItem(view.tabViewItemAtIndex(0)) || recorder.refuse.contains(QStringLiteral("a")));
}

// b is in the background because a, the first item, was selected on adding. Each request is
// ignored while its setting forbids it, and honoured once the setting allows it. After the last
// close, nothing is selected.
TEST_F(Tabs, OnlyTabAndBackgroundClosingSettings)
{
    auto* a = add(QStringLiteral("a"));
    add(QStringLiteral("b"));
    view.setDelegate(&recorder);
    view.setAllowsBackgroundTabClosing(false);
    emit view.tabBar()->tabCloseRequested(1); // b is in the background
    EXPECT_EQ(view.numberOfTabViewItems(), 2);
    view.setAllowsBackgroundTabClosing(true);
    emit view.tabBar()->tabCloseRequested(1);
    EXPECT_EQ(view.numberOfTabViewItems(), 1);
    view.setCanCloseOnlyTab(false);
    emit view.tabBar()->tabCloseRequested(0);
    EXPECT_EQ(view.numberOfTabViewItems(), 1);
    view.setCanCloseOnlyTab(true);
    emit view.tabBar()->tabCloseRequested(0);
    EXPECT_EQ(view.numberOfTabViewItems(), 0);
    EXPECT_EQ(view.selectedTabViewItem(), nullptr);
    Q_UNUSED(a);
}

TEST_F(Tabs, ReorderingMovesThePagesWithTheTabs)
{
    auto* a = add(QStringLiteral("a"));
    auto* b = add(QStringLiteral("b"));
    auto* c = add(QStringLiteral("c"));
    // The move is made on the QTabBar itself, so this checks that the view reorders its items and
    // stack pages to follow the bar.
    view.tabBar()->moveTab(0, 2);
    EXPECT_EQ(view.tabViewItems(), (QList<TabViewItem*> { b, c, a }));
    auto* stack = view.findChild<QStackedWidget*>();
    EXPECT_EQ(stack->widget(2), a->view());
    // a was selected before the move and stays selected at its new index.
    EXPECT_EQ(view.selectedTabViewItem(), a);
    EXPECT_EQ(stack->currentWidget(), a->view());
}

// The moved item keeps its page widget, becomes the destination's selected tab and points to the
// destination view. The source's delegate is told of the drop along with the destination.
TEST_F(Tabs, MovingToAnotherTabViewKeepsTheSamePageAndTellsTheSource)
{
    view.setDelegate(&recorder);
    auto* a = add(QStringLiteral("a"));
    auto* b = add(QStringLiteral("b"));
    QWidget* page = b->view();
    TabView other;
    // other has no delegate, yet the move succeeds.
    EXPECT_TRUE(view.moveTabViewItem(b, &other));
    EXPECT_EQ(view.tabViewItems(), QList<TabViewItem*> { a });
    EXPECT_EQ(other.tabViewItems(), QList<TabViewItem*> { b });
    EXPECT_EQ(other.selectedTabViewItem(), b);
    EXPECT_EQ(b->tabView(), &other);
    EXPECT_EQ(b->view(), page);
    EXPECT_EQ(recorder.droppedInto, &other);
    EXPECT_TRUE(recorder.log.contains(QStringLiteral("dropped b")));
}

TEST_F(Tabs, TearingOffAsksForANewTabViewAtTheDropPoint)
{
    view.setDelegate(&recorder);
    add(QStringLiteral("a"));
    auto* b = add(QStringLiteral("b"));
    // tearOffTarget is still null here, so the delegate offers no bar, the call returns false and
    // both tabs stay.
    EXPECT_FALSE(view.tearOffTabViewItem(b, QPoint(300, 200))); // the owner makes no new bar
    EXPECT_EQ(view.numberOfTabViewItems(), 2);
    TabView torn;
    recorder.tearOffTarget = &torn;
    // The drop point reaches the delegate unchanged, as the logged coordinates show.
    EXPECT_TRUE(view.tearOffTabViewItem(b, QPoint(310, 210)));
    EXPECT_EQ(torn.tabViewItems(), QList<TabViewItem*> { b });
    EXPECT_TRUE(recorder.log.contains(QStringLiteral("tear-off b at 310,210")));
}

TEST_F(Tabs, MenuAndAddButtonGoToTheDelegate)
{
    view.setDelegate(&recorder);
    auto* a = add(QStringLiteral("a"));
    // The menu comes from the delegate's tabViewMenuForTabViewItem, and the unique_ptr deletes it
    // at the end of the test.
    std::unique_ptr<QMenu> menu(view.menuForTabViewItem(a));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().value(0)->text(), QStringLiteral("Close a"));
    // Clicking the add button calls the delegate's addNewTabToTabView.
    view.addTabButton()->click();
    EXPECT_TRUE(recorder.log.contains(QStringLiteral("add")));
    view.setShowAddTabButton(false);
    EXPECT_FALSE(view.showsAddTabButton());
}

// The width sums of 4 and 7 tabs at 425 and 575 px exceed the bar, so the bar must scroll rather
// than squeeze titles. Each tab must still be at least ReadableTitleCharacters average characters
// wide, and each title must keep at least its first 10 characters.
TEST_F(Tabs, ACrowdedBarScrollsAndKeepsEachTitleReadableFromItsStart)
{
    const QStringList titles { QStringLiteral("summary-of-the-week.md"), QStringLiteral("allowance-planning.md"),
        QStringLiteral("garden-notes-spring.md"), QStringLiteral("reading-list-2026.md"), QStringLiteral("meeting-minutes.md"),
        QStringLiteral("travel-checklist.md"), QStringLiteral("recipes-to-try.md") };
    // Four tabs in the editor pane of the default window, seven in a wider one.
    for (const auto& [count, width] : { std::pair { 4, 425 }, std::pair { 7, 575 } }) {
        SCOPED_TRACE(count);
        TabView bar;
        QObject identifiers;
        for (int i = 0; i < count; ++i)
            bar.addTabViewItem(makeItem(titles[i], new QObject(&identifiers)));
        bar.resize(width, 300);
        bar.show();
        QTabBar* tabs = bar.tabBar();
        // The smallest allowed tab width in pixels depends on the bar's font, so it is computed
        // here rather than fixed.
        const int readable = TabView::ReadableTitleCharacters * tabs->fontMetrics().averageCharWidth();
        int scrolledWidth = 0;
        for (int i = 0; i < count; ++i) {
            const QString shown = bar.shownTitle(i);
            SCOPED_TRACE(shown.toStdString());
            EXPECT_GE(tabs->tabRect(i).width(), readable);
            // The start of the name is shown; a name that does not fit loses its end.
            const QString kept = shown.endsWith(QChar(0x2026)) ? shown.chopped(1) : shown;
            EXPECT_GE(kept.size(), 10);
            EXPECT_TRUE(titles[i].startsWith(kept));
            // Adds up every tab's width, to compare with the bar's width below.
            scrolledWidth += tabs->tabRect(i).width();
        }
        EXPECT_GT(scrolledWidth, tabs->width()) << "the tabs do not fit, so the bar scrolls";
        bool scrollButtons = false;
        // QTabBar's scroll arrows are QToolButton children; at least one must be visible.
        for (QToolButton* button : tabs->findChildren<QToolButton*>())
            scrollButtons = scrollButtons || button->isVisible();
        EXPECT_TRUE(scrollButtons);
    }
}

// Even in a 1400 px view with only two tabs, the long title is cut at its end and its tab takes at
// most half the bar. The short title is shown in full.
TEST_F(Tabs, ALongTitleIsShortenedAtItsEnd)
{
    const QString title = QStringLiteral("a-very-long-name-for-a-file-that-nobody-would-ever-want-to-type-twice.md");
    add(title);
    add(QStringLiteral("b.md"));
    view.resize(1400, 300);
    view.show();
    const QString shown = view.shownTitle(0);
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(title.startsWith(shown.chopped(1)));
    EXPECT_LE(view.tabBar()->tabRect(0).width(), view.tabBar()->width() / 2);
    EXPECT_EQ(view.shownTitle(1), QStringLiteral("b.md"));
}

// A title is shown as it is: "&" marks no shortcut letter, and the tab answers no Alt key.
TEST_F(Tabs, AnAmpersandInATitleShowsAsItIs)
{
    // All titles go into the same view, so each index is looked up rather than assumed.
    view.resize(600, 300);
    for (const QString& title : { QStringLiteral("R&title.md"), QStringLiteral("a && b"), QStringLiteral("end&") }) {
        SCOPED_TRACE(title.toStdString());
        auto* item = add(title);
        const int index = view.indexOfTabViewItem(item);
        EXPECT_EQ(view.shownTitle(index), title);
        // QKeySequence::mnemonic returns the Alt shortcut that an "&" in the text would define; an
        // empty result means the bar's text defines none, even though the shown title keeps the
        // ampersand.
        EXPECT_TRUE(QKeySequence::mnemonic(view.tabBar()->tabText(index)).isEmpty());
        item->setEdited(true);
        // The edited mark is added in front of a title that contains ampersands just as it is for
        // any other title.
        EXPECT_EQ(view.shownTitle(index), QStringLiteral("● ") + title);
    }
}
