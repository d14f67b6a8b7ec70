// Asks a running Penwick for its windows on the session bus every 20 ms ("Windows" of
// org.penwick.Penwick.Documents) and reports the longest answer: the longest time its window
// could not answer. Runs for the seconds given; prints, besides the longest, every answer over
// 100 ms with when it came (seconds since start).
// Usage: bench_bus_probe [seconds] (default 60)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const double seconds = argc > 1 ? QByteArray(argv[1]).toDouble() : 60.0;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    double longest = 0;
    double longestAt = 0;
    int answers = 0, failures = 0;
    while (clock.elapsed() < qint64(seconds * 1000)) {
        const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.penwick.Penwick"), QStringLiteral("/org/penwick/Penwick"),
            QStringLiteral("org.penwick.Penwick.Documents"), QStringLiteral("Windows"));
        const qint64 start = clock.nsecsElapsed();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 120000);
        const double ms = double(clock.nsecsElapsed() - start) / 1e6;
        if (reply.type() != QDBusMessage::ReplyMessage) {
            ++failures;
        } else {
            ++answers;
            if (ms > longest) {
                longest = ms;
                longestAt = double(start) / 1e9;
            }
            if (ms > 100)
                std::printf("%.2f s: %.0f ms\n", double(start) / 1e9, ms);
        }
        std::fflush(stdout);
        QThread::msleep(20);
    }
    std::printf("longest answer %.0f ms (at %.2f s) of %d answers, %d failed\n", longest, longestAt, answers, failures);
    return 0;
}
