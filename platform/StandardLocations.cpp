/*
 * Builds the per-user folders from QStandardPaths' generic locations with the application name
 * appended, plus the runtime and resources folders. Only runtimeDirectory creates anything on
 * disk.
 */
#include "platform/StandardLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace penwick::platform {

QString applicationDataDirectory(const QString& appName)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(appName);
}

QString configDirectory(const QString& appName)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(appName);
}

QString cacheDirectory(const QString& appName)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(appName);
}

QString runtimeDirectory()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // When no runtime location is named, the temporary folder is used.
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

QString resourcesDirectory()
{
    const QByteArray env = qgetenv("PENWICK_RESOURCES");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    // Without an application object, the current folder takes the place of the executable's
    // folder.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                       : QDir::currentPath();
    // cleanPath folds the "..": for an executable in /opt/x/bin this gives /opt/x/share/penwick.
    return QDir::cleanPath(appDir + QStringLiteral("/../share/penwick"));
}

} // namespace penwick::platform
