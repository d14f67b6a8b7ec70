/*
 * Wraps one non-blocking inotify descriptor for the whole process. addWatch and addPriorityWatch
 * register folders under m_mutex and count each watch id's holders, and releaseWatch removes the
 * kernel watch only when that count reaches zero. A socket notifier calls readEvents on the
 * engine's thread, which drains the kernel queue, forgets dropped watches and hands the batch to
 * each client. Priority holds are counted again in m_priorityReferences, so the reclaim handler
 * can be asked for room at the limit.
 */
#include "platform/FileWatchEngine.h"

#include "platform/FileNames.h"

#include <QFile>
#include <QSocketNotifier>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace penwick::platform {

namespace {

// The default when a holder names no events: entries created, deleted or moved either way, writes
// finished, attributes changed, and the folder itself deleted or moved.
constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

} // namespace

FileWatchEngine& FileWatchEngine::shared()
{
    // Lives for the whole process; never destroyed, so late closes find it.
    static FileWatchEngine* engine = new FileWatchEngine();
    return *engine;
}

FileWatchEngine::FileWatchEngine()
{
    // On failure m_fd stays negative: addWatch then answers -ENOSYS and readEvents does nothing.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FileWatchEngine::readEvents);
}

FileWatchEngine::~FileWatchEngine()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileWatchEngine::addWatch(const QString& folderPath, bool followLink, std::uint32_t events)
{
    if (m_fd < 0)
        return -ENOSYS;
    const QByteArray path = encodeFileName(folderPath);
    // Added to what the folder's watch asks for already: one holder never narrows another's.
    std::uint32_t mask = (events ? events | IN_ONLYDIR | IN_DONT_FOLLOW : watchMask) | IN_MASK_ADD;
    // Dropping IN_DONT_FOLLOW lets the kernel resolve a link to the folder it names; IN_ONLYDIR
    // still refuses a link to a file.
    if (followLink)
        mask &= ~std::uint32_t(IN_DONT_FOLLOW);
    QMutexLocker lock(&m_mutex);
    // For a folder already watched the kernel answers its existing id, so a second holder only
    // raises that id's count.
    const int watch = ::inotify_add_watch(m_fd, path.constData(), mask);
    if (watch < 0)
        return -errno;
    ++m_references[watch];
    m_paths[watch] = folderPath;
    return watch;
}

void FileWatchEngine::releaseWatch(int watch)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_references.find(watch);
    if (it == m_references.end())
        return;
    // Only the last release removes the kernel watch; an id already forgotten (dropped on
    // IN_IGNORED, or never added) is left alone.
    if (--it->second > 0)
        return;
    m_references.erase(it);
    m_paths.erase(watch);
    ::inotify_rm_watch(m_fd, watch);
}

void FileWatchEngine::releaseWatches(std::vector<int> watches, std::function<void()> done)
{
    constexpr std::size_t releasedInPlace = 256;
    if (watches.size() <= releasedInPlace) {
        for (int watch : watches)
            releaseWatch(watch);
        if (done)
            done();
        return;
    }
    // The engine is never destroyed, so the worker may outlive anything else.
    QThreadPool::globalInstance()->start([this, watches = std::move(watches), done = std::move(done)] {
        for (int watch : watches)
            releaseWatch(watch);
        // done is queued to the engine's event loop, so it runs on the engine's thread, not the
        // pool's.
        if (done)
            QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
    });
}

int FileWatchEngine::addPriorityWatch(const QString& folderPath, std::uint32_t events, bool reclaim)
{
    int watch = addWatch(folderPath, true, events);
    // A walk on a worker thread may take a watch given up for this one: a few tries.
    for (int attempt = 0; watch == -ENOSPC && reclaim && m_reclaim && attempt < 3; ++attempt) {
        // Each round asks the handler for one watch; a handler that frees none ends the tries, so
        // at most three reclaims are tried before the last result is returned.
        if (m_reclaim(1) <= 0)
            break;
        watch = addWatch(folderPath, true, events);
    }
    if (watch >= 0) {
        QMutexLocker lock(&m_mutex);
        ++m_priorityReferences[watch];
    }
    return watch;
}

void FileWatchEngine::releasePriorityWatch(int watch)
{
    bool lastHolder = false;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_priorityReferences.find(watch);
        if (it == m_priorityReferences.end())
            return;
        if (--it->second == 0)
            m_priorityReferences.erase(it);
        auto held = m_references.find(watch);
        // Read before releaseWatch lowers it: a total of 1 means this release removes the kernel
        // watch.
        lastHolder = held != m_references.end() && held->second == 1;
    }
    releaseWatch(watch);
    // Called after the mutex is unlocked, so the handler may call back into the engine.
    if (lastHolder && m_priorityReleased)
        m_priorityReleased();
}

int FileWatchEngine::priorityOnlyWatchCount() const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const auto& [watch, held] : m_priorityReferences) {
        auto it = m_references.find(watch);
        // Counts a watch whose holders are all priority ones: 2 priority of 2 total counts, 2 of 3
        // does not.
        if (it != m_references.end() && it->second == held)
            ++count;
    }
    return count;
}

int FileWatchEngine::referenceCount(int watch) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_references.find(watch);
    return it == m_references.end() ? 0 : it->second;
}

QString FileWatchEngine::pathOfWatch(int watch) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_paths.find(watch);
    return it == m_paths.end() ? QString() : it->second;
}

int FileWatchEngine::watchCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_references.size());
}

void FileWatchEngine::addClient(FileWatchClient* client)
{
    QMutexLocker lock(&m_mutex);
    if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
        m_clients.push_back(client);
}

void FileWatchEngine::removeClient(FileWatchClient* client)
{
    QMutexLocker lock(&m_mutex);
    std::erase(m_clients, client);
}

namespace {

int readNumber(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toInt();
}

} // namespace

int FileWatchEngine::maxUserWatches()
{
    return readNumber(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
}

FileWatchEngine::WatchLimit FileWatchEngine::watchLimit()
{
    // The system's value is that of the first namespace; a namespace inside it may set a
    // lower one of its own, which is the one a process inside it runs into.
    const int system = maxUserWatches();
    const int inNamespace = readNumber(QStringLiteral("/proc/sys/user/max_inotify_watches"));
    // Example: system 524288 and namespace 8192 give 8192 under user.max_inotify_watches; an
    // unreadable namespace file reads 0 and the system value is used.
    if (inNamespace > 0 && (system <= 0 || inNamespace < system))
        return { inNamespace, QStringLiteral("user.max_inotify_watches") };
    return { system, QStringLiteral("fs.inotify.max_user_watches") };
}

void FileWatchEngine::readEvents()
{
    if (m_fd < 0)
        return;
    std::vector<FileWatchEvent> events;
    alignas(inotify_event) char buffer[64 * 1024];
    while (true) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* raw = reinterpret_cast<const inotify_event*>(buffer + offset);
            FileWatchEvent event;
            event.watch = raw->wd;
            event.mask = raw->mask;
            event.cookie = raw->cookie;
            if (raw->len > 0)
                event.name = decodeFileName(QByteArray(raw->name));
            events.push_back(std::move(event));
            offset += ssize_t(sizeof(inotify_event) + raw->len);
        }
    }
    if (events.empty())
        return;
    std::vector<FileWatchClient*> clients;
    {
        QMutexLocker lock(&m_mutex);
        // The kernel dropped these watches (their folder is gone).
        for (const FileWatchEvent& event : events) {
            if (event.mask & IN_IGNORED) {
                m_references.erase(event.watch);
                m_priorityReferences.erase(event.watch);
                m_paths.erase(event.watch);
            }
        }
        // Copied so client callbacks run without the mutex; each is looked up again before its
        // turn, so one removed meanwhile is skipped.
        clients = m_clients;
    }
    for (FileWatchClient* client : clients) {
        bool stillThere;
        {
            QMutexLocker lock(&m_mutex);
            stillThere = std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end();
        }
        if (stillThere)
            client->fileWatchEvents(events);
    }
}

} // namespace penwick::platform
