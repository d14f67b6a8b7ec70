#include "platform/AtomicFileWriter.h"

#include "platform/FileNames.h"
#include "platform/HeldFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace penwick::platform {

namespace {

// Hidden, and plainly ours.
constexpr char temporaryPrefix[] = ".penwick-save-";

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        done += written;
    }
    return true;
}

// A folder that refuses new files (no write permission) leaves no room for a temporary file;
// a writable file in it can still be written in place.
bool folderRefusesNewFiles(const QString& path)
{
    const QByteArray folder = encodeFileName(QFileInfo(path).absolutePath());
    const QByteArray file = encodeFileName(path);
    struct stat info {};
    return ::stat(file.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(folder.constData(), W_OK) != 0
        && (errno == EACCES || errno == EPERM) && ::access(file.constData(), W_OK) == 0;
}

std::mutex g_hookLock;
std::function<void(SaveStep, const QString&)> g_saveStepHook;
std::atomic<bool> g_renameFlagsUnavailable { false };

void runSaveStep(SaveStep step, const QString& path)
{
    std::function<void(SaveStep, const QString&)> hook;
    {
        const std::lock_guard lock(g_hookLock);
        hook = g_saveStepHook;
    }
    if (hook)
        hook(step, path);
}

int renameWithFlags(const QByteArray& from, const QByteArray& to, unsigned int flags)
{
    if (g_renameFlagsUnavailable) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags);
}

// Longer than any file system's timestamp granularity: a stamp this recent may still be shared
// by a later write.
constexpr std::int64_t kRacyWindowNs = 3'000'000'000LL;

std::int64_t modifiedNs(const struct stat& info)
{
    return std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
}

bool sameVersion(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && modifiedNs(a) == modifiedNs(b);
}

std::optional<QByteArray> readWhole(int fd)
{
    QByteArray bytes;
    char chunk[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(chunk, n);
        at += n;
    }
}

// The file a checked write is about to replace, taken before the check: held open, so that its
// bytes can still be read once the new file has its name, with its stamp and, when that stamp is
// so recent that a later write could share it, a digest of its bytes. Once the new file is in
// place, the file it replaced is compared with this: any difference is a write by another
// program after the check, whose text must not go.
class ReplacedFile {
public:
    explicit ReplacedFile(const QByteArray& native)
    {
        m_fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0 && (::fstat(m_fd, &m_stamp) != 0 || !S_ISREG(m_stamp.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_exists = m_fd >= 0 ? true : ::stat(native.constData(), &m_stamp) == 0;
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        const std::int64_t nowNs = std::int64_t(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
        if (m_fd >= 0 && nowNs - modifiedNs(m_stamp) < kRacyWindowNs)
            m_digest = digest();
    }
    ~ReplacedFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    bool existed() const { return m_exists; }
    // Whether the file now at `native` is this one, unchanged.
    bool unchangedAt(const QByteArray& native) const
    {
        struct stat now {};
        return ::stat(native.constData(), &now) == 0 && sameVersion(now, m_stamp) && bytesUnchanged();
    }
    // Whether the file held open is unchanged (after a rename took its name away).
    bool heldUnchanged() const
    {
        struct stat now {};
        return m_fd < 0 || (::fstat(m_fd, &now) == 0 && sameVersion(now, m_stamp) && bytesUnchanged());
    }
    std::optional<QByteArray> heldBytes() const
    {
        if (m_fd < 0)
            return std::nullopt;
        return readWhole(m_fd);
    }

private:
    bool bytesUnchanged() const { return m_digest.isEmpty() || digest() == m_digest; }
    QByteArray digest() const
    {
        QCryptographicHash hash(QCryptographicHash::Md5);
        char chunk[65536];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(m_fd, chunk, sizeof chunk, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n == 0 ? hash.result() : QByteArray("unreadable");
            hash.addData(QByteArrayView(chunk, n));
            at += n;
        }
    }

    int m_fd = -1;
    bool m_exists = false;
    struct stat m_stamp {};
    QByteArray m_digest; // empty: the stamp tells
};

bool exchangeUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

FileWriteFailure changedMeanwhile()
{
    FileWriteFailure failure { QStringLiteral("It was changed by another program while it was being saved."), QFileDevice::AbortError, 0 };
    failure.changedMeanwhile = true;
    return failure;
}

// Writes over the file itself, keeping its old bytes if any step fails: room for the longer text
// is taken first, and a write cut short puts the old bytes back.
std::optional<FileWriteFailure> writeInPlace(const QString& path, const QByteArray& bytes, const ReplaceCheck& mayReplace)
{
    if (mayReplace && !mayReplace())
        return changedMeanwhile();
    runSaveStep(SaveStep::Checked, path);
    QFile current;
    const int readFd = ::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (readFd < 0 || !current.open(readFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const int error = errno;
        if (readFd >= 0)
            ::close(readFd);
        return FileWriteFailure { systemReason(error), QFileDevice::OpenError, error };
    }
    const QByteArray old = current.readAll();
    current.close();

    const int fd = ::open(encodeFileName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return FileWriteFailure { systemReason(error), QFileDevice::OpenError, error };
    }
    auto fail = [fd](int error) {
        ::close(fd);
        return FileWriteFailure { systemReason(error), QFileDevice::WriteError, error };
    };
    if (bytes.size() > old.size()) {
        const int error = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
            [[maybe_unused]] const int restored = ::ftruncate(fd, off_t(old.size()));
            return fail(error);
        }
    }
    if (!writeAll(fd, bytes)) {
        const int error = errno;
        writeAll(fd, old);
        [[maybe_unused]] const int restored = ::ftruncate(fd, off_t(old.size()));
        return fail(error);
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0) {
        const int error = errno;
        writeAll(fd, old);
        [[maybe_unused]] const int restored = ::ftruncate(fd, off_t(old.size()));
        return fail(error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        return FileWriteFailure { systemReason(error), QFileDevice::WriteError, error };
    }
    return std::nullopt;
}

// The file a link leads to (through links to links), so that the link stays a link and its
// file gets the new bytes; the path itself when it is no link or leads nowhere readable.
QByteArray followLinks(QByteArray path)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            return path;
        target.truncate(length);
        if (!target.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            target = (slash < 0 ? QByteArray() : path.left(slash + 1)) + target;
        }
        path = target;
    }
    return path;
}

// How many bytes the last component of `native` is, and how many the file system allows.
std::pair<qsizetype, qsizetype> nameLengthAndLimit(const QByteArray& native)
{
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    const long limit = ::pathconf(folder.constData(), _PC_NAME_MAX);
    return { native.size() - (slash + 1), limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX) };
}

// Qt's save file names its temporary file after the file with 7 bytes more, which a name near
// the system's limit has no room for.
bool nameLeavesNoRoomForSaveFile(const QString& path)
{
    const auto [length, limit] = nameLengthAndLimit(followLinks(encodeFileName(path)));
    return length + 7 > limit;
}

QByteArray temporaryNameIn(const QByteArray& folder)
{
    return folder + '/' + temporaryPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

FileWriteFailure renameFailure(int error)
{
    return FileWriteFailure { systemReason(error), QFileDevice::RenameError, error };
}

bool linkUnsupported(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// Gives the file at `from` the name `to` only while no file has that name: 0, or why not
// (EEXIST: one has). Where renames take no flags, through a second link; where files cannot
// have two links either, by a look just before the rename.
int placeWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (renameWithFlags(from, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (!exchangeUnsupported(errno))
        return errno;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (!linkUnsupported(errno))
        return errno;
    struct stat there {};
    if (::lstat(to.constData(), &there) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Beside `target`, a name that tells what the file is: "notes (other version).md", then
// "notes (other version 2).md" and so on.
QByteArray keptName(const QByteArray& target, int number)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray name = target.mid(slash + 1);
    qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0)
        dot = name.size();
    const QByteArray mark = number == 1 ? QByteArray(" (other version)") : " (other version " + QByteArray::number(number) + ')';
    return target.left(slash + 1) + name.left(dot) + mark + name.mid(dot);
}

FileWriteFailure changedMeanwhile(const QByteArray& kept)
{
    FileWriteFailure failure = changedMeanwhile();
    if (!kept.isEmpty()) {
        failure.keptPath = decodeFileName(kept);
        failure.reason += QStringLiteral(" Another version of it, written meanwhile, is kept in “%1”.").arg(failure.keptPath);
    }
    return failure;
}

// Another program's file, found under a name of ours: it takes a name beside `target` that no
// file has. Where none can be given, it stays where it is, and that is the name said.
QByteArray keepBeside(const QByteArray& at, const QByteArray& target)
{
    struct stat there {};
    if (::lstat(at.constData(), &there) != 0)
        return {};
    for (int number = 1; number < 100; ++number) {
        const QByteArray name = keptName(target, number);
        const int error = placeWithoutReplacing(at, name);
        if (error == 0)
            return name;
        if (error != EEXIST)
            break;
    }
    return at;
}

// Another program's text, read from a file it wrote into after that file lost its name: a new
// file beside `target`. None (empty) when even that cannot be made.
QByteArray keepBytesBeside(const QByteArray& bytes, const QByteArray& target)
{
    for (int number = 1; number < 100; ++number) {
        const QByteArray name = keptName(target, number);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
        ::close(fd);
        if (written)
            return name;
        ::unlink(name.constData());
        break;
    }
    return {};
}

// The new file, held open from its making: ours while it is the same file with only the bytes
// we wrote; once another program wrote into it, its text is theirs.
class OwnFile {
public:
    OwnFile(int fd, const QByteArray& bytes)
        : m_fd(fd)
        , m_bytes(bytes)
    {
        ::fstat(m_fd, &m_stamp);
    }
    ~OwnFile() { ::close(m_fd); }
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    bool isAt(const QByteArray& native) const
    {
        struct stat there {};
        return ::stat(native.constData(), &there) == 0 && there.st_dev == m_stamp.st_dev && there.st_ino == m_stamp.st_ino
            && unchanged();
    }
    bool unchanged() const
    {
        struct stat now {};
        return ::fstat(m_fd, &now) == 0 && sameVersion(now, m_stamp) && readWhole(m_fd) == m_bytes;
    }
    // What is at `temporary` (a name of ours) goes: the new file, when it is still ours alone;
    // anything else is kept beside `target`, and said in `failure`.
    FileWriteFailure settle(const QByteArray& temporary, const QByteArray& target, FileWriteFailure failure) const
    {
        const QByteArray kept = settle(temporary, target);
        if (!kept.isEmpty())
            failure = changedMeanwhile(kept);
        return failure;
    }
    // As above: where another program's text was kept, or empty.
    QByteArray settle(const QByteArray& temporary, const QByteArray& target) const
    {
        if (!isAt(temporary))
            return keepBeside(temporary, target);
        ::unlink(temporary.constData());
        // Written into, through a handle, between the look and the removal: still readable here.
        if (unchanged())
            return {};
        const std::optional<QByteArray> theirs = readWhole(m_fd);
        return theirs ? keepBytesBeside(*theirs, target) : QByteArray();
    }

private:
    int m_fd;
    QByteArray m_bytes;
    struct stat m_stamp {};
};

// The file replaced, now under a name of ours and just found to be the file the check passed,
// goes. Where a write through a handle opened before was kept, or empty.
QByteArray removeReplaced(const QByteArray& at, const QByteArray& target, const ReplacedFile& replaced)
{
    ::unlink(at.constData());
    if (replaced.heldUnchanged())
        return {};
    // Written into, through a handle opened before, between the look and the removal.
    const std::optional<QByteArray> theirs = replaced.heldBytes();
    return theirs ? keepBytesBeside(*theirs, target) : QByteArray();
}

// The file replaced, now under a name of ours, goes when it is still the file the check passed;
// otherwise another program wrote it, and it is kept beside `target`. Where it was kept, or empty.
QByteArray settleReplaced(const QByteArray& at, const QByteArray& target, const ReplacedFile& replaced)
{
    if (!replaced.unchangedAt(at))
        return keepBeside(at, target);
    return removeReplaced(at, target, replaced);
}

std::optional<FileWriteFailure> keptOrDone(const QByteArray& kept)
{
    if (kept.isEmpty())
        return std::nullopt;
    return changedMeanwhile(kept);
}

std::optional<FileWriteFailure> replaceUnchecked(const QByteArray& temporary, const QByteArray& target, const OwnFile& own)
{
    if (::rename(temporary.constData(), target.constData()) == 0)
        return std::nullopt;
    const int error = errno;
    return own.settle(temporary, target, renameFailure(error));
}

// There was none at the check: one another program makes meanwhile is not replaced.
std::optional<FileWriteFailure> placeWhereThereWasNone(const QByteArray& temporary, const QByteArray& target, const OwnFile& own)
{
    const int error = placeWithoutReplacing(temporary, target);
    if (error == 0)
        return std::nullopt;
    if (error == EEXIST)
        return own.settle(temporary, target, changedMeanwhile());
    return own.settle(temporary, target, renameFailure(error));
}

// The names were swapped and the file replaced, now at `temporary`, holds another program's
// text: it goes back to the name unless that program wrote again meanwhile, whose newest text
// then has the name and the earlier one is kept beside it.
std::optional<FileWriteFailure> putBackBySwapping(const QString& path, const QByteArray& temporary, const QByteArray& target, const OwnFile& own)
{
    runSaveStep(SaveStep::Compared, path);
    if (!own.isAt(target))
        return changedMeanwhile(keepBeside(temporary, target));
    if (renameWithFlags(temporary, target, RENAME_EXCHANGE) != 0)
        return own.settle(temporary, target, changedMeanwhile());
    runSaveStep(SaveStep::PutBack, path);
    if (own.isAt(temporary))
        return own.settle(temporary, target, changedMeanwhile());
    // Written again between the look and the swap back: that newest text returns to the name.
    renameWithFlags(temporary, target, RENAME_EXCHANGE);
    return changedMeanwhile(keepBeside(temporary, target));
}

// Where two names cannot be swapped: the file moves aside to a fresh name (a rename onto a name
// no file has loses nothing) and the new file takes the name only while no other has taken it.
// The name is empty for that moment.
std::optional<FileWriteFailure> replaceWithoutSwapping(const QString& path, const QByteArray& temporary, const QByteArray& target,
    const QByteArray& folder, const OwnFile& own, const ReplacedFile& replaced)
{
    QByteArray aside = temporaryNameIn(folder);
    if (::rename(target.constData(), aside.constData()) != 0) {
        const int error = errno;
        if (error != ENOENT)
            return own.settle(temporary, target, renameFailure(error));
        aside.clear(); // removed meanwhile
    }
    runSaveStep(SaveStep::MovedAside, path);
    if (const int error = placeWithoutReplacing(temporary, target)) {
        // Made anew meanwhile: that file stays, and so does the one moved aside unless it is
        // the file the check passed.
        FileWriteFailure failure = error == EEXIST ? changedMeanwhile() : renameFailure(error);
        if (!aside.isEmpty() && error != EEXIST && placeWithoutReplacing(aside, target) == 0)
            aside.clear();
        const QByteArray kept = aside.isEmpty() ? QByteArray() : settleReplaced(aside, target, replaced);
        failure = own.settle(temporary, target, failure);
        if (!kept.isEmpty() && failure.keptPath.isEmpty())
            failure = changedMeanwhile(kept);
        return failure;
    }
    runSaveStep(SaveStep::Replaced, path);
    if (aside.isEmpty())
        return std::nullopt;
    if (replaced.unchangedAt(aside))
        return keptOrDone(removeReplaced(aside, target, replaced));
    // Changed before it moved aside: its text goes back, unless its program wrote again since.
    runSaveStep(SaveStep::Compared, path);
    if (!own.isAt(target))
        return changedMeanwhile(keepBeside(aside, target));
    const QByteArray ours = temporaryNameIn(folder);
    if (::rename(target.constData(), ours.constData()) != 0)
        return changedMeanwhile(keepBeside(aside, target));
    runSaveStep(SaveStep::MovedAside, path);
    QByteArray kept;
    if (placeWithoutReplacing(aside, target) != 0)
        kept = keepBeside(aside, target);
    runSaveStep(SaveStep::PutBack, path);
    const QByteArray newer = own.settle(ours, target);
    return changedMeanwhile(newer.isEmpty() ? kept : newer);
}

// For a name that is not UTF-8, which Qt's save file cannot reach, one too long for its
// temporary name, or a write that is checked before it replaces the file: the same steps by hand.
// The new file is written unnamed where the file system allows (a process killed meanwhile leaves
// nothing behind), else under a short hidden name beside the file; once complete and checked, it
// takes the file's name with the old permissions.
std::optional<FileWriteFailure> writeByBytes(const QString& path, const QByteArray& bytes,
    std::optional<QFileDevice::Permissions> permissions, const ReplaceCheck& mayReplace)
{
    const QByteArray target = followLinks(encodeFileName(path));
    if (const auto [length, limit] = nameLengthAndLimit(target); length > limit)
        return FileWriteFailure { QStringLiteral("The file name is %1 bytes long; the file system allows at most %2.").arg(length).arg(limit),
            QFileDevice::OpenError, ENAMETOOLONG };
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    const mode_t createMode = exists || permissions ? 0600 : 0666;
    QByteArray temporary; // empty while the file has no name
    int fd = ::open(folder.constData(), O_RDWR | O_TMPFILE | O_CLOEXEC, createMode);
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryNameIn(folder);
        fd = ::open(temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        if (folderRefusesNewFiles(path))
            return writeInPlace(path, bytes, mayReplace);
        return FileWriteFailure { systemReason(error), QFileDevice::OpenError, error };
    }
    auto fail = [&](int error, QFileDevice::FileError kind) {
        ::close(fd);
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
        return FileWriteFailure { systemReason(error), kind, error };
    };
    if (!writeAll(fd, bytes))
        return fail(errno, QFileDevice::WriteError);
    mode_t mode = exists ? (existing.st_mode & 07777) : 0;
    if (permissions) {
        mode = 0;
        const std::pair<QFileDevice::Permission, mode_t> bits[] = { { QFileDevice::ReadOwner, S_IRUSR }, { QFileDevice::WriteOwner, S_IWUSR },
            { QFileDevice::ExeOwner, S_IXUSR }, { QFileDevice::ReadGroup, S_IRGRP }, { QFileDevice::WriteGroup, S_IWGRP },
            { QFileDevice::ExeGroup, S_IXGRP }, { QFileDevice::ReadOther, S_IROTH }, { QFileDevice::WriteOther, S_IWOTH },
            { QFileDevice::ExeOther, S_IXOTH } };
        for (const auto& [permission, bit] : bits) {
            if (permissions->testFlag(permission))
                mode |= bit;
        }
    }
    if ((exists || permissions) && ::fchmod(fd, mode) != 0)
        return fail(errno, QFileDevice::PermissionsError);
    if (::fsync(fd) != 0)
        return fail(errno, QFileDevice::WriteError);
    // As late as can be; and what another program writes after it is still found below.
    std::optional<ReplacedFile> replaced;
    if (mayReplace)
        replaced.emplace(target);
    if (mayReplace && !mayReplace()) {
        const FileWriteFailure failure = changedMeanwhile();
        fail(0, QFileDevice::AbortError);
        return failure;
    }
    runSaveStep(SaveStep::Checked, path);
    if (temporary.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        int linked = -1;
        for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
            temporary = temporaryNameIn(folder);
            linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno != EEXIST)
                break;
        }
        if (linked != 0) {
            const int error = errno;
            temporary.clear();
            return fail(error, QFileDevice::RenameError);
        }
    }
    const OwnFile own(fd, bytes);
    if (!replaced)
        return replaceUnchecked(temporary, target, own);
    if (!replaced->existed())
        return placeWhereThereWasNone(temporary, target, own);
    // Swapped, not renamed over: the file replaced stays at the temporary name, to be looked at
    // once the new one is in place.
    if (renameWithFlags(temporary, target, RENAME_EXCHANGE) == 0) {
        runSaveStep(SaveStep::Replaced, path);
        if (replaced->unchangedAt(temporary))
            return keptOrDone(removeReplaced(temporary, target, *replaced));
        return putBackBySwapping(path, temporary, target, own);
    }
    if (!exchangeUnsupported(errno))
        return own.settle(temporary, target, renameFailure(errno));
    return replaceWithoutSwapping(path, temporary, target, folder, own, *replaced);
}

} // namespace

void setSaveStepHook(std::function<void(SaveStep step, const QString& path)> hook)
{
    const std::lock_guard lock(g_hookLock);
    g_saveStepHook = std::move(hook);
}

void setRenameFlagsUnavailable(bool unavailable)
{
    g_renameFlagsUnavailable = unavailable;
}

bool isTemporarySaveName(QStringView name)
{
    return name.startsWith(QLatin1String(temporaryPrefix)) && name.size() > qsizetype(sizeof temporaryPrefix - 1);
}

bool isTemporarySaveName(const char* name)
{
    return std::strncmp(name, temporaryPrefix, sizeof temporaryPrefix - 1) == 0 && name[sizeof temporaryPrefix - 1] != 0;
}

std::optional<FileWriteFailure> writeFileAtomically(const QString& path, const QByteArray& bytes,
    std::optional<QFileDevice::Permissions> permissions, const ReplaceCheck& mayReplace)
{
    // Replacing a database this process has open would lose it, and even the opening of its
    // file drops the connection's locks.
    if (HeldFiles::isHeld(path))
        return FileWriteFailure { HeldFiles::refusal(path), QFileDevice::OpenError, EBUSY };
    if (mayReplace || hasUndecodableBytes(path) || nameLeavesNoRoomForSaveFile(path))
        return writeByBytes(path, bytes, permissions, mayReplace);
    QSaveFile file(path);
    errno = 0;
    // Unbuffered: a write cut short (a full disk, a size limit) shows in write()'s count, where a
    // buffered one loses it in the final flush and the truncated file is committed as complete.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const FileWriteFailure failure { file.errorString(), file.error(), errno };
        if (folderRefusesNewFiles(path))
            return writeInPlace(path, bytes, {});
        return failure;
    }
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const int systemError = errno;
        // A short count leaves the device without an error of its own: the system's says why.
        const FileWriteFailure failure { systemError ? systemReason(systemError) : file.errorString(),
            file.error(), systemError };
        file.cancelWriting();
        return failure;
    }
    if (permissions && !file.setPermissions(*permissions)) {
        const FileWriteFailure failure { file.errorString(), file.error(), 0 };
        file.cancelWriting();
        return failure;
    }
    runSaveStep(SaveStep::Checked, path);
    errno = 0;
    if (!file.commit())
        return FileWriteFailure { file.errorString(), file.error(), errno };
    return std::nullopt;
}

} // namespace penwick::platform
