#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace penwick::platform {

// Why a file could not be written: the message, the device's error, and the system's error
// number where one was set (0 otherwise).
struct FileWriteFailure {
    QString reason;
    QFileDevice::FileError deviceError = QFileDevice::UnspecifiedError;
    int systemError = 0;
    // The replacement check answered no: the file changed while the new one was written.
    bool changedMeanwhile = false;
};

// Asked once the new file is complete, just before it takes the old one's place; answering false
// leaves the old file as it is. A write by another program between this answer and the
// replacement is not lost either: the file replaced is looked at once the new one is in place,
// and when it is no longer the file the check passed, it is put back (its text with it) and the
// write fails as if the check had said no.
using ReplaceCheck = std::function<bool()>;

// Writes `bytes` to `path` through a temporary file that replaces it only once complete, so
// readers find the old file or the new one and a failed write leaves the old one as it was.
// With `permissions`, the new file gets them before it replaces the old one. With `mayReplace`,
// the check decides, once every byte is on disk, whether the new file replaces the old one.
// Where the folder refuses new files but the file itself is writable, no temporary file can be
// made: the file is then written in place, and a failed write leaves its old bytes.
// Whether a file name is one this writer gives a new file for the moment before it replaces the
// old one (left behind only by a crash where the file system cannot make unnamed files).
bool isTemporarySaveName(QStringView name);
bool isTemporarySaveName(const char* name);

std::optional<FileWriteFailure> writeFileAtomically(const QString& path, const QByteArray& bytes,
    std::optional<QFileDevice::Permissions> permissions = std::nullopt, const ReplaceCheck& mayReplace = {});

// Tests only: runs, with the file's path, on the thread that writes, once the new file is complete
// and the replacement check (if any) has passed, before it takes the old one's place: a test can
// write there as another program would, or hold the write as a slow disk does. An empty function
// removes it.
void setBeforeReplaceHook(std::function<void(const QString& path)> hook);

} // namespace penwick::platform
