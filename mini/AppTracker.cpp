#include "AppTracker.h"

#include "CoreMagicStrings.h"
#include "MiniLog.h"
#include "platform/DesktopEntries.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace penwick {

AppTracker& AppTracker::sharedInstance()
{
    static AppTracker tracker;
    return tracker;
}

AppTracker::~AppTracker()
{
    miniLog().debug(QStringLiteral("Deallocated AppTracker"));
}

void AppTracker::setCurrentApp(std::optional<RunningApplication> application)
{
    m_currentApp = std::move(application);
    if (m_delegate)
        m_delegate->didSetCurrentApplication(m_currentApp);
}

void AppTracker::startTracking()
{
    stopTracking();
    if (!m_watcher.start([this](const std::optional<platform::WindowInfo>& window) { activeWindowChanged(window); }))
        return;
    if (const auto window = platform::ActiveWindowWatcher::activeWindow())
        m_currentApp = applicationForWindow(*window);
}

void AppTracker::stopTracking()
{
    m_watcher.stop();
    m_settle.cancel();
    m_settlingWindow.reset();
}

void AppTracker::setClock(platform::Clock* clock)
{
    m_settle.cancel();
    m_clock = clock ? clock : &platform::Clock::system();
}

void AppTracker::activeWindowChanged(const std::optional<platform::WindowInfo>& window)
{
    m_settlingWindow = window;
    m_settle.cancel();
    m_settle = m_clock->schedule(kSettleMs, &m_timerContext, [this] {
        const auto settled = std::exchange(m_settlingWindow, std::nullopt);
        setPreviousApplication(settled);
    });
}

void AppTracker::setPreviousApplication(const std::optional<platform::WindowInfo>& window)
{
    // No active window: the program left stays the current one, so that the step after it
    // (PenwickMini's popover) still finds it.
    if (!window)
        return;
    std::optional<RunningApplication> application = applicationForWindow(*window);
    if (m_currentApp && application && isSameProgram(*m_currentApp, *application)) {
        // Another window of the same program: no report, but the window goes along.
        m_currentApp = std::move(application);
        return;
    }
    if (!m_currentApp && !application)
        return;
    m_prevApp = m_currentApp;
    setCurrentApp(std::move(application));
}

bool AppTracker::isSameProgram(const RunningApplication& a, const RunningApplication& b)
{
    if (a.pid != 0 || b.pid != 0)
        return a.pid == b.pid;
    return a.identifier == b.identifier;
}

std::optional<RunningApplication> AppTracker::applicationForWindow(const platform::WindowInfo& window)
{
    if (window.pid == 0 && window.wmClass.isEmpty() && window.applicationId.isEmpty())
        return std::nullopt;
    RunningApplication application;
    application.pid = window.pid;
    application.windowId = window.windowId;
    application.windowTitle = window.title;
    if (window.pid != 0) {
        application.executablePath = QFileInfo(QStringLiteral("/proc/%1/exe").arg(window.pid)).symLinkTarget();
    } else {
        // Without a process, the program the class names (by custom the instance is the
        // command's name).
        for (const QString& command : { window.wmInstance, window.wmClass.toLower() }) {
            if (!command.isEmpty() && !command.contains(QLatin1Char('/'))
                && !(application.executablePath = QStandardPaths::findExecutable(command)).isEmpty())
                break;
        }
    }
    std::optional<platform::DesktopEntry> entry;
    if (!window.applicationId.isEmpty()) {
        application.identifier = window.applicationId;
        entry = platform::DesktopEntries::entryForId(window.applicationId);
    } else if ((entry = platform::DesktopEntries::entryForWMClass(window.wmClass))) {
        application.identifier = entry->id;
    } else if (window.wmClass == CoreMagicStrings::APPNAME) {
        // Penwick's windows are its own by their class, with or without a desktop entry of
        // Penwick's (one run from its build folder may have none): its shadow script is found.
        application.identifier = CoreMagicStrings::FULL_APP_PATH;
    } else {
        application.identifier = window.wmClass;
    }
    application.localizedName = entry && !entry->name.isEmpty() ? entry->name : window.wmClass;
    return application;
}

} // namespace penwick
