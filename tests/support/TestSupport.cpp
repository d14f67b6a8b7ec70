/*
 * Helpers shared by the test programs: waiting on the event loop, folders and environments of a
 * test's own, the start-up of a test program, capture of a standard stream, and reads of /proc to
 * learn whether a process has ended or holds a lock. StdoutCapture points the stream's file
 * descriptor at a file in a temporary folder and puts the saved descriptor back on destruction.
 */
#include "TestSupport.h"

#include "MachineIsolation.h"

#include "CoreSetup.h"
#include "platform/ApplicationStartup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace penwick::test {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Deletes objects whose deleteLater is pending, so a condition that waits on their
        // destruction can come true.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

QString temporaryFolder()
{
    // Kept until the process ends, when each QTemporaryDir removes its folder.
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    folders.push_back(std::make_unique<QTemporaryDir>());
    return folders.back()->path();
}

QProcessEnvironment environmentWithOwnFolders(const QString& folder, std::initializer_list<const char*> variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : variables) {
        const QString dir = folder + QLatin1Char('/') + QString::fromLatin1(variable);
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(variable), dir);
    }
    return environment;
}

int runTestProgram(int argc, char* argv[])
{
    isolateFromTheMachine();
    penwick::platform::prepareWebEngine();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    penwick::platform::matchDrawingToTheGraphicsHardware();
    QApplication::setApplicationName(QStringLiteral("PenwickTests"));
    penwick::registerBundledDefaults();
    return RUN_ALL_TESTS();
}

StdoutCapture::StdoutCapture(FILE* stream) : m_stream(stream)
{
    const int target = ::fileno(stream);
    m_path = temporaryFolder() + (stream == stdout ? QStringLiteral("/stdout.txt") : QStringLiteral("/stream-%1.txt").arg(target));
    // Flushed before the descriptor is swapped, so output buffered earlier goes to the old target,
    // not into the file.
    std::fflush(stream);
    m_savedFd = ::dup(target);
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        ::dup2(fd, target);
        ::close(fd);
    }
}

StdoutCapture::~StdoutCapture()
{
    std::fflush(m_stream);
    if (m_savedFd >= 0) {
        ::dup2(m_savedFd, ::fileno(m_stream));
        ::close(m_savedFd);
    }
}

QString StdoutCapture::text() const
{
    std::fflush(m_stream);
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // The state follows the ')' closing the command name and one space: in "42 (app) Z 1" the ')'
    // is at 7 and the state at 9; the last ')' is taken, since a name may hold one.
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

bool holdsPosixLock(qint64 pid, const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray owner = QByteArray::number(pid);
    // The leading ':' keeps inode 31 from matching a line ending in ":131".
    const QByteArray inode = ':' + QByteArray::number(qulonglong(info.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "POSIX" && fields[4] == owner && fields[5].endsWith(inode))
            return true;
    }
    return false;
}

} // namespace penwick::test
