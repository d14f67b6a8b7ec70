#include "platform/document/FileWriteJob.h"

#include "platform/document/FileWrapper.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace penwick::platform {

FileWriteJob::FileWriteJob(const QString& path, const std::optional<FileVersion>& base, Bytes bytes, QObject* context,
    std::function<void()> finished)
    : m_path(path)
{
    m_future = QtConcurrent::run([path, base, bytes = std::move(bytes)] { return run(path, base, bytes); });
    // Always through the context's event queue, never at once: the write may end on this very
    // thread (already done when the continuation is attached, or run here by result() when no
    // worker had taken it yet), and `finished` then must not run inside this constructor or
    // inside result(), where it would take the result again and delete the job being waited on.
    m_future.then(context, [context, finished = std::move(finished)](const Result&) {
        QMetaObject::invokeMethod(context, [guard = QPointer<QObject>(context), finished] {
            if (guard && finished)
                finished();
        }, Qt::QueuedConnection);
    });
}

FileWriteJob::~FileWriteJob()
{
    m_future.waitForFinished();
}

FileWriteJob::Result FileWriteJob::result()
{
    return m_future.result();
}

FileWriteJob::Result FileWriteJob::run(const QString& path, const std::optional<FileVersion>& base, const Bytes& bytes)
{
    Result result;
    // Taken first: the text they come from may be shared with the editor until then.
    QByteArray data = bytes();
    // Checked here rather than before the job: the contents of a file written in the same clock
    // tick as the document's last read or write are read and compared, which costs as much as
    // the write.
    if (base && base->changedAt(path)) {
        result.outcome = Outcome::ChangedElsewhere;
        return result;
    }
    const FileWrapper wrapper = FileWrapper::regularFile(std::move(data));
    // And again once the new file is complete, just before it takes the old one's place: a
    // program that wrote meanwhile keeps its text.
    std::function<bool()> mayReplace;
    if (base)
        mayReplace = [&] { return !base->changedAt(path); };
    if (!wrapper.writeToPath(path, &result.error, mayReplace)) {
        result.outcome = result.error.code == DocumentError::FileWriteChangedElsewhere ? Outcome::ChangedElsewhere : Outcome::Failed;
        return result;
    }
    result.digest = FileVersion::digest(*wrapper.regularFileContents());
    result.version = base.value_or(FileVersion());
    result.version.recordWritten(path, result.digest);
    result.outcome = Outcome::Written;
    return result;
}

} // namespace penwick::platform
