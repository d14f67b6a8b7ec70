/*
 * Keeps one row of the folder tree: its path, its title, whether it is a folder, and its children
 * read from a listing. A listing is either read here through a generator, or made into rows
 * elsewhere by childrenFor() and appended by adoptChildren(). A lazy map from full path to the
 * first child with that path speeds up lookups. It is built in slices or all at once on the first
 * lookup, completed before any change to the children, and then kept current by index() and
 * unindex(). A device and inode pair, taken before each listing, tells whether the path later
 * names a different folder.
 */
#include "sidebar/FolderNavigatorItem.h"

#include "Extensions/FileManagerAdditions.h"
#include "Extensions/StringAdditions.h"
#include "platform/FileNames.h"

#include <algorithm>

#include <sys/stat.h>

namespace penwick {

FolderNavigatorItem::FolderNavigatorItem(const QString& path)
    : TreeListItem(lastPathComponent(path), path)
    , m_fullPath(path)
{
}

FolderItemPtr FolderNavigatorItem::create(const QString& path)
{
    return std::make_shared<FolderNavigatorItem>(path);
}

void FolderNavigatorItem::setFullPath(const QString& path)
{
    const FolderItemPtr parent = folderParent();
    // The parent's index is completed first. If this row lay beyond the indexed prefix, index()
    // below would add it now, and a later slice would add it again and count it as shadowed.
    if (parent)
        parent->completeIndexInPart();
    // The old path is kept so that the parent can drop the map entry stored under it.
    const QString old = std::exchange(m_fullPath, path);
    setTitle(lastPathComponent(path));
    if (parent) {
        parent->unindex(this, old);
        parent->index(this);
    }
}

void FolderNavigatorItem::populateChildrenOfItem(const FolderItemPtr& root, const UrlsGenerator& urlsGenerator)
{
    setRootFolder(root);
    // Taken before the listing: a folder replaced meanwhile shows as another one later.
    const std::optional<Identity> identity = identityOfFolder(m_fullPath);
    // A path that is no folder, or a missing generator, leaves the row unpopulated and its stored
    // identity unchanged. Only the root link is set.
    if (!identity || !urlsGenerator)
        return;
    m_folderIdentity = identity;
    const std::vector<FolderEntry> entries = urlsGenerator(m_fullPath);
    // shared_from_this() needs the row to be owned by a shared_ptr, as create() makes it.
    adoptChildren(childrenFor(std::static_pointer_cast<FolderNavigatorItem>(shared_from_this()), root, entries));
}

std::optional<FolderNavigatorItem::Identity> FolderNavigatorItem::identityOfFolder(const QString& path)
{
    struct stat info;
    // stat() follows links. A failed call and a non-folder both give no identity.
    if (::stat(platform::encodeFileName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return Identity { quint64(info.st_dev), quint64(info.st_ino) };
}

bool FolderNavigatorItem::namesAnotherFolderNow() const
{
    // A row whose children were never read has no identity to compare, so it never counts as
    // replaced.
    if (!m_folderIdentity)
        return false;
    const std::optional<Identity> now = identityOfFolder(m_fullPath);
    // A path that names nothing now also answers false. Only a different folder that exists
    // counts.
    return now && *now != *m_folderIdentity;
}

std::vector<platform::TreeListItemPtr> FolderNavigatorItem::childrenFor(const FolderItemPtr& parent, const FolderItemPtr& root,
    const std::vector<FolderEntry>& entries)
{
    std::vector<platform::TreeListItemPtr> rows;
    rows.reserve(entries.size());
    for (const FolderEntry& entry : entries) {
        // Fields are set directly and no index is touched: the rows belong to nobody else yet.
        FolderItemPtr child = create(entry.path);
        child->m_isDirectory = entry.isDirectory;
        child->m_parent = parent;
        child->m_rootFolder = root;
        rows.push_back(std::move(child));
    }
    return rows;
}

void FolderNavigatorItem::adoptChildren(std::vector<platform::TreeListItemPtr> rows)
{
    std::vector<platform::TreeListItemPtr> all;
    all.reserve(children().size() + rows.size());
    // Existing children stay first and the new rows follow, so a repeated call appends rather than
    // replaces.
    all.insert(all.end(), children().begin(), children().end());
    all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // Appended in one step: one parent link each, and the path index is left for the first lookup.
    setChildren(std::move(all));
    m_isChildrenPopulated = true;
    m_isDirectory = true;
}

std::vector<std::size_t> FolderNavigatorItem::insertChildrenInListingOrder(std::vector<FolderItemPtr> rows)
{
    std::vector<std::size_t> positions;
    if (rows.empty())
        return positions;
    const auto before = [](const FolderNavigatorItem& a, const FolderNavigatorItem& b) {
        return listsBefore(a.m_isDirectory, lastPathComponent(a.m_fullPath), b.m_isDirectory, lastPathComponent(b.m_fullPath));
    };
    // The stable sort keeps rows that compare equal in the order they were given.
    std::stable_sort(rows.begin(), rows.end(), [&](const FolderItemPtr& a, const FolderItemPtr& b) { return before(*a, *b); });
    completeIndexInPart();
    const auto& old = children();
    // Each new row's place is searched for, not found by walking the folder: a burst of a few
    // rows in a folder of many compares a few names, each row still moved once.
    std::vector<platform::TreeListItemPtr> all;
    all.reserve(old.size() + rows.size());
    positions.reserve(rows.size());
    // Because the rows are sorted, each search starts where the last one stopped. That makes the
    // positions ascending. For example, old [a, c, e] and rows [d, b] sort to [b, d]; b lands at
    // 1, giving [a, b], then d lands at 3 in [a, b, c, d, e], so the answer is [1, 3].
    auto from = old.begin();
    for (const FolderItemPtr& row : rows) {
        // upper_bound needs the old children in listing order. A new row goes after existing rows
        // that compare equal to it, and a child of another type never counts as after it.
        const auto at = std::upper_bound(from, old.end(), row, [&](const FolderItemPtr& fresh, const platform::TreeListItemPtr& child) {
            const auto* item = dynamic_cast<const FolderNavigatorItem*>(child.get());
            return item && before(*fresh, *item);
        });
        all.insert(all.end(), from, at);
        from = at;
        positions.push_back(all.size());
        all.push_back(row);
    }
    all.insert(all.end(), from, old.end());
    // The base setter is called so that the path index survives; the new rows are indexed one by
    // one below.
    TreeListItem::setChildren(std::move(all));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i]->m_positionHint = positions[i];
        index(rows[i].get());
    }
    // Without an index, index() did nothing and nothing is counted.
    if (m_childByPath)
        m_indexedCount = children().size();
    return positions;
}

FolderItemPtr FolderNavigatorItem::findChildAtPath(const QString& path) const
{
    // The first lookup builds the whole index; completeIndex() always leaves the map in place.
    if (!m_indexComplete)
        completeIndex();
    auto it = m_childByPath->find(path);
    if (it == m_childByPath->end())
        return nullptr;
    return std::static_pointer_cast<FolderNavigatorItem>(it->second->shared_from_this());
}

std::optional<int> FolderNavigatorItem::indexInParent() const
{
    const FolderItemPtr parent = folderParent();
    if (!parent)
        return std::nullopt;
    const auto& siblings = parent->children();
    // The hint is trusted only if the sibling at that position is this very row. Otherwise a
    // linear scan runs and refreshes the hint.
    if (m_positionHint < siblings.size() && siblings[m_positionHint].get() == this)
        return int(m_positionHint);
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            m_positionHint = i;
            return int(i);
        }
    }
    return std::nullopt;
}

bool FolderNavigatorItem::indexSomeChildren(std::size_t count)
{
    if (m_indexComplete)
        return true;
    const auto& all = children();
    if (!m_childByPath) {
        // The map is made on first use, with its counters reset to match an empty index.
        m_childByPath = std::make_unique<std::unordered_map<QString, FolderNavigatorItem*>>();
        // Room for a burst of new rows without rehashing the whole folder.
        m_childByPath->reserve(all.size() + all.size() / 4 + 16);
        m_shadowedPaths = 0;
        m_indexedCount = 0;
    }
    // For example, 2500 children in slices of 1000 index up to 1000, 2000 and then 2500, and only
    // the third call answers true.
    const std::size_t end = std::min(all.size(), m_indexedCount + count);
    for (std::size_t position = m_indexedCount; position < end; ++position) {
        if (auto* item = dynamic_cast<FolderNavigatorItem*>(all[position].get())) {
            item->m_positionHint = position;
            // try_emplace keeps the earlier child of a path. A later duplicate is only counted.
            if (!m_childByPath->try_emplace(item->m_fullPath, item).second)
                ++m_shadowedPaths;
        }
    }
    m_indexedCount = end;
    m_indexComplete = end == all.size();
    return m_indexComplete;
}

void FolderNavigatorItem::completeIndex() const
{
    // A lookup in a const method may build the mutable index.
    const_cast<FolderNavigatorItem*>(this)->indexSomeChildren(children().size());
}

void FolderNavigatorItem::completeIndexInPart() const
{
    // Without a map there is nothing to complete; it will be built whole on the next lookup.
    if (m_childByPath && !m_indexComplete)
        completeIndex();
}

void FolderNavigatorItem::index(FolderNavigatorItem* child)
{
    if (!m_childByPath)
        return;
    // A new child's path already held by another child makes one of them shadowed.
    auto [it, inserted] = m_childByPath->try_emplace(child->m_fullPath, child);
    if (inserted)
        return;
    ++m_shadowedPaths;
    // Keep the first in children order.
    for (const auto& candidate : children()) {
        auto* item = dynamic_cast<FolderNavigatorItem*>(candidate.get());
        if (item && item->m_fullPath == child->m_fullPath) {
            it->second = item;
            return;
        }
    }
}

void FolderNavigatorItem::unindex(FolderNavigatorItem* child, const QString& path)
{
    if (!m_childByPath)
        return;
    auto it = m_childByPath->find(path);
    if (it == m_childByPath->end())
        return;
    // The entry belongs to another child, so the leaving child was a shadowed duplicate.
    if (it->second != child) {
        // A shadowed one leaves.
        if (m_shadowedPaths > 0)
            --m_shadowedPaths;
        return;
    }
    m_childByPath->erase(it);
    if (m_shadowedPaths == 0)
        return;
    // The first remaining child with the same path takes over the entry. The check against child
    // matters when the child is still among the children, as in setFullPath().
    for (const auto& candidate : children()) {
        auto* item = dynamic_cast<FolderNavigatorItem*>(candidate.get());
        if (item && item != child && item->m_fullPath == path) {
            m_childByPath->emplace(path, item);
            --m_shadowedPaths;
            return;
        }
    }
}

void FolderNavigatorItem::setChildren(std::vector<platform::TreeListItemPtr> children)
{
    // A wholesale replacement discards the index; the next lookup rebuilds it from scratch.
    TreeListItem::setChildren(std::move(children));
    m_childByPath.reset();
    m_shadowedPaths = 0;
    m_indexedCount = 0;
    m_indexComplete = false;
}

void FolderNavigatorItem::insertChildItem(const platform::TreeListItemPtr& child, std::size_t position)
{
    completeIndexInPart();
    TreeListItem::insertChildItem(child, position);
    if (auto* item = dynamic_cast<FolderNavigatorItem*>(child.get())) {
        // A position past the end is clamped to the last slot, where the base class is taken to
        // have put the child.
        item->m_positionHint = std::min(position, children().size() - 1);
        index(item);
    }
}

bool FolderNavigatorItem::removeChildItem(const platform::TreeListItem* child)
{
    // The index is completed first, so that unindexing later matches what was indexed.
    completeIndexInPart();
    // Keep the child alive while the index is brought up to date.
    platform::TreeListItemPtr keep;
    // The hint gives the position cheaply when this folder is the row's parent. Otherwise every
    // child is scanned.
    if (auto* item = dynamic_cast<const FolderNavigatorItem*>(child); item && item->folderParent().get() == this) {
        if (const std::optional<int> position = item->indexInParent())
            keep = children()[std::size_t(*position)];
    }
    if (!keep) {
        for (const auto& candidate : children()) {
            if (candidate.get() == child)
                keep = candidate;
        }
    }
    // A row that is not among the children, or a removal the base refuses, leaves the index
    // untouched and answers false.
    if (!keep || !TreeListItem::removeChildItem(child))
        return false;
    if (auto* item = dynamic_cast<FolderNavigatorItem*>(keep.get()))
        unindex(item, item->m_fullPath);
    return true;
}

void FolderNavigatorItem::removeChildItemsAtIndexes(const std::vector<std::size_t>& indexes)
{
    completeIndexInPart();
    std::vector<platform::TreeListItemPtr> removed;
    removed.reserve(indexes.size());
    // The removed rows are collected before removal because the positions refer to the old order.
    // Positions out of range are skipped here.
    for (std::size_t position : indexes) {
        if (position < children().size())
            removed.push_back(children()[position]);
    }
    TreeListItem::removeChildItemsAtIndexes(indexes);
    for (const auto& child : removed) {
        if (auto* item = dynamic_cast<FolderNavigatorItem*>(child.get()))
            unindex(item, item->m_fullPath);
    }
}

} // namespace penwick
