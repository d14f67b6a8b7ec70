/*
 * Runs a QProcess's program through the keeper beside the executable or, when that is missing, in
 * a new process group, and stops it the matching way. runContained must run before start();
 * stopContained tells the two cases apart by comparing the program with keeperProgram().
 */
#include "platform/ProcessContainment.h"

#include "LXLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

#include <unistd.h>

namespace penwick::platform {

QString keeperProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("penwick-keeper"));
}

void runContained(QProcess& process)
{
    const QString keeper = keeperProgram();
    if (!QFileInfo(keeper).isExecutable()) {
        // Without the keeper, a group of its own still ends the children that stay in it.
        log().warning(QStringLiteral("No %1: children that leave their process group may outlive %2").arg(keeper, process.program()));
        // setpgid(0, 0) in the child makes its process id the group id, which stopContained's
        // negative kill targets.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        return;
    }
    QStringList arguments = process.arguments();
    arguments.prepend(process.program());
    process.setProgram(keeper);
    process.setArguments(arguments);
}

void stopContained(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
    if (process.program() == keeperProgram())
        ::kill(pid_t(pid), SIGTERM);
    else
        ::kill(-pid_t(pid), SIGKILL);
}

} // namespace penwick::platform
