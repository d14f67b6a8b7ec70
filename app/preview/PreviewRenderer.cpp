#include "preview/PreviewRenderer.h"

#include "platform/OffThread.h"
#include "platform/ProcessorTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace penwick {

PreviewRenderer::PreviewRenderer(QObject* parent)
    : QObject(parent)
{
    m_bound.setInterval(100);
    connect(&m_bound, &QTimer::timeout, this, &PreviewRenderer::checkBound);
}

PreviewRenderer::~PreviewRenderer()
{
    endProcess();
}

QString PreviewRenderer::programPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("penwick-render"));
}

qint64 PreviewRenderer::processId() const
{
    return m_process && m_process->state() == QProcess::Running ? m_process->processId() : 0;
}

void PreviewRenderer::render(const QString& text, bool parseJekyll, bool alsoRealPreview, Callback done)
{
    Job job;
    job.request.id = ++m_nextId;
    job.request.text = text;
    job.request.parseJekyll = parseJekyll;
    job.request.alsoRealPreview = alsoRealPreview;
    job.request.settings = RenderMessages::currentSettings();
    job.done = std::move(done);
    if (m_running) {
        m_runningSuperseded = true;
        m_waiting = std::move(job);
        return;
    }
    send(std::move(job));
}

void PreviewRenderer::stop()
{
    ++m_nextId; // an answer being decoded is dropped
    m_waiting.reset();
    m_running.reset();
    m_bound.stop();
    endProcess();
}

void PreviewRenderer::send(Job job)
{
    if (!m_process || m_process->state() != QProcess::Running) {
        endProcess();
        if (QFileInfo(programPath()).isExecutable()) {
            auto* process = new QProcess(this);
            // The process reads no settings file of its own: every request carries them.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir::tempPath() + QStringLiteral("/penwick-render-has-no-settings"));
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            connect(process, &QProcess::readyReadStandardOutput, this, &PreviewRenderer::onReadable);
            connect(process, &QProcess::finished, this, &PreviewRenderer::onProcessEnded);
            process->start(programPath(), {}, QIODevice::ReadWrite);
            if (process->waitForStarted(5000))
                m_process = process;
            else
                delete process;
        }
        m_buffer.clear();
    }
    if (!m_process) {
        // No render process: render here, as a last resort.
        Result result;
        const RenderReply reply = RenderMessages::answer(job.request);
        result.page = reply.page;
        result.realPreview = reply.realPreview;
        QMetaObject::invokeMethod(this, [done = std::move(job.done), result] {
            if (done)
                done(result);
        }, Qt::QueuedConnection);
        return;
    }
    m_process->write(RenderMessages::frame(job.request));
    // Sent: held on, the text would be shared with the editor's, and each key typed during
    // the rendering would copy all of it.
    job.request.text = QString();
    m_running = std::move(job);
    m_runningSuperseded = false;
    const std::optional<platform::ProcessSample> sample = platform::sampleProcess(processId());
    m_startProcessorMs = sample ? sample->processorMs : 0;
    m_lastProcessorMs = m_startProcessorMs;
    m_idleChecks = 0;
    m_wall.start();
    m_bound.start();
}

void PreviewRenderer::checkBound()
{
    if (!m_running) {
        m_bound.stop();
        return;
    }
    const std::optional<platform::ProcessSample> sample = platform::sampleProcess(processId());
    if (!sample) {
        // Nothing to count by (no /proc): the clock, as a last resort.
        if (m_wall.elapsed() > m_boundMs)
            onBound();
        return;
    }
    if (sample->processorMs - m_startProcessorMs > m_boundMs) {
        onBound();
        return;
    }
    // The render process waits on nothing but its input: asleep with a rendering in hand, using
    // no processor time, it will not answer. Counted in checks that find it so, one after
    // another, not in time: a process a busy machine gives no turn to is ready to run, not asleep.
    m_idleChecks = sample->asleep && sample->processorMs == m_lastProcessorMs ? m_idleChecks + 1 : 0;
    m_lastProcessorMs = sample->processorMs;
    if (qint64(m_idleChecks) * m_bound.interval() > 10 * qint64(m_boundMs))
        onBound();
}

void PreviewRenderer::onReadable()
{
    if (!m_process)
        return;
    m_buffer += m_process->readAllStandardOutput();
    while (std::optional<QByteArray> payload = RenderMessages::take(m_buffer)) {
        if (!m_running || RenderMessages::replyId(*payload) != m_running->request.id)
            continue;
        m_bound.stop();
        Job finished = std::move(*m_running);
        const bool superseded = m_runningSuperseded;
        m_running.reset();
        sendWaiting();
        if (!superseded && finished.done)
            decode(std::move(*payload), std::move(finished.done));
    }
}

void PreviewRenderer::decode(QByteArray payload, Callback done)
{
    // A long page takes a while to decode: a worker does it, and the answer is handed on only
    // while no newer text has been asked for since.
    const quint64 id = m_nextId;
    ++m_decoding;
    platform::runOffThread(this, [payload = std::move(payload)] { return RenderMessages::readReply(payload); },
        [this, id, done = std::move(done)](std::optional<RenderReply> reply) {
            --m_decoding;
            if (id != m_nextId)
                return; // the newer rendering answers instead
            Result result;
            if (reply) {
                result.page = std::move(reply->page);
                result.realPreview = std::move(reply->realPreview);
            } else {
                result.tooComplex = true; // an answer that makes no sense is no page to show
            }
            done(result);
        });
}

void PreviewRenderer::onBound()
{
    m_bound.stop();
    if (!m_running)
        return;
    // The engine is still at it: end the process rather than let it run on.
    Job given = std::move(*m_running);
    const bool superseded = m_runningSuperseded;
    m_running.reset();
    endProcess();
    if (m_waiting) {
        sendWaiting();
        return;
    }
    if (!superseded && given.done) {
        Result result;
        result.tooComplex = true;
        given.done(result);
    }
}

void PreviewRenderer::onProcessEnded()
{
    if (sender() != m_process)
        return;
    // The process went away under a rendering (a crash): that text is given up like one too
    // long to render; a newer one gets a new process.
    m_process->deleteLater();
    m_process = nullptr;
    if (m_running) {
        m_bound.stop();
        onBound();
    }
}

void PreviewRenderer::endProcess()
{
    if (!m_process)
        return;
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    process->kill();
    process->waitForFinished(1000);
    process->deleteLater();
}

void PreviewRenderer::sendWaiting()
{
    if (!m_waiting)
        return;
    Job next = std::move(*m_waiting);
    m_waiting.reset();
    send(std::move(next));
}

} // namespace penwick
