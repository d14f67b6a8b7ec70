#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace penwick::test {

inline constexpr char kOwnMountsVariable[] = "PENWICK_TEST_IN_OWN_MOUNTS";

// Inside: this run of the test has mounts of its own and may mount what it needs.
inline bool insideOwnMounts()
{
    return qEnvironmentVariable(kOwnMountsVariable) == QLatin1String("1");
}

// Outside: the current test, run again with mounts of its own (a mount namespace), where it may
// mount small file systems or bind folders without touching the machine's. The test runner's
// own time limit bounds the run.
inline void runWithOwnMounts()
{
    QProcess inside;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kOwnMountsVariable), QStringLiteral("1"));
    inside.setProcessEnvironment(environment);
    inside.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString::fromLatin1(test->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(test->name());
    inside.start(QStringLiteral("unshare"), { QStringLiteral("--mount"), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                                                 QStringLiteral("--gtest_filter=") + filter });
    if (!inside.waitForStarted(-1))
        GTEST_SKIP() << "unshare cannot be started: " << inside.errorString().toStdString();
    ASSERT_TRUE(inside.waitForFinished(-1)) << "the run with mounts of its own did not end";
    const QString output = QString::fromLocal8Bit(inside.readAll());
    EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace penwick::test
