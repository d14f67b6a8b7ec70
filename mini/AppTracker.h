#pragma once

#include "RunningApplication.h"
#include "platform/Clock.h"
#include "platform/x11/ActiveWindowWatcher.h"

#include <QObject>

#include <optional>

namespace penwick {

class AppTrackerDelegate {
public:
    virtual ~AppTrackerDelegate() = default;
    virtual void didSetCurrentApplication(const std::optional<RunningApplication>& application) = 0;
};

// Remembers which program the user was working in before PenwickMini came to the front. It
// follows the active window and reports only when the owning program changes: the program
// left becomes `prevApp`, the new one `currentApp`, and the delegate is told. A window stands
// for its program by its process id or, when it names none, by its class. The active window
// counts once it stayed a moment (kSettleMs): window managers pass the focus through windows
// for a few milliseconds (minimising several in a row), and only the last one is followed.
// Main thread only.
class AppTracker {
public:
    static AppTracker& sharedInstance();

    static constexpr int kSettleMs = 100;

    AppTracker() = default;
    ~AppTracker();
    AppTracker(const AppTracker&) = delete;
    AppTracker& operator=(const AppTracker&) = delete;

    const std::optional<RunningApplication>& prevApp() const { return m_prevApp; }
    void setPrevApp(std::optional<RunningApplication> application) { m_prevApp = std::move(application); }
    const std::optional<RunningApplication>& currentApp() const { return m_currentApp; }
    // Also tells the delegate.
    void setCurrentApp(std::optional<RunningApplication> application);

    AppTrackerDelegate* delegate() const { return m_delegate; }
    // Not owned; a delegate clears itself before it goes.
    void setDelegate(AppTrackerDelegate* delegate) { m_delegate = delegate; }

    // Follows the active window from now on (starting again keeps one observation); the
    // program active now becomes `currentApp` without a report. Nothing happens without X11.
    void startTracking();
    void stopTracking();
    bool isTracking() const { return m_watcher.isRunning(); }

    // The watcher's report: the active window is now `window`. It counts (see
    // setPreviousApplication) once no other report came for kSettleMs.
    void activeWindowChanged(const std::optional<platform::WindowInfo>& window);
    bool isSettling() const { return m_settle.isPending(); }
    // The clock that times the settling; not owned, outlives the tracker's use of it.
    void setClock(platform::Clock* clock);

    // The active window is `window`. None changes nothing (window managers name none between
    // two windows, and after the last one is minimised): the program the user left is kept. A
    // window that names neither a process nor a class belongs to no program.
    void setPreviousApplication(const std::optional<platform::WindowInfo>& window);

    // The program that owns a window; none when the window tells of neither its process nor its
    // class.
    static std::optional<RunningApplication> applicationForWindow(const platform::WindowInfo& window);
    // Whether two are the same program: by process id, or by identifier for windows without one.
    static bool isSameProgram(const RunningApplication& a, const RunningApplication& b);

private:
    std::optional<RunningApplication> m_prevApp;
    std::optional<RunningApplication> m_currentApp;
    AppTrackerDelegate* m_delegate = nullptr;
    platform::ActiveWindowWatcher m_watcher;
    platform::Clock* m_clock = &platform::Clock::system();
    platform::ScheduledCall m_settle;
    std::optional<platform::WindowInfo> m_settlingWindow;
    QObject m_timerContext;
};

} // namespace penwick
