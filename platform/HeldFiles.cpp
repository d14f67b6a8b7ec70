#include "platform/HeldFiles.h"

#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <vector>

#include <sys/stat.h>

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

const char* const kCompanions[] = { "", "-wal", "-shm", "-journal" };

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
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
    if (::stat(folderOf(path).constData(), &folder) != 0 || ::stat(folderOf(databasePath).constData(), &heldFolder) != 0
        || !sameFile(folder, heldFolder))
        return false;
    const QByteArray name = nameOf(path);
    for (const char* suffix : kCompanions) {
        if (name == nameOf(databasePath) + suffix)
            return true;
    }
    return false;
}

} // namespace

void HeldFiles::hold(const QString& databasePath)
{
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

QString HeldFiles::refusal(const QString& path)
{
    const QString program = QCoreApplication::applicationName();
    return QStringLiteral("“%1” is a database that %2 has open; it cannot be opened or saved as a document, as that would damage it.")
        .arg(QFileInfo(path).fileName(), program.isEmpty() ? QStringLiteral("this program") : program);
}

} // namespace penwick::platform
