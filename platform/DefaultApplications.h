#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace penwick::platform {

// The desktop's default application for a MIME type, as the freedesktop MIME-apps rules
// keep it: through `xdg-mime` when it is installed, else in the "[Default Applications]"
// group of $XDG_CONFIG_HOME/mimeapps.list.
class DefaultApplications {
public:
    // `xdgMime`: the program to run; a null string finds `xdg-mime` on the path, an empty one
    // (or a program that is not there) writes mimeapps.list directly.
    explicit DefaultApplications(QString xdgMime = QString());

    // Makes `desktopId` ("org.example.App.desktop") the default for `mimeType`. 0 when the
    // default now names it (read back, since xdg-mime may exit 0 without having written);
    // else a non-zero status, `error` says why, and the user's lists are put back as they were.
    int setDefault(const QString& desktopId, const QString& mimeType, QString* error = nullptr) const;
    // The desktop id that opens `mimeType`, when one is set.
    std::optional<QString> queryDefault(const QString& mimeType) const;
    // The same answer without waiting for it: `answered` runs on `context`'s thread once the
    // desktop's tool has ended, however long it takes. With `context` gone first, the tool is
    // stopped and nothing is called.
    void queryDefaultLater(const QString& mimeType, QObject* context,
        std::function<void(const std::optional<QString>&)> answered) const;

    static constexpr int kTimeoutMs = 10000;

private:
    int setInMimeAppsList(const QString& desktopId, const QString& mimeType) const;
    std::optional<QString> queryMimeAppsList(const QString& mimeType) const;
    static QString mimeAppsListPath();
    // The lists a change may write: the user's, and the one some desktops keep beside their entries.
    static QStringList userListPaths();

    QString m_xdgMime;
};

} // namespace penwick::platform
