/*
 * Reads a file into memory as document contents and writes contents back, turning system errors
 * into DocumentError values with readable messages. fromPath stats the name first and answers a
 * folder with a directory wrapper. It refuses special files, files over the size limit and files
 * HeldFiles holds, then opens without blocking and checks the opened descriptor again before
 * reading in chunks. writeToPath hands the bytes to writeFileAtomically and maps its failure to a
 * write code, keeping the path of any copy saved aside. Every error goes through setError, so a
 * null error pointer drops the detail and only the return value tells of the failure.
 */
#include "platform/document/FileWrapper.h"
#include "platform/VisibleText.h"
#include "platform/HeldFiles.h"
#include "platform/FileNames.h"

#include "platform/AtomicFileWriter.h"

#include <QFile>
#include <QFileInfo>

#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace penwick::platform {

namespace {

// Builds a fresh value in the file domain, so keptCopy is always empty here; a caller that needs
// it sets it afterwards.
void setError(DocumentError* error, int code, const QString& message)
{
    if (error)
        *error = DocumentError { DocumentError::fileDomain, code, message };
}

// Maps the errno of a failed save onto a write code: a read-only file system counts as no
// permission, a file too big or a full quota as out of space, and anything else as unknown.
int writeCodeFor(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        return DocumentError::FileWriteNoPermission;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return DocumentError::FileWriteOutOfSpace;
    default:
        return DocumentError::FileWriteUnknown;
    }
}

// A link loop gets its own code so that its message can explain the loop instead of quoting the
// system's text.
int readCodeFor(int err)
{
    if (err == ELOOP)
        return DocumentError::FileReadLinkLoop;
    return err == EACCES || err == EPERM ? DocumentError::FileReadNoPermission : DocumentError::FileReadUnknown;
}

QString systemMessage(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString openFailureMessage(const QString& name, int err)
{
    if (err == ELOOP)
        return QStringLiteral("“%1” is a loop of symbolic links: they lead round to each other and never to a file.").arg(name);
    return QStringLiteral("The file “%1” couldn’t be opened: %2").arg(name, systemMessage(err));
}

QString tooLargeMessage(const QString& name)
{
    // The limit is shown in the system locale with no decimals.
    return QStringLiteral("The file “%1” is too large to open: a document may hold at most %2.")
        .arg(name, QLocale::system().formattedDataSize(FileWrapper::maximumFileSize, 0));
}

// What a person calls the kinds of file that are not documents.
QString kindOfSpecialFile(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a special file");
}

// Called twice by fromPath, once on the name's stat and once on the opened descriptor's fstat, so
// a name replaced by a pipe or a larger file between the two is still refused. The size checked is
// only the size at that moment; the read loop guards against growth.
bool checkRegularFile(const struct stat& info, const QString& name, DocumentError* error)
{
    if (!S_ISREG(info.st_mode)) {
        const QString kind = kindOfSpecialFile(info.st_mode);
        setError(error, DocumentError::FileReadNotRegularFile,
            QStringLiteral("“%1” is %2, not a regular file: only regular files can be opened as documents.").arg(name, kind));
        return false;
    }
    if (info.st_size > FileWrapper::maximumFileSize) {
        setError(error, DocumentError::FileReadTooLarge, tooLargeMessage(name));
        return false;
    }
    return true;
}

} // namespace

FileWrapper FileWrapper::regularFile(QByteArray contents)
{
    FileWrapper wrapper;
    wrapper.m_contents = std::move(contents);
    return wrapper;
}

FileWrapper FileWrapper::directory()
{
    FileWrapper wrapper;
    wrapper.m_isDirectory = true;
    return wrapper;
}

std::optional<FileWrapper> FileWrapper::fromPath(const QString& path, DocumentError* error)
{
    const QString name = visibleText(QFileInfo(path).fileName());
    const QByteArray native = encodeFileName(path);
    struct stat info {};
    if (path.isEmpty() || ::stat(native.constData(), &info) != 0) {
        // An empty path is reported as a missing file without calling stat; a path through
        // something that is not a folder (ENOTDIR) is reported as missing too.
        const int err = path.isEmpty() ? ENOENT : errno;
        if (err == ENOENT || err == ENOTDIR)
            setError(error, DocumentError::FileReadNoSuchFile,
                QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(name));
        else
            setError(error, readCodeFor(err), openFailureMessage(name, err));
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode))
        return directory();
    if (!checkRegularFile(info, name, error))
        return std::nullopt;
    // Checked only after the type and size checks, so a held file of the wrong type gets the
    // type's message instead.
    if (HeldFiles::isHeldNative(native)) {
        setError(error, DocumentError::FileReadNoPermission, HeldFiles::refusal(path));
        return std::nullopt;
    }

    // Not blocking: should the name have become a pipe since, opening it does not wait.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        setError(error, readCodeFor(err), openFailureMessage(name, err));
        return std::nullopt;
    }
    // Closes the descriptor on every return below, the error returns included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    if (::fstat(fd, &info) != 0 || !checkRegularFile(info, name, error))
        return std::nullopt;

    // Never more than the limit, also when the file grows while it is read.
    QByteArray bytes;
    // The reserve is only a hint: the file may turn out shorter or longer than its stat size, and
    // append copes with either.
    bytes.reserve(qsizetype(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n == 0)
            break;
        if (n < 0) {
            // A read interrupted by a signal is tried again instead of failing.
            if (errno == EINTR)
                continue;
            const int err = errno;
            setError(error, DocumentError::FileReadUnknown, QStringLiteral("The file “%1” couldn’t be read: %2").arg(name, systemMessage(err)));
            return std::nullopt;
        }
        // Fails instead of truncating: the bytes would be an incomplete document.
        if (bytes.size() + n > maximumFileSize) {
            setError(error, DocumentError::FileReadTooLarge, tooLargeMessage(name));
            return std::nullopt;
        }
        bytes.append(chunk, qsizetype(n));
    }
    return regularFile(std::move(bytes));
}

bool FileWrapper::writeToPath(const QString& path, DocumentError* error, const std::function<bool()>& mayReplace) const
{
    const QString name = visibleText(QFileInfo(path).fileName());
    // A directory wrapper, or one that never got contents, has nothing to write.
    if (m_isDirectory || !m_contents) {
        setError(error, DocumentError::FileWriteUnknown, QStringLiteral("Nothing to write to “%1”.").arg(name));
        return false;
    }
    if (const auto failure = writeFileAtomically(path, *m_contents, std::nullopt, mayReplace)) {
        if (failure->changedMeanwhile) {
            setError(error, DocumentError::FileWriteChangedElsewhere,
                QStringLiteral("“%1” was changed by another application while it was being saved.").arg(name)
                    + DocumentError::keptCopySentence(failure->keptPath));
            // Set after setError, which would otherwise overwrite it with an empty value.
            if (error)
                error->keptCopy = failure->keptPath;
            return false;
        }
        setError(error, writeCodeFor(failure->systemError),
            QStringLiteral("The file “%1” couldn’t be saved: %2").arg(name, failure->reason));
        return false;
    }
    return true;
}

} // namespace penwick::platform
