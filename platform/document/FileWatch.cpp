#include "platform/document/FileWatch.h"

#include <QFileInfo>
#include <QtGlobal>

#include <cstring>

#include <sys/inotify.h>

namespace penwick::platform {

FileWatch::FileWatch(QObject* parent) : QObject(parent)
{
    FileWatchEngine::shared().addClient(this);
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
}

void FileWatch::watch(const QString& path)
{
    release();
    m_path = path;
    m_name.clear();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    m_name = info.fileName();
    const int watch = FileWatchEngine::shared().addPriorityWatch(info.absolutePath());
    if (watch < 0) {
        qWarning("Cannot watch \"%s\" for changes made by other programs: %s", qPrintable(path), strerror(-watch));
        return;
    }
    m_watch = watch;
}

bool FileWatch::isWatchingFile() const
{
    return m_watch >= 0;
}

void FileWatch::fileWatchEvents(const std::vector<FileWatchEvent>& events)
{
    bool touched = false;
    for (const FileWatchEvent& event : events) {
        if (event.mask & IN_Q_OVERFLOW) {
            touched = true; // lost events may have been ours
            continue;
        }
        if (m_watch < 0 || event.watch != m_watch)
            continue;
        if (event.name.isEmpty()) {
            // The folder itself went (with the file in it) or was moved away.
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                touched = true;
            if (event.mask & IN_IGNORED)
                m_watch = -1; // the kernel dropped it
            continue;
        }
        if (event.name == m_name)
            touched = true;
    }
    if (touched)
        emit changed();
}

} // namespace penwick::platform
