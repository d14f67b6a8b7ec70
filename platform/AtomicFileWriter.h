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
    // Another program's text that could not stay at the file's name (it wrote again while its
    // earlier text was being put back), kept in this file beside it; empty when none was.
    QString keptPath {};
};

// Asked once the new file is complete, just before it takes the old one's place; answering false
// leaves the old file as it is. A write by another program between this answer and the
// replacement is not lost either: the file replaced is looked at once the new one is in place,
// and when it is no longer the file the check passed, it is put back (its text with it) and the
// write fails as if the check had said no. Nothing is removed that is not, as looked at just
// before, the new file with only its own bytes or the file the check passed: a text another
// program writes while its earlier one is put back stays, at the name or kept beside it
// (FileWriteFailure::keptPath), and so does the earlier one. Where the file system cannot swap two names,
// the file is moved aside for the moment the new one takes its name, which nothing else has
// taken meanwhile.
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

// The moments of a write between which another program may write too.
enum class SaveStep {
    Checked,    // the new file complete and the check (if any) passed, before it takes the name
    MovedAside, // the file at the name moved aside where names cannot be swapped
    Replaced,   // the new file at the name, before the file it replaced is looked at
    Compared,   // the file replaced found changed, before its text goes back
    PutBack,    // that text back at the name, before the new file is taken away
};

// Tests only: runs, with the step and the file's path, on the thread that writes: a test can
// write there as another program would, or hold the write as a slow disk does. An empty function
// removes it.
void setSaveStepHook(std::function<void(SaveStep step, const QString& path)> hook);
// Tests only: writes as on a file system whose renames take no flags (neither swapping two names
// nor refusing to replace one), as some network and FUSE file systems are.
void setRenameFlagsUnavailable(bool unavailable);

} // namespace penwick::platform
