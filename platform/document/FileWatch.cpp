#include "platform/document/FileWatch.h"

#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>

namespace penwick::platform {

FileWatch::FileWatch(QObject* parent) : QObject(parent)
{
    FileWatchEngine::shared().addClient(this);
    m_retry.setSingleShot(true);
    m_retry.setInterval(1000);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        // Whatever changed while unwatched is looked at once the watch is there.
        if (acquire(false))
            emit changed();
    });
}

FileWatch::~FileWatch()
{
    FileWatchEngine::shared().removeClient(this);
    release();
}

void FileWatch::release()
{
    if (m_watch >= 0)
        FileWatchEngine::shared().releasePriorityWatch(m_watch);
    m_watch = -1;
    if (m_nearestWatch >= 0)
        FileWatchEngine::shared().releasePriorityWatch(m_nearestWatch);
    m_nearestWatch = -1;
}

void FileWatch::watch(const QString& path)
{
    release();
    m_retry.stop();
    m_path = path;
    m_name.clear();
    m_movedCookie = 0;
    m_movedTo.clear();
    if (path.isEmpty())
        return;
    m_name = QFileInfo(path).fileName();
    acquire(true);
}

bool FileWatch::acquire(bool report)
{
    release();
    const int watch = FileWatchEngine::shared().addPriorityWatch(QFileInfo(m_path).absolutePath());
    if (watch >= 0) {
        m_watch = watch;
        return true;
    }
    if (watch == -ENOENT || watch == -ENOTDIR) {
        // The folder is away: the file comes back only with it, which the folder above sees.
        watchNearestFolder();
        return false;
    }
    if (report)
        qWarning("Cannot watch \"%s\" for changes made by other programs: %s%s", qPrintable(m_path), strerror(-watch),
            watch == -ENOSPC ? " (tried again each second)" : "");
    if (watch == -ENOSPC)
        m_retry.start();
    return false;
}

void FileWatch::watchNearestFolder()
{
    QString folder = QFileInfo(m_path).absolutePath();
    while (folder.size() > 1) {
        folder = QFileInfo(folder).absolutePath();
        const int watch = FileWatchEngine::shared().addPriorityWatch(folder);
        if (watch >= 0) {
            m_nearestWatch = watch;
            return;
        }
        if (watch != -ENOENT && watch != -ENOTDIR)
            return;
    }
}

bool FileWatch::isWatchingFile() const
{
    return m_watch >= 0;
}

void FileWatch::fileWatchEvents(const std::vector<FileWatchEvent>& events)
{
    bool touched = false;
    bool lookAgain = false;
    for (const FileWatchEvent& event : events) {
        if (event.mask & IN_Q_OVERFLOW) {
            touched = true; // lost events may have been ours
            continue;
        }
        // The other half of a rename of the file, in any folder the process watches.
        if ((event.mask & IN_MOVED_TO) && m_movedCookie && event.cookie == m_movedCookie) {
            const QString folder = FileWatchEngine::shared().pathOfWatch(event.watch);
            if (!folder.isEmpty())
                m_movedTo = folder + QLatin1Char('/') + event.name;
        }
        if (m_nearestWatch >= 0 && event.watch == m_nearestWatch) {
            // Something changed above the missing folder: it may be back, or nearer.
            if (event.mask & IN_IGNORED)
                m_nearestWatch = -1;
            lookAgain = true;
            continue;
        }
        if (m_watch < 0 || event.watch != m_watch)
            continue;
        if (event.name.isEmpty()) {
            // The folder itself went (with the file in it) or was moved away.
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                touched = true;
            if (event.mask & IN_IGNORED) {
                m_watch = -1; // the kernel dropped it
                lookAgain = true;
            }
            continue;
        }
        if (event.name == m_name) {
            touched = true;
            if ((event.mask & IN_MOVED_FROM) && event.cookie)
                m_movedCookie = event.cookie;
        }
    }
    // Back where it was: whatever is in it now is looked at.
    if (lookAgain && !m_path.isEmpty() && m_watch < 0 && acquire(false))
        touched = true;
    if (touched)
        emit changed();
}

} // namespace penwick::platform
