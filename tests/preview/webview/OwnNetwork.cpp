/*
 * Reruns the current test in a child process with its own network and mount namespaces, marked by
 * an environment variable that insideOwnNetwork reads so that the rerun takes the test's inner
 * branch. runInOwnNetwork writes a resolver file and a hosts file, then starts a shell under
 * unshare that runs the setup, brings up loopback and a veth pair with a default route, and binds
 * the files over the system ones. The shell then execs this binary filtered to the current test.
 * The parent expects a zero exit and one passed test.
 */
#include "OwnNetwork.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace penwick::test {

namespace {

const char kInsideVariable[] = "PENWICK_TEST_PRIVATE_NETWORK";

} // namespace

bool insideOwnNetwork()
{
    // Only the exact value "1" counts; an unset variable or any other value means the test is
    // outside.
    return qEnvironmentVariable(kInsideVariable) == QLatin1String("1");
}


void runInOwnNetwork(const QString& setup)
{
    const QString folder = temporaryFolder();
    QFile resolv(folder + QStringLiteral("/resolv.conf"));
    ASSERT_TRUE(resolv.open(QIODevice::WriteOnly));
    resolv.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    resolv.close();
    QFile hosts(folder + QStringLiteral("/hosts"));
    ASSERT_TRUE(hosts.open(QIODevice::WriteOnly));
    hosts.write("127.0.0.1 localhost\n::1 localhost\n");
    hosts.close();
    QProcess inside;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kInsideVariable), QStringLiteral("1"));
    inside.setProcessEnvironment(environment);
    inside.setProcessChannelMode(QProcess::MergedChannels);
    const QString filter = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + QLatin1Char('.')
        + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The positional parameters are $1 the resolver file, $2 the hosts file, $3 this binary, $4
    // the filter and $5 the setup. An empty setup becomes ":", the shell's no-op, so the && chain
    // goes on, and any failing step stops it before the rerun.
    inside.start(QStringLiteral("unshare"),
        { QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
            QStringLiteral("eval \"$5\" && /bin/ip link set lo up && /bin/ip link add probe0 type veth peer name probe1 && /bin/ip addr add 192.0.2.1/24 dev probe0 "
                           "&& /bin/ip link set probe1 up && /bin/ip link set probe0 up && /bin/ip route add default dev probe0 "
                           "&& mount --bind \"$1\" /etc/resolv.conf && mount --bind \"$2\" /etc/hosts && exec \"$3\" --gtest_filter=\"$4\""),
            QStringLiteral("sh"), resolv.fileName(), hosts.fileName(), QCoreApplication::applicationFilePath(), filter,
                setup.isEmpty() ? QStringLiteral(":") : setup });
    ASSERT_TRUE(inside.waitForStarted(60000)) << inside.errorString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return inside.state() == QProcess::NotRunning; }, 110000));
    const QByteArray output = inside.readAll();
    EXPECT_EQ(inside.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace penwick::test
