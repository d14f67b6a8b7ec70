// Keeping the folder tree in step with the disk: roots and their watchers, watched
// changes, single rows in and out, revealing paths, the context menu and new items.
#include "sidebar/FoldersNavigator.h"

#include "Extensions/FileManagerAdditions.h"
#include "Extensions/StringAdditions.h"
#include "platform/AtomicFileWriter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "common/AppLogger.h"
#include "common/Notifications.h"
#include "common/Prefs.h"
#include "platform/FileWatchEngine.h"
#include "sidebar/FileWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <unordered_map>
#include <unordered_set>

#include <cstring>

#include <dirent.h>

namespace penwick {

namespace {

QString withoutTrailingSeparators(QString path)
{
    // Trailing slashes are removed, but "/" itself is kept. For example, "/a/b//" becomes "/a/b".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool samePath(const QString& a, const QString& b)
{
    // Exact equality is tried first, so that the common case needs no copies.
    return a == b || withoutTrailingSeparators(a) == withoutTrailingSeparators(b);
}

// Names no row is ever made for, whose changes are not worth a look: the Finder's folder
// settings, and the files Penwick's own saves make for a moment beside the file they replace.
bool isPassedOver(const QString& name)
{
    return name == QLatin1String(".DS_Store") || platform::isTemporarySaveName(name);
}

} // namespace

// ---- roots ------------------------------------------------------------------------

FolderItemPtr FoldersNavigator::openFolderInternally(const std::optional<QString>& path, bool thenSelect, RootListed listed)
{
    if (!path)
        return nullptr;
    // A path that is already a root only gets selected (if asked), and the answer is null because
    // no row was made.
    for (const FolderItemPtr& root : rootFolders()) {
        if (root->fullPath() == *path) {
            if (thenSelect)
                selectItem(root, false);
            return nullptr;
        }
    }
    FolderItemPtr row = FolderNavigatorItem::create(*path);
    // Reading stops after rootEntriesReadAtOnce plus one entries, so even a huge folder costs only
    // that much to test.
    if (hasMoreEntriesThan(*path, rootEntriesReadAtOnce)) {
        // A huge folder is read, and its rows made, on a worker: the row shows at once and
        // gets its children (then its watch) when they are there.
        row->setRootFolder(row);
        // The row is its own root and is marked a folder before any listing exists. Membership in
        // m_listingRoots is what lets the worker's result be accepted later.
        row->setIsDirectory(true);
        m_listingRoots.insert(row.get());
        rootItem()->addChildItem(row);
        TreeListView* list = sourceList();
        list->beginUpdates();
        list->reloadData();
        list->endUpdates();
        rebuildRootFolderPaths();
        // The listed callback is handed to the worker path and runs on a later turn, after the row
        // is returned.
        listRootOnWorker(row, std::move(listed));
        return row;
    }
    // A small folder is read on this thread, and listed() runs before this call returns.
    row->populateChildrenOfItem(row, [this](const QString& folder) { return urlsGenerator(folder); });
    rootItem()->addChildItem(row);
    showListedRoot(row);
    if (listed)
        listed(row);
    return row;
}

void FoldersNavigator::showListedRoot(const FolderItemPtr& row)
{
    // The watch starts last, once the children are there, so the changes it reports always meet a
    // populated row.
    indexInTurns(row);
    TreeListView* list = sourceList();
    list->beginUpdates();
    list->reloadData();
    if (platform::UserDefaults::standard().boolForKey(Prefs::AUTO_EXPAND_FOLDER))
        list->expandItem(row);
    list->endUpdates();
    rebuildRootFolderPaths();
    startWatching(row);
}

bool FoldersNavigator::hasMoreEntriesThan(const QString& path, std::size_t count)
{
    // An unreadable folder answers false, so the caller takes the synchronous path.
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder)
        return false;
    std::size_t seen = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // For example, with count 3 and five entries the loop stops at seen 4, and the answer is
        // true.
        if (++seen > count)
            break;
    }
    ::closedir(folder);
    return seen > count;
}

bool FoldersNavigator::isListingRoot(const FolderItemPtr& root) const
{
    return root && m_listingRoots.contains(root.get());
}

void FoldersNavigator::listRootOnWorker(const FolderItemPtr& row, RootListed listed)
{
    // The filter service is copied so that the result can later be checked against the current
    // one. The row is held weakly so that a removed root is not kept alive by the worker.
    const std::shared_ptr<TVXFileSystemFilterService> service = m_filterService;
    const QString path = row->fullPath();
    const std::weak_ptr<FolderNavigatorItem> weak = row;
    QPointer<FoldersNavigator> self(this);
    // Posted, so the children always come back on a later turn: a continuation attached after
    // the worker was done ran inside this call, and the caller saw its row read, watched and
    // told as listed before it even had it.
    QThreadPool::globalInstance()->start([service, path, weak, self, listed = std::move(listed)]() mutable {
        std::vector<TreeListItemPtr> children;
        // The identity is taken before the listing, as populateChildrenOfItem() does.
        const std::optional<FolderNavigatorItem::Identity> identity = FolderNavigatorItem::identityOfFolder(path);
        // If the row has already been freed, no entries are read and an empty child list goes
        // back.
        if (const FolderItemPtr root = weak.lock()) {
            if (const auto entries = service->getFilteredContentsForDirectoryAtPath(path))
                children = FolderNavigatorItem::childrenFor(root, root, *entries);
        }
        // The result is queued to the application object's thread, and the navigator is reached
        // only if it still exists.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, service, weak, identity, listed = std::move(listed), children = std::move(children)]() mutable {
                if (self)
                    self->rootReadOnWorker(weak.lock(), service, identity, std::move(children), std::move(listed));
            },
            Qt::QueuedConnection);
    });
}

void FoldersNavigator::rootReadOnWorker(const FolderItemPtr& root, const std::shared_ptr<TVXFileSystemFilterService>& service,
    std::optional<FolderNavigatorItem::Identity> identity, std::vector<TreeListItemPtr> children, RootListed listed)
{
    // A root removed meanwhile has left m_listingRoots (see removeRootFolderItem), so its late
    // result is dropped.
    if (!root || !m_listingRoots.contains(root.get()))
        return;
    if (service != m_filterService) {
        // The ignore rules changed meanwhile: read again with the new ones.
        listRootOnWorker(root, std::move(listed));
        return;
    }
    // The row is no longer listing, yet it may have left the roots by some other way; only a
    // current root gets its children.
    m_listingRoots.remove(root.get());
    bool stillRoot = false;
    for (const FolderItemPtr& candidate : rootFolders())
        stillRoot = stillRoot || candidate == root;
    if (!stillRoot)
        return;
    root->adoptChildren(std::move(children));
    root->setFolderIdentity(identity);
    showListedRoot(root);
    if (listed)
        listed(root);
    // rootFolderListed is emitted only on this worker path, after the callback.
    emit rootFolderListed(root->fullPath());
}

void FoldersNavigator::removeRootFolderItem(const FolderItemPtr& root)
{
    if (!root)
        return;
    // Dropping the row from the listing set makes any worker result still on its way be ignored.
    m_listingRoots.remove(root.get());
    TreeListView* list = sourceList();
    list->beginUpdates();
    rootItem()->removeChildItem(root.get());
    // The watch is stopped inside the same update that removes the row.
    stopWatching(root);
    list->reloadData();
    list->endUpdates();
    rebuildRootFolderPaths();
    // Without this the folder's document stayed open, and adding the folder again found it
    // open in no window.
    if (m_host)
        m_host->rootFolderRemoved(root->fullPath());
}

void FoldersNavigator::removeRootFolderFromSidebar(const TreeListItemPtr& item)
{
    if (const FolderItemPtr folder = asFolderItem(item))
        removeRootFolderItem(folder);
}

void FoldersNavigator::rebuildRootFolderPaths()
{
    m_rootFolderPaths.clear();
    for (const FolderItemPtr& root : rootFolders())
        m_rootFolderPaths.append(root->fullPath());
}

void FoldersNavigator::startWatching(const FolderItemPtr& root)
{
    // The RootWatch is owned by m_watches. The handlers capture its raw pointer, which stays valid
    // only while the watch is in that list; applyNextSlice() checks this before it uses the
    // pointer.
    auto watch = std::make_unique<RootWatch>();
    RootWatch* raw = watch.get();
    raw->root = root;
    raw->rootPath = root->fullPath();
    raw->watcher = new FileWatcher(
        root->fullPath(), [this, raw](const QString& path, quint32 flags) { watcherReported(raw, path, flags); }, m_watchLatency, this);
    raw->watcher->setBatchEndHandler([this, raw] { watcherBatchEnded(raw); });
    connect(raw->watcher, &FileWatcher::coverageChanged, this, &FoldersNavigator::watchNoticeChanged);
    m_fileWatchers.push_back(raw->watcher);
    m_watches.push_back(std::move(watch));
}

void FoldersNavigator::stopWatching(const FolderItemPtr& root)
{
    auto it = std::find_if(m_watches.begin(), m_watches.end(), [&](const auto& watch) { return watch->root == root; });
    if (it == m_watches.end())
        return;
    std::unique_ptr<RootWatch> watch = std::move(*it);
    m_watches.erase(it);
    std::erase(m_fileWatchers, watch->watcher);
    // Only roots that are not watched in full appear in watchNotice(), so the notice changes only
    // when such a root leaves.
    const bool wasFull = watch->watcher->isWatchedInFull();
    watch->watcher->close();
    watch->watcher->deleteLater(); // it may be delivering the batch that removed its root
    if (!wasFull)
        emit watchNoticeChanged();
}

QString FoldersNavigator::watchNotice() const
{
    QStringList roots;
    // Roots watched in full add nothing; with none left, the notice is empty.
    for (const auto& watch : m_watches) {
        if (watch->watcher->isWatchedInFull())
            continue;
        const int count = int(watch->watcher->unwatchedFolders().size());
        roots << (count == 1 ? tr("“%1” (1 folder and what it holds)").arg(watch->root->title())
                             : tr("“%1” (%2 folders and what they hold)").arg(watch->root->title()).arg(count));
    }
    if (roots.isEmpty())
        return {};
    const platform::FileWatchEngine::WatchLimit limit = platform::FileWatchEngine::watchLimit();
    return tr("Not every folder is watched for changes, so changes in these will not show: %1. "
              "The limit of %2 folder watches per user (%3) is reached; the roots share what it allows.")
        .arg(QLocale().createSeparatedList(roots))
        .arg(limit.value)
        .arg(limit.setting);
}

QStringList FoldersNavigator::unwatchedFolders(qsizetype perRoot) const
{
    QStringList folders;
    for (const auto& watch : m_watches) {
        QStringList ofRoot = watch->watcher->unwatchedFolders();
        // A negative perRoot means no limit; otherwise each root adds at most that many folders.
        if (perRoot >= 0 && ofRoot.size() > perRoot)
            ofRoot.resize(perRoot);
        folders += ofRoot;
    }
    return folders;
}

// ---- watched changes ----------------------------------------------------------------

void FoldersNavigator::watcherReported(RootWatch* watch, const QString& path, quint32 flags)
{
    // Passed-over names never reach a batch.
    if (isPassedOver(lastPathComponent(path)))
        return;
    // A MustRescan flag turns the report into a rescan of that folder, not a change of one path.
    watch->pending.append({ path, (flags & FileWatcher::MustRescan) != 0, flags });
}

void FoldersNavigator::watcherBatchEnded(RootWatch* watch)
{
    if (watch->pending.isEmpty())
        return;
    // If slices are already being applied, the new changes join their queue and the running chain
    // picks them up, so only one chain runs per root.
    const bool idle = watch->applying.isEmpty();
    watch->applying += std::exchange(watch->pending, {});
    if (idle)
        applyNextSlice(watch);
}

void FoldersNavigator::applyNextSlice(RootWatch* watch)
{
    // The root may have gone since the last slice.
    const auto known = [this](const RootWatch* candidate) {
        return std::any_of(m_watches.begin(), m_watches.end(), [candidate](const auto& w) { return w.get() == candidate; });
    };
    if (!known(watch) || watch->applying.isEmpty())
        return;
    // At most pathsPerTurn changes are taken per turn; the rest wait for a later turn.
    const qsizetype count = std::min(watch->applying.size(), pathsPerTurn);
    const QList<WatchedChange> slice = watch->applying.first(count);
    watch->applying.remove(0, count);
    const FolderItemPtr root = watch->root;
    // The root and its path are copied because the watch may be destroyed while this slice is
    // applied.
    const QString rootPath = watch->rootPath;
    // In the order reported: a folder compared with the disk after the changes before it.
    QList<WatchedChange> changes;
    // The loop runs one step past the end so that the last run of plain changes is flushed. For
    // example, [c1, c2, R, c3] with R a rescan applies c1 and c2, rescans R, then applies c3.
    for (qsizetype i = 0; i <= slice.size() && known(watch); ++i) {
        if (i < slice.size() && !slice[i].rescan) {
            changes.append(slice[i]);
            continue;
        }
        if (!changes.isEmpty())
            applyWatchedChanges(std::exchange(changes, {}), root); // may remove the root, and `watch` with it
        if (i < slice.size() && known(watch))
            rescanLoadedFolder(slice[i].path, root);
    }
    if (known(watch) && !watch->applying.isEmpty()) {
        // The next slice runs on a later turn, so that the window handles events between slices.
        QTimer::singleShot(0, this, [this, watch] { applyNextSlice(watch); });
        return;
    }
    // One notification for the root once what was delivered is applied.
    platform::NotificationCenter::defaultCenter().post(Notifications::FOLDER_WATCH, this,
        { { Notifications::FOLDER_WATCH_PAYLOAD, rootPath } });
}

void FoldersNavigator::handleFolderChangeAtPath(const QString& path, const FolderItemPtr& root)
{
    if (!root || isPassedOver(lastPathComponent(path)))
        return;
    // Here the notification is posted before the change is applied, unlike the watched path, which
    // posts after its last slice.
    platform::NotificationCenter::defaultCenter().post(Notifications::FOLDER_WATCH, this,
        { { Notifications::FOLDER_WATCH_PAYLOAD, root->fullPath() } });
    applyFolderChanges({ path }, root);
}

FolderItemPtr FoldersNavigator::loadedFolderAtPath(const QString& path, const FolderItemPtr& root) const
{
    if (!root)
        return nullptr;
    // The root is matched with samePath(), so trailing slashes do not matter for it.
    if (samePath(path, root->fullPath()))
        return root;
    const FolderItemPtr found = findItemAtPath(path, root);
    // Only a loaded row that is a folder counts; a file row at that path gives null.
    return found && found->isDirectory() ? found : nullptr;
}

void FoldersNavigator::applyFolderChanges(const QStringList& paths, const FolderItemPtr& root)
{
    QList<WatchedChange> changes;
    changes.reserve(paths.size());
    for (const QString& path : paths)
        changes.append({ path, false, 0 });
    applyWatchedChanges(changes, root);
}

namespace {

// A name made, removed or moved: what the path names may be another item now. Unknown
// flags come as all bits set, so they are taken for that.
bool mayBeReplaced(quint32 flags)
{
    return (flags & (FileWatcher::ItemCreated | FileWatcher::ItemRemoved | FileWatcher::ItemRenamed | FileWatcher::RootChanged)) != 0;
}

} // namespace

void FoldersNavigator::applyWatchedChanges(const QList<WatchedChange>& changes, const FolderItemPtr& root)
{
    if (!root)
        return;
    // Each path once, in the order it first came, with what every report of it said: a name
    // removed and made again within one batch is one path, and the disk tells what it is now.
    QStringList paths;
    QHash<QString, quint32> flagsOf;
    paths.reserve(changes.size());
    flagsOf.reserve(changes.size());
    bool rootReported = false;
    quint32 rootFlags = 0;
    for (const WatchedChange& change : changes) {
        // No flags means nothing is known, so every kind of change is assumed.
        const quint32 flags = change.flags ? change.flags : ~0u;
        if (samePath(change.path, root->fullPath())) {
            rootReported = true;
            rootFlags |= flags;
            continue;
        }
        // Paths outside this root, and passed-over names, are dropped here as well, since the
        // single-path entries skip the watcher's filter.
        if (isPassedOver(lastPathComponent(change.path)) || !isPathBelow(change.path, root->fullPath()))
            continue;
        auto it = flagsOf.find(change.path);
        if (it == flagsOf.end()) {
            flagsOf.insert(change.path, flags);
            paths.append(change.path);
        } else {
            it.value() |= flags;
        }
    }
    // A touch or a change of permissions keeps the root; only a root that is gone goes. One
    // whose folder was replaced (moved away and another made, or deleted and made again) is
    // read again, with every loaded folder below it.
    bool rereadRoot = false;
    if (rootReported) {
        // A root whose folder is gone leaves the sidebar, and nothing else in the batch is
        // applied.
        if (!checkIfDirectoryExists(root->fullPath())) {
            removeRootFolderItem(root);
            return;
        }
        // The root is read again only if its children were ever loaded.
        rereadRoot = root->isChildrenPopulated() && (mayBeReplaced(rootFlags) || root->namesAnotherFolderNow());
    }

    // The changes by folder row.
    struct Group {
        FolderItemPtr folder;
        QStringList paths;
    };
    std::vector<Group> groups;
    std::unordered_map<const FolderNavigatorItem*, std::size_t> groupOfFolder;
    FolderItemPtr lastFolder;
    QString lastParent;
    for (const QString& path : std::as_const(paths)) {
        // The parent path comes from the name with any trailing slashes removed first.
        const QString parent = parentPath(withoutTrailingSeparators(path));
        // A burst usually stays in one folder: its row is looked up once.
        if (!lastFolder || parent != lastParent) {
            lastParent = parent;
            lastFolder = loadedFolderAtPath(parent, root);
        }
        // Changes in folders that are not loaded are dropped; such a folder is read in full when
        // it is opened.
        if (!lastFolder || !lastFolder->isChildrenPopulated())
            continue;
        // Groups keep the order in which their folders were first reached.
        auto [it, added] = groupOfFolder.try_emplace(lastFolder.get(), groups.size());
        if (added)
            groups.push_back({ lastFolder, {} });
        groups[it->second].paths.append(path);
    }
    if (groups.empty() && !rereadRoot)
        return;

    TreeListView* list = sourceList();
    // One update covers every folder's removals, insertions and rereads.
    list->beginUpdates();
    // Loaded folders whose path may name another folder now: compared with the disk below.
    std::vector<FolderItemPtr> reread;
    for (const Group& group : groups) {
        const FolderItemPtr& folder = group.folder;
        std::vector<FolderItemPtr> gone;
        std::vector<FolderItemPtr> fresh;
        for (const QString& path : group.paths) {
            const PathExistence existence = checkIfPathExists(path);
            const FolderItemPtr child = folder->findChildAtPath(path);
            // A path gone from disk removes its row. Without a row, only a warning is logged.
            if (!existence.exists) {
                if (child)
                    gone.push_back(child);
                else
                    appLog().warning(QStringLiteral("Item to be removed %1 doesn't exist").arg(fileName(path)));
                continue;
            }
            if (child) {
                // When the kind is the same, a file needs nothing; a loaded folder is reread if
                // its name was made, moved or removed, or if its identity changed.
                if (child->isDirectory() == existence.isDir) {
                    // A modified file changes nothing; a folder put in the place of another
                    // is listed again.
                    if (child->isDirectory() && child->isChildrenPopulated() && (mayBeReplaced(flagsOf.value(path)) || child->namesAnotherFolderNow()))
                        reread.push_back(child);
                    continue;
                }
                // A file where a folder was, or the other way round: another row.
                gone.push_back(child);
            }
            // The listing would not show a skipped name.
            if (m_filterService->shouldSkipName(lastPathComponent(path)))
                continue;
            FolderItemPtr row = FolderNavigatorItem::create(path);
            row->setIsDirectory(existence.isDir);
            row->setFolderParent(folder);
            row->setRootFolder(folder->rootFolder());
            fresh.push_back(std::move(row));
        }
        // Removals go first, so that a row replaced by another kind leaves before its successor
        // with the same path is indexed.
        removeChildRows(folder, gone);
        insertChildRows(folder, fresh);
    }
    if (rereadRoot) {
        // A deep sync of the root reaches every loaded folder, so the single rereads are not
        // needed.
        syncLoadedFolder(root, true);
    } else {
        for (const FolderItemPtr& folder : reread) {
            // Still in the tree (a folder listed above may have dropped it).
            if (findItemAtPath(folder->fullPath(), root) == folder)
                syncLoadedFolder(folder, true);
        }
    }
    list->endUpdates();
}

void FoldersNavigator::insertChildRows(const FolderItemPtr& folder, const std::vector<FolderItemPtr>& rows)
{
    // Nothing to insert means no view update either.
    if (rows.empty())
        return;
    QList<int> indexes;
    indexes.reserve(qsizetype(rows.size()));
    // The positions come back ascending and are the very ones the model used, so the view and the
    // model agree.
    for (std::size_t position : folder->insertChildrenInListingOrder(rows))
        indexes.append(int(position));
    sourceList()->insertItemsAtIndexes(indexes, folder);
}

void FoldersNavigator::rescanLoadedFolder(const QString& path, const FolderItemPtr& root)
{
    // A rescan is shallow: only this folder's entries, plus subfolders whose path now names a
    // different folder.
    syncLoadedFolder(loadedFolderAtPath(path, root), false);
}

void FoldersNavigator::syncLoadedFolder(const FolderItemPtr& folder, bool deep)
{
    if (!folder || !folder->isChildrenPopulated())
        return;
    // Taken before the listing, as when the folder was first read.
    const std::optional<FolderNavigatorItem::Identity> identity = FolderNavigatorItem::identityOfFolder(folder->fullPath());
    // Unreadable now (gone, say): its parent's changes tell.
    const auto entries = m_filterService->getFilteredContentsForDirectoryAtPath(folder->fullPath());
    if (!entries)
        return;
    // The identity is stored only once the listing succeeded.
    folder->setFolderIdentity(identity);
    QHash<QString, bool> listed; // path -> is a folder
    listed.reserve(qsizetype(entries->size()));
    for (const FolderEntry& entry : *entries)
        listed.insert(entry.path, entry.isDirectory);
    std::vector<FolderItemPtr> gone;
    QSet<QString> kept;
    for (const TreeListItemPtr& child : folder->children()) {
        const FolderItemPtr row = asFolderItem(child);
        if (!row)
            continue;
        const auto it = listed.constFind(row->fullPath());
        // A row absent from the listing, or of another kind than its entry, is replaced.
        if (it == listed.constEnd() || it.value() != row->isDirectory())
            gone.push_back(row);
        else
            kept.insert(row->fullPath());
    }
    std::vector<FolderItemPtr> fresh;
    for (const FolderEntry& entry : *entries) {
        if (kept.contains(entry.path))
            continue;
        // Marking each new path stops a listing that names a path twice from making two rows.
        kept.insert(entry.path);
        FolderItemPtr row = FolderNavigatorItem::create(entry.path);
        row->setIsDirectory(entry.isDirectory);
        row->setFolderParent(folder);
        row->setRootFolder(folder->rootFolder());
        fresh.push_back(std::move(row));
    }
    TreeListView* list = sourceList();
    list->beginUpdates();
    removeChildRows(folder, gone);
    insertChildRows(folder, fresh);
    // The subfolders are visited after the removals, so that dropped rows are not synced. A deep
    // sync visits every loaded subfolder; a shallow one visits only those now naming a different
    // folder.
    for (const TreeListItemPtr& child : folder->children()) {
        const FolderItemPtr row = asFolderItem(child);
        if (row && row->isDirectory() && row->isChildrenPopulated() && (deep || row->namesAnotherFolderNow()))
            syncLoadedFolder(row, deep);
    }
    list->endUpdates();
}

// ---- ignore rules ---------------------------------------------------------------------

void FoldersNavigator::ignoreRulesChanged()
{
    // One apply of the Navigator pane announces each of its two settings: one refresh for both.
    if (m_ignoreRulesRefreshPending)
        return;
    // Changes seen before the timer fires are merged into one refresh on the next turn.
    m_ignoreRulesRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_ignoreRulesRefreshPending = false;
        applyIgnoreRules();
    });
}

void FoldersNavigator::applyIgnoreRules()
{
    // A new service object makes any worker listing still running be read again (see
    // rootReadOnWorker).
    m_filterService = std::make_shared<TVXFileSystemFilterService>();
    TreeListView* list = sourceList();
    list->beginUpdates();
    for (const FolderItemPtr& root : rootFolders())
        relistLoadedFolder(root);
    list->endUpdates();
}

void FoldersNavigator::relistLoadedFolder(const FolderItemPtr& folder)
{
    if (!folder || !folder->isChildrenPopulated())
        return;
    // The listing follows the new rules; rows it no longer names leave below.
    const std::vector<FolderEntry> entries = urlsGenerator(folder->fullPath());
    QSet<QString> listed;
    listed.reserve(qsizetype(entries.size()));
    for (const FolderEntry& entry : entries)
        listed.insert(entry.path);
    // Rows the rules now hide go (with what is below them)...
    std::vector<FolderItemPtr> hidden;
    for (const TreeListItemPtr& child : folder->children()) {
        const FolderItemPtr row = asFolderItem(child);
        if (row && !listed.contains(row->fullPath()))
            hidden.push_back(row);
    }
    removeChildRows(folder, hidden);
    // ...and entries they no longer hide come in at their place in the listing.
    TreeListView* list = sourceList();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (folder->findChildAtPath(entries[i].path))
            continue;
        FolderItemPtr row = FolderNavigatorItem::create(entries[i].path);
        row->setIsDirectory(entries[i].isDirectory);
        row->setFolderParent(folder);
        row->setRootFolder(folder->rootFolder());
        // Entry i goes at position i, clamped to the end, on the assumption that the kept rows are
        // in listing order. For example, children [a, c] with entries [a, b, c] put b at 1.
        const std::size_t at = std::min(i, folder->numberOfChildren());
        folder->insertChildItem(row, at);
        list->insertItemsAtIndexes({ int(at) }, folder);
    }
    // Every folder child is visited; one whose children are not loaded returns at once.
    for (const TreeListItemPtr& child : folder->children()) {
        const FolderItemPtr row = asFolderItem(child);
        if (row && row->isDirectory())
            relistLoadedFolder(row);
    }
}

// ---- single rows ----------------------------------------------------------------------

void FoldersNavigator::insertChildItemAtPath(const std::optional<QString>& path, const FolderItemPtr& parent, bool isDirectory)
{
    // Nothing happens when the parent's children are not loaded or the parent already has a row
    // for the path.
    if (!path || !parent || !parent->isChildrenPopulated() || parent->findChildAtPath(*path))
        return;
    // The listing would not show it: neither does a watched change.
    if (m_filterService->shouldSkipName(lastPathComponent(*path)))
        return;
    FolderItemPtr child = FolderNavigatorItem::create(*path);
    child->setIsDirectory(isDirectory);
    child->setFolderParent(parent);
    child->setRootFolder(parent->rootFolder());
    TreeListView* list = sourceList();
    list->beginUpdates();
    insertChildRows(parent, { child });
    list->endUpdates();
}

void FoldersNavigator::removeChildItemAtPath(const QString& path, const FolderItemPtr& parent)
{
    const FolderItemPtr child = parent ? parent->findChildAtPath(path) : nullptr;
    // The position is taken before removal, so the view is told the row's old index.
    const std::optional<int> index = child ? child->indexInParent() : std::nullopt;
    if (!index || *index < 0) {
        appLog().warning(QStringLiteral("Item to be removed %1 doesn't exist").arg(fileName(path)));
        return;
    }
    TreeListView* list = sourceList();
    list->beginUpdates();
    parent->removeChildItem(child.get());
    list->removeItemsAtIndexes({ *index }, parent);
    // The title is still readable, because `child` holds the row after it has left.
    appLog().info(QStringLiteral("Deleted item ") + child->title());
    list->endUpdates();
}

void FoldersNavigator::removeChildRows(const FolderItemPtr& folder, const std::vector<FolderItemPtr>& rows)
{
    if (rows.empty())
        return;
    // Their positions in one pass over the folder's children.
    std::unordered_set<const TreeListItem*> leaving;
    leaving.reserve(rows.size());
    for (const FolderItemPtr& row : rows)
        leaving.insert(row.get());
    std::vector<std::size_t> positions;
    positions.reserve(rows.size());
    QList<int> indexes;
    indexes.reserve(qsizetype(rows.size()));
    const auto& children = folder->children();
    // One scan gives ascending positions. Rows that are not children of `folder` are skipped
    // without a warning.
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (leaving.count(children[i].get())) {
            positions.push_back(i);
            indexes.append(int(i));
        }
    }
    TreeListView* list = sourceList();
    list->beginUpdates();
    // Model and view are given the same positions within one update.
    folder->removeChildItemsAtIndexes(positions);
    list->removeItemsAtIndexes(indexes, folder);
    for (const FolderItemPtr& row : rows)
        appLog().info(QStringLiteral("Deleted item ") + row->title());
    list->endUpdates();
}

FolderItemPtr FoldersNavigator::findItemAtPath(const QString& path, const FolderItemPtr& under) const
{
    // A path not below `under` gives null at once.
    if (!under || !isPathBelow(path, under->fullPath()))
        return nullptr;
    // Down the loaded rows one name at a time, each found through its folder's index.
    const QString base = withoutTrailingSeparators(under->fullPath());
    const QString target = withoutTrailingSeparators(path);
    // Each step is a full path one name longer. For example, under "/r", the path "/r/a/b" looks
    // up "/r/a" and then "/r/a/b"; under "/" the search starts after the leading slash.
    const qsizetype start = base == QLatin1String("/") ? 1 : base.size() + 1;
    FolderItemPtr current = under;
    qsizetype from = start;
    while (current) {
        const qsizetype slash = target.indexOf(QLatin1Char('/'), from);
        const QString step = slash < 0 ? target : target.left(slash);
        FolderItemPtr next = current->findChildAtPath(step);
        // The walk stops with null at the first folder along the way that is not loaded or has no
        // such child.
        if (slash < 0 || !next)
            return next;
        current = next;
        from = slash + 1;
    }
    return nullptr;
}

// ---- revealing ----------------------------------------------------------------------

FolderItemPtr FoldersNavigator::revealItemAtPath(const QString& path, const FolderItemPtr& parent, std::vector<FolderItemPtr>& expandedItems)
{
    std::vector<FolderItemPtr> children;
    if (parent) {
        for (const TreeListItemPtr& child : parent->children()) {
            FolderItemPtr folder = asFolderItem(child);
            // A child that is not a folder row empties the list, so nothing below this parent is
            // searched.
            if (!folder) {
                children.clear();
                break;
            }
            children.push_back(folder);
        }
    }
    TreeListView* list = sourceList();
    FolderItemPtr found;
    for (const FolderItemPtr& child : children) {
        if (samePath(child->fullPath(), path)) {
            selectItem(child, true);
            // While expanded rows are being restored, the row is only selected and no document is
            // opened.
            if (!m_isRestoringExpandedItems && m_host) {
                QPointer<FoldersNavigator> self(this);
                m_host->openDocumentWithContentsOfURL(asFileURL(child->fullPath()), true,
                    [self, child](SidebarDocument* document, bool, const std::optional<SidebarOpenError>& error) {
                        if (self)
                            self->completeOpen(child, false, document, error);
                    });
            }
            found = child;
            break;
        }
        // A folder on the way is expanded for the walk and noted in expandedItems.
        if (child->isDirectory() && isPathBelow(path, child->fullPath())) {
            if (!list->isItemExpanded(child)) {
                expandedItems.push_back(child);
                list->expandItem(child);
            }
            found = revealItemAtPath(path, child, expandedItems);
        }
    }
    // Folders opened only to get through close again.
    for (const FolderItemPtr& opened : expandedItems)
        list->collapseItem(opened);
    return found;
}

FolderItemPtr FoldersNavigator::selectItemWithPath(const QString& path)
{
    TreeListView* list = sourceList();
    list->beginUpdates();
    FolderItemPtr found;
    // Roots are tried in order, and the first one that yields a row wins.
    for (const FolderItemPtr& root : rootFolders()) {
        if (!isPathBelow(path, root->fullPath()))
            continue;
        std::vector<FolderItemPtr> expanded;
        found = revealItemAtPath(path, root, expanded);
        if (found)
            break;
    }
    if (found)
        selectItem(found, false);
    list->endUpdates();
    return found;
}

void FoldersNavigator::openPathChosenInQuickOpen(const QString& path)
{
    if (selectItemWithPath(path) || !m_host)
        return;
    // Listed by the search before the tree has its row (a change not applied yet): opened
    // as the row would open it, a failure shown.
    QPointer<FoldersNavigator> self(this);
    m_host->openDocumentWithContentsOfURL(asFileURL(path), true,
        [self, path](SidebarDocument* document, bool, const std::optional<SidebarOpenError>& error) {
            if (self)
                self->setIsQuickOpenInProgress(false);
            if (error) {
                if (self && self->m_host)
                    self->m_host->showErrorLoadingItem(*error, lastPathComponent(path), path);
                return;
            }
            if (document)
                document->setIsQuickOpen(false);
        });
}

// ---- the menu and its actions ----------------------------------------------------------

std::unique_ptr<QMenu> FoldersNavigator::menuItemForItem(const TreeListItemPtr& item)
{
    const FolderItemPtr folder = asFolderItem(item);
    if (!folder)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    // Each entry calls the member action on the item the menu was made for. Parenting the entry to
    // the menu frees it with the menu.
    auto add = [&](const QString& title, void (FoldersNavigator::*action)(const TreeListItemPtr&)) {
        QAction* entry = newMenuItemWithTitle(title, item, [this, action](const TreeListItemPtr& target) { (this->*action)(target); });
        entry->setParent(menu.get());
        menu->addAction(entry);
    };
    const bool isFolder = folder->isDirectory();
    if (isFolder) {
        add(QStringLiteral("Open"), &FoldersNavigator::openFolder);
        add(QStringLiteral("Open in New Window..."), &FoldersNavigator::open);
    } else {
        add(QStringLiteral("Open"), &FoldersNavigator::open);
    }
    menu->addSeparator();
    add(QStringLiteral("Add to Favorites"), &FoldersNavigator::addToFavorites);
    add(QStringLiteral("Show in File Manager"), &FoldersNavigator::showInFinder);
    if (isFolder) {
        menu->addSeparator();
        add(QStringLiteral("New File..."), &FoldersNavigator::newFile);
        add(QStringLiteral("New Folder..."), &FoldersNavigator::newFolder);
    }
    add(QStringLiteral("Rename"), &FoldersNavigator::rename);
    menu->addSeparator();
    // Only a row without a folder parent, that is a root, can be removed from the sidebar.
    if (!folder->folderParent())
        add(QStringLiteral("Remove from Sidebar"), &FoldersNavigator::removeRootFolderFromSidebar);
    add(QStringLiteral("Delete..."), &FoldersNavigator::deleteItem);
    if (isFolder) {
        menu->addSeparator();
        add(QStringLiteral("Collapse All"), &FoldersNavigator::collapseAllChildren);
        menu->addSeparator();
        add(QStringLiteral("Set as Base Folder"), &FoldersNavigator::setAsBaseFolder);
    }
    return menu;
}

void FoldersNavigator::rename(const TreeListItemPtr& item)
{
    if (!asFolderItem(item))
        return;
    TreeListView* list = sourceList();
    // The selected row is edited, not looked up from `item`.
    list->editRow(list->selectedRow());
}

void FoldersNavigator::addToFavorites(const TreeListItemPtr& item)
{
    const FolderItemPtr folder = asFolderItem(item);
    if (folder && m_favorites)
        m_favorites->addPathToFavorites(folder->fullPath());
}

void FoldersNavigator::newFile(const TreeListItemPtr& item)
{
    createItemOfType(QStringLiteral("file"), asFolderItem(item));
}

void FoldersNavigator::newFolder(const TreeListItemPtr& item)
{
    createItemOfType(QStringLiteral("folder"), asFolderItem(item));
}

void FoldersNavigator::createItemOfType(const QString& type, const FolderItemPtr& folder)
{
    if (!folder || !m_newItemDialog)
        return;
    // A cancelled dialog answers nothing, and nothing is created or logged.
    const std::optional<QString> created = m_newItemDialog(type, folder->fullPath());
    if (!created)
        return;
    // A name such as "notes/today.md" made a folder too: the row that appears here is "notes".
    const QString base = withoutTrailingSeparators(folder->fullPath());
    QString top = *created;
    bool topIsFolder = type != QLatin1String("file");
    if (isPathBelow(*created, base)) {
        // For example, base "/w" and created "/w/notes/today.md" give the relative path
        // "notes/today.md". Its slash at 5 makes the top "/w/notes", a folder.
        const QString relative = created->mid(base.size() + 1);
        const qsizetype slash = relative.indexOf(QLatin1Char('/'));
        if (slash > 0) {
            top = base + QLatin1Char('/') + relative.left(slash);
            topIsFolder = true;
        }
    }
    if (type == QLatin1String("file")) {
        if (m_host) {
            QPointer<FoldersNavigator> self(this);
            // A new file's row is inserted only after its document opened; a failed open leaves
            // the tree as it was.
            m_host->openDocumentWithContentsOfURL(asFileURL(*created), true,
                [self, folder, top, topIsFolder](SidebarDocument* document, bool, const std::optional<SidebarOpenError>&) {
                    if (!self || !document)
                        return;
                    document->setDefaultSaveLocationURL(asFileURL(folder->fullPath()));
                    self->insertChildItemAtPath(top, folder, topIsFolder);
                });
        }
    } else {
        // A folder's row is inserted at once, with no document opened.
        insertChildItemAtPath(top, folder, true);
    }
    appLog().info(QStringLiteral("Created %1 %2").arg(type, lastPathComponent(*created)));
}

} // namespace penwick
