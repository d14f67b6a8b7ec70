/*
 * Controls the PenwickMini companion: where its program lies, its login autostart entry, and
 * starting and ending it. companionPath reads a process-wide override set by setCompanionPath
 * before falling back to the executable's folder. autostartEntry and startApp both go through it.
 * A running copy is found by the single-instance lock PENWICK_MINI_INSTANCE_NAME, so startApp
 * starts none while that lock has a holder, and stopApp signals only that process.
 */
#include "common/PenwickMiniService.h"

#include "CoreMagicStrings.h"
#include "platform/LoginItem.h"
#include "platform/SingleInstance.h"
#include "common/AppLogger.h"
#include "common/PenwickDesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <csignal>

namespace penwick {

namespace {

QString& companionOverride()
{
    // A function-local static, made on first use, so it depends on no order of global
    // initialisation.
    static QString path;
    return path;
}

} // namespace

QString PenwickMiniService::companionPath()
{
    if (!companionOverride().isEmpty())
        return companionOverride();
    // Without a QCoreApplication, the current folder stands in for the executable's folder.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(appDir).filePath(QStringLiteral("PenwickMini"));
}

void PenwickMiniService::setCompanionPath(const QString& path)
{
    companionOverride() = path;
}

QString PenwickMiniService::autostartEntry()
{
    QString exec = companionPath();
    // Desktop-entry quoting: the path in double quotes, with \ " ` $ escaped.
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\\\\\"));
    for (const char* c : { "\"", "`", "$" })
        exec.replace(QLatin1String(c), QStringLiteral("\\\\") + QLatin1String(c));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Penwick Mini\n"
                          "Comment=Scratch and shadow notes from the tray\n"
                          "Exec=\"%1\"\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec);
}

void PenwickMiniService::updateStatus(bool enabled)
{
    QString error;
    // On failure, nothing else runs: no desktop entry is written and no running copy is stopped.
    if (!platform::LoginItem(kAutostartFileName, autostartEntry()).setEnabled(enabled, &error)) {
        appLog().error(QStringLiteral("Error changing startup item status of Penwick mini"));
        return;
    }
    // Penwick's entry is written only when switching on; switching off leaves it.
    if (enabled)
        ensurePenwickDesktopEntry();
    appLog().info(QStringLiteral("Penwick mini has been set to start on login? ") + (enabled ? QStringLiteral("true") : QStringLiteral("false")));
    if (!enabled)
        stopApp();
}

void PenwickMiniService::ensurePenwickDesktopEntry()
{
    // The companion tells Penwick's windows apart, and finds their shadow script, by it.
    QString error;
    if (PenwickDesktopEntry::ensure(&error) == PenwickDesktopEntry::Outcome::Failed)
        appLog().warning(QStringLiteral("Penwick's desktop entry could not be written: ") + error);
}

void PenwickMiniService::startApp()
{
    ensurePenwickDesktopEntry();
    if (platform::SingleInstance::runningProcessId(CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME)) {
        appLog().warning(QStringLiteral("Penwick Mini already started. Not starting it twice."));
        return;
    }
    if (QProcess::startDetached(companionPath(), {}))
        appLog().info(QStringLiteral("Successfully started Penwick Mini"));
    else
        appLog().warning(QStringLiteral("Error starting Penwick Mini"));
}

bool PenwickMiniService::stopApp()
{
    // Nothing when none runs, or when its lock outlived it.
    const auto pid = platform::SingleInstance::runningProcessId(CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME);
    // kill is tried only when a lock holder was found, and asked is true only when it succeeded.
    // The info line below is logged in every case.
    const bool asked = pid && ::kill(pid_t(*pid), SIGTERM) == 0;
    appLog().info(QStringLiteral("Terminated Penwick Mini"));
    return asked;
}

} // namespace penwick
