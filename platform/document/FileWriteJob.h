#pragma once

#include "platform/document/DocumentError.h"
#include "platform/document/FileStamp.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace penwick::platform {

// One write of a document's file on a worker thread, for the saves the window does not wait for
// (the timed save, the person's Save and Save As): the check that no other program changed the
// file since the document last read or wrote it, the bytes made, written atomically and
// digested, and the written file's version taken right after, so that a change by another
// program after this write still shows.
class FileWriteJob {
public:
    enum class Outcome { Written, ChangedElsewhere, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        FileVersion version;  // Written: the file as written
        QByteArray digest;    // Written: of the bytes written
        DocumentError error;  // Failed: why
    };
    // Makes the bytes to write, on the worker thread.
    using Bytes = std::function<QByteArray()>;

    // Starts the write of `bytes` to `path`, over the version `base` (none: whatever is there,
    // as a Save As the person chose). `finished` runs on the thread of `context`, from its event
    // loop, once the result is there, unless `context` is gone by then.
    FileWriteJob(const QString& path, const std::optional<FileVersion>& base, Bytes bytes, QObject* context,
        std::function<void()> finished);
    FileWriteJob(const FileWriteJob&) = delete;
    FileWriteJob& operator=(const FileWriteJob&) = delete;
    // Waits for the write to end: a write under way is never cut off.
    ~FileWriteJob();

    QString path() const { return m_path; }
    bool isFinished() const { return m_future.isFinished(); }
    // The result, waited for when the write is still under way.
    Result result();

    // The write itself, as the worker runs it.
    static Result run(const QString& path, const std::optional<FileVersion>& base, const Bytes& bytes);

private:
    QString m_path;
    QFuture<Result> m_future;
};

} // namespace penwick::platform
