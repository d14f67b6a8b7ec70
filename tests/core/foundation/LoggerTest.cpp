/*
 * Checks the logger's behaviour: error() writes one "Error: " line to standard output, and every
 * other level writes nothing to stdout, to stderr or to the system log. Errors also go to the
 * system log as datagrams tagged with the program name and process id. Helpers capture stdout and
 * stderr through gtest. PipedStream redirects a stream into a fully buffered pipe to see what a
 * reader gets without outside flushing. LogSocket binds a datagram socket of the test's own,
 * points SystemLog at it for one test and restores the previous path afterwards.
 */
#include "LXLogger.h"

#include "TestSupport.h"
#include "platform/SystemLog.h"
#include "common/AppLogger.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace penwick;
using platform::SystemLog;

namespace {

// Runs body and returns what it printed to stdout. The flush before starts the capture with an
// empty C buffer, and the flush after pushes text still held in the buffer into the capture before
// it is read.
std::string captured(const std::function<void()>& body)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// There are no flushes here because C never fully buffers stderr by default, so each write reaches
// the capture as it is made.
std::string capturedErrors(const std::function<void()>& body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

// One standard stream pointed at a pipe, fully buffered as the C library makes it for a pipe
// or a file: what a reader of the pipe has seen, without anything flushing for it.
class PipedStream {
public:
    PipedStream(std::FILE* stream, int fd)
        : m_stream(stream)
        , m_fd(fd)
    {
        // Flushes first so that text written before the redirection goes to the old destination,
        // not into the pipe.
        std::fflush(stream);
        // Keeps a duplicate of the original descriptor so the destructor can put it back with
        // dup2.
        m_saved = ::dup(fd);
        if (::pipe2(m_pipe, O_CLOEXEC) != 0)
            return;
        ::dup2(m_pipe[1], fd);
        // With a full 64 KiB buffer, a short line reaches the pipe only if the writer flushes it
        // itself, which is what the pipe test depends on.
        std::setvbuf(stream, m_buffer, _IOFBF, sizeof(m_buffer));
    }
    ~PipedStream()
    {
        std::fflush(m_stream);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        // Puts back unbuffered stderr (descriptor 2) or line-buffered stdout. This also stops the
        // stream from using m_buffer before the object holding that buffer goes away.
        std::setvbuf(m_stream, nullptr, m_fd == 2 ? _IONBF : _IOLBF, 0);
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    // What has reached the pipe so far, waiting for nothing.
    std::string arrived()
    {
        std::string text;
        // A zero timeout makes poll return at once, so the loop reads while data is waiting and
        // stops as soon as the pipe is empty, never blocking.
        pollfd readable { m_pipe[0], POLLIN, 0 };
        while (::poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN)) {
            char chunk[4096];
            const ssize_t n = ::read(m_pipe[0], chunk, sizeof(chunk));
            if (n <= 0)
                break;
            text.append(chunk, size_t(n));
        }
        return text;
    }

private:
    std::FILE* m_stream;
    int m_fd;
    int m_saved = -1;
    int m_pipe[2] = { -1, -1 };
    // The buffer lent to setvbuf. It must outlive the stream's use of it, which the destructor
    // ends.
    char m_buffer[65536];
};

// A log socket of the test's own, standing in for the journal's; the logger is pointed at it
// for the test's length.
class LogSocket {
public:
    LogSocket()
    {
        m_path = test::temporaryFolder() + QStringLiteral("/log");
        // Saves the current socket path so the destructor can restore it for later tests.
        m_previous = SystemLog::socketPath();
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_path);
        // The brace initialiser zeroed sun_path, so the copied name is followed by a zero byte
        // when it is shorter than the field.
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // Tests assert isBound before logging, so a failed bind shows up as a failure rather than
        // as an empty list of datagrams.
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        SystemLog::setSocketPath(m_path);
    }
    ~LogSocket()
    {
        SystemLog::setSocketPath(m_previous);
        ::close(m_fd);
    }
    bool isBound() const { return m_bound; }
    // The datagrams that have arrived, in order, waiting for nothing.
    QStringList received()
    {
        QStringList lines;
        char datagram[8192];
        ssize_t n;
        // MSG_DONTWAIT makes recv fail instead of waiting once the queue is empty, which ends the
        // loop. Each datagram becomes one list entry.
        while ((n = ::recv(m_fd, datagram, sizeof(datagram), MSG_DONTWAIT)) > 0)
            lines << QString::fromUtf8(datagram, int(n));
        return lines;
    }

private:
    QString m_path;
    QString m_previous;
    int m_fd = -1;
    bool m_bound = false;
};

} // namespace

TEST(Logger, ErrorWritesOneLine)
{
    EXPECT_EQ(captured([] { log().error(QStringLiteral("x")); }), "Error: x\n");
    // An empty message still yields the prefix and the newline.
    EXPECT_EQ(captured([] { log().error(QString()); }), "Error: \n");
    // Non-ASCII text is written as its UTF-8 bytes.
    EXPECT_EQ(captured([] { log().error(QStringLiteral("caf\u00e9 \u2713")); }), "Error: caf\xc3\xa9 \xe2\x9c\x93\n");
}

// Only errors are written; every other level, of each program's logger, writes nothing anywhere.
TEST(Logger, EveryLevelButErrorWritesNothing)
{
    LogSocket journal;
    ASSERT_TRUE(journal.isBound());
    for (LXLogger* logger : { &log(), &appLog() }) {
        // The third message already looks like an error line, so any output at all from these
        // levels would show up.
        for (const QString& message : { QStringLiteral("x"), QString(), QStringLiteral("Error: y\n") }) {
            std::string errors;
            // The nested captures catch stdout and stderr of the same four calls at once.
            const std::string output = captured([&] {
                errors = capturedErrors([&] {
                    logger->warning(message);
                    logger->debug(message);
                    logger->critical(message);
                    logger->info(message);
                });
            });
            EXPECT_EQ(output, "") << message.toStdString();
            EXPECT_EQ(errors, "") << message.toStdString();
        }
    }
    // Checked once, after both loops: no level other than error may reach the system log.
    EXPECT_EQ(journal.received(), QStringList());
}

TEST(Logger, EachLineReachesAPipeWhenItIsWrittenWithoutWaitingForExit)
{
    {
        // Nothing flushes stdout between an error and arrived(), so each line has to be flushed by
        // the logger itself to be seen.
        PipedStream out(stdout, 1);
        appLog().error(QStringLiteral("the database is damaged"));
        EXPECT_EQ(out.arrived(), "Error: the database is damaged\n");
        appLog().error(QStringLiteral("second"));
        EXPECT_EQ(out.arrived(), "Error: second\n");
    }
}

TEST(Logger, ErrorsReachTheSystemLogTaggedWithTheProgramAndWarningsDoNot)
{
    LogSocket journal;
    ASSERT_TRUE(journal.isBound());
    // The expected datagrams carry this process's id in brackets after the tag.
    const QString pid = QString::number(qint64(::getpid()));
    captured([] { capturedErrors([] {
        appLog().error(QStringLiteral("Error setting database: damaged"));
        appLog().warning(QStringLiteral("a warning"));
        appLog().info(QStringLiteral("an information"));
        log().error(QStringLiteral("from the framework"));
        // A logger built with its own tag puts that tag in the datagram, and the embedded newline
        // stays inside one datagram.
        LXLogger(QStringLiteral("PenwickMini")).error(QStringLiteral("two\nlines"));
    }); });
    // Priority 11 is the user facility (1) at error severity (3).
    EXPECT_EQ(journal.received(),
        (QStringList {
            QStringLiteral("<11>Penwick[%1]: Error setting database: damaged").arg(pid),
            QStringLiteral("<11>%1[%2]: from the framework").arg(log().tag(), pid),
            QStringLiteral("<11>PenwickMini[%1]: two\nlines").arg(pid),
        }));
    // Ensures the framework logger's expected line is not being matched with an empty tag.
    EXPECT_FALSE(log().tag().isEmpty());
}

TEST(Logger, WithoutASystemLogAnErrorIsStillWrittenAndReturns)
{
    const QString previous = SystemLog::socketPath();
    // With no socket bound at this path, the system log cannot be reached.
    SystemLog::setSocketPath(test::temporaryFolder() + QStringLiteral("/nothing-listens"));
    EXPECT_EQ(captured([] { log().error(QStringLiteral("x")); }), "Error: x\n");
    // write reports the failure by returning false, while error() above still printed its line and
    // returned.
    EXPECT_FALSE(SystemLog::write(SystemLog::Severity::Error, QStringLiteral("t"), QStringLiteral("x")));
    SystemLog::setSocketPath(previous);
}

TEST(Logger, GlobalLoggerIsOneObject)
{
    // Two calls to log() must give the same address.
    EXPECT_EQ(&log(), &log());
}
