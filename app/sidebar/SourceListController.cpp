/*
 * Acts as the tree list's delegate, data source and action target for the sidebar, with each
 * section's root item as a top-level row. Sections are held as QPointers, kept sorted by
 * orderWeight. Per-item questions and events go to the first section whose owns() accepts the
 * item; items no section owns get defaults or are ignored. close() detaches the controller from
 * the list and forgets the sections. The destructor calls close() only while the list still uses
 * this controller as its data source.
 */
#include "sidebar/SourceListController.h"

#include "common/AppLogger.h"

#include <algorithm>

namespace penwick {

SourceListController::SourceListController(TreeListView* sourceList, QObject* parent)
    : QObject(parent)
    , m_sourceList(sourceList)
{
    if (!sourceList)
        qFatal("A source-list controller needs its list");
    sourceList->setDelegate(this);
    sourceList->setDataSource(this);
    sourceList->setTarget(this);
}

SourceListController::~SourceListController()
{
    // If the list has since been given another data source, that one is left attached.
    if (m_sourceList && m_sourceList->dataSource() == this)
        close();
    appLog().debug(QStringLiteral("Deallocated"));
}

TreeListView* SourceListController::list() const
{
    // A list that has gone away aborts the process.
    if (!m_sourceList)
        qFatal("The source list went away while its controller was attached");
    return m_sourceList.data();
}

void SourceListController::addOutlineItem(SidebarNavigator* section)
{
    if (!section)
        return;
    m_sections.append(section);
    // The stable sort keeps sections of equal weight in the order they were added.
    std::stable_sort(m_sections.begin(), m_sections.end(), [](const QPointer<SidebarNavigator>& a, const QPointer<SidebarNavigator>& b) {
        return a->orderWeight() < b->orderWeight();
    });
    TreeListView* view = list();
    view->reloadData();
    // The list reloads on every addition, then the new section's root is expanded if its stored
    // preference says so.
    if (section->isRootExpanded())
        view->expandItem(section->rootItem());
}

void SourceListController::removeOutlineItem(SidebarNavigator* section)
{
    const qsizetype index = m_sections.indexOf(section);
    // An unknown section removes nothing, but the list still reloads.
    if (index >= 0)
        m_sections.removeAt(index);
    list()->reloadData();
}

void SourceListController::close()
{
    m_sections.clear();
    if (!m_sourceList)
        return;
    m_sourceList->setDelegate(nullptr);
    m_sourceList->setDataSource(nullptr);
    m_sourceList->setTarget(nullptr);
}

QList<SidebarNavigator*> SourceListController::sidebarOutlineItems() const
{
    QList<SidebarNavigator*> sections;
    for (const auto& section : m_sections) {
        // Sections that have been destroyed are left out.
        if (section)
            sections.append(section.data());
    }
    return sections;
}

SidebarNavigator* SourceListController::ownerOf(const TreeListItemPtr& item) const
{
    for (const auto& section : m_sections) {
        // The first section in orderWeight order that owns the item wins.
        if (section && section->owns(item.get()))
            return section.data();
    }
    return nullptr;
}

int SourceListController::numberOfChildrenOfItem(TreeListView*, const TreeListItemPtr& item)
{
    // A null item is the top level, with one row per held section.
    if (item)
        return int(item->children().size());
    return int(m_sections.size());
}

TreeListItemPtr SourceListController::childOfItem(TreeListView*, int index, const TreeListItemPtr& item)
{
    if (item) {
        const auto& children = item->children();
        // An index out of range gives null rather than failing.
        return index >= 0 && std::size_t(index) < children.size() ? children[std::size_t(index)] : nullptr;
    }
    if (index < 0 || index >= m_sections.size() || !m_sections[index])
        return nullptr;
    return m_sections[index]->rootItem();
}

bool SourceListController::isItemExpandable(TreeListView*, const TreeListItemPtr& item)
{
    SidebarNavigator* owner = ownerOf(item);
    return owner && owner->isItemExpandable(item);
}

QString SourceListController::objectValueForItem(TreeListView*, const TreeListItemPtr& item)
{
    // Asking for the title of a null item aborts the process.
    if (!item)
        qFatal("The sidebar asked for the title of no item");
    return item->title();
}

bool SourceListController::itemHasIcon(TreeListView*, const TreeListItemPtr& item)
{
    SidebarNavigator* owner = ownerOf(item);
    return owner && owner->hasIconForItem(item);
}

QIcon SourceListController::iconForItem(TreeListView*, const TreeListItemPtr& item)
{
    SidebarNavigator* owner = ownerOf(item);
    return owner ? owner->iconForItem(item) : QIcon();
}

bool SourceListController::shouldEditItem(TreeListView*, const TreeListItemPtr& item)
{
    SidebarNavigator* owner = ownerOf(item);
    return owner && owner->shouldEditItem(item);
}

void SourceListController::setObjectValue(TreeListView*, const QVariant& value, const TreeListItemPtr& item)
{
    if (SidebarNavigator* owner = ownerOf(item))
        owner->setObjectValue(value, item);
}

std::unique_ptr<QMenu> SourceListController::menuForItem(TreeListView* view, const TreeListItemPtr& item)
{
    // The row under the menu becomes the selected one.
    const int row = view->rowForItem(item);
    if (row >= 0)
        view->selectRowIndexes({ row }, false);
    SidebarNavigator* owner = ownerOf(item);
    // Items no section owns get no menu.
    return owner ? owner->menuItemForItem(item) : nullptr;
}

void SourceListController::deleteKeyPressedOnRows(TreeListView* view, const QList<int>& rows)
{
    // Every item is found before any section acts, so a deletion does not shift the rest.
    std::vector<TreeListItemPtr> items;
    for (int row : rows) {
        if (TreeListItemPtr item = view->itemAtRow(row))
            items.push_back(item);
    }
    for (const TreeListItemPtr& item : items) {
        if (SidebarNavigator* owner = ownerOf(item))
            owner->handleDeleteKeyForItem(item);
    }
}

void SourceListController::itemWillExpand(TreeListView*, const TreeListItemPtr& item)
{
    if (SidebarNavigator* owner = ownerOf(item))
        owner->handleWillExpand(item);
}

void SourceListController::itemDidExpand(TreeListView*, const TreeListItemPtr& item)
{
    if (SidebarNavigator* owner = ownerOf(item))
        owner->handleExpand(item);
}

void SourceListController::itemDidCollapse(TreeListView*, const TreeListItemPtr& item)
{
    if (SidebarNavigator* owner = ownerOf(item))
        owner->handleCollapse(item);
}

void SourceListController::listAction(TreeListView*, const TreeListItemPtr& item)
{
    SidebarNavigator* owner = ownerOf(item);
    if (!owner)
        return;
    // The counter is non-zero only while a section is handling a single click, including any
    // nested handling started from it.
    ++m_singleClicks;
    owner->handleSelection(item);
    --m_singleClicks;
}

void SourceListController::listDoubleAction(TreeListView*, const TreeListItemPtr& item)
{
    if (SidebarNavigator* owner = ownerOf(item))
        owner->handleDoubleClickForItem(item);
}

} // namespace penwick
