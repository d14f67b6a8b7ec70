/*
 * Keeps a process-wide registry of database paths with hold counts under one mutex, never
 * destroyed so late releases still find it. hold and release match entries by the absolute path's
 * bytes, while lookups compare files by device and inode via stat, so any spelling or link of a
 * database or its -wal, -shm or -journal file matches, as does a companion's name in the same
 * folder before it exists. isInUse adds folders above a held database and files any process has
 * locked, as listed in /proc/locks.
 */
#include "platform/HeldFiles.h"

#include "platform/VisibleText.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace penwick::platform {

namespace {

struct Held {
    QByteArray path;
    int count = 0;
};

struct Registry {
    QMutex mutex;
    std::vector<Held> files;
};

Registry& registry()
{
    // Never destroyed: connections held in statics close at exit, after this would have gone.
    static Registry* instance = new Registry;
    return *instance;
}

// The empty suffix stands for the database itself, so one loop covers it and its journals.
const char* const kCompanions[] = { "", "-wal", "-shm", "-journal" };

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // Example: "notes.db" gives ".", "/notes.db" gives "/", "/a/notes.db" gives "/a".
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool names(const QByteArray& path, const QByteArray& databasePath)
{
    // The file itself, whichever of its names (links, hard links, other spellings) is given.
    struct stat target {};
    // stat follows links, so a symbolic link to the database matches what it points at.
    const bool exists = ::stat(path.constData(), &target) == 0;
    if (exists) {
        for (const char* suffix : kCompanions) {
            struct stat held {};
            if (::stat((databasePath + suffix).constData(), &held) == 0 && sameFile(target, held))
                return true;
        }
    }
    // A journal that does not exist now may come at any moment: its name in the database's
    // folder, however that folder is spelt, is the database's too.
    struct stat folder {};
    struct stat heldFolder {};
    // The folders are compared by inode, not text, so "/a/../a" and "/a" count as one.
    if (::stat(folderOf(path).constData(), &folder) != 0 || ::stat(folderOf(databasePath).constData(), &heldFolder) != 0
        || !sameFile(folder, heldFolder))
        return false;
    const QByteArray name = nameOf(path);
    for (const char* suffix : kCompanions) {
        // Example: held "/a/notes.db", asked "/a/notes.db-wal" before the journal exists: the
        // folders match and the name is the database's plus "-wal".
        if (name == nameOf(databasePath) + suffix)
            return true;
    }
    return false;
}

} // namespace

void HeldFiles::hold(const QString& databasePath)
{
    // Made absolute so hold and release agree on the same bytes; releasing a path never held does
    // nothing.
    const QByteArray path = encodeFileName(QFileInfo(databasePath).absoluteFilePath());
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    for (Held& held : r.files) {
        if (held.path == path) {
            ++held.count;
            return;
        }
    }
    r.files.push_back({ path, 1 });
}

void HeldFiles::release(const QString& databasePath)
{
    const QByteArray path = encodeFileName(QFileInfo(databasePath).absoluteFilePath());
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    for (auto it = r.files.begin(); it != r.files.end(); ++it) {
        if (it->path == path) {
            if (--it->count == 0)
                r.files.erase(it);
            return;
        }
    }
}

bool HeldFiles::isHeld(const QString& path)
{
    return !path.isEmpty() && isHeldNative(encodeFileName(path));
}

bool HeldFiles::isHeldNative(const QByteArray& path)
{
    if (path.isEmpty())
        return false;
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    for (const Held& held : r.files) {
        if (names(path, held.path))
            return true;
    }
    return false;
}

namespace {

// The (device, inode) pairs that /proc/locks lists: every lock any process holds now.
std::vector<std::pair<dev_t, ino_t>> lockedFiles()
{
    std::vector<std::pair<dev_t, ino_t>> files;
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly))
        return files;
    // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"; a waiting lock has "->" after its number.
    for (const QByteArray& line : table.readAll().split('\n')) {
        // The first field with two colons is the device and inode; "1:" splits into two parts and
        // is passed over, and the loop stops after that field whether or not it parses.
        for (const QByteArray& field : line.simplified().split(' ')) {
            const QList<QByteArray> parts = field.split(':');
            if (parts.size() != 3)
                continue;
            bool okMajor = false, okMinor = false, okInode = false;
            // Device numbers are hex, the inode decimal: "08:01:5678" gives major 8, minor 1,
            // inode 5678.
            const uint major = parts[0].toUInt(&okMajor, 16);
            const uint minor = parts[1].toUInt(&okMinor, 16);
            const qulonglong inode = parts[2].toULongLong(&okInode, 10);
            if (okMajor && okMinor && okInode)
                files.emplace_back(makedev(major, minor), ino_t(inode));
            break;
        }
    }
    return files;
}

// The database a journal name belongs to ("notes.db-wal" -> "notes.db"); the path itself otherwise.
QByteArray databaseOf(const QByteArray& path)
{
    for (const char* suffix : { "-wal", "-shm", "-journal" }) {
        // The length check keeps a bare "-wal" from becoming an empty path.
        if (path.endsWith(suffix) && path.size() > qsizetype(qstrlen(suffix)))
            return path.left(path.size() - qsizetype(qstrlen(suffix)));
    }
    return path;
}

} // namespace

bool HeldFiles::isLockedByAnyProcess(const QByteArray& path)
{
    struct stat target {};
    if (path.isEmpty() || ::stat(path.constData(), &target) != 0)
        return false;
    for (const auto& [device, inode] : lockedFiles()) {
        if (device == target.st_dev && inode == target.st_ino)
            return true;
    }
    return false;
}

bool HeldFiles::isInUse(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = encodeFileName(QFileInfo(path).absoluteFilePath());
    if (isHeldNative(native))
        return true;
    struct stat target {};
    // lstat, so a link to a folder is not searched as one; it falls to the lock check below, where
    // stat follows it.
    if (::lstat(native.constData(), &target) != 0)
        return false;
    if (S_ISDIR(target.st_mode)) {
        // A folder that holds a database of this process somewhere below, however it is spelt.
        std::vector<QByteArray> held;
        {
            Registry& r = registry();
            QMutexLocker lock(&r.mutex);
            for (const Held& h : r.files)
                held.push_back(h.path);
        }
        for (const QByteArray& database : held) {
            // Climbs from each held database's folder to "/" (or "." for a relative path),
            // comparing each ancestor with the asked folder by inode.
            for (QByteArray folder = folderOf(database);; folder = folderOf(folder)) {
                struct stat ancestor {};
                if (::stat(folder.constData(), &ancestor) == 0 && sameFile(ancestor, target))
                    return true;
                if (folder == "/" || folder == ".")
                    break;
            }
        }
        return false;
    }
    // Another program's database: SQLite locks the file, or its shared-memory file while in WAL mode.
    const QByteArray database = databaseOf(native);
    return isLockedByAnyProcess(database) || isLockedByAnyProcess(database + "-shm");
}

QString HeldFiles::moveRefusal(const QString& path)
{
    return QStringLiteral("“%1” is, or holds, a database that is open (the notes are kept there). It cannot be moved, "
                          "renamed or put in the Trash while a program has it open: the notes would be lost.")
        .arg(visibleText(QFileInfo(path).fileName()));
}

QString HeldFiles::refusal(const QString& path)
{
    const QString program = QCoreApplication::applicationName();
    // Falls back to "this program" when the application has no name.
    return QStringLiteral("“%1” is a database that %2 has open; it cannot be opened or saved as a document, as that would damage it.")
        .arg(visibleText(QFileInfo(path).fileName()), program.isEmpty() ? QStringLiteral("this program") : program);
}

} // namespace penwick::platform
