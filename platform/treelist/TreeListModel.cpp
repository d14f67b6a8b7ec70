/*
 * Presents a data source's items as a one-column Qt tree model, backed by a tree of Node records
 * that each own their children and know their parent and row, with m_nodes mapping each item to
 * its node. Children are read lazily: when a row first opens, fetchMore reads up to firstFetchRows
 * of them. Parents left incomplete go into m_partial, and fetchNextSlices reads rowsPerTurn more
 * of the first of them on each event loop turn until all are complete. insertChildren and
 * removeChildren mirror the data source's changes with matching row signals, and many scattered
 * removals become one layout change. Top-level rows are shown as bold, muted group headings.
 */
#include "platform/treelist/TreeListModel.h"

#include "platform/ColorContrast.h"
#include "platform/VisibleText.h"
#include "platform/treelist/TreeListDataSource.h"
#include "platform/treelist/TreeListView.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QTimer>

#include <algorithm>

namespace penwick::platform {

TreeListModel::TreeListModel(TreeListView* list)
    : QAbstractItemModel(list)
    , m_list(list)
    , m_root(std::make_unique<Node>())
{
    // The root is empty until reload fills it; being fetched and complete, canFetchMore is false
    // for it and it is never queued.
    m_root->fetched = true;
    m_root->complete = true;
}

TreeListModel::~TreeListModel() = default;

TreeListModel::Node* TreeListModel::nodeFor(const QModelIndex& index) const
{
    // An invalid index stands for the root, and indexOf answers an invalid index for the root in
    // turn.
    if (!index.isValid())
        return m_root.get();
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex TreeListModel::indexOf(const Node* node) const
{
    if (!node || node == m_root.get())
        return {};
    // The index carries the node pointer, so a node must not move while views hold indexes to it;
    // nodes live behind unique_ptrs, so moving them between vectors keeps their address.
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex TreeListModel::indexForItem(const TreeListItem* item) const
{
    if (!item)
        return {};
    auto it = m_nodes.find(item);
    // fetchRemaining reads every partial parent to its end, which can be many rows and emits
    // insertions, even though this method is const.
    if (it == m_nodes.end() && !m_partial.empty()) {
        // It may be among rows not read yet.
        const_cast<TreeListModel*>(this)->fetchRemaining();
        it = m_nodes.find(item);
    }
    return it == m_nodes.end() ? QModelIndex() : indexOf(it->second);
}

TreeListItemPtr TreeListModel::itemForIndex(const QModelIndex& index) const
{
    // An index of another model answers nullptr rather than being read as one of these nodes.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return nodeFor(index)->item;
}

bool TreeListModel::isFetched(const QModelIndex& index) const
{
    return nodeFor(index)->fetched;
}

void TreeListModel::forEachIndex(const std::function<void(const QModelIndex&)>& visit) const
{
    // Depth-first with parents before children: children are pushed in reverse so they pop in
    // order. Only nodes read so far are visited.
    std::vector<const Node*> stack;
    for (auto it = m_root->children.rbegin(); it != m_root->children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        visit(indexOf(node));
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

std::unique_ptr<TreeListModel::Node> TreeListModel::makeNode(const TreeListItemPtr& item, Node* parent, int row)
{
    auto node = std::make_unique<Node>();
    node->item = item;
    node->parent = parent;
    node->row = row;
    // The data source is asked once, when the node is made; a later change to either answer shows
    // only in nodes made afterwards.
    node->expandable = m_dataSource && m_dataSource->isItemExpandable(m_list, item);
    node->editable = m_dataSource && m_dataSource->shouldEditItem(m_list, item);
    // A second node for the same item takes over the entry; forget() erases an entry only while it
    // still points at its own node.
    m_nodes[item.get()] = node.get();
    return node;
}

void TreeListModel::fetchInto(Node* node, const std::unordered_set<const TreeListItem*>* refetch, int limit)
{
    node->fetched = true;
    const int count = m_dataSource ? m_dataSource->numberOfChildrenOfItem(m_list, node->item) : 0;
    // Example: 500 children, 100 already read, limit 200 gives end 300. A negative limit reads up
    // to the count.
    const int end = limit < 0 ? count : std::min(count, node->read + limit);
    if (end > node->read) {
        node->children.reserve(node->children.size() + std::size_t(end - node->read));
        // Slices leave the map to grow by doubling; reserving for each would rehash it each time.
        if (limit < 0)
            m_nodes.reserve(m_nodes.size() + std::size_t(end - node->read));
    }
    for (int i = node->read; i < end; ++i) {
        TreeListItemPtr child = m_dataSource->childOfItem(m_list, i, node->item);
        // A null child is skipped but still counted in read, so read can exceed the number of
        // children held.
        if (!child)
            continue;
        node->children.push_back(makeNode(child, node, int(node->children.size())));
    }
    node->read = std::max(node->read, end);
    node->complete = node->read >= count;
    if (!refetch)
        return;
    // Only expandable children named in refetch have their own children read, at once and in full,
    // and so on down the tree.
    for (const auto& child : node->children) {
        if (child->expandable && refetch->count(child->item.get()))
            fetchInto(child.get(), refetch, -1);
    }
}

void TreeListModel::fetchSlice(Node* node, int limit)
{
    // The new rows are read into a scratch node first, so beginInsertRows can be given their count
    // before they join the node.
    if (node->fetched && !node->complete) {
        Node slice;
        slice.item = node->item;
        slice.read = node->read;
        fetchInto(&slice, nullptr, limit);
        node->read = slice.read;
        node->complete = slice.complete;
        if (!slice.children.empty()) {
            const int first = int(node->children.size());
            beginInsertRows(indexOf(node), first, first + int(slice.children.size()) - 1);
            for (auto& child : slice.children) {
                child->parent = node;
                child->row = int(node->children.size());
                node->children.push_back(std::move(child));
            }
            endInsertRows();
        }
    }
    // A node that is done, or was never opened, leaves the queue; otherwise it stays first in line
    // for the next slice.
    if (node->complete || !node->fetched)
        std::erase(m_partial, node->item.get());
}

TreeListModel::Node* TreeListModel::firstPartialNode()
{
    while (!m_partial.empty()) {
        // An item that lost its node since it was queued is dropped.
        auto it = m_nodes.find(m_partial.front());
        if (it != m_nodes.end())
            return it->second;
        m_partial.erase(m_partial.begin());
    }
    return nullptr;
}

void TreeListModel::fetchRemaining()
{
    while (Node* node = firstPartialNode())
        fetchSlice(node, -1);
}

void TreeListModel::fetchNextSlices()
{
    // Cleared first, so that the reschedule below can start a new timer.
    m_partialFetchScheduled = false;
    if (Node* node = firstPartialNode())
        fetchSlice(node, rowsPerTurn);
    if (!m_partial.empty())
        schedulePartialFetch();
}

void TreeListModel::schedulePartialFetch()
{
    // At most one timer is pending at a time.
    if (std::exchange(m_partialFetchScheduled, true))
        return;
    QTimer::singleShot(0, this, [this] { fetchNextSlices(); });
}

void TreeListModel::forget(Node* node)
{
    auto it = m_nodes.find(node->item.get());
    // A later node made for the same item keeps its entry.
    if (it != m_nodes.end() && it->second == node)
        m_nodes.erase(it);
    if (node->fetched && !node->complete)
        std::erase(m_partial, node->item.get());
    for (const auto& child : node->children)
        forget(child.get());
}

void TreeListModel::renumber(Node* parent, std::size_t from)
{
    for (std::size_t i = from; i < parent->children.size(); ++i)
        parent->children[i]->row = int(i);
}

void TreeListModel::reload(const std::unordered_set<const TreeListItem*>& refetch)
{
    beginResetModel();
    // The old record keeps its items alive until the new one is complete.
    std::unique_ptr<Node> old = std::exchange(m_root, std::make_unique<Node>());
    // The map and queue refer to the old tree; fetchInto rebuilds the map for the new one.
    m_nodes.clear();
    m_partial.clear();
    fetchInto(m_root.get(), &refetch, -1);
    endResetModel();
}

namespace {

// Runs of consecutive rows as (first, last) pairs, from a sorted list without repeats.
std::vector<std::pair<int, int>> runsOf(const QList<int>& sorted)
{
    // Example: 2, 3, 4, 7 gives (2, 4) and (7, 7).
    std::vector<std::pair<int, int>> runs;
    for (int row : sorted) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    return runs;
}

} // namespace

void TreeListModel::insertChildren(const QList<int>& indexes, const TreeListItemPtr& parent)
{
    Node* parentNode = m_root.get();
    if (parent) {
        auto it = m_nodes.find(parent.get());
        if (it == m_nodes.end())
            return;
        parentNode = it->second;
    }
    // Children the list never counted are read when the parent first opens.
    if (!parentNode->fetched || !m_dataSource)
        return;
    // Runs go in ascending order, so each index counts the rows inserted before it: for 1, 2 and
    // 5, rows 1 and 2 go in first, after which 5 is the new row's final place.
    QList<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Beyond the rows read so far, a row is read with the rest.
    if (!parentNode->complete)
        sorted.erase(std::remove_if(sorted.begin(), sorted.end(), [&](int index) { return index >= parentNode->read; }), sorted.end());
    // Each run of neighbouring rows comes in as one insertion.
    for (const auto& [first, last] : runsOf(sorted)) {
        std::vector<std::unique_ptr<Node>> fresh;
        fresh.reserve(std::size_t(last - first + 1));
        // An index past the rows held appends at the end, while the data source is still asked for
        // the index itself.
        const int row = std::clamp(first, 0, int(parentNode->children.size()));
        for (int index = first; index <= last; ++index) {
            if (TreeListItemPtr child = m_dataSource->childOfItem(m_list, index, parent))
                fresh.push_back(makeNode(child, parentNode, row + int(fresh.size())));
        }
        if (fresh.empty())
            continue;
        beginInsertRows(indexOf(parentNode), row, row + int(fresh.size()) - 1);
        parentNode->children.insert(parentNode->children.begin() + row, std::make_move_iterator(fresh.begin()),
            std::make_move_iterator(fresh.end()));
        // read grows with the inserted rows, so later slices resume after them in the data source.
        parentNode->read += int(fresh.size());
        renumber(parentNode, std::size_t(row));
        endInsertRows();
    }
}

void TreeListModel::removeChildren(const QList<int>& indexes, const TreeListItemPtr& parent)
{
    Node* parentNode = m_root.get();
    if (parent) {
        auto it = m_nodes.find(parent.get());
        if (it == m_nodes.end())
            return;
        parentNode = it->second;
    }
    QList<int> sorted;
    sorted.reserve(indexes.size());
    for (int row : indexes) {
        // Rows outside the children held are ignored.
        if (row >= 0 && row < int(parentNode->children.size()))
            sorted.append(row);
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const std::vector<std::pair<int, int>> runs = runsOf(sorted);
    // Beyond maxRemovalRuns runs, one layout change replaces the removal per run.
    if (runs.size() > maxRemovalRuns) {
        removeScattered(parentNode, sorted);
        return;
    }
    // From the bottom up, so that the rows of the runs still to go stay where they are.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const auto [first, last] = *run;
        beginRemoveRows(indexOf(parentNode), first, last);
        // The removed nodes stay alive in this vector until the end of the pass, after
        // endRemoveRows, and are forgotten first.
        std::vector<std::unique_ptr<Node>> removed(std::make_move_iterator(parentNode->children.begin() + first),
            std::make_move_iterator(parentNode->children.begin() + last + 1));
        parentNode->children.erase(parentNode->children.begin() + first, parentNode->children.begin() + last + 1);
        // read drops by the run's length, but never below zero.
        parentNode->read = std::max(parentNode->read - (last - first + 1), 0);
        for (const auto& node : removed)
            forget(node.get());
        renumber(parentNode, std::size_t(first));
        endRemoveRows();
    }
}

void TreeListModel::removeScattered(Node* parentNode, const QList<int>& sorted)
{
    // Many separate runs: one change of layout instead of a removal per run, each of
    // which would move every row after it.
    const QModelIndex parentIndex = indexOf(parentNode);
    emit layoutAboutToBeChanged({ QPersistentModelIndex(parentIndex) });
    // One pass over leaving splits the children, keeping the order of those that stay.
    std::vector<char> leaving(parentNode->children.size(), 0);
    for (int row : sorted)
        leaving[std::size_t(row)] = 1;
    std::vector<std::unique_ptr<Node>> removed;
    removed.reserve(std::size_t(sorted.size()));
    std::vector<std::unique_ptr<Node>> kept;
    kept.reserve(parentNode->children.size() - std::size_t(sorted.size()));
    for (std::size_t i = 0; i < parentNode->children.size(); ++i)
        (leaving[i] ? removed : kept).push_back(std::move(parentNode->children[i]));
    parentNode->children = std::move(kept);
    parentNode->read = std::max(parentNode->read - int(sorted.size()), 0);
    std::unordered_set<const Node*> gone;
    gone.reserve(removed.size());
    for (const auto& node : removed)
        gone.insert(node.get());

    // Persistent indexes at or below a removed row end; those of kept rows take their new row.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList from;
    QModelIndexList to;
    for (const QModelIndex& index : before) {
        const Node* node = nodeFor(index);
        const Node* child = node;
        // Walks up to the ancestor that is a direct child of parentNode; reaching the top means
        // the index lies elsewhere, or is parentNode itself or above it.
        while (child && child->parent != parentNode)
            child = child->parent;
        if (!child)
            continue; // elsewhere in the tree
        // A removed row ends every index in its subtree; indexes inside a kept row keep their node
        // and row there, so only kept direct children need a new index.
        if (gone.count(child)) {
            from.append(index);
            to.append(QModelIndex());
        } else if (child == node) {
            from.append(index);
            to.append(QModelIndex()); // filled in once the rows are renumbered
        }
    }
    renumber(parentNode, 0);
    for (qsizetype i = 0; i < from.size(); ++i) {
        const Node* node = nodeFor(from[i]);
        // Indexes of removed nodes keep their invalid target.
        if (!gone.count(node))
            to[i] = indexOf(node);
    }
    changePersistentIndexList(from, to);
    for (const auto& node : removed)
        forget(node.get());
    emit layoutChanged({ QPersistentModelIndex(parentIndex) });
    // The view lays its rows out again before the removed rows are freed.
    if (m_list)
        m_list->layoutItemsNow();
}

QModelIndex TreeListModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 exists, and a row past the children read so far has no index.
    if (column != 0 || row < 0)
        return {};
    const Node* node = nodeFor(parent);
    if (row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[std::size_t(row)].get());
}

QModelIndex TreeListModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeFor(child)->parent);
}

int TreeListModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return int(nodeFor(parent)->children.size());
}

int TreeListModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TreeListModel::hasChildren(const QModelIndex& parent) const
{
    const Node* node = nodeFor(parent);
    // The root reports the children it holds; any other node reports expandable, so a row shows an
    // expander before its children are read.
    if (node == m_root.get())
        return !node->children.empty();
    return node->expandable;
}

bool TreeListModel::canFetchMore(const QModelIndex& parent) const
{
    const Node* node = nodeFor(parent);
    // A node that is not expandable never fetches, and the root is complete from the start.
    return !node->complete && node->expandable;
}

void TreeListModel::fetchMore(const QModelIndex& parent)
{
    Node* node = nodeFor(parent);
    if (node->complete)
        return;
    if (node->fetched) {
        // The view asks while laying out or scrolling to the end: a screenful is enough.
        fetchSlice(node, firstFetchRows);
        return;
    }
    const TreeListItemPtr item = node->item;
    // The handler runs before the node is read; if it reloads the list, the node pointer held here
    // no longer belongs to the tree.
    emit willFetchChildren(item);
    // The handler may have reloaded the list; find the item's node again.
    const QModelIndex again = indexForItem(item.get());
    if (!again.isValid())
        return;
    node = nodeFor(again);
    // The handler may already have read this node, for example by reloading with the item in
    // refetch.
    if (node->fetched)
        return;
    // The rows exist before beginInsertRows and join the tree between it and endInsertRows,
    // matching what the view is told.
    Node scratch;
    scratch.item = item;
    fetchInto(&scratch, nullptr, firstFetchRows);
    if (!scratch.children.empty()) {
        beginInsertRows(again, 0, int(scratch.children.size()) - 1);
        // The children were made with the scratch node as their parent and are reparented here.
        node->children = std::move(scratch.children);
        for (const auto& child : node->children)
            child->parent = node;
    }
    node->fetched = true;
    node->read = scratch.read;
    node->complete = scratch.complete;
    if (!node->children.empty())
        endInsertRows();
    // A parent left incomplete is queued, so its remaining rows arrive a slice per event loop
    // turn.
    if (!node->complete) {
        m_partial.push_back(item.get());
        schedulePartialFetch();
    }
}

QVariant TreeListModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeFor(index);
    if (!index.isValid() || !node->item)
        return {};
    // The top-level rows are the group headings.
    const bool isGroup = node->parent == m_root.get();
    switch (role) {
    case Qt::DisplayRole:
        // A row shows its control characters; editing starts from the title as it is.
        return visibleText(m_dataSource ? m_dataSource->objectValueForItem(m_list, node->item) : node->item->title());
    case Qt::EditRole:
        return m_dataSource ? m_dataSource->objectValueForItem(m_list, node->item) : node->item->title();
    case Qt::DecorationRole:
        if (!isGroup && m_dataSource && m_dataSource->itemHasIcon(m_list, node->item))
            return m_dataSource->iconForItem(m_list, node->item);
        return {};
    case Qt::FontRole:
        if (isGroup) {
            QFont font = QApplication::font();
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        if (isGroup) {
            // Quieter than the items, yet plainly text: the disabled text colour looked switched
            // off, and so did a grey at the least readable contrast (4.5:1).
            const QPalette palette = m_list ? m_list->palette() : QApplication::palette();
            // The contrast asked for is 7:1, above the 4.5:1 that looked too faint.
            return QBrush(platform::mutedTextColor(palette.color(QPalette::Text), palette.color(QPalette::Base), 7.0));
        }
        return {};
    default:
        return {};
    }
}

bool TreeListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    const TreeListItemPtr item = nodeFor(index)->item;
    // The handler may change or reload the list, so the item is looked up again; true is answered
    // even when it has gone.
    emit editCommitted(item, value);
    const QModelIndex now = indexForItem(item.get());
    if (now.isValid())
        emit dataChanged(now, now);
    return true;
}

Qt::ItemFlags TreeListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Node* node = nodeFor(index);
    // Tells views that a row which cannot expand never has children, so they need not ask.
    if (!node->expandable)
        flags |= Qt::ItemNeverHasChildren;
    if (node->editable)
        flags |= Qt::ItemIsEditable;
    return flags;
}

} // namespace penwick::platform
