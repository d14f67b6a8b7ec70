#pragma once

#include "platform/FileWatchEngine.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

namespace penwick::platform {

// Tells when the file at one path changes on disk, including when another program replaces it
// through a rename, removes it or renames it away. The file's folder is watched (one watch,
// shared with anyone else watching that folder, and taken before the sidebar's at the limit of
// watches), so a file that comes back later is seen too. While the folder itself is missing (moved
// away or removed), the nearest folder above it that exists is watched instead, until the folder
// is back. Every folder above the file's is watched for being renamed or moved, and the file's
// folder is held open, so that wherever a rename of any of them takes it, it is found.
class FileWatch : public QObject, private FileWatchClient {
    Q_OBJECT
public:
    explicit FileWatch(QObject* parent = nullptr);
    ~FileWatch() override;

    // Watches `path` instead of the previous one; an empty path stops watching.
    void watch(const QString& path);
    QString path() const { return m_path; }
    bool isWatchingFile() const;
    // Where the file was last seen renamed to, when that folder is watched too (by anyone in
    // the process), or where it is now that its folder (or one above) was renamed or moved;
    // empty otherwise, and when the folder went to the trash or was removed. A hint only: the
    // folder may have moved since it was watched.
    QString movedTo() const;

signals:
    // Something at the path changed (contents, replacement, removal). May come more than once
    // for one change.
    void changed();

private:
    void fileWatchEvents(const std::vector<FileWatchEvent>& events) override;
    void release();
    // Takes the watch of the file's folder; false when none can be had now (a missing folder
    // leaves the nearest folder above it watched).
    bool acquire(bool report);
    // Watches the nearest existing folder above the file's missing folder.
    void watchNearestFolder();

    // Watches the folders above the file's for renames of the next one down; opens the folder.
    void watchAncestors();
    // Where the file's folder is now; empty when it is gone or cannot be told.
    QString currentFolder() const;

    int m_nearestWatch = -1; // while the file's folder is missing
    // The folders above the file's, each with the name of the next one down the path.
    struct Ancestor {
        int watch;
        QString child;
    };
    std::vector<Ancestor> m_ancestors;
    int m_folderHandle = -1; // the file's folder, held open (O_PATH) where it goes

    QString m_path;
    QString m_name;
    int m_watch = -1;
    quint32 m_movedCookie = 0;
    QString m_movedTo;
    // Tries again while the limit of watches leaves none (a walk may hold them all for a moment).
    QTimer m_retry;
};

} // namespace penwick::platform
