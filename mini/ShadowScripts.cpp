/*
 * Runs per-application scripts found in two folders and turns their JSON output into ShadowItem
 * lists. collectScripts keys each executable file by fileName of its path, and runScript starts a
 * ShadowScriptRun for the script keyed by the application's identifier. The run passes the
 * application's details in environment variables and collects standard output up to a size limit
 * under a timeout. Exit, failure or timeout all end in finish, which hands the items (empty on
 * failure) to the handler once, from the event loop.
 */
#include "ShadowScripts.h"

#include "CoreMagicStrings.h"
#include "Extensions/StringAdditions.h"
#include "MiniLog.h"
#include "MiniResources.h"
#include "platform/ProcessContainment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include <utility>

namespace penwick {

namespace {

// Shared by all runs; a run's timer takes the value when the run is constructed, so a change
// affects only runs started afterwards.
int g_timeoutMs = ShadowScripts::kTimeoutMs;

} // namespace

int ShadowScripts::timeoutMs()
{
    return g_timeoutMs;
}

void ShadowScripts::setTimeoutMs(int ms)
{
    g_timeoutMs = ms;
}

QStringList ShadowScripts::scriptFolders()
{
    return { miniResourcesFolder() + QStringLiteral("ShadowScripts"),
             stringByExpandingTildeInPath(CoreMagicStrings::SHADOW_SCRIPTS_PATH) };
}

QMap<QString, QString> ShadowScripts::collectScripts()
{
    QMap<QString, QString> scripts;
    for (const QString& folder : scriptFolders()) {
        // Only executable files are taken, in name order within each folder.
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Executable, QDir::Name);
        // QMap::insert replaces an entry with the same key, so a script in the second folder
        // overrides a bundled one of the same name.
        for (const QFileInfo& file : files)
            scripts.insert(fileName(file.filePath()), file.filePath());
    }
    return scripts;
}

QList<ShadowItem> ShadowScripts::parseReply(const QByteArray& reply, const RunningApplication& application, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &parseError);
    // Malformed JSON or a top level that is not an array sets *error and returns no items; callers
    // must test the error, because an empty array also gives an empty list.
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        *error = parseError.error != QJsonParseError::NoError
            ? QStringLiteral("its output is no JSON (%1)").arg(parseError.errorString())
            : QStringLiteral("its output is not a JSON array");
        return {};
    }
    QList<ShadowItem> items;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject record = value.toObject();
        // Entries without a string title and a string path are skipped without error; a non-object
        // entry becomes an empty object and is skipped too. For example,
        // [{"title":"A","path":"/x"},{"title":1}] yields one item.
        if (!record.value(QStringLiteral("title")).isString() || !record.value(QStringLiteral("path")).isString())
            continue;
        ShadowItem item;
        item.title = record.value(QStringLiteral("title")).toString();
        item.path = record.value(QStringLiteral("path")).toString();
        item.sourceIdentifier = application.identifier;
        item.sourceAppPath = application.executablePath;
        item.toolTip = item.path;
        // A missing or non-boolean "active" leaves isActive at its default.
        if (record.value(QStringLiteral("active")).isBool())
            item.isActive = record.value(QStringLiteral("active")).toBool();
        items.append(item);
    }
    return items;
}

std::unique_ptr<ShadowScriptRun> ShadowScripts::runScript(const QMap<QString, QString>& scripts,
                                                         const RunningApplication& application, ReplyHandler handler)
{
    const QString path = scripts.value(application.identifier);
    // No script for this identifier: nothing runs and the handler is never called.
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<ShadowScriptRun>(path, application, std::move(handler));
}

ShadowScriptRun::ShadowScriptRun(const QString& path, const RunningApplication& application,
                                 ShadowScripts::ReplyHandler handler)
    : m_path(path)
    , m_application(application)
    , m_handler(std::move(handler))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PENWICK_APP_ID"), application.identifier);
    environment.insert(QStringLiteral("PENWICK_APP_PID"), QString::number(application.pid));
    environment.insert(QStringLiteral("PENWICK_APP_PATH"), application.executablePath);
    environment.insert(QStringLiteral("PENWICK_WINDOW_ID"), QString::number(application.windowId));
    environment.insert(QStringLiteral("PENWICK_WINDOW_TITLE"), application.windowTitle);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Null input and discarded error output mean the script cannot wait on input, and only
    // standard output is parsed.
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // Read as it comes, so that a script printing much never blocks on a full pipe.
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ShadowScriptRun::readOutput);
    connect(&m_process, &QProcess::finished, this, &ShadowScriptRun::processFinished);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("it could not be started (%1)").arg(m_process.errorString()));
    });
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("it ran longer than %1 seconds and was stopped").arg(ShadowScripts::timeoutMs() / 1000));
    });
    // The clock starts before the process does, so start-up time counts toward the limit.
    m_timeout.start(ShadowScripts::timeoutMs());
    m_process.setProgram(path);
    // Whatever the script starts ends with it, however it detaches.
    platform::runContained(m_process);
    m_process.start();
}

ShadowScriptRun::~ShadowScriptRun()
{
    // Signals are cut and the handler cleared first, so tearing a run down never reports to its
    // caller.
    disconnect(&m_process, nullptr, this, nullptr);
    m_handler = nullptr;
    stop();
    // If the contained stop does not end the process within a second, the whole process group is
    // sent SIGKILL, then the process itself is killed.
    if (!m_process.waitForFinished(1000)) {
        // The keeper did not answer: the group at least goes.
        if (const qint64 pid = m_process.processId(); pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

void ShadowScriptRun::readOutput()
{
    if (m_finished)
        return;
    m_output += m_process.readAllStandardOutput();
    // Checked after each append, so a run fails as soon as its accumulated output passes
    // kMaxOutput.
    if (m_output.size() > ShadowScripts::kMaxOutput)
        fail(QStringLiteral("it printed more than 1 MiB"));
}

void ShadowScriptRun::processFinished(int exitCode, QProcess::ExitStatus status)
{
    // Drains output still in the pipe before judging; if that read failed the run, m_finished is
    // already set.
    readOutput();
    if (m_finished)
        return;
    if (status == QProcess::CrashExit)
        return fail(QStringLiteral("it crashed"));
    if (exitCode != 0)
        return fail(QStringLiteral("it exited with status %1").arg(exitCode));
    QString error;
    const QList<ShadowItem> items = ShadowScripts::parseReply(m_output, m_application, &error);
    if (!error.isEmpty())
        return fail(error);
    finish(items);
}

void ShadowScriptRun::fail(const QString& reason)
{
    // Whichever of timeout, read limit, start failure or exit comes first decides the run; later
    // calls do nothing.
    if (m_finished)
        return;
    miniLog().error(QStringLiteral("Shadow script ") + m_path + QStringLiteral(": ") + reason);
    stop();
    finish({});
}

void ShadowScriptRun::finish(const QList<ShadowItem>& items)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timeout.stop();
    m_output.clear();
    // From the event loop, so that a reply never reaches its caller inside runScript.
    QMetaObject::invokeMethod(
        this,
        [this, items] {
            // std::exchange clears the handler, so it runs at most once, and not at all after the
            // destructor cleared it.
            if (auto handler = std::exchange(m_handler, nullptr))
                handler(items);
        },
        Qt::QueuedConnection);
}

void ShadowScriptRun::stop()
{
    platform::stopContained(m_process);
}

} // namespace penwick
