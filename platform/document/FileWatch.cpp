#include "platform/document/FileWatch.h"

#include "platform/FileNames.h"
#include "platform/Trash.h"

#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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
    for (const Ancestor& ancestor : m_ancestors)
        FileWatchEngine::shared().releasePriorityWatch(ancestor.watch);
    m_ancestors.clear();
    if (m_folderHandle >= 0)
        ::close(m_folderHandle);
    m_folderHandle = -1;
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
        watchAncestors();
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

void FileWatch::watchAncestors()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    m_folderHandle = ::open(encodeFileName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Only renames and moves of the next folder down are asked for: busy folders above (the
    // home folder, /tmp) add little to the events of the process. At the limit of watches no
    // root gives a folder up for these: the folder held open still finds the file at a save.
    QString child = folder;
    while (child.size() > 1) {
        const qsizetype slash = child.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        const QString above = slash == 0 ? QStringLiteral("/") : child.left(slash);
        const int watch = FileWatchEngine::shared().addPriorityWatch(above, IN_MOVED_FROM, false);
        if (watch >= 0)
            m_ancestors.push_back({ watch, child.mid(slash + 1) });
        child = above;
    }
}

QString FileWatch::currentFolder() const
{
    if (m_folderHandle < 0)
        return {};
    struct stat info;
    // A removed folder has no links left.
    if (::fstat(m_folderHandle, &info) != 0 || info.st_nlink == 0)
        return {};
    char target[PATH_MAX + 1];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_folderHandle);
    const ssize_t length = ::readlink(self.constData(), target, PATH_MAX);
    if (length <= 0 || target[0] != '/')
        return {};
    return decodeFileName(QByteArray(target, qsizetype(length)));
}

QString FileWatch::movedTo() const
{
    if (pathExists(m_movedTo))
        return m_movedTo;
    const QString folder = currentFolder();
    // Moved to the trash it is gone, as a file moved there is.
    if (folder.isEmpty() || folder == QFileInfo(m_path).absolutePath() || isInTrash(folder))
        return {};
    return folder + QLatin1Char('/') + m_name;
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
        if (!m_ancestors.empty() && event.watch != m_watch) {
            // A folder on the way down to the file renamed or moved: the file with it.
            auto ancestor = std::find_if(m_ancestors.begin(), m_ancestors.end(), [&](const Ancestor& a) { return a.watch == event.watch; });
            if (ancestor != m_ancestors.end()) {
                if ((event.mask & IN_MOVED_FROM) && event.name == ancestor->child)
                    touched = true;
                if (event.mask & IN_IGNORED)
                    m_ancestors.erase(ancestor);
                continue;
            }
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
            // A file at the name again (a save that swaps a new copy in renames the old one
            // aside first): where the old one went says nothing of where this one goes.
            if (event.mask & (IN_MOVED_TO | IN_CREATE)) {
                m_movedCookie = 0;
                m_movedTo.clear();
            }
        }
    }
    // Back where it was: whatever is in it now is looked at.
    if (lookAgain && !m_path.isEmpty() && m_watch < 0 && acquire(false))
        touched = true;
    if (touched)
        emit changed();
}

} // namespace penwick::platform
