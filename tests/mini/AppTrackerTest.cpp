/*
 * Tests AppTracker against a virtual X server. The fixture creates real windows through
 * X11TestClient, each tagged with the pid of a sleep process it starts, and then switches the
 * active window. RecordingDelegate captures every didSetCurrentApplication call together with the
 * tracker's prevApp at that moment. Because AppTracker is a shared instance, SetUp resets its
 * delegate, previous app and active window, and TearDown stops tracking, detaches the delegate and
 * kills the processes. Some tests skip the server and drive the tracker directly through
 * setPreviousApplication or activeWindowChanged, in one case under a FakeClock.
 */
#include "AppTracker.h"

#include "FakeClock.h"
#include "TestSupport.h"
#include "X11TestClient.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace penwick;
using test::X11TestClient;

namespace {

// One delegate call: the program left and the program now current, either of which may be empty.
struct Report {
    std::optional<RunningApplication> prev;
    std::optional<RunningApplication> current;
};

class RecordingDelegate : public AppTrackerDelegate {
public:
    void didSetCurrentApplication(const std::optional<RunningApplication>& application) override
    {
        // prevApp is read during the call, so each report shows what the tracker held as the
        // program left at the moment it notified.
        reports.push_back({ AppTracker::sharedInstance().prevApp(), application });
    }
    std::vector<Report> reports;
};

// A program of the test's own, standing for the program behind a window.
std::unique_ptr<QProcess> startProgram()
{
    // A sleep lasting 60 s gives each window a live process with a real pid and a /proc exe link.
    // TearDown kills it.
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("sleep"), { QStringLiteral("60") });
    process->waitForStarted(5000);
    return process;
}

class AppTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PENWICK_REQUIRE_XVFB();
        ASSERT_TRUE(client.isConnected());
        // The tracker is shared across tests, so delegate, previous app and active window are
        // reset before each test.
        tracker().setDelegate(&delegate);
        tracker().setPrevApp(std::nullopt);
        // With no window active, the first activation in a test is always a change.
        client.setActiveWindow(0);
    }
    void TearDown() override
    {
        tracker().stopTracking();
        tracker().setDelegate(nullptr);
        // Each started program is killed and waited for, so no sleep outlives its test.
        for (auto& p : programs) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    static AppTracker& tracker() { return AppTracker::sharedInstance(); }

    qint64 newProgram()
    {
        programs.push_back(startProgram());
        return programs.back()->processId();
    }
    quint32 window(const QString& wmClass, qint64 pid, const QString& applicationId = {})
    {
        // The class name is passed once lower-cased and once as given. The title is the name plus
        // " window", which the first test checks as "Beta window".
        return client.createWindow({ wmClass.toLower(), wmClass, pid, wmClass + QStringLiteral(" window"), applicationId });
    }
    // Activates `window` and waits for the report it causes.
    bool activate(quint32 window)
    {
        // activate waits for any new report, up to 60000 ms, and returns false if none arrives. A
        // switch within one program reports nothing, so tests wait on currentApp for those
        // instead.
        const size_t before = delegate.reports.size();
        client.setActiveWindow(window);
        return test::waitUntil([&] { return delegate.reports.size() > before; }, 60000);
    }

    X11TestClient client;
    RecordingDelegate delegate;
    std::vector<std::unique_ptr<QProcess>> programs;
};

TEST_F(AppTrackerTest, ReportsTheProgramLeftAndTheNewOne)
{
    const qint64 pidA = newProgram();
    const qint64 pidB = newProgram();
    const quint32 a = window(QStringLiteral("Alpha"), pidA);
    const quint32 b = window(QStringLiteral("Beta"), pidB);
    tracker().startTracking();
    ASSERT_TRUE(activate(a));
    // The first activation also reports; clearing leaves only the switch from Alpha to Beta.
    delegate.reports.clear();
    ASSERT_TRUE(activate(b));
    ASSERT_EQ(delegate.reports.size(), 1u);
    const Report& report = delegate.reports.front();
    ASSERT_TRUE(report.prev.has_value());
    EXPECT_EQ(report.prev->pid, pidA);
    EXPECT_EQ(report.prev->identifier, QStringLiteral("Alpha"));
    ASSERT_TRUE(report.current.has_value());
    EXPECT_EQ(report.current->pid, pidB);
    EXPECT_EQ(report.current->windowId, b);
    EXPECT_EQ(report.current->windowTitle, QStringLiteral("Beta window"));
    EXPECT_EQ(report.current->localizedName, QStringLiteral("Beta"));
    // The expected path is the target of the process's /proc exe link, so it must not be empty.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pidB)).symLinkTarget();
    EXPECT_FALSE(exe.isEmpty());
    EXPECT_EQ(report.current->executablePath, exe);
    // The tracker's current app must equal the value it reported.
    EXPECT_EQ(tracker().currentApp(), report.current);
}

TEST_F(AppTrackerTest, TwoWindowsOfOneProgramAreNoChange)
{
    const qint64 pidA = newProgram();
    const quint32 first = window(QStringLiteral("Alpha"), pidA);
    const quint32 second = window(QStringLiteral("Alpha"), pidA);
    const quint32 other = window(QStringLiteral("Beta"), newProgram());
    tracker().startTracking();
    ASSERT_TRUE(activate(first));
    delegate.reports.clear();
    // A second window of the same program is expected to give no report, so the wait is on
    // currentApp's window id rather than activate.
    client.setActiveWindow(second);
    ASSERT_TRUE(test::waitUntil([&] { return tracker().currentApp()->windowId == second; }, 60000));
    ASSERT_TRUE(activate(other));
    ASSERT_EQ(delegate.reports.size(), 1u);
    // prev carries the window active last (second), not the one activated first.
    EXPECT_EQ(delegate.reports[0].prev->windowId, second) << "the program left with its latest window";
}

// Window managers name no window for a moment between two (A, none, PenwickMini's popover), and
// none at all once the last window is minimised: neither loses the program the user left. The
// steps are fed as they count (on the server they may merge into one).
TEST_F(AppTrackerTest, NoWindowKeepsTheProgramLeft)
{
    // A widget of the test's own process stands for PenwickMini's popover, the window isSelf
    // recognises.
    QWidget own;
    own.setGeometry(600, 600, 100, 100);
    own.show();
    ASSERT_TRUE(test::waitUntil([&] { return own.windowHandle() && own.windowHandle()->isExposed(); }, 60000));
    const qint64 pidA = newProgram();
    // windowInfo reads the window's details straight away, so the steps can be fed to the tracker
    // one at a time without server events.
    const auto a = platform::ActiveWindowWatcher::windowInfo(window(QStringLiteral("Alpha"), pidA));
    const auto self = platform::ActiveWindowWatcher::windowInfo(quint32(own.winId()));
    ASSERT_EQ(a.pid, pidA);
    tracker().setPreviousApplication(a);
    const size_t before = delegate.reports.size();
    // The empty step between Alpha and self must not count as a change; only the step to self
    // reports, and it still names Alpha as the program left.
    tracker().setPreviousApplication(std::nullopt);
    tracker().setPreviousApplication(self);
    ASSERT_EQ(delegate.reports.size(), before + 1) << "the step between is no change of program";
    const Report& report = delegate.reports.back();
    ASSERT_TRUE(report.current.has_value());
    EXPECT_TRUE(report.current->isSelf());
    ASSERT_TRUE(report.prev.has_value());
    EXPECT_EQ(report.prev->pid, pidA);
    EXPECT_EQ(report.prev->identifier, QStringLiteral("Alpha"));
    // None after PenwickMini and PenwickMini again (the popover shown once more): no report.
    tracker().setPreviousApplication(std::nullopt);
    tracker().setPreviousApplication(self);
    // Still exactly one report, and prevApp still holds Alpha's pid.
    EXPECT_EQ(delegate.reports.size(), before + 1);
    EXPECT_EQ(tracker().prevApp()->pid, pidA);
}

// A window that names no process is its class's program, never the one active before it; one
// that names no class either belongs to no program.
TEST_F(AppTrackerTest, AWindowWithoutAProcessIsItsClasssProgram)
{
    const qint64 pidA = newProgram();
    const quint32 a = window(QStringLiteral("Alpha"), pidA);
    // Pid 0 gives a window that names no process. Two such windows share the class "Sh".
    const quint32 shell = window(QStringLiteral("Sh"), 0);
    const quint32 shellAgain = window(QStringLiteral("Sh"), 0);
    const quint32 gamma = window(QStringLiteral("Gamma"), 0);
    // Empty class fields: a window of no program at all.
    const quint32 anonymous = client.createWindow({ {}, {}, 0, QStringLiteral("no class"), {} });
    tracker().startTracking();
    ASSERT_TRUE(activate(a));

    struct Step {
        quint32 window;
        bool reported;
        const char* identifier; // of the current program; null for none
        const char* executable;
    };
    // The first step expects the path findExecutable gives for "sh", so sh must be on the PATH.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty());
    // Each step gives the window, whether a report is due, the expected identifier and the
    // expected executable. An empty executable means an empty path is expected, and null means the
    // path is not checked. "Gamma" expects an empty path, and the anonymous window expects no
    // current program.
    const Step steps[] = {
        { shell, true, "Sh", "sh" },
        { shellAgain, false, "Sh", "sh" },
        { gamma, true, "Gamma", "" },
        { anonymous, true, nullptr, nullptr },
        { a, true, "Alpha", nullptr },
    };
    std::optional<RunningApplication> before = tracker().currentApp();
    for (const Step& step : steps) {
        const size_t reports = delegate.reports.size();
        if (step.reported) {
            ASSERT_TRUE(activate(step.window)) << step.window;
            EXPECT_EQ(delegate.reports.size(), reports + 1);
            // The program left must be the previous step's current program, so a window without a
            // process never inherits the one before it.
            EXPECT_EQ(delegate.reports.back().prev, before) << "the program left";
        } else {
            client.setActiveWindow(step.window);
            ASSERT_TRUE(test::waitUntil([&] { return tracker().currentApp() && tracker().currentApp()->windowId == step.window; }, 60000));
            EXPECT_EQ(delegate.reports.size(), reports) << "another window of the same program";
        }
        const auto& current = tracker().currentApp();
        if (!step.identifier) {
            EXPECT_FALSE(current.has_value()) << "no program, never the one before";
        } else {
            ASSERT_TRUE(current.has_value()) << step.identifier;
            EXPECT_EQ(current->identifier, QString::fromLatin1(step.identifier));
            EXPECT_EQ(current->windowId, step.window);
            if (step.executable) {
                const QString expected = *step.executable ? QStandardPaths::findExecutable(QString::fromLatin1(step.executable)) : QString();
                EXPECT_EQ(current->executablePath, expected) << step.identifier;
            }
        }
        // This step's program becomes the expected prev of the next.
        before = current;
    }
}

// Minimising several windows in a row passes the focus through them for a few milliseconds
// each: only the window that stays counts. The clock is the test's; the reports are fed as the
// watcher hands them on.
TEST_F(AppTrackerTest, OnlyTheWindowThatStaysCounts)
{
    // The fake clock replaces the tracker's timing, so settling advances only through advance().
    // It is detached at the end of the test.
    test::FakeClock clock;
    tracker().setClock(&clock);
    const qint64 pidA = newProgram();
    const qint64 pidB = newProgram();
    const qint64 pidC = newProgram();
    const auto a = platform::ActiveWindowWatcher::windowInfo(window(QStringLiteral("Alpha"), pidA));
    const auto b = platform::ActiveWindowWatcher::windowInfo(window(QStringLiteral("Beta"), pidB));
    const auto gamma = platform::ActiveWindowWatcher::windowInfo(window(QStringLiteral("Gamma"), pidC));
    using Window = std::optional<platform::WindowInfo>;
    struct Case {
        const char* name;
        std::vector<Window> passes; // each active for 3 ms, the last one stays
        std::optional<qint64> current; // the program that counts after, by process
    };
    // Traces: b, gamma, then none leaves A counting (none never replaces a program); b then gamma
    // ends on C's pid; b then a returns to A.
    const Case cases[] = {
        { "all minimised", { b, gamma, std::nullopt }, pidA },
        { "through one to another", { b, gamma }, pidC },
        { "back to the first", { b, a }, pidA },
    };
    for (const Case& c : cases) {
        // Each case starts from Alpha as the previous application with no reports.
        tracker().setPreviousApplication(a);
        delegate.reports.clear();
        for (const Window& pass : c.passes) {
            tracker().activeWindowChanged(pass);
            // Each pass stays active for 3 fake ms before the next arrives.
            clock.advance(3);
        }
        EXPECT_TRUE(delegate.reports.empty()) << c.name << ": nothing counts within a moment";
        // Advancing by the full kSettleMs after the last pass ends settling.
        clock.advance(AppTracker::kSettleMs);
        EXPECT_FALSE(tracker().isSettling());
        ASSERT_TRUE(tracker().currentApp().has_value()) << c.name;
        EXPECT_EQ(tracker().currentApp()->pid, *c.current) << c.name;
        // A report is expected only when the program that counts differs from Alpha.
        EXPECT_EQ(delegate.reports.size(), *c.current == pidA ? 0u : 1u) << c.name;
        if (!delegate.reports.empty()) {
            EXPECT_EQ(delegate.reports.back().prev->pid, pidA) << c.name << ": the program left is the one before";
        }
    }
    tracker().setClock(nullptr);
}

TEST_F(AppTrackerTest, KnowsPenwickMinisOwnWindow)
{
    QWidget own;
    own.setGeometry(600, 600, 100, 100);
    own.show();
    ASSERT_TRUE(test::waitUntil([&] { return own.windowHandle() && own.windowHandle()->isExposed(); }, 60000));
    const quint32 a = window(QStringLiteral("Alpha"), newProgram());
    tracker().startTracking();
    ASSERT_TRUE(activate(a));
    // Activating the widget's own window must give a current program marked isSelf, with a prev
    // that is not.
    ASSERT_TRUE(activate(quint32(own.winId())));
    ASSERT_TRUE(delegate.reports.back().current.has_value());
    EXPECT_TRUE(delegate.reports.back().current->isSelf());
    EXPECT_FALSE(delegate.reports.back().prev->isSelf());
}

TEST_F(AppTrackerTest, NamesProgramsAfterTheirDesktopFiles)
{
    // Two desktop entries are written where QStandardPaths reports the applications folder.
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(applications);
    const auto write = [&](const QString& file, const QByteArray& text) {
        QFile f(applications + QLatin1Char('/') + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(QStringLiteral("org.example.Writer.desktop"),
          "[Desktop Entry]\nType=Application\nName=Example Writer\nName[de]=Schreiber\nStartupWMClass=ExWriter\n");
    write(QStringLiteral("org.example.Gtk.desktop"), "[Desktop Entry]\nType=Application\nName=Gtk Example\n");

    struct Case {
        const char* wmClass;
        const char* applicationId;
        const char* identifier;
        const char* name;
    };
    // Traces: ExWriter matches the StartupWMClass, so the entry's file name and plain Name are
    // used, not Name[de]; the application id alone finds the Gtk entry; Plain has no entry and
    // uses its class for both; an id with no entry is kept as the identifier, and the class gives
    // the name.
    const Case cases[] = {
        { "ExWriter", "", "org.example.Writer", "Example Writer" },
        { "gtkex", "org.example.Gtk", "org.example.Gtk", "Gtk Example" },
        { "Plain", "", "Plain", "Plain" },
        { "NoEntry", "org.example.Missing", "org.example.Missing", "NoEntry" },
        // Penwick with no desktop entry of its own (run from its build folder).
        { "Penwick", "", "org.penwick.Penwick", "Penwick" },
    };
    tracker().startTracking();
    for (const Case& c : cases) {
        const quint32 w = window(QString::fromLatin1(c.wmClass), newProgram(), QString::fromLatin1(c.applicationId));
        ASSERT_TRUE(activate(w)) << c.wmClass;
        const auto& current = delegate.reports.back().current;
        ASSERT_TRUE(current.has_value());
        EXPECT_EQ(current->identifier, QString::fromLatin1(c.identifier)) << c.wmClass;
        EXPECT_EQ(current->localizedName, QString::fromLatin1(c.name)) << c.wmClass;
    }
}

TEST_F(AppTrackerTest, StartingTwiceReportsOncePerChange)
{
    const quint32 a = window(QStringLiteral("Alpha"), newProgram());
    const quint32 b = window(QStringLiteral("Beta"), newProgram());
    tracker().startTracking();
    // A second start must not double the subscription: two switches give exactly two reports.
    tracker().startTracking();
    EXPECT_TRUE(tracker().isTracking());
    ASSERT_TRUE(activate(a));
    ASSERT_TRUE(activate(b));
    EXPECT_EQ(delegate.reports.size(), 2u);
}

TEST_F(AppTrackerTest, StoppedTrackerReportsNothing)
{
    // Stopping without starting must leave the tracker idle.
    tracker().stopTracking(); // without starting: nothing happens
    EXPECT_FALSE(tracker().isTracking());
    const quint32 a = window(QStringLiteral("Alpha"), newProgram());
    const quint32 b = window(QStringLiteral("Beta"), newProgram());
    tracker().startTracking();
    ASSERT_TRUE(activate(a));
    tracker().stopTracking();
    // After stopping, this switch to Beta must not be reported.
    client.setActiveWindow(b);
    // A second tracker-independent round trip: Qt has read everything the server sent by then.
    QWidget probe;
    probe.show();
    // Showing and exposing another window forces a round trip with the server, so the switch to
    // Beta has been read before the counts are checked.
    ASSERT_TRUE(test::waitUntil([&] { return probe.windowHandle()->isExposed(); }, 60000));
    EXPECT_EQ(delegate.reports.size(), 1u);
    // The current program stays Alpha because the tracker no longer follows the server.
    EXPECT_EQ(tracker().currentApp()->identifier, QStringLiteral("Alpha"));
}

TEST_F(AppTrackerTest, SettingTheCurrentProgramTellsTheDelegate)
{
    RunningApplication app;
    app.identifier = QStringLiteral("set.by.hand");
    // Setting the current app by hand reports at once, with no window involved.
    tracker().setCurrentApp(app);
    ASSERT_EQ(delegate.reports.size(), 1u);
    EXPECT_EQ(delegate.reports[0].current, app);
}

} // namespace
