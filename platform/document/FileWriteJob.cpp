#include "platform/document/FileWriteJob.h"

#include "platform/document/FileWrapper.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace penwick::platform {

FileWriteJob::FileWriteJob(const QString& path, const FileVersion& base, Bytes bytes, QObject* context, std::function<void()> finished)
    : m_path(path)
{
    m_future = QtConcurrent::run([path, base, bytes = std::move(bytes)] { return run(path, base, bytes); });
    QPointer<QObject> guard(context);
    m_future.then(context, [guard, finished = std::move(finished)](const Result&) {
        if (guard && finished)
            finished();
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

FileWriteJob::Result FileWriteJob::run(const QString& path, FileVersion base, const Bytes& bytes)
{
    Result result;
    // Checked here rather than before the job: the contents of a file written in the same clock
    // tick as the document's last read or write are read and compared, which costs as much as
    // the write.
    if (base.changedAt(path)) {
        result.outcome = Outcome::ChangedElsewhere;
        return result;
    }
    const FileWrapper wrapper = FileWrapper::regularFile(bytes());
    if (!wrapper.writeToPath(path, &result.error)) {
        result.outcome = Outcome::Failed;
        return result;
    }
    result.digest = FileVersion::digest(*wrapper.regularFileContents());
    result.version = base;
    result.version.recordWritten(path, result.digest);
    result.outcome = Outcome::Written;
    return result;
}

} // namespace penwick::platform
