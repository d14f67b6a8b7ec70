/*
 * Picks icons for files, for kinds of file and for programs, all from one shared
 * QFileIconProvider. A file that HeldFiles reports as held never has its type read from its bytes;
 * it gets the plain file icon or a type name found from its extension alone. iconForFileKind and
 * iconForProgram keep function-local caches, so a kind or a program is looked up only once. A
 * program's icon is sought by desktop id, then by executable, then in the icon theme, then in the
 * pixmaps folder, then falls back to a generic icon.
 */
#include "platform/FileIcons.h"

#include "platform/DesktopEntries.h"
#include "platform/HeldFiles.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

namespace penwick::platform {

namespace {

// One provider for the whole process, built on first use.
QFileIconProvider& provider()
{
    static QFileIconProvider instance;
    return instance;
}

// "notes.MD" gives "md" and "a.tar.gz" gives "gz"; a name with no dot, or whose only dot leads as
// in ".bashrc", gives an empty kind.
QString extensionOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

QIcon lookUpProgramIcon(const QString& executablePath, const QString& desktopId);

} // namespace

QIcon iconForFile(const QString& path)
{
    const QFileInfo info(path);
    // The type of a file is read from its first bytes: a database this process has open gets
    // the plain file icon instead.
    if (HeldFiles::isHeld(path))
        return provider().icon(QFileIconProvider::File);
    // Folders and executables skip the MIME lookup and go straight to the provider.
    if (info.exists()) {
        // The icon theme's icon for the file's type, else the provider's generic one.
        if (info.isFile() && !info.isExecutable()) {
            const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
            // Both theme names missing gives a null icon, which falls through to the provider.
            const QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
            if (!themed.isNull())
                return themed;
        }
        return provider().icon(info);
    }
    return provider().icon(QFileIconProvider::File);
}

QIcon iconForFileKind(const QString& path, bool isDirectory)
{
    // Keyed by "/" for every folder, else by the lower-cased extension; "/" never occurs in an
    // extension, so folders and files cannot share a key.
    static QHash<QString, QIcon> cache;
    const QString kind = isDirectory ? QStringLiteral("/") : extensionOf(path);
    auto it = cache.find(kind);
    if (it == cache.end()) {
        // A held file gets the plain icon without caching it, so a later file of the same
        // extension can still fill the cache with its real icon.
        if (!isDirectory && HeldFiles::isHeld(path))
            return provider().icon(QAbstractFileIconProvider::File);
        const QIcon icon = isDirectory ? provider().icon(QAbstractFileIconProvider::Folder) : provider().icon(QFileInfo(path));
        // The first file of a kind decides the icon for every later one; a null icon is stored as
        // the generic file icon.
        it = cache.insert(kind, icon.isNull() ? provider().icon(QAbstractFileIconProvider::File) : icon);
    }
    return it.value();
}

namespace {

class GuardedIconProvider : public QFileIconProvider {
public:
    // Both overloads are declared so that neither hides the other on this class.
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isFile() && HeldFiles::isHeld(info.absoluteFilePath()))
            return QFileIconProvider::icon(File);
        return QFileIconProvider::icon(info);
    }
    QString type(const QFileInfo& info) const override
    {
        if (info.isFile() && HeldFiles::isHeld(info.absoluteFilePath()))
            return QMimeDatabase().mimeTypeForFile(info.absoluteFilePath(), QMimeDatabase::MatchExtension).comment();
        return QFileIconProvider::type(info);
    }
};

} // namespace

QAbstractFileIconProvider* fileDialogIconProvider()
{
    static GuardedIconProvider instance;
    return &instance;
}

QIcon iconForProgram(const QString& executablePath, const QString& desktopId)
{
    // Looking an entry up reads every desktop file: once per program is enough.
    static QHash<QString, QIcon> cache;
    // Both parts make the key, since one executable may come with different desktop ids.
    const QString key = desktopId + QLatin1Char('\n') + executablePath;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return it.value();
    // The generic fallback is cached too, so a program with no entry is not looked up again.
    QIcon icon = lookUpProgramIcon(executablePath, desktopId);
    cache.insert(key, icon);
    return icon;
}

} // namespace penwick::platform

namespace penwick::platform {
namespace {

QIcon lookUpProgramIcon(const QString& executablePath, const QString& desktopId)
{
    std::optional<DesktopEntry> entry = DesktopEntries::entryForId(desktopId);
    // An id that finds nothing, or finds an entry with no icon, falls back to the executable.
    if (!entry || entry->icon.isEmpty())
        entry = DesktopEntries::entryForExecutable(executablePath);
    if (entry && !entry->icon.isEmpty()) {
        if (QFileInfo(entry->icon).isAbsolute())
            return QIcon(entry->icon);
        const QIcon themed = QIcon::fromTheme(entry->icon);
        if (!themed.isNull())
            return themed;
        // Desktop entries may name an image of the pixmaps folder instead of a theme icon.
        for (const char* extension : { ".png", ".svg", ".xpm" }) {
            const QString pixmap = QStringLiteral("/usr/share/pixmaps/") + entry->icon + QLatin1String(extension);
            if (QFileInfo::exists(pixmap))
                return QIcon(pixmap);
        }
    }
    const QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return generic.isNull() ? provider().icon(QAbstractFileIconProvider::File) : generic;
}

} // namespace

} // namespace penwick::platform
