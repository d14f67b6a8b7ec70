#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace penwick::platform {

// The desktop's default application for a MIME type, as the freedesktop MIME-apps rules
// keep it in the mimeapps.list files. They are read and written here directly: the desktop's
// tool can take any time on a busy machine, and its answer never depends on how long it took.
class DefaultApplications {
public:
    // `xdgMime`: the desktop's tool that `queryDefaultLater` runs; a null string finds
    // `xdg-mime` on the path, an empty one (or a program that is not there) stands for no
    // desktop: the lists are read instead, and a choice is not checked against installed entries.
    explicit DefaultApplications(QString xdgMime = QString());

    // Makes `desktopId` ("org.example.App.desktop") the default for `mimeType` in the user's
    // mimeapps.list. 0 when the default now names it (read back, since a list of a desktop's
    // own may still name another); else a non-zero status, `error` says why, and the user's
    // lists are put back as they were.
    int setDefault(const QString& desktopId, const QString& mimeType, QString* error = nullptr) const;
    // The desktop id that opens `mimeType`, when one is set or an installed program declares
    // the type, read from the lists in the order of the MIME-apps rules. Starts no process.
    std::optional<QString> queryDefault(const QString& mimeType) const;
    // The same answer without waiting for it: `answered` runs on `context`'s thread once the
    // desktop's tool has ended, however long it takes. With `context` gone first, the tool is
    // stopped and nothing is called.
    void queryDefaultLater(const QString& mimeType, QObject* context,
        std::function<void(const std::optional<QString>&)> answered) const;

private:
    int setInMimeAppsList(const QString& desktopId, const QString& mimeType) const;
    std::optional<QString> queryMimeAppsList(const QString& mimeType) const;
    static QString mimeAppsListPath();
    // The lists a change may write: the user's, and the one some desktops keep beside their entries.
    static QStringList userListPaths();

    QString m_xdgMime;
};

} // namespace penwick::platform
