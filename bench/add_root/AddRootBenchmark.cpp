// How long the real program's window cannot answer while a big folder becomes a root of its
// sidebar, the ways a person adds one: handed to the running program (a second start with the
// folder, as a file manager or the command line does; the same road as the open panel's), and
// at start with the root already in the settings (the last session's folders: the program is
// started, the folder added, the program ended, and started again). A probe asks the window
// list ("Windows" of org.penwick.Penwick.Documents) on the program's private session bus every
// 20 ms; the longest answer is the longest time the window could not answer.
// Folders: 100,000 files directly in one folder, or in 1,000 folders.
// On an X server (DISPLAY set) the program runs on it, else offscreen.
// Usage: bench_add_root [--runs N] [--observe MS] [case...]
//   cases: running100k running1000 restart100k restart1000 (default: all)
#include "PrivateSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Case {
    const char* name;
    bool restart;
    int folders;
};

using penwick::bench::PrivateSession;

class Session : public PrivateSession {
public:
    Session()
        : PrivateSession(QStringLiteral("add-root-probe"), Screen::DisplayWhenThere)
    {
    }

    void makeFolder(const QString& path, int entries, int folders)
    {
        for (int i = 0; i < entries; ++i) {
            const QString folder = folders > 0 ? path + QStringLiteral("/f%1").arg(i % folders) : path;
            if (i < std::max(1, folders))
                QDir().mkpath(folder);
            QFile note(folder + QStringLiteral("/note-%1.md").arg(i));
            note.open(QIODevice::WriteOnly);
        }
    }

    // Starts the program (with `arguments`), waits for its first answer and for `settleMs`
    // more, then hands `handOver` to it by a second start when given, and probes for
    // `observeMs` after that. The longest answer from `handOver` on (or from the first answer
    // when nothing is handed over). The program is ended as a person's logout does (SIGTERM).
    double run(const QStringList& arguments, const QString& handOver, int settleMs, int observeMs)
    {
        QProcess penwick;
        prepare(penwick);
        QDBusConnection bus = this->bus();
        const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.penwick.Penwick"),
            QStringLiteral("/org/penwick/Penwick"), QStringLiteral("org.penwick.Penwick.Documents"), QStringLiteral("Windows"));
        QElapsedTimer clock;
        clock.start();
        const auto ms = [&] { return double(clock.nsecsElapsed()) / 1e6; };
        penwick.start(QStringLiteral(PENWICK_PROGRAM), arguments);
        penwick.waitForStarted(30000);
        double firstAnswer = NAN;
        double measureFrom = NAN;
        double until = 300000;
        double longest = 0;
        QProcess second;
        while (ms() < until && penwick.state() == QProcess::Running) {
            const double asked = ms();
            const QDBusMessage reply = bus.call(call, QDBus::Block, 120000);
            const double answered = ms();
            if (reply.type() == QDBusMessage::ReplyMessage) {
                if (std::isnan(firstAnswer)) {
                    firstAnswer = answered;
                    if (handOver.isEmpty()) {
                        measureFrom = answered;
                        until = answered + observeMs;
                    }
                } else if (!std::isnan(measureFrom) && asked >= measureFrom) {
                    longest = std::max(longest, answered - asked);
                }
                if (!handOver.isEmpty() && std::isnan(measureFrom) && answered >= firstAnswer + settleMs) {
                    second.setProcessEnvironment(m_environment);
                    second.setStandardOutputFile(QProcess::nullDevice());
                    second.setStandardErrorFile(QProcess::nullDevice());
                    second.start(QStringLiteral(PENWICK_PROGRAM), { handOver });
                    measureFrom = ms();
                    until = measureFrom + observeMs;
                }
            }
            QThread::msleep(20);
        }
        second.waitForFinished(30000);
        penwick.terminate();
        if (!penwick.waitForFinished(60000)) {
            penwick.kill();
            penwick.waitForFinished(5000);
        }
        return longest;
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? NAN : values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    int observeMs = 6000;
    QStringList wanted;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size())
            runs = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--observe") && i + 1 < arguments.size())
            observeMs = arguments[++i].toInt();
        else
            wanted << arguments[i];
    }
    const std::vector<Case> cases { { "running100k", false, 0 }, { "running1000", false, 1000 }, { "restart100k", true, 0 },
        { "restart1000", true, 1000 } };
    std::printf("%-12s %14s %14s   (100,000 files; median of %d runs; longest over all runs)\n", "case", "longest ms", "max ms", runs);
    for (const Case& c : cases) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(c.name)))
            continue;
        std::vector<double> longest;
        for (int run = 0; run < runs; ++run) {
            Session session;
            const QString folder = session.root() + QStringLiteral("/notes");
            session.makeFolder(folder, 100000, c.folders);
            // Added to the running program (an untitled document's window is there first).
            const double added = session.run({}, folder, 3000, observeMs);
            // Started again: the root comes from the settings.
            longest.push_back(c.restart ? session.run({}, QString(), 0, observeMs) : added);
        }
        std::printf("%-12s %14.0f %14.0f\n", c.name, median(longest), *std::max_element(longest.begin(), longest.end()));
        std::fflush(stdout);
    }
    return 0;
}
