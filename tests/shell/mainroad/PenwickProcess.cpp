/*
 * Starts Penwick in a session of its own and observes it from outside. The constructor builds one
 * environment for every process the session starts: HOME and the XDG folders under a temporary
 * folder, the private bus's address, and the test's X display when there is one. Processes from
 * `launch` are owned by the session and ended in its destructor, while `start` hands ownership to
 * the caller. Window and tab lists come as JSON from Penwick's bus service; window ids, sizes and
 * focus come from xdotool.
 */
#include "PenwickProcess.h"

#include "TestSupport.h"
#include "XvfbServer.h"
#include "platform/UserDefaults.h"
#include "common/Prefs.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>

namespace penwick::test {

PenwickSession::PenwickSession()
    : m_home(temporaryFolder())
{
    m_environment = QProcessEnvironment::systemEnvironment();
    const QString runtime = m_home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // The XDG base directory spec expects the runtime folder to belong to the user with mode 0700.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_environment.insert(QStringLiteral("HOME"), m_home);
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        // For example, "XDG_CONFIG_HOME" becomes "<home>/xdg_config_home", the folder that
        // `settingsPath` and the tests' "xdg_data_home" paths rely on.
        const QString folder = m_home + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(folder);
        m_environment.insert(QString::fromLatin1(name), folder);
    }
    // Started programs get the session's private bus instead of the desktop's, so the service that
    // `windows` calls is the one this session started.
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    // Without a current Xvfb server, DISPLAY and QT_QPA_PLATFORM stay as they were inherited.
    if (XvfbServer* server = XvfbServer::current()) {
        m_environment.insert(QStringLiteral("DISPLAY"), server->display());
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // What's New has been seen for this version, so that no modal page waits at launch.
    platform::UserDefaults settings(settingsPath());
    // The value comes from the test process's own standard defaults and is written into the
    // session's settings file before any start.
    settings.setValue(Prefs::WHATS_NEW_VERSION, platform::UserDefaults::standard().object(Prefs::WHATS_NEW_REAL_VERSION));
}

PenwickSession::~PenwickSession()
{
    // Only processes from `launch` are in this list; callers of `start` end their own processes.
    // Each one gets 20 s after terminate before it is killed.
    for (auto& process : m_launched) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(20000))
                process->kill();
        }
    }
}

QString PenwickSession::settingsPath() const
{
    // This path must match the XDG_CONFIG_HOME folder set in the constructor.
    return m_home + QStringLiteral("/xdg_config_home/Penwick/Penwick.plist");
}

QProcess& PenwickSession::launch(const QStringList& arguments)
{
    // The vector holds unique_ptrs, so the returned reference stays valid when the vector grows,
    // until the session is destroyed.
    m_launched.push_back(start(arguments));
    return *m_launched.back();
}

std::unique_ptr<QProcess> PenwickSession::start(const QStringList& arguments, const QString& workingDirectory,
    const QString& program, const QString& outputFile, const QString& errorFile)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(m_environment);
    process->setWorkingDirectory(workingDirectory.isEmpty() ? m_home : workingDirectory);
    // What does not go to a file goes to the test's output, so that a full pipe never stops it.
    if (outputFile.isEmpty())
        process->setProcessChannelMode(errorFile.isEmpty() ? QProcess::ForwardedChannels : QProcess::ForwardedOutputChannel);
    else
        process->setProcessChannelMode(errorFile.isEmpty() ? QProcess::ForwardedErrorChannel : QProcess::SeparateChannels);
    // With only `outputFile` named, the mode above is ForwardedErrorChannel: standard output goes
    // to the file and errors go to the test's terminal. With both named, SeparateChannels lets
    // each go to its own file.
    if (!outputFile.isEmpty())
        process->setStandardOutputFile(outputFile);
    if (!errorFile.isEmpty())
        process->setStandardErrorFile(errorFile);
    process->start(program.isEmpty() ? QStringLiteral(PENWICK_PROGRAM) : program, arguments);
    // The result is not checked: a process that fails to start is still returned, and its state
    // reads NotRunning.
    process->waitForStarted(10000);
    return process;
}

QJsonArray PenwickSession::windows()
{
    const QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.penwick.Penwick"),
        QStringLiteral("/org/penwick/Penwick"), QStringLiteral("org.penwick.Penwick.Documents"), QStringLiteral("Windows"));
    QDBusPendingReply<QString> reply = m_bus.connect(QStringLiteral("probe")).asyncCall(message);
    // Gives an empty array when no reply arrives within 5 s or the call fails. A reply that is not
    // a JSON array also comes out empty through `array()`.
    if (!waitUntil([&] { return reply.isFinished(); }, 5000) || !reply.isValid())
        return {};
    return QJsonDocument::fromJson(reply.value().toUtf8()).array();
}

QList<QStringList> PenwickSession::tabNames()
{
    QList<QStringList> names;
    for (const QJsonValue& window : windows()) {
        QStringList tabs;
        // A window object with no "documents" field gives an empty tab list, so the window still
        // counts.
        for (const QJsonValue& document : window.toObject().value(QStringLiteral("documents")).toArray())
            tabs.append(document.toObject().value(QStringLiteral("name")).toString());
        names.append(tabs);
    }
    return names;
}

QString PenwickSession::xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(m_environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    // The output is trimmed so that ids compare equal across xdotool calls, as `focusWindowOf`
    // needs.
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString PenwickSession::windowOf(const QProcess& process)
{
    const QStringList ids = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                        QString::number(process.processId()) })
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The document window is the largest of them.
    QString largest;
    // Windows with zero area are never chosen, and a tie keeps the first one. For ids 1 at 800×600
    // and 2 at 300×200, the result is 1.
    int largestArea = 0;
    for (const QString& id : ids) {
        const QRect geometry = geometryOf(id);
        if (geometry.width() * geometry.height() > largestArea) {
            largestArea = geometry.width() * geometry.height();
            largest = id;
        }
    }
    return largest;
}

QString PenwickSession::focusWindowOf(const QProcess& process)
{
    QString window;
    // The id is assigned inside the lambda so the window that was found outlives the wait.
    if (!waitUntil([&] { return !(window = windowOf(process)).isEmpty(); }, 60000)) {
        // Whether it never showed a window or is gone: the two call for different searches.
        if (process.state() == QProcess::NotRunning)
            std::fprintf(stderr, "Penwick ended before showing a window: %s, code %d\n",
                process.exitStatus() == QProcess::CrashExit ? "crashed" : "exited", process.exitCode());
        else
            std::fprintf(stderr, "Penwick (pid %lld) runs but shows no window; windows on the display: %s\n",
                process.processId(), qPrintable(xdotool({ QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral(".") }).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        return {};
    }
    // A window mapped a moment ago may not take the focus yet: ask until it has it. Qt replaces
    // a shown window's X window when its first web view arrives (a restored tab's preview), and
    // with no window manager nothing gives the new one the focus: so the window is looked up
    // again on every try.
    const bool focused = waitUntil([&] {
        // The id is looked up again on every try, because the window's id can change.
        window = windowOf(process);
        if (window.isEmpty())
            return false;
        xdotool({ QStringLiteral("windowfocus"), window });
        return xdotool({ QStringLiteral("getwindowfocus") }) == window;
    }, 20000);
    return focused ? window : QString();
}

QRect PenwickSession::geometryOf(const QString& window)
{
    // "X=10\nY=20\nWIDTH=300\nHEIGHT=200\nSCREEN=0"
    QMap<QString, int> values;
    // "WIDTH=300" gives the key WIDTH and the value 300. A missing key reads as 0, so a failed
    // query gives an empty QRect at the origin.
    for (const QString& line : xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window }).split(QLatin1Char('\n')))
        values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
        values.value(QStringLiteral("HEIGHT")));
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // If the open fails, nothing is written and no error is reported.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

bool hasEnded(const QProcess& process, int timeoutMs)
{
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}

} // namespace penwick::test
