#include "platform/document/FileStamp.h"
#include "platform/FileNames.h"
#include "platform/document/FileWrapper.h"

#include <QCryptographicHash>
#include <QFile>

#include <climits>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace penwick::platform {

namespace {

// Longer than any file system's timestamp granularity (a clock tick, or 2 s on FAT).
constexpr std::int64_t kRacyWindowNs = 3'000'000'000LL;

std::int64_t nanoseconds(const timespec& time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

std::int64_t nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

bool isRacy(const FileStamp& stamp)
{
    return nowNs() - stamp.modifiedNs < kRacyWindowNs;
}

// The text of the link at `native`; empty when it is no link.
QByteArray linkText(const QByteArray& native)
{
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return {};
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
    if (length <= 0)
        return {};
    target.truncate(length);
    return target;
}

} // namespace

FileStamp FileStamp::of(const QString& path)
{
    FileStamp stamp;
    struct stat info {};
    if (path.isEmpty())
        return stamp;
    const QByteArray native = encodeFileName(path);
    if (::stat(native.constData(), &info) != 0)
        return stamp;
    stamp.linkTarget = linkText(native);
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = nanoseconds(info.st_mtim);
    return stamp;
}

QByteArray FileVersion::digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

void FileVersion::recordRead(const FileStamp& stampBefore, const QByteArray& bytes)
{
    m_known = stampBefore.exists;
    m_stamp = stampBefore;
    m_racy = isRacy(stampBefore);
    // Only a racy stamp needs the contents to compare with.
    m_digest = m_racy ? digest(bytes) : QByteArray();
}

FileVersion FileVersion::of(const QString& path)
{
    FileVersion version;
    const FileStamp stamp = FileStamp::of(path);
    const std::optional<FileWrapper> file = stamp.exists && isRacy(stamp) ? FileWrapper::fromPath(path) : std::nullopt;
    version.recordRead(stamp, file && file->regularFileContents() ? *file->regularFileContents() : QByteArray());
    return version;
}

void FileVersion::recordWritten(const QString& path, const QByteArray& writtenDigest)
{
    m_stamp = FileStamp::of(path);
    m_known = m_stamp.exists;
    m_racy = isRacy(m_stamp);
    m_digest = writtenDigest;
}

bool FileVersion::changedAt(const QString& path) const
{
    const FileStamp now = FileStamp::of(path);
    if (!now.exists)
        return false;
    if (!m_known || now != m_stamp)
        return true;
    if (!m_racy)
        return false;
    const std::optional<FileWrapper> file = FileWrapper::fromPath(path);
    if (!file || !file->regularFileContents())
        return false;
    if (digest(*file->regularFileContents()) != m_digest)
        return true;
    // Written to while it was read: the bytes read may be the old ones.
    const FileStamp after = FileStamp::of(path);
    if (after != m_stamp)
        return after.exists;
    // The same bytes, and the clock has moved on: any later write gets other times.
    if (!isRacy(m_stamp))
        m_racy = false;
    return false;
}

std::optional<bool> FileVersion::changedAtFromStamp(const QString& path, qint64 readLimit) const
{
    // Only a racy stamp makes changedAt read the file: that read is what a large file defers.
    const FileStamp now = FileStamp::of(path);
    if (now.exists && m_known && now == m_stamp && m_racy && now.size >= readLimit)
        return std::nullopt;
    return changedAt(path);
}

bool FileVersion::isSameFileAs(const QString& path) const
{
    const FileStamp now = FileStamp::of(path);
    return m_known && now.exists && now.device == m_stamp.device && now.inode == m_stamp.inode;
}

bool FileVersion::nameLeadsElsewhere(const QString& path) const
{
    const QByteArray now = linkText(encodeFileName(path));
    return m_known && !now.isEmpty() && now != m_stamp.linkTarget;
}

QString FileVersion::linkDestination(const QString& path)
{
    const QByteArray text = linkText(encodeFileName(path));
    if (text.isEmpty())
        return {};
    const QString target = decodeFileName(text);
    if (target.startsWith(QLatin1Char('/')))
        return target;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? target : path.left(slash + 1) + target;
}

std::optional<QString> FileVersion::locateIn(const QString& folder) const
{
    if (!m_known)
        return std::nullopt;
    const QByteArray encoded = encodeFileName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir)
        return std::nullopt;
    std::optional<QString> found;
    // The entry's inode number is only a hint (a mount point's differs); the stamp decides.
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_ino != m_stamp.inode)
            continue;
        const QString path = folder + QLatin1Char('/') + decodeFileName(QByteArray(entry->d_name));
        if (isSameFileAs(path)) {
            found = path;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace penwick::platform
