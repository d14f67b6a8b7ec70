/*
 * Shows a row of tabs over a stack of pages, keeping the item list `m_items`, the bar's tabs and
 * the stack's pages at the same indexes through every insert, take and move. Selection always
 * flows from the bar: its current index is read back by syncSelectionFromBar(), which updates
 * `m_selected` and the page shown and tells the delegate before and after. `m_updating` holds off
 * that read-back while the three lists are out of step. Dragging a tab past the bar's edges starts
 * a process-wide drag whose item sits in `g_draggedItem`. A drop on another bar moves the item
 * there, and a drop on no bar asks the delegate for a new tab view to tear it off into.
 */
#include "platform/tabs/TabView.h"
#include "platform/VisibleText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace penwick::platform {

namespace {
// The tab being dragged between bars; one drag at a time in a process.
QPointer<TabViewItem> g_draggedItem;
}

// The bar: QTabBar's own reordering inside the bar, and a drag of its own once the pointer
// leaves the bar far enough (above, below or past either end), so that a tab can reach
// another bar or be torn off.
class TabBarWidget : public QTabBar {
public:
    // Accepting drops lets tabs dragged from other bars land here.
    explicit TabBarWidget(TabView* owner) : QTabBar(owner), m_owner(owner) { setAcceptDrops(true); }

    // Gates only the drag out of the bar; setAllowsTabDragging() switches the in-bar reordering
    // along with it.
    bool dragsAllowed = true;

    // The title as the tab shows it, shortened at its end where the tab is too narrow.
    QString shownText(int index) const
    {
        // initStyleOption() fills in the text already elided as the bar draws it, so the loop
        // below only removes mnemonic marks.
        QStyleOptionTab option;
        initStyleOption(&option, index);
        // As drawn: "&&" shows as "&", and a lone "&" marks the next letter without showing.
        QString shown;
        for (qsizetype i = 0; i < option.text.size(); ++i) {
            // For "a&&b", the '&' at 1 skips to 2 and keeps that '&', giving "a&b". A trailing
            // lone '&' ends the loop and is dropped.
            if (option.text[i] == QLatin1Char('&') && ++i == option.text.size())
                break;
            shown += option.text[i];
        }
        return shown;
    }

protected:
    // A tab is as wide as its title up to a limit; the bar never squeezes it below a readable
    // width (it scrolls instead), and a title that does not fit loses its end.
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        // If the limit is 240 pixels and the title measures 300, the hint loses 60. Titles under
        // the limit keep QTabBar's hint.
        const int excess = titleWidth(index) - TabView::MaximumTitleCharacters * fontMetrics().averageCharWidth();
        if (excess > 0)
            size.rwidth() -= excess;
        return size;
    }
    QSize minimumTabSizeHint(int index) const override
    {
        QSize size = tabSizeHint(index);
        // The minimum starts from the capped hint and gives up only the title width beyond the
        // readable limit. With 240 shown and a readable limit of 120, the tab may shrink by 120.
        // Titles shorter than the readable limit cannot shrink.
        const int shown = std::min(titleWidth(index), TabView::MaximumTitleCharacters * fontMetrics().averageCharWidth());
        const int excess = shown - TabView::ReadableTitleCharacters * fontMetrics().averageCharWidth();
        if (excess > 0)
            size.rwidth() -= excess;
        return size;
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // tabAt() gives -1 off any tab, which keeps the drag below from starting.
        if (event->button() == Qt::LeftButton)
            m_pressIndex = tabAt(event->position().toPoint());
        QTabBar::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint pos = event->position().toPoint();
        // If the drag distance is 10 and the bar 30 high, the pointer must be 35 pixels outside
        // the bar. Smaller excursions stay in QTabBar's own reordering.
        const int margin = 2 * QApplication::startDragDistance() + height() / 2;
        if (dragsAllowed && m_pressIndex >= 0 && (event->buttons() & Qt::LeftButton)
            && (pos.y() < -margin || pos.y() > height() + margin || pos.x() < -margin || pos.x() > width() + margin)) {
            const int index = m_pressIndex;
            // Cleared so one press starts at most one drag.
            m_pressIndex = -1;
            // End the bar's own move first, as if the button were released here.
            QMouseEvent release(QEvent::MouseButtonRelease, event->position(), event->globalPosition(), Qt::LeftButton,
                Qt::NoButton, event->modifiers());
            // The real release will end the drag started next, not reach the bar, so the bar is
            // given this synthetic one.
            QTabBar::mouseReleaseEvent(&release);
            startExternalDrag(index);
            return;
        }
        QTabBar::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Without this, a later move with the button held but no fresh press on a tab could start
        // a drag.
        m_pressIndex = -1;
        QTabBar::mouseReleaseEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // A click off every tab gives index -1 and so no item and no menu.
        TabViewItem* item = m_owner->tabViewItemAtIndex(tabAt(event->pos()));
        if (!item)
            return;
        // The menu is deleted here once exec() returns, so the delegate must hand over a menu it
        // gives up.
        std::unique_ptr<QMenu> menu(m_owner->menuForTabViewItem(item));
        if (menu && !menu->isEmpty())
            menu->exec(event->globalPos());
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Only a drag started in this process is accepted: the global is null otherwise, or once
        // the dragged item is deleted.
        if (event->mimeData()->hasFormat(TabView::TabMimeType) && g_draggedItem)
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (event->mimeData()->hasFormat(TabView::TabMimeType) && g_draggedItem)
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        // The item comes from the global, not from the payload, whose format alone is checked.
        TabViewItem* item = g_draggedItem;
        if (!item || !event->mimeData()->hasFormat(TabView::TabMimeType))
            return;
        // Dropping past the last tab gives -1. Within one bar that means no move; across bars
        // insertTabViewItem() reads it as append.
        int index = tabAt(event->position().toPoint());
        if (item->tabView() == m_owner) {
            const int from = m_owner->indexOfTabViewItem(item);
            if (index >= 0 && from >= 0 && index != from)
                moveTab(from, index);
            event->acceptProposedAction();
            return;
        }
        TabView* source = item->tabView();
        // The source view is asked, so its delegate may refuse; a refused drop stays unaccepted.
        if (source && source->moveTabViewItem(item, m_owner, index))
            event->acceptProposedAction();
    }

private:
    // Undoes the doubling made by barText() so that "&&" measures as one '&'. The edited mark
    // counts toward the width.
    int titleWidth(int index) const { return fontMetrics().horizontalAdvance(tabText(index).replace(QStringLiteral("&&"), QStringLiteral("&"))); }

    void startExternalDrag(int index)
    {
        TabViewItem* item = m_owner->tabViewItemAtIndex(index);
        if (!item)
            return;
        TabViewDelegate* delegate = m_owner->delegate();
        // The delegate can veto before any drag object exists.
        if (delegate && !delegate->tabViewShouldAllowTabViewItemToLeaveTabBarView(m_owner, item))
            return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setData(TabView::TabMimeType, QByteArray::number(quintptr(item)));
        drag->setMimeData(data);
        drag->setPixmap(grab(tabRect(index)));
        // Set before exec(), whose nested loop delivers drop events to the bars of this process.
        g_draggedItem = item;
        // Both the view and the item are watched by QPointer, as either may be deleted while
        // exec() runs.
        QPointer<TabView> owner = m_owner;
        const Qt::DropAction action = drag->exec(Qt::MoveAction);
        const QPoint dropPoint = QCursor::pos();
        QPointer<TabViewItem> dragged = g_draggedItem;
        g_draggedItem = nullptr;
        // Dropped off every bar: torn off into a new tab view, if the owner makes one.
        if (action == Qt::IgnoreAction && owner && dragged && dragged->tabView() == owner)
            owner->tearOffTabViewItem(dragged, dropPoint);
    }

    TabView* m_owner;
    int m_pressIndex = -1;
};

TabView::TabView(QWidget* parent) : QWidget(parent)
{
    m_bar = new TabBarWidget(this);
    m_bar->setDocumentMode(true);
    m_bar->setTabsClosable(true);
    m_bar->setMovable(true);
    m_bar->setUsesScrollButtons(true);
    // Without expanding, tabs keep their own size hints; eliding at the right agrees with
    // shownText().
    m_bar->setExpanding(false);
    m_bar->setElideMode(Qt::ElideRight);
    m_addButton = new QToolButton(this);
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setToolTip(QStringLiteral("New Tab"));
    m_addButton->setAutoRaise(true);
    m_stack = new QStackedWidget(this);

    // The bar takes all spare width; the add button and any widget from addBarWidget() follow on
    // its right.
    m_barRowWidget = new QWidget(this);
    auto* barRow = new QHBoxLayout(m_barRowWidget);
    m_barRow = barRow;
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    barRow->addWidget(m_bar, 1);
    barRow->addWidget(m_addButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_barRowWidget);
    layout->addWidget(m_stack, 1);

    connect(m_bar, &QTabBar::currentChanged, this, &TabView::onCurrentChanged);
    connect(m_bar, &QTabBar::tabMoved, this, &TabView::onTabMoved);
    connect(m_bar, &QTabBar::tabCloseRequested, this, &TabView::onCloseRequested);
    // Without a delegate, the add button does nothing.
    connect(m_addButton, &QToolButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->addNewTabToTabView(this);
    });
}

TabView::~TabView()
{
    // Pages belong to their owners, not to the stack.
    for (TabViewItem* item : std::as_const(m_items)) {
        // Only views still parented to the stack are detached, so deleting the stack does not
        // delete them.
        if (item->view() && item->view()->parent() == m_stack)
            item->view()->setParent(nullptr);
    }
}

void TabView::addBarWidget(QWidget* widget)
{
    if (widget)
        m_barRow->addWidget(widget);
}

QTabBar* TabView::tabBar() const
{
    return m_bar;
}

void TabView::setShowAddTabButton(bool show)
{
    m_showAddButton = show;
    m_addButton->setVisible(show);
}

void TabView::setAlwaysShowActiveTab(bool always)
{
    m_bar->setUsesScrollButtons(always);
}

void TabView::setSizeButtonsToFit(bool fit)
{
    m_bar->setExpanding(fit);
}

void TabView::setAllowsTabDragging(bool allows)
{
    m_bar->dragsAllowed = allows;
    m_bar->setMovable(allows);
}

QList<TabViewItem*> TabView::tabViewItems() const
{
    return m_items;
}

TabViewItem* TabView::tabViewItemAtIndex(int index) const
{
    // Any index out of range, including -1 from tabAt(), gives null.
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

int TabView::indexOfTabViewItem(TabViewItem* item) const
{
    return int(m_items.indexOf(item));
}

QString TabView::barText(const QString& label)
{
    // A tab bar reads "&" as the mark of a shortcut letter; a title shows as it is, its control
    // characters made visible.
    QString text = visibleText(label);
    // "A&B" becomes "A&&B", which the bar draws as "A&B".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void TabView::refreshTab(TabViewItem* item)
{
    const int index = indexOfTabViewItem(item);
    if (index < 0)
        return;
    // The edited mark leads the title, as the bar has no mark of its own.
    m_bar->setTabText(index, (item->isEdited() ? QStringLiteral("● ") : QString()) + barText(item->label()));
    m_bar->setTabIcon(index, item->icon());
    // An empty tooltip falls back to the label.
    m_bar->setTabToolTip(index, visibleText(item->toolTip().isEmpty() ? item->label() : item->toolTip()));
}

void TabView::addTabViewItem(TabViewItem* item)
{
    insertTabViewItem(item, numberOfTabViewItems());
}

void TabView::insertTabViewItem(TabViewItem* item, int index)
{
    if (!item || m_items.contains(item))
        return;
    // With 3 items, -1 and 7 both become 3, an append.
    index = std::clamp(index < 0 ? numberOfTabViewItems() : index, 0, numberOfTabViewItems());
    item->setParent(this);
    item->m_tabView = this;
    m_items.insert(index, item);
    // An item without a view gets an empty page, so the stack and the bar keep the same count.
    QWidget* page = item->view() ? item->view() : new QWidget;
    if (!item->view())
        item->setView(page);
    // Inserting into an empty bar makes it current and emits currentChanged. That change is taken
    // up below through selectTabViewItem() instead.
    ++m_updating;
    m_stack->insertWidget(index, page);
    m_bar->insertTab(index, barText(item->label()));
    --m_updating;
    // Adds the edited mark, icon and tooltip that insertTab() left out.
    refreshTab(item);
    connect(item, &TabViewItem::changed, this, [this, item] { refreshTab(item); });
    // Inserting into the stack may shift its current page, so it is pointed back at the selected
    // item.
    if (!m_selected)
        selectTabViewItem(item);
    else
        m_stack->setCurrentIndex(indexOfTabViewItem(m_selected));
}

TabViewItem* TabView::takeTabViewItem(TabViewItem* item)
{
    const int index = indexOfTabViewItem(item);
    if (index < 0)
        return nullptr;
    // A taken item stops updating this bar; if it moves on, it connects to the new one.
    disconnect(item, &TabViewItem::changed, this, nullptr);
    const bool wasSelected = m_selected == item;
    // Removing the current tab makes the bar emit currentChanged mid-update; the selection is
    // settled below instead.
    ++m_updating;
    m_items.removeAt(index);
    m_bar->removeTab(index);
    if (item->view()) {
        m_stack->removeWidget(item->view());
        item->view()->setParent(nullptr);
    }
    --m_updating;
    item->m_tabView = nullptr;
    item->setParent(nullptr);
    if (wasSelected) {
        m_selected = nullptr;
        // The tab that slid into the removed index is chosen, or the last one. Removing index 2 of
        // 3 selects index 1.
        if (!m_items.isEmpty())
            selectTabViewItemAtIndex(std::min(index, numberOfTabViewItems() - 1));
        else if (m_bar->currentIndex() >= 0)
            syncSelectionFromBar();
    } else if (m_selected) {
        m_stack->setCurrentIndex(indexOfTabViewItem(m_selected));
    }
    return item;
}

void TabView::removeTabViewItem(TabViewItem* item)
{
    if (TabViewItem* taken = takeTabViewItem(item))
        taken->deleteLater();
}

void TabView::selectTabViewItem(TabViewItem* item)
{
    const int index = indexOfTabViewItem(item);
    if (index < 0)
        return;
    // The bar may already show this index while `m_selected` lags, as after a first insert made
    // under `m_updating`. Syncing here sends the delegate its calls.
    if (m_bar->currentIndex() == index && m_selected != item) {
        syncSelectionFromBar();
        return;
    }
    if (m_bar->currentIndex() == index)
        return;
    // The bar's currentChanged reaches onCurrentChanged(), which syncs.
    m_bar->setCurrentIndex(index);
}

void TabView::selectTabViewItemAtIndex(int index)
{
    selectTabViewItem(tabViewItemAtIndex(index));
}

void TabView::onCurrentChanged(int)
{
    if (m_updating)
        return;
    syncSelectionFromBar();
}

void TabView::syncSelectionFromBar()
{
    // `m_selected` can become null here without any delegate call.
    TabViewItem* item = tabViewItemAtIndex(m_bar->currentIndex());
    if (item == m_selected)
        return;
    if (item && m_delegate)
        m_delegate->tabViewWillSelectTabViewItem(this, item);
    m_selected = item;
    if (item)
        m_stack->setCurrentIndex(indexOfTabViewItem(item));
    if (item && m_delegate)
        m_delegate->tabViewDidSelectTabViewItem(this, item);
}

void TabView::onTabMoved(int from, int to)
{
    // QTabBar has already moved its tab; the item list and stack follow it.
    if (from < 0 || from >= m_items.size() || to < 0 || to >= m_items.size())
        return;
    ++m_updating;
    m_items.move(from, to);
    // The stack has not moved yet, so the page is still at `from`.
    QWidget* page = m_stack->widget(from);
    m_stack->removeWidget(page);
    m_stack->insertWidget(to, page);
    --m_updating;
    if (m_selected)
        m_stack->setCurrentIndex(indexOfTabViewItem(m_selected));
}

void TabView::onCloseRequested(int index)
{
    TabViewItem* item = tabViewItemAtIndex(index);
    if (!item)
        return;
    // The only tab closes only when allowed, and a tab other than the selected one closes only
    // with background closing.
    if (!m_canCloseOnlyTab && numberOfTabViewItems() == 1)
        return;
    if (!m_backgroundClosing && item != m_selected)
        return;
    performCloseTabViewItem(item);
}

bool TabView::performCloseTabViewItem(TabViewItem* item)
{
    if (indexOfTabViewItem(item) < 0)
        return false;
    // The delegate's answer may delete the item or take it from this view, so both are checked
    // again.
    QPointer<TabViewItem> guard(item);
    if (m_delegate && !m_delegate->tabViewShouldCloseTabViewItem(this, item))
        return false;
    if (!guard || indexOfTabViewItem(item) < 0)
        return false;
    if (m_delegate)
        m_delegate->tabViewWillCloseTabViewItem(this, item);
    // The did-close call comes after the item has left the view.
    takeTabViewItem(item);
    if (m_delegate)
        m_delegate->tabViewDidCloseTabViewItem(this, item);
    item->setView(nullptr);
    item->deleteLater();
    return true;
}

QMenu* TabView::menuForTabViewItem(TabViewItem* item)
{
    return m_delegate && item ? m_delegate->tabViewMenuForTabViewItem(this, item) : nullptr;
}

bool TabView::moveTabViewItem(TabViewItem* item, TabView* destination, int index)
{
    if (!destination || destination == this || indexOfTabViewItem(item) < 0)
        return false;
    // Only the source's delegate is asked; the destination accepts any item.
    if (m_delegate && !m_delegate->tabViewShouldAllowTabViewItemToLeaveTabBarView(this, item))
        return false;
    takeTabViewItem(item);
    destination->insertTabViewItem(item, index);
    // The source picked its own new selection while taking the item.
    destination->selectTabViewItem(item);
    if (m_delegate)
        m_delegate->tabViewDidDropTabViewItemInTabBarView(this, item, destination);
    return true;
}

QString TabView::shownTitle(int index) const
{
    return index >= 0 && index < m_bar->count() ? m_bar->shownText(index) : QString();
}

int TabView::leftMargin() const
{
    const QPoint barOrigin = m_bar->mapTo(this, QPoint(0, 0));
    // With no tabs, the margin is the bar's offset alone.
    return barOrigin.x() + (m_bar->count() > 0 ? m_bar->tabRect(0).left() : 0);
}

bool TabView::tearOffTabViewItem(TabViewItem* item, QPoint screenPoint)
{
    if (!m_delegate || indexOfTabViewItem(item) < 0)
        return false;
    // The delegate makes the new view; without one, nothing is torn off.
    TabView* destination = m_delegate->tabViewNewTabBarViewForDraggedTabViewItem(this, item, screenPoint);
    if (!destination)
        return false;
    // -1 appends the item to the new view.
    return moveTabViewItem(item, destination, -1);
}

} // namespace penwick::platform
