#include "platform/Trash.h"

#include "platform/FileNames.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

namespace penwick::platform {

namespace {

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Failures a person meets in the trash's own words; others as the system says them.
QString describe(int error)
{
    switch (error) {
    case EROFS:
        return QStringLiteral("It is on a read-only file system: nothing there can be moved or removed.");
    case EXDEV:
        return QStringLiteral("No trash can take it: a move from its file system to the trash's would be a copy.");
    case EBUSY:
        return QStringLiteral("A file system is mounted on it.");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool makeFolder(const QByteArray& path)
{
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// Where a folder lies: its device, and its mount where the kernel tells it (a bind mount of a
// file system shares its device, yet nothing moves from one mount to another).
struct Place {
    dev_t device = 0;
    std::optional<quint64> mount;
    bool operator==(const Place& other) const
    {
        return device == other.device && (!mount || !other.mount || *mount == *other.mount);
    }
};

std::optional<Place> placeOf(const QByteArray& folder)
{
    struct statx info;
    if (::statx(AT_FDCWD, folder.constData(), 0, STATX_MNT_ID, &info) != 0)
        return std::nullopt;
    Place place;
    place.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    if (info.stx_mask & STATX_MNT_ID)
        place.mount = info.stx_mnt_id;
    return place;
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// The top folder of the mount that holds `folder` (which lies at `place`).
QByteArray topFolderOf(const QByteArray& folder, const Place& place)
{
    QByteArray top = folder;
    while (top != "/") {
        const QByteArray parent = parentOf(top);
        const std::optional<Place> above = placeOf(parent);
        if (!above || !(*above == place))
            return top;
        top = parent;
    }
    return top;
}

// The trash folder at the top of another mount than the home trash's; empty (errno set) when
// none can be had.
QByteArray topTrashFor(const QByteArray& top)
{
    const QByteArray uid = QByteArray::number(uint(::getuid()));
    const QByteArray base = top == "/" ? QByteArray() : top;
    // An administrator's ".Trash" counts only when it is a real, sticky folder.
    struct stat info;
    const QByteArray shared = base + "/.Trash";
    if (::lstat(shared.constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
        const QByteArray own = shared + '/' + uid;
        if (makeFolder(own))
            return own;
    }
    const QByteArray own = base + "/.Trash-" + uid;
    if (::lstat(own.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
            errno = EACCES;
            return {};
        }
        return own;
    }
    return makeFolder(own) ? own : QByteArray();
}

const QByteArray kInfoExtension = ".trashinfo";

// The name of an item in the trash: `stem` + `tag` + `suffix`, with the stem cut short (at a
// character's start) where the info file's name, which adds ".trashinfo", would pass the file
// system's limit. The info file keeps the whole original path, so the item comes back whole.
QByteArray trashedNameFor(QByteArray stem, const QByteArray& tag, const QByteArray& suffix, qsizetype limit)
{
    const qsizetype room = limit - kInfoExtension.size() - tag.size() - suffix.size();
    if (stem.size() > room) {
        qsizetype cut = std::max<qsizetype>(room, 1);
        while (cut > 1 && (uchar(stem.at(cut)) & 0xC0) == 0x80)
            --cut; // not inside a character
        stem.truncate(cut);
    }
    return stem + tag + suffix;
}

struct TrashFailure {
    int error = 0; // errno, 0 when the message says it all
    QString message;
};

// Moves `source` into `trash`, whose info file records it as `recordedPath`.
std::optional<TrashFailure> moveInto(const QByteArray& source, const QByteArray& trash, const QByteArray& recordedPath)
{
    const auto failure = [] { return TrashFailure { errno, lastError() }; };
    const QByteArray files = trash + "/files";
    const QByteArray infos = trash + "/info";
    if (!makeFolder(trash) || !makeFolder(files) || !makeFolder(infos))
        return failure();

    // The info file is made first, exclusively: it reserves the name in the trash.
    const QByteArray name = source.mid(source.lastIndexOf('/') + 1);
    const long nameMax = ::pathconf(infos.constData(), _PC_NAME_MAX);
    const qsizetype limit = nameMax > 0 ? qsizetype(nameMax) : qsizetype(NAME_MAX);
    const qsizetype dot = name.lastIndexOf('.');
    // An extension is kept when it is one (short); otherwise the whole name is the stem.
    const bool hasExtension = dot > 0 && name.size() - dot <= 32;
    const QByteArray stem = hasExtension ? name.left(dot) : name;
    const QByteArray suffix = hasExtension ? name.mid(dot) : QByteArray();
    QByteArray trashedName;
    QByteArray infoPath;
    int fd = -1;
    for (int attempt = 1; attempt < 10000 && fd < 0; ++attempt) {
        const QByteArray tag = attempt == 1 ? QByteArray() : '.' + QByteArray::number(attempt);
        trashedName = trashedNameFor(stem, tag, suffix, limit);
        infoPath = infos + '/' + trashedName + kInfoExtension;
        struct stat taken;
        if (::lstat((files + '/' + trashedName).constData(), &taken) == 0)
            continue;
        fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return failure();
    }
    if (fd < 0)
        return TrashFailure { 0, QStringLiteral("The trash holds too many items of this name") };
    const QByteArray info = "[Trash Info]\nPath=" + recordedPath.toPercentEncoding("/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + '\n';
    const bool written = ::write(fd, info.constData(), size_t(info.size())) == ssize_t(info.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const TrashFailure error = failure();
        ::unlink(infoPath.constData());
        return error;
    }
    if (::rename(source.constData(), (files + '/' + trashedName).constData()) != 0) {
        const TrashFailure error = failure();
        ::unlink(infoPath.constData());
        return error;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> moveToTrash(const QString& path)
{
    QByteArray source = encodeFileName(QDir::cleanPath(path));
    if (!source.startsWith('/'))
        source = encodeFileName(QDir::currentPath()) + '/' + source;
    struct stat item;
    if (::lstat(source.constData(), &item) != 0)
        return lastError();
    // A move stays within one mount: the item's is that of the folder it lies in.
    const QByteArray folder = parentOf(source);
    const std::optional<Place> itemPlace = placeOf(folder);
    if (!itemPlace)
        return lastError();

    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(dataHome);
    const QByteArray homeTrash = encodeFileName(dataHome) + "/Trash";
    makeFolder(homeTrash);
    if (const std::optional<Place> homePlace = placeOf(homeTrash); homePlace && *homePlace == *itemPlace) {
        // Absolute in the home trash.
        const std::optional<TrashFailure> failure = moveInto(source, homeTrash, source);
        if (!failure)
            return std::nullopt;
        // Another mount after all (one the kernel did not tell apart): the trash of the item's own.
        if (failure->error != EXDEV)
            return failure->error ? describe(failure->error) : failure->message;
    }
    // Across mounts a move would be a copy: the trash at the top of the item's own.
    const QByteArray top = topFolderOf(folder, *itemPlace);
    const QByteArray trash = topTrashFor(top);
    if (trash.isEmpty())
        return errno == EROFS ? describe(EROFS)
                              : QStringLiteral("There is no trash on the file system of this item: %1").arg(lastError());
    // Relative to the top folder there, as the trash format allows.
    const QByteArray recordedPath = top == "/" ? source.mid(1) : source.mid(top.size() + 1);
    if (const std::optional<TrashFailure> failure = moveInto(source, trash, recordedPath))
        return failure->error ? describe(failure->error) : failure->message;
    return std::nullopt;
}

bool isInTrash(const QString& path)
{
    const auto below = [&path](const QString& folder) { return path.startsWith(folder + QLatin1Char('/')); };
    if (below(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files")))
        return true;
    const QString uid = QString::number(uint(::getuid()));
    return path.contains(QStringLiteral("/.Trash-%1/files/").arg(uid)) || path.contains(QStringLiteral("/.Trash/%1/files/").arg(uid));
}

} // namespace penwick::platform
