// Starting and stopping PenwickMini and its login item, with a stand-in program at the place of
// the real one, real processes, a private runtime folder and a private autostart folder.
#include "CoreMagicStrings.h"
#include "platform/SingleInstance.h"
#include "TestSupport.h"
#include "common/PenwickMiniService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace penwick;

namespace {

std::optional<qint64> runningCompanion()
{
    return platform::SingleInstance::runningProcessId(CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME);
}

class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString root = test::temporaryFolder();
        runtime = root + QStringLiteral("/runtime");
        config = root + QStringLiteral("/config");
        QDir().mkpath(runtime);
        QDir().mkpath(config);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        logPath = root + QStringLiteral("/companion.log");
        // The launched program writes its "started", "probe" and "sigterm" lines to this file, and
        // logLines reads them back from there.
        qputenv("FAKE_COMPANION_LOG", QFile::encodeName(logPath));
        // The stale-lock test sets FAKE_COMPANION_MODE, so each test clears it to start the copied
        // program in its default mode.
        qunsetenv("FAKE_COMPANION_MODE");
        // The stand-in takes PenwickMini's name in a folder of its own.
        QDir().mkpath(root + QStringLiteral("/bin"));
        companion = root + QStringLiteral("/bin/PenwickMini");
        // Copying the program to a path of its own lets companionProcesses tell its processes
        // apart by their executable, and the launcher is then pointed at that path.
        ASSERT_TRUE(QFile::copy(QStringLiteral(PENWICK_FAKE_COMPANION), companion));
        PenwickMiniService::setCompanionPath(companion);
        // This is where switching on is expected to write the login item, under the private
        // XDG_CONFIG_HOME.
        entry = config + QStringLiteral("/autostart/") + PenwickMiniService::kAutostartFileName;
    }
    // A process left over from a failed test would keep the lock and spoil the next test, so every
    // match is killed outright with SIGKILL, not asked to end.
    void TearDown() override
    {
        // Whatever still runs of ours goes.
        for (qint64 pid : companionProcesses())
            ::kill(pid_t(pid), SIGKILL);
        PenwickMiniService::setCompanionPath({});
    }

    // The processes running the stand-in, found by their executable.
    QList<qint64> companionProcesses() const
    {
        QList<qint64> pids;
        // The /proc/<pid>/exe links point at resolved paths, so the copy's path is made canonical
        // too; otherwise a temporary folder reached through a symlink would never match.
        const QString target = QFileInfo(companion).canonicalFilePath();
        for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const qint64 pid = name.toLongLong(&number);
            // Names that are not numbers, such as "self", are skipped, and so are processes whose
            // exe link cannot be read or points elsewhere.
            if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(name)).symLinkTarget() == target)
                pids.append(pid);
        }
        return pids;
    }
    QStringList logLines() const
    {
        QFile file(logPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // A missing log gives an empty list, and SkipEmptyParts drops the empty piece after the
        // last newline.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool logged(const QString& line) const { return logLines().contains(line); }
    // Starts the companion through the launcher and waits until it holds its lock.
    qint64 startCompanion()
    {
        // startApp can return before the child has taken its lock, so this waits for the lock's
        // process id and for that same id's "started" line. If the wait runs out, the EXPECT fails
        // and 0 is returned.
        PenwickMiniService::startApp();
        std::optional<qint64> pid;
        EXPECT_TRUE(test::waitUntil([&] {
            pid = runningCompanion();
            return pid && logged(QStringLiteral("started %1").arg(*pid));
        }));
        return pid.value_or(0);
    }
    // Whether `pid` is alive and has handled every signal sent before this probe.
    bool answersProbe(qint64 pid)
    {
        // If kill fails, the process is gone, or it cannot be signalled. If it succeeds, the probe
        // counts only once the process logs that it handled the signal.
        if (::kill(pid_t(pid), SIGRTMIN) != 0)
            return false;
        return test::waitUntil([&] { return logged(QStringLiteral("probe %1").arg(pid)); });
    }

    QString runtime, config, logPath, companion, entry;
};

TEST_F(Launcher, StartLaunchesOneCopyAndNotASecondWhileItRuns)
{
    const qint64 pid = startCompanion();
    EXPECT_EQ(companionProcesses(), QList<qint64> { pid });
    // The capture begins after the first start, so only the output of the second startApp call is
    // checked.
    test::StdoutCapture output;
    PenwickMiniService::startApp();
    EXPECT_EQ(companionProcesses(), QList<qint64> { pid }) << "the launcher started no second copy";
    EXPECT_EQ(output.text(), "") << "only errors are written";
    EXPECT_EQ(logLines(), QStringList { QStringLiteral("started %1").arg(pid) });
}

TEST_F(Launcher, AMissingProgramFailsQuietly)
{
    // The path points at a file that does not exist, so the launch has nothing to run.
    PenwickMiniService::setCompanionPath(companion + QStringLiteral("-missing"));
    test::StdoutCapture output;
    PenwickMiniService::startApp();
    EXPECT_EQ(output.text(), "");
    EXPECT_FALSE(runningCompanion());
    EXPECT_TRUE(companionProcesses().isEmpty());
}

TEST_F(Launcher, SwitchingOnWritesAValidEntryAndLaunchesNothing)
{
    test::StdoutCapture output;
    PenwickMiniService::updateStatus(true);
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(companionProcesses().isEmpty());
    EXPECT_EQ(output.text(), "");
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The Exec line must name the copy's path in double quotes and end right after the closing
    // quote.
    EXPECT_TRUE(file.readAll().contains(QFile::encodeName(QStringLiteral("Exec=\"") + companion + QStringLiteral("\"\n"))));
    // Only the run of the external validator is skipped; the content checks above have already
    // run.
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), { entry });
    ASSERT_TRUE(validate.waitForFinished(60000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
}

TEST_F(Launcher, SwitchingOffEndsTheCopyHoldingTheLockAndRemovesTheEntry)
{
    PenwickMiniService::updateStatus(true);
    const qint64 pid = startCompanion();
    test::StdoutCapture output;
    PenwickMiniService::updateStatus(false);
    EXPECT_FALSE(QFile::exists(entry));
    ASSERT_TRUE(test::waitUntil([&] { return companionProcesses().isEmpty(); }));
    // Exactly these two lines mean the lock holder got SIGTERM once and nothing else was started.
    EXPECT_EQ(logLines(), (QStringList { QStringLiteral("started %1").arg(pid), QStringLiteral("sigterm %1").arg(pid) }));
    EXPECT_FALSE(runningCompanion()) << "the lock went with it";
    EXPECT_EQ(output.text(), "");
}

TEST_F(Launcher, SwitchingOffWithNoneRunningStillRemovesTheEntry)
{
    PenwickMiniService::updateStatus(true);
    ASSERT_TRUE(QFile::exists(entry));
    PenwickMiniService::updateStatus(false);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(companionProcesses().isEmpty());
}

TEST_F(Launcher, AStaleLockTerminatesNothingEvenWhenItsProcessIdWasTakenAgain)
{
    // A copy that died holding the lock leaves the file behind.
    qputenv("FAKE_COMPANION_MODE", "stale");
    QProcess crashed;
    crashed.start(companion, {});
    ASSERT_TRUE(crashed.waitForFinished(60000));
    ASSERT_TRUE(QFile::exists(platform::SingleInstance::lockPath(CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME)));
    // A lock file alone, with no living holder, is not reported as a running copy.
    EXPECT_FALSE(runningCompanion());

    // Another process now runs under the process id the lock names.
    qputenv("FAKE_COMPANION_MODE", "nolock");
    QProcess other;
    other.start(companion, {});
    ASSERT_TRUE(other.waitForStarted(60000));
    const qint64 otherPid = other.processId();
    ASSERT_TRUE(test::waitUntil([&] { return logged(QStringLiteral("started %1").arg(otherPid)); }));
    QFile lock(platform::SingleInstance::lockPath(CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = lock.readAll().split('\n');
    lock.close();
    // The first line of a QLockFile holds the process id. Rewriting it makes the stale lock name a
    // live process, and the getLockInfo check below confirms QLockFile reads it that way.
    lines[0] = QByteArray::number(otherPid);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(lines.join('\n'));
    lock.close();
    qint64 named = 0;
    ASSERT_TRUE(QLockFile(platform::SingleInstance::lockPath(CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME)).getLockInfo(&named, nullptr, nullptr));
    ASSERT_EQ(named, otherPid);

    // Each of these three calls could send a termination signal, so all of them are tried against
    // the rewritten lock.
    PenwickMiniService::updateStatus(true);
    PenwickMiniService::updateStatus(false);
    PenwickMiniService::stopApp();
    EXPECT_TRUE(answersProbe(otherPid)) << "the other process got no SIGTERM";
    EXPECT_FALSE(logged(QStringLiteral("sigterm %1").arg(otherPid)));
    EXPECT_FALSE(QFile::exists(entry));
    other.kill();
    other.waitForFinished();
}

TEST_F(Launcher, AFailedSwitchLogsTheErrorAloneAndTerminatesNothing)
{
    const qint64 pid = startCompanion();
    // With a plain file where the autostart folder belongs, the entry can be neither written nor
    // removed, so updateStatus fails both ways.
    QFile blocker(config + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("a file where the folder should be");
    blocker.close();

    // Switching off comes first, because that is the direction that would otherwise end the
    // running copy.
    for (const bool enabled : { false, true }) {
        SCOPED_TRACE(enabled ? "switching on" : "switching off");
        QString written;
        {
            test::StdoutCapture output;
            PenwickMiniService::updateStatus(enabled);
            written = output.text();
        }
        EXPECT_EQ(written, "Error: Error changing startup item status of Penwick mini\n");
        EXPECT_TRUE(answersProbe(pid)) << "the running copy was not asked to end";
        EXPECT_FALSE(logged(QStringLiteral("sigterm %1").arg(pid)));
        EXPECT_EQ(companionProcesses(), QList<qint64> { pid }) << "nothing else was started";
    }

    // stopApp, which nothing in the program calls, does end it.
    PenwickMiniService::stopApp();
    // Waits for the copy to log that it handled SIGTERM; TearDown kills whatever is still left.
    ASSERT_TRUE(test::waitUntil([&] { return logged(QStringLiteral("sigterm %1").arg(pid)); }));
}

} // namespace
