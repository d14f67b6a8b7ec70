/*
 * Watches one folder tree through inotify, one watch per folder, and turns kernel events into
 * (path, flags) reports. The reports are batched and handed to a callback when a latency timer
 * fires. Walks on the thread pool add watches and list folders breadth first, and finishWalk
 * registers their results on the watcher's thread in slices. While any walk or an overflow re-read
 * is pending, incoming events wait in m_early and are processed once both are done. m_dirs maps
 * each watch to its Folder (path, known names), and m_watchOfPath maps paths back. Folders left
 * unwatched at the watch limit are kept in m_unwatched and m_growing and can be picked up later by
 * grow. When the root is lost, every watch is dropped until deliver finds the root again.
 */
#include "sidebar/FileWatcher.h"

#include "sidebar/WatchShare.h"

#include "Extensions/FileManagerAdditions.h"
#include "Extensions/StringAdditions.h"
#include "platform/FileNames.h"
#include "common/AppLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace penwick {

using platform::FileWatchEngine;
using platform::FileWatchEvent;

namespace {

struct Listing {
    // Every entry except . and .., decoded to Qt strings.
    QSet<QString> names;
    QSet<QString> folders; // the names of the sub-folders (links not followed)
};

// Returns nullopt when the folder cannot be opened. Names are decoded with the same scheme used to
// encode the folder path, so they join back onto Qt paths.
std::optional<Listing> listFolder(const QString& folderPath)
{
    const QByteArray folder = platform::encodeFileName(folderPath);
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return std::nullopt;
    Listing listing;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        const QString decoded = platform::decodeFileName(QByteArray(name));
        listing.names.insert(decoded);
        bool isDir = entry->d_type == DT_DIR;
        // Some file systems leave the type unknown; lstat then decides. With lstat, a link to a
        // folder is not counted as a folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info;
            isDir = ::lstat((folder + '/' + name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (isDir)
            listing.folders.insert(decoded);
    }
    ::closedir(dir);
    return listing;
}

QString standardized(const QString& path)
{
    // Expands a leading tilde and cleans the path, dropping any trailing slash and any . and ..
    // parts. The root then compares equal to folder paths built by joining names onto it.
    QString clean = QDir::cleanPath(stringByExpandingTildeInPath(path));
    return clean;
}

} // namespace

// A walk of a folder tree on a worker thread: the first one of the root, and one for each
// folder that comes in later. Shared between the watcher and the worker.
struct FileWatcher::Walk {
    struct Found {
        int watch;
        QString path;
        QSet<QString> names;
        bool listed = false;
    };
    // The first of tops. Its device and inode are recorded at the start of the walk, so the walk
    // can later tell whether the folder was replaced.
    QString top;
    QStringList tops;
    QString root; // followed when it is a link
    bool isRoot = false;
    // A walk of folders left out earlier, run under a budget. When it finishes it clears
    // m_growing.
    bool regrow = false;
    // The root walk after the root came back. It ends with a RootChanged report.
    bool rewatch = false;
    // Reports every entry found as made. Used for a folder that appeared after the watching began,
    // since no event told of its contents.
    bool reportContents = false;
    // The most watches to add; -1 means no limit.
    int budget = -1;
    // Guards cancelled, published and the results handed over between the worker and the watcher.
    QMutex mutex;
    bool cancelled = false;
    // Set only when results are stored and the walk was not cancelled. The worker posts finishWalk
    // only in that case.
    bool published = false;
    std::vector<Found> found;
    std::vector<std::pair<QString, quint32>> contents; // what the walk found, to report as made
    dev_t device = 0;
    ino_t inode = 0;
    // errno of the first watch that failed for a reason other than the limit, or 0 if none failed.
    int failure = 0;
    QString failedPath;
    QStringList leftOut; // not watched: no watch left, or the budget spent
    bool hitLimit = false;
    int added = 0;
    // Taken over by the watcher, which registers `found` a slice per turn from `next` on.
    bool taken = false;
    // Turns false when the top was moved or replaced during the walk. Its watches are then
    // released instead of registered.
    bool current = true;
    std::size_t next = 0;

    // Gives back only the watches not yet registered, those from next onward, because the earlier
    // ones already belong to m_dirs. Callers hold the mutex.
    void releaseAll()
    {
        std::vector<int> watches;
        for (std::size_t i = next; i < found.size(); ++i)
            watches.push_back(found[i].watch);
        FileWatchEngine::shared().releaseWatches(std::move(watches));
        found.clear();
        next = 0;
    }
    void run();
};

void FileWatcher::Walk::run()
{
    std::vector<Found> results;
    std::vector<std::pair<QString, quint32>> made;
    int firstFailure = 0;
    QString firstFailedPath;
    QStringList notWatched;
    bool limit = false;
    int count = 0;
    struct stat topInfo;
    // stat follows a link, so a linked top is identified by the folder it points to.
    if (::stat(platform::encodeFileName(top).constData(), &topInfo) == 0) {
        device = topInfo.st_dev;
        inode = topInfo.st_ino;
    }
    // Level by level, so that at the limit of watches the top levels are the ones watched.
    std::deque<QString> pending(tops.begin(), tops.end());
    while (!pending.empty()) {
        {
            QMutexLocker lock(&mutex);
            if (cancelled)
                break;
        }
        // Once the budget is spent, the rest of the queue is recorded as not watched rather than
        // dropped.
        if (budget >= 0 && count >= budget) {
            notWatched.append(QStringList(pending.begin(), pending.end()));
            break;
        }
        const QString folder = std::move(pending.front());
        pending.pop_front();
        // Watch first, then list, so that nothing made in between is missed. The root is
        // followed when it is a link; links inside it are not.
        const int watch = FileWatchEngine::shared().addWatch(folder, folder == root);
        if (watch == -ENOSPC) {
            // This folder and every one still queued (and so all below them) stay unwatched.
            limit = true;
            notWatched.append(folder);
            notWatched.append(QStringList(pending.begin(), pending.end()));
            break;
        }
        // Any other failure skips the folder, and everything below it, because it is never listed.
        // Only the first failure is kept for the log.
        if (watch < 0) {
            if (!firstFailure) {
                firstFailure = -watch;
                firstFailedPath = folder;
            }
            continue;
        }
        // A folder that is watched but cannot be listed is still registered, marked unlisted. Its
        // move and delete events are then reported without a name check.
        std::optional<Listing> listing = listFolder(folder);
        Found entry { watch, folder, {}, listing.has_value() };
        if (listing) {
            for (const QString& name : listing->folders)
                pending.push_back(folder + QLatin1Char('/') + name);
            if (reportContents) {
                for (const QString& name : listing->names)
                    made.emplace_back(folder + QLatin1Char('/') + name, ItemCreated | (listing->folders.contains(name) ? quint32(ItemIsDirectory) : 0u));
            }
            entry.names = std::move(listing->names);
        }
        results.push_back(std::move(entry));
        ++count;
    }
    // Results are handed over under the lock, so a cancel from the watcher's thread sees either
    // none of them or all of them.
    QMutexLocker lock(&mutex);
    found = std::move(results);
    contents = std::move(made);
    failure = firstFailure;
    failedPath = firstFailedPath;
    leftOut = std::move(notWatched);
    hitLimit = limit;
    added = count;
    // Cancelled meanwhile: nobody will take these watches, so they are given back here.
    if (cancelled) {
        releaseAll();
        return;
    }
    published = true;
}

FileWatcher::FileWatcher(const QString& path, Callback callback, double latencySeconds, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_root(standardized(path))
    , m_callback(std::move(callback))
{
    m_timer.setSingleShot(true);
    // Latency in seconds becomes milliseconds; 0.5 gives 500. Reports made within that time go out
    // as one batch.
    m_timer.setInterval(int(latencySeconds * 1000));
    connect(&m_timer, &QTimer::timeout, this, &FileWatcher::deliver);

    FileWatchEngine& engine = FileWatchEngine::shared(); // made here, on this thread
    engine.addClient(this);
    WatchShare::shared().add(this);

    // The root walk starts at once. ready() is emitted when its folders are registered.
    startWalk({ m_root }, true, false);
}

void FileWatcher::startWalk(const QStringList& tops, bool isRoot, bool reportContents, int budget, bool regrow, bool rewatch)
{
    auto walk = std::make_shared<Walk>();
    walk->rewatch = rewatch;
    walk->top = tops.value(0);
    walk->tops = tops;
    walk->root = m_root;
    walk->isRoot = isRoot;
    walk->regrow = regrow;
    walk->budget = budget;
    walk->reportContents = reportContents;
    // The walk stays in m_walks until it is finished. While the list is not empty, events wait in
    // m_early.
    m_walks.push_back(walk);
    QPointer<FileWatcher> self(this);
    QThreadPool::globalInstance()->start([walk, self] {
        walk->run();
        {
            QMutexLocker lock(&walk->mutex);
            // An unpublished walk was cancelled and has already released its watches in run.
            if (!walk->published)
                return;
        }
        // Runs on the application object's thread. If the watcher is gone by then, the walk's
        // watches are released instead.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, walk] {
                if (self)
                    self->finishWalk(walk);
                else {
                    QMutexLocker lock(&walk->mutex);
                    walk->releaseAll();
                }
            },
            Qt::QueuedConnection);
    });
}

FileWatcher::~FileWatcher()
{
    close();
}

void FileWatcher::close()
{
    if (m_closed)
        return;
    // Idempotent, since the destructor calls it too. m_closed stops every method that could start
    // new work.
    m_closed = true;
    *m_alive = false;
    m_recovery.reset();
    m_timer.stop();
    m_batch.clear();
    m_early.clear();
    m_unwatched.clear();
    m_growing.clear();
    FileWatchEngine::shared().removeClient(this);
    dropWalksAndWatches();
    WatchShare::shared().remove(this);
}

void FileWatcher::dropWalksAndWatches()
{
    for (const std::shared_ptr<Walk>& walk : m_walks) {
        QMutexLocker lock(&walk->mutex);
        walk->cancelled = true;
        // A walk still running only gets the cancel flag and releases its own watches in run. A
        // finished one, published or taken over, is released here.
        if (walk->published || walk->taken)
            walk->releaseAll();
    }
    m_walks.clear();
    std::vector<int> watches;
    watches.reserve(m_dirs.size());
    for (const auto& [watch, folder] : m_dirs)
        watches.push_back(watch);
    // The engine gets back every registered watch, and WatchShare is told once they are free.
    FileWatchEngine::shared().releaseWatches(std::move(watches), [] { WatchShare::shared().watchesFreed(); });
    m_dirs.clear();
    m_watchOfPath.clear();
}

int FileWatcher::watchOfFolder(const QString& folderPath) const
{
    auto it = m_watchOfPath.find(folderPath);
    return it == m_watchOfPath.end() ? -1 : it->second;
}

void FileWatcher::finishWalk(const std::shared_ptr<Walk>& walk)
{
    auto it = std::find(m_walks.begin(), m_walks.end(), walk);
    // A walk that is no longer in m_walks was dropped, or the watcher has closed. Either way its
    // watches go back.
    if (m_closed || it == m_walks.end()) {
        QMutexLocker lock(&walk->mutex);
        walk->releaseAll();
        return;
    }
    // Runs on the first turn only. taken marks the walk as handed over, so a later drop releases
    // it from next onward.
    if (!walk->taken) {
        {
            QMutexLocker lock(&walk->mutex);
            walk->taken = true;
            walk->published = false;
        }
        if (!walk->isRoot && !walk->regrow) {
            // A folder moved away or replaced while it was walked is not this tree's any more.
            struct stat info;
            // Checked only for walks that are neither the root nor a regrow. The root may be a
            // followed link, and a regrow has many tops.
            walk->current = ::lstat(platform::encodeFileName(walk->top).constData(), &info) == 0 && S_ISDIR(info.st_mode)
                && info.st_dev == walk->device && info.st_ino == walk->inode;
        }
        m_dirs.reserve(m_dirs.size() + walk->found.size());
        m_watchOfPath.reserve(m_watchOfPath.size() + walk->found.size());
    }
    // A big tree's folders are taken in a slice per turn; its events wait meanwhile.
    constexpr std::size_t foldersPerTurn = 4000;
    // 10,000 folders take three turns: 4000, 4000, then 2000.
    const std::size_t end = std::min(walk->found.size(), walk->next + foldersPerTurn);
    std::vector<int> unused;
    for (; walk->next < end; ++walk->next) {
        Walk::Found& folder = walk->found[walk->next];
        if (!walk->current || m_dirs.count(folder.watch)) {
            // Gone, or already watched under this or another name (a move seen in two halves).
            unused.push_back(folder.watch);
            continue;
        }
        m_watchOfPath[folder.path] = folder.watch;
        m_dirs[folder.watch] = Folder { folder.path, std::move(folder.names), folder.listed };
    }
    FileWatchEngine::shared().releaseWatches(std::move(unused));
    if (walk->next < walk->found.size()) {
        // The next slice runs on a later turn of the event loop. The walk stays in m_walks, so
        // events keep waiting.
        QTimer::singleShot(0, this, [this, walk] { finishWalk(walk); });
        return;
    }
    m_walks.erase(it);
    walk->found.clear();
    walk->next = 0;
    std::vector<std::pair<QString, quint32>> contents = std::move(walk->contents);
    const bool wasFull = isWatchedInFull();
    const int leftOutBefore = int(m_unwatched.size() + m_growing.size());
    // A regrow's tops leave m_growing. Those it could not watch come back through leaveOut.
    if (walk->regrow)
        m_growing.clear();
    // A walk gone stale reports nothing, and its left-out folders are not kept.
    if (walk->current) {
        for (const auto& [path, flags] : contents)
            report(path, flags);
        leaveOut(walk->leftOut);
    }
    // Counts as the root only when the failed folder is the root itself. A failing subfolder
    // during the root walk logs as a warning.
    if (walk->failure)
        noteWatchFailure(walk->failedPath, walk->failure, walk->isRoot && walk->failedPath == walk->top);
    if (walk->hitLimit) {
        // Found no room at all: no use trying again until watches come free.
        if (walk->regrow && walk->added == 0)
            m_stalled = true;
        WatchShare::shared().limitReached();
    } else if (!walk->leftOut.isEmpty()) {
        WatchShare::shared().scheduleRebalance();
    }
    coverageMayHaveChanged(wasFull, leftOutBefore);
    if (walk->isRoot)
        m_ready = true;
    // Whatever happened in the new folder before its watches were set is for the listener
    // to read from the disk; a folder gone again before it was watched is lost again.
    if (walk->rewatch && !m_closed) {
        // The root may have gone again by now, in which case m_rootLost is set again.
        if (watchOfFolder(m_root) < 0)
            m_rootLost = !checkIfDirectoryExists(m_root);
        report(m_root, RootChanged | ItemIsDirectory);
    }
    // Events held back during the walk are processed now, unless another walk or a re-read is
    // still pending.
    processEarlyEvents();
    if (walk->isRoot && !m_closed)
        emit ready();
}

void FileWatcher::noteWatchFailure(const QString& folderPath, int error, bool isRoot)
{
    // A folder that vanished while it was being watched is no failure worth a word; the
    // root that cannot be watched is.
    if (isRoot)
        appLog().error(QStringLiteral("Cannot watch \"%1\" for changes: %2").arg(folderPath, QString::fromLocal8Bit(strerror(error))));
    else if (error != ENOENT && error != ENOTDIR)
        appLog().warning(QStringLiteral("Cannot watch \"%1\": %2").arg(folderPath, QString::fromLocal8Bit(strerror(error))));
}

void FileWatcher::fileWatchEvents(const std::vector<FileWatchEvent>& events)
{
    if (m_closed)
        return;
    // While a walk runs, its folders' events could not be told apart: they wait for it. So do
    // they while the folders are re-read after lost events, to apply to what was read.
    if (!m_walks.empty() || m_recovery) {
        m_early.insert(m_early.end(), events.begin(), events.end());
        return;
    }
    process(events);
}

// Strictly below: /a/b is inside /a, but /a itself and /ab are not.
bool FileWatcher::isInside(const QString& path, const QString& folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

void FileWatcher::process(const std::vector<FileWatchEvent>& events)
{
    const bool wasFull = isWatchedInFull();
    const int leftOutBefore = int(m_unwatched.size() + m_growing.size());
    // Pairs the two halves of a folder move within this batch by their cookie.
    std::unordered_map<quint32, QString> movedAway; // cookie -> old folder path
    bool overflowed = false;
    bool freed = false;
    for (const FileWatchEvent& event : events) {
        if (m_closed)
            return;
        // An overflow anywhere means events were lost. The re-read starts once the rest of the
        // batch is done.
        if (event.mask & IN_Q_OVERFLOW) {
            overflowed = true;
            continue;
        }
        auto it = m_dirs.find(event.watch);
        // Events for watches no longer in m_dirs are dropped.
        if (it == m_dirs.end())
            continue;
        if (event.mask & IN_IGNORED) {
            // The path may be another folder's by now (one moved onto it).
            auto byPath = m_watchOfPath.find(it->second.path);
            if (byPath != m_watchOfPath.end() && byPath->second == event.watch)
                m_watchOfPath.erase(byPath);
            const bool wasRoot = it->second.path == m_root;
            m_dirs.erase(it);
            freed = true;
            // Gone without a word about it (the file system was unmounted, say).
            if (wasRoot && !m_rootLost) {
                report(m_root, RootChanged | ItemRemoved | ItemIsDirectory);
                loseRoot();
            }
            continue;
        }
        Folder& folder = it->second;
        const bool isDir = event.mask & IN_ISDIR;
        const quint32 dirFlag = isDir ? quint32(ItemIsDirectory) : 0u;
        if (event.name.isEmpty()) {
            // About the watched folder itself: its parent reports it, except for the root.
            if (folder.path != m_root)
                continue;
            if (event.mask & IN_DELETE_SELF) {
                report(m_root, RootChanged | ItemRemoved | ItemIsDirectory);
                loseRoot();
            } else if (event.mask & IN_MOVE_SELF) {
                report(m_root, RootChanged | ItemRenamed | ItemIsDirectory);
                loseRoot();
            } else if (event.mask & IN_ATTRIB)
                report(m_root, ItemAttributesChanged | ItemIsDirectory);
            continue;
        }
        const QString path = folder.path + QLatin1Char('/') + event.name;
        if (event.mask & IN_CREATE) {
            // The walk's listing may already hold a name made just after its watch was set. Such a
            // name is not reported twice.
            const bool known = folder.names.contains(event.name);
            folder.names.insert(event.name);
            if (!known)
                report(path, ItemCreated | dirFlag);
            // A new folder gets a walk of its own that reports what it holds, unless it is watched
            // already.
            if (isDir && watchOfFolder(path) < 0)
                watchSubtree(path, true);
        } else if (event.mask & IN_MOVED_FROM) {
            // A name the tree no longer holds was reported gone already (by a re-read).
            if (folder.names.remove(event.name) || !folder.listed)
                report(path, ItemRenamed | dirFlag);
            // The old path is kept under the cookie for the matching IN_MOVED_TO.
            if (isDir)
                movedAway[event.cookie] = path;
        } else if (event.mask & IN_MOVED_TO) {
            folder.names.insert(event.name);
            report(path, ItemRenamed | dirFlag);
            if (isDir) {
                auto from = movedAway.find(event.cookie);
                if (from != movedAway.end()) {
                    // A move within the tree keeps its watches. Paths below the old name are
                    // rewritten to the new one, left-out entries included.
                    remapSubtree(from->second, path);
                    moveLeftOut(from->second, path);
                    movedAway.erase(from);
                } else if (watchOfFolder(path) < 0) {
                    // A folder moved in from outside is walked like a new one, reporting its
                    // contents.
                    watchSubtree(path, true);
                }
            }
        } else if (event.mask & IN_DELETE) {
            if (folder.names.remove(event.name) || !folder.listed)
                report(path, ItemRemoved | dirFlag);
            // A deleted folder's own watch ends with IN_IGNORED, so only its left-out entries need
            // forgetting here.
            if (isDir)
                forgetLeftOut(path);
        } else if (event.mask & IN_CLOSE_WRITE) {
            // Reported when a file opened for writing is closed, not on each write.
            report(path, ItemModified);
        } else if (event.mask & IN_ATTRIB) {
            report(path, ItemAttributesChanged | dirFlag);
        }
    }
    // Folders moved out of the tree (their other half never came) go silent.
    if (!movedAway.empty()) {
        QSet<QString> gone;
        for (const auto& [cookie, path] : movedAway) {
            gone.insert(path);
            forgetLeftOut(path);
        }
        unwatchSubtrees(gone);
    }
    if (overflowed && !m_closed)
        recoverFromOverflow();
    if (m_closed)
        return;
    // WatchShare is told at most once per batch, however many watches ended.
    if (freed)
        WatchShare::shared().watchesFreed();
    coverageMayHaveChanged(wasFull, leftOutBefore);
}

// Everything tied to the old tree goes: walks, watches, queued events, the re-read and the
// left-out lists. rewatchRootIfBack starts over from the top.
void FileWatcher::loseRoot()
{
    m_rootLost = true;
    m_recovery.reset();
    m_early.clear();
    dropWalksAndWatches();
    m_unwatched.clear();
    m_growing.clear();
    m_stalled = false;
}

void FileWatcher::rewatchRootIfBack()
{
    if (!m_rootLost || m_closed)
        return;
    if (!checkIfDirectoryExists(m_root))
        return;
    m_rootLost = false;
    // With rewatch set, finishing the walk reports RootChanged, so the listener rereads the new
    // tree.
    startWalk({ m_root }, true, false, -1, false, true);
}

void FileWatcher::watchSubtree(const QString& folderPath, bool reportContents)
{
    startWalk({ folderPath }, false, reportContents);
}

void FileWatcher::unwatchSubtrees(const QSet<QString>& folderPaths)
{
    // One pass over the watched folders, each checked against the gone ones by its ancestors.
    std::vector<int> released;
    for (auto it = m_dirs.begin(); it != m_dirs.end();) {
        bool inside = false;
        // Climbs from each folder toward the root. For /r/a/b/c it tries /r/a/b/c, then /r/a/b,
        // then /r/a; the root itself is never checked.
        for (QString path = it->second.path; !path.isEmpty() && path.size() > m_root.size();) {
            if (folderPaths.contains(path)) {
                inside = true;
                break;
            }
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            if (slash <= 0)
                break;
            path.truncate(slash);
        }
        if (inside) {
            released.push_back(it->first);
            m_watchOfPath.erase(it->second.path);
            it = m_dirs.erase(it);
        } else {
            ++it;
        }
    }
    FileWatchEngine::shared().releaseWatches(std::move(released), [] { WatchShare::shared().watchesFreed(); });
}

void FileWatcher::remapSubtree(const QString& from, const QString& to)
{
    for (auto& [watch, folder] : m_dirs) {
        if (folder.path == from || isInside(folder.path, from)) {
            m_watchOfPath.erase(folder.path);
            // From /r/a to /r/z, /r/a/b becomes /r/z/b.
            folder.path = to + folder.path.mid(from.size());
            m_watchOfPath[folder.path] = watch;
        }
    }
}

// The re-read of the watched folders after the kernel dropped events: listed and compared on a
// worker thread, applied on the watcher's; events wait meanwhile.
struct FileWatcher::Recovery {
    struct Snapshot {
        int watch;
        QString path;
        QSet<QString> names;
    };
    struct Difference {
        int watch;
        QString path;
        QSet<QString> names; // as listed now
        QStringList gone;
        QStringList added;
        QSet<QString> addedFolders;
    };
    // Copied from m_dirs when the re-read starts.
    std::vector<Snapshot> folders;
    std::vector<Difference> differences;

    void run()
    {
        for (Snapshot& folder : folders) {
            std::optional<Listing> listing = listFolder(folder.path);
            if (!listing)
                continue; // its parent reports it gone
            Difference difference { folder.watch, folder.path, {}, {}, {}, {} };
            for (const QString& name : std::as_const(folder.names)) {
                if (!listing->names.contains(name))
                    difference.gone.append(name);
            }
            for (const QString& name : std::as_const(listing->names)) {
                if (folder.names.contains(name))
                    continue;
                difference.added.append(name);
                if (listing->folders.contains(name))
                    difference.addedFolders.insert(name);
            }
            // Each snapshot's names are freed once compared; its watch and path are still used
            // when the re-read is applied.
            folder.names = QSet<QString>();
            // Only folders that changed get a Difference.
            if (difference.gone.isEmpty() && difference.added.isEmpty())
                continue;
            difference.names = std::move(listing->names);
            differences.push_back(std::move(difference));
        }
    }
};

void FileWatcher::recoverFromOverflow()
{
    // One line for a storm of overflows, not one for each.
    if (!m_overflowLogged.isValid() || m_overflowLogged.hasExpired(60000)) {
        m_overflowLogged.start();
        appLog().error(QStringLiteral("File events below \"%1\" were lost (the system's event queue overflowed); re-reading the folders").arg(m_root));
    }
    auto recovery = std::make_shared<Recovery>();
    recovery->folders.reserve(m_dirs.size());
    for (const auto& [watch, folder] : m_dirs)
        recovery->folders.push_back({ watch, folder.path, folder.names });
    // While m_recovery is set, events wait in m_early. It also marks which re-read is the current
    // one.
    m_recovery = recovery;
    QPointer<FileWatcher> self(this);
    QThreadPool::globalInstance()->start([recovery, self] {
        recovery->run();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, recovery] {
                if (self)
                    self->finishRecovery(recovery);
            },
            Qt::QueuedConnection);
    });
}

void FileWatcher::finishRecovery(const std::shared_ptr<Recovery>& recovery)
{
    // A re-read that was replaced or dropped (by loseRoot, close, or a newer overflow) is ignored.
    if (m_closed || m_recovery != recovery)
        return;
    QSet<QString> goneFolders;
    for (Recovery::Difference& difference : recovery->differences) {
        auto it = m_dirs.find(difference.watch);
        if (it == m_dirs.end() || it->second.path != difference.path)
            continue; // given up meanwhile
        it->second.names = std::move(difference.names);
        it->second.listed = true;
        for (const QString& name : std::as_const(difference.gone)) {
            const QString child = difference.path + QLatin1Char('/') + name;
            // A gone name counts as a folder if a watch was held under that path.
            const bool wasDir = watchOfFolder(child) >= 0;
            report(child, ItemRemoved | FoundAfterOverflow | (wasDir ? quint32(ItemIsDirectory) : 0u));
            if (wasDir)
                goneFolders.insert(child);
        }
        for (const QString& name : std::as_const(difference.added)) {
            const QString child = difference.path + QLatin1Char('/') + name;
            const bool isDir = difference.addedFolders.contains(name);
            report(child, ItemCreated | FoundAfterOverflow | (isDir ? quint32(ItemIsDirectory) : 0u));
            // A new folder found by the re-read is walked, reporting its contents, unless it is
            // watched already.
            if (isDir && watchOfFolder(child) < 0)
                watchSubtree(child, true);
        }
    }
    if (!goneFolders.isEmpty())
        unwatchSubtrees(goneFolders);
    // A listener that looked at the disk itself while the events were lost (a row made for a
    // file it saw, whose making and removal never came) holds what no difference above tells.
    for (const Recovery::Snapshot& folder : recovery->folders) {
        auto it = m_dirs.find(folder.watch);
        if (it != m_dirs.end() && it->second.path == folder.path)
            report(folder.path, MustRescan | FoundAfterOverflow | ItemIsDirectory);
    }
    m_recovery.reset();
    // Events held back during the re-read now apply to the names just read.
    processEarlyEvents();
}

void FileWatcher::processEarlyEvents()
{
    // Runs only once nothing holds events back any more.
    if (m_closed || !m_walks.empty() || m_recovery || m_early.empty())
        return;
    std::vector<FileWatchEvent> early = std::move(m_early);
    m_early.clear();
    process(early);
}

QStringList FileWatcher::unwatchedFolders() const
{
    QStringList folders(m_growing.begin(), m_growing.end());
    folders.append(QStringList(m_unwatched.begin(), m_unwatched.end()));
    // Shallowest first. The sort is stable, so within one depth the growing folders come before
    // the unwatched ones.
    std::stable_sort(folders.begin(), folders.end(), [this](const QString& a, const QString& b) { return depthOf(a) < depthOf(b); });
    return folders;
}

int FileWatcher::depthOf(const QString& path) const
{
    // Counts slashes after the root: for root /r, /r/a is 1 and /r/a/b is 2.
    return int(QStringView(path).mid(m_root.size()).count(QLatin1Char('/')));
}

void FileWatcher::leaveOut(const QStringList& folders)
{
    if (folders.isEmpty())
        return;
    m_unwatched.insert(m_unwatched.end(), folders.begin(), folders.end());
    // Only the tops: a walk from a top takes in everything below it.
    QSet<QString> tops(m_unwatched.begin(), m_unwatched.end());
    for (const QString& folder : m_growing)
        tops.insert(folder);
    std::vector<QString> kept;
    QSet<QString> seen;
    for (const QString& folder : m_unwatched) {
        // Duplicates in the merged list are kept once.
        if (seen.contains(folder))
            continue;
        seen.insert(folder);
        bool covered = false;
        // Dropped when any ancestor below the root is itself a left-out or growing top. With /r/a
        // left out, /r/a/b is dropped.
        for (QString above = folder; above.size() > m_root.size();) {
            const qsizetype slash = above.lastIndexOf(QLatin1Char('/'));
            if (slash <= 0)
                break;
            above.truncate(slash);
            if (tops.contains(above)) {
                covered = true;
                break;
            }
        }
        if (!covered)
            kept.push_back(folder);
    }
    // By depth, then by name, so the shallowest come first in the list and in the log.
    std::sort(kept.begin(), kept.end(), [this](const QString& a, const QString& b) {
        const int da = depthOf(a);
        const int db = depthOf(b);
        return da != db ? da < db : a < b;
    });
    m_unwatched = std::move(kept);
}

void FileWatcher::forgetLeftOut(const QString& folderPath)
{
    const auto gone = [&](const QString& folder) { return folder == folderPath || isInside(folder, folderPath); };
    std::erase_if(m_unwatched, gone);
    std::erase_if(m_growing, gone);
}

void FileWatcher::moveLeftOut(const QString& from, const QString& to)
{
    for (std::vector<QString>* list : { &m_unwatched, &m_growing }) {
        for (QString& folder : *list) {
            // Rewrites a left-out path the same way remapSubtree does: /r/a/b moves to /r/z/b.
            if (folder == from || isInside(folder, from))
                folder = to + folder.mid(from.size());
        }
    }
}

// Gives up count watches, deepest folders first (ties broken by the greater path first), never the
// root. The released folders join the left-out list.
void FileWatcher::shed(int count)
{
    if (m_closed || count <= 0)
        return;
    const bool wasFull = isWatchedInFull();
    const int leftOutBefore = int(m_unwatched.size() + m_growing.size());
    struct Candidate {
        int depth;
        int watch;
        QString path;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(m_dirs.size());
    for (const auto& [watch, folder] : m_dirs) {
        if (folder.path != m_root)
            candidates.push_back({ depthOf(folder.path), watch, folder.path });
    }
    // A count above the number of non-root folders releases all of them.
    const size_t n = std::min(candidates.size(), size_t(count));
    std::partial_sort(candidates.begin(), candidates.begin() + qsizetype(n), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.path > b.path;
    });
    QStringList released;
    std::vector<int> watches;
    for (size_t i = 0; i < n; ++i) {
        watches.push_back(candidates[i].watch);
        m_watchOfPath.erase(candidates[i].path);
        m_dirs.erase(candidates[i].watch);
        released.append(candidates[i].path);
    }
    FileWatchEngine::shared().releaseWatches(std::move(watches), [] { WatchShare::shared().watchesFreed(); });
    leaveOut(released);
    coverageMayHaveChanged(wasFull, leftOutBefore);
}

void FileWatcher::grow(int budget)
{
    // One regrow at a time, only after the root walk has finished, and never while stalled.
    if (m_closed || !m_ready || m_stalled || budget <= 0 || m_unwatched.empty() || !m_growing.empty())
        return;
    // The whole left-out list becomes the walk's tops. The walk stops after budget folders, and
    // what it could not reach comes back through leaveOut.
    m_growing = std::move(m_unwatched);
    m_unwatched.clear();
    startWalk(QStringList(m_growing.begin(), m_growing.end()), false, false, budget, true);
}

void FileWatcher::coverageMayHaveChanged(bool wasFull, int leftOutBefore)
{
    const bool full = isWatchedInFull();
    const int leftOut = int(m_unwatched.size() + m_growing.size());
    // Nothing is logged or emitted when neither fullness nor the left-out count changed.
    if (full == wasFull && leftOut == leftOutBefore)
        return;
    if (full) {
        m_limitReported = false;
        appLog().info(QStringLiteral("Every folder below \"%1\" is watched for changes again").arg(m_root));
    } else if (!m_limitReported) {
        m_limitReported = true;
        const FileWatchEngine::WatchLimit limit = FileWatchEngine::watchLimit();
        appLog().error(QStringLiteral("Not every folder below \"%1\" is watched for changes: the limit of %2 folder watches "
                                      "per user (%3) is reached, %4 of them held by Penwick; changes in %5 of its folders "
                                      "(first \"%6\") and below them will not show")
                           .arg(m_root)
                           .arg(limit.value)
                           .arg(limit.setting)
                           .arg(FileWatchEngine::shared().watchCount())
                           .arg(leftOut)
                           .arg(unwatchedFolders().value(0)));
    }
    emit coverageChanged();
}

void FileWatcher::report(const QString& path, quint32 flags)
{
    if (m_closed)
        return;
    m_batch.emplace_back(path, flags);
    // The timer starts with a batch's first report and is not restarted by later ones, so a steady
    // stream still goes out once per latency interval.
    if (!m_timer.isActive())
        m_timer.start();
}

void FileWatcher::deliver()
{
    // Moved out first, so reports made by the callback go into the next batch.
    std::vector<std::pair<QString, quint32>> batch = std::move(m_batch);
    m_batch.clear();
    // A root folder made anew is watched from now on; the listener reads it with this batch,
    // and again once the watches are set (what came in between is on the disk by then).
    rewatchRootIfBack();
    // The callback may close (or schedule the end of) this watcher.
    const std::shared_ptr<bool> alive = m_alive;
    // Copies, so the callback may replace or clear the members while this loop runs.
    const Callback callback = m_callback;
    const std::function<void()> batchEnd = m_batchEnd;
    for (const auto& [path, flags] : batch) {
        if (!*alive)
            return;
        if (callback)
            callback(path, flags);
    }
    // The batch-end hook runs only if the watcher is still alive after the last report.
    if (*alive && batchEnd)
        batchEnd();
}

} // namespace penwick
