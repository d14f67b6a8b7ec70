// How long the real program's window cannot answer while it opens a document, and while it is
// typed into: a probe asks the window list ("Windows" of org.penwick.Penwick.Documents) on the
// program's private session bus every 20 ms; the longest answer is the longest time the window
// could not answer. Also the time from the start of the process to its first answer (the
// window is there) and to the tab being listed.
// Documents: real Markdown (every Markdown text under /usr/share/doc, put together as often as
// the size asks), lines of "<div>", and one quote nested 200,000 deep.
// On an X server (DISPLAY set) the program runs on it, else offscreen. With --type SECONDS (on
// an X server, xdotool installed) the window is then typed into for that long: the timed saves
// (every 10 s) fall into that time: a key every 80 ms (--delay MS), where the caret stands after
// the open (the top), or at the end of the text with --at-end.
// OPEN_STALLS_PROGRAM names another build of the program to measure (an earlier one, say).
// With --key (on an X server) one key is typed as soon as the tab is listed: the time until the
// document is edited is when the text is in and typeable. What's New, which a new user sees
// modally at launch and which would take the keys, is marked as seen with --key or --type.
// With --observe 0, typing begins as soon as the tab is listed, while the text goes in.
// Usage: bench_open_stalls [--runs N] [--observe MS] [--type SECONDS] [--delay MS] [--at-end] [--key] [case...]
//   cases: real0.1 real1 real5 real30 div20000 div80000 div1mb quote200000 folder100k folders1000
//   (default: all; the last two open a folder of 100,000 files, directly or in 1,000 folders,
//   which becomes a root of the sidebar)
// Figures (under Xvfb with openbox, 8 cores shared with other work; longest answer in ms,
// median of 3 runs, max in brackets), before and after the preview's page is put together on a
// worker instead of the window's thread:
//   real5 442 (890) -> 158 (449); real30 610 (831) -> 381 (386); div20000 223 (239) -> 96 (221);
//   div80000 343 (494) -> 231 (491); div1mb 763 (818) -> 191 (270); quote200000 160 (190) -> 197 (349)
//   (load average about 13 before, about 21 after). What is left of real30 is the editor's own
//   text growing: each time the document's buffers double they are copied whole (tens of MB).
// Typing 20 s into real30 (idle machine, median of 3): at the end, 12.5 keys a second, 218 ms
// before the text was read with room to grow and shared no more (by the parse worker, the
// document), 200-232 ms after; at the top, 281 -> 201-211 ms; at the top, a key each 150 ms,
// 202 -> 203 ms; at the top again once a timed save's writer let go of the text, 276 ms.
// Each key costs 4-45 ms now; what still held the window now and then were page faults, some
// 15,000 of them at about 23 us each on this machine: every page of the text written for the
// first time after the page engine forked (it started after the text was read), and a fresh
// copy of the text for each key typed while a timed save's writer shared it. With the engine
// started first and the writer given a copy made into memory readied on a worker, typing 20 s
// into real30 (idle machine, median of 3, max in brackets): at the top 17 (33) ms, at the end
// 26 (33) ms, at the top a key each 150 ms 10 (21) ms. Opening (longest answer, median of 3):
// real5 109, real30 114, div80000 77, div1mb 73, quote200000 70 ms.
// real30 beside stress-ng --cpu 4 under Xvfb and openbox, with other work on the machine (load
// 12-20 before stress-ng): 1,061 ms (max 1,429) before; 915 (max 1,091) once a long line and
// the slices' caret no longer cost a layout each; 750 (max 2,028) with the document's buffers
// grown by remapping. A profile of that open then shows no stretch of the window's thread over
// 80 ms while the text goes in (a doubling of the document's buffers copied 60 MB in 118 ms
// before), and the thread running about half of the time: what is left over 500 ms here was
// not found in the thread's own work, and was not measured on a quiet machine with stress-ng.
// Measured again beside stress-ng --cpu 4 under Xvfb and openbox, little else on the machine
// (load 3.5-6), before and after (median of 3, max in brackets): the one long answer left was
// at the end of the load, 0.2-0.4 s of the window's thread: the file made from the view's text
// only to be compared with the one read (a fresh 60 MB with every line's own end), and, with a
// key typed during the load, that key copying the text which the load's leftovers and the
// highlighter's first parse still shared. Now the view compares without making it, lets go of
// what the load kept before the held keys, and the first parse waits as after a key; a text
// with CR LF gets its "\n" form a slice at a time instead of before the window first shows.
//   as a new user (What's New): 232 (305) -> 118 (172) ms;
//   --key: 269 (299) -> 32 (58) ms, typeable 4,577 (5,829) -> 4,274 (5,877) ms;
//   --observe 0 --type 12 --delay 150 (typing through the load): 237 (255) -> 31 (46) ms;
//   beside stress-ng --cpu 8 (load about 9), --key: 454 (709, one answer over 500 ms) -> 83 (209).
//   First answer 1.3-2.2 s in all of these (Qt, the page engine and the 30 MB read before it).
// With OPEN_STALLS_TRACE set, each answer over 60 ms while typing is printed, with when typing
// began on the monotonic clock (to line it up with a profile taken with perf -k CLOCK_MONOTONIC);
// without typing, each answer over 100 ms while the document opens, with when it was asked;
// and for each run its figures.
#include "BenchSupport.h"
#include "RealMarkdown.h"

#include "PrivateSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

QByteArray divLines(qsizetype lines)
{
    return QByteArray("<div>\n").repeated(lines);
}

QByteArray nestedQuote(qsizetype depth)
{
    return QByteArray(depth, '>') + " the innermost quote\n";
}

struct Case {
    const char* name;
    std::function<QByteArray()> text;
    int folderEntries = 0; // a folder of this many files (in this many folders) opened instead
    int folders = 0;
};

std::vector<Case> allCases()
{
    return {
        { "real0.1", [] { return penwick::bench::realMarkdown(100 * 1024); } },
        { "real1", [] { return penwick::bench::realMarkdown(1024 * 1024); } },
        { "real5", [] { return penwick::bench::realMarkdown(5 * 1024 * 1024); } },
        { "real30", [] { return penwick::bench::realMarkdown(30 * 1024 * 1024); } },
        { "div20000", [] { return divLines(20000); } },
        { "div80000", [] { return divLines(80000); } },
        { "div1mb", [] { return divLines(1024 * 1024 / 6); } },
        { "quote200000", [] { return nestedQuote(200000); } },
        { "folder100k", [] { return QByteArray(); }, 100000, 0 },
        { "folders1000", [] { return QByteArray(); }, 100000, 1000 },
    };
}

struct Probe {
    double firstAnswerMs = NAN; // from the start of the process
    double listedMs = NAN;      // the tab is listed
    double longestMs = 0;       // the longest answer
    double longestTypingMs = 0; // the longest answer once the open has settled, while typing
    double typeableMs = NAN;    // a key typed as soon as the tab is listed has gone in (--key)
    int over500 = 0;            // answers that took over 500 ms
    int answers = 0;
};

using penwick::bench::PrivateSession;

class Session : public PrivateSession {
public:
    Session()
        : PrivateSession(QStringLiteral("open-stalls-probe"), Screen::DisplayWhenThere)
    {
    }

    Probe open(const QString& path, int observeMs, int typeSeconds, int delayMs, bool atEnd, bool key, bool folder = false)
    {
        Probe probe;
        const bool trace = qEnvironmentVariableIsSet("OPEN_STALLS_TRACE");
        QProcess penwick;
        prepare(penwick);
        QDBusConnection bus = this->bus();
        const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.penwick.Penwick"),
            QStringLiteral("/org/penwick/Penwick"), QStringLiteral("org.penwick.Penwick.Documents"), QStringLiteral("Windows"));
        QProcess typist;
        QElapsedTimer clock;
        clock.start();
        const QString program = qEnvironmentVariableIsSet("OPEN_STALLS_PROGRAM") ? qEnvironmentVariable("OPEN_STALLS_PROGRAM") : QStringLiteral(PENWICK_PROGRAM);
        penwick.start(program, { path });
        penwick.waitForStarted(30000);
        const auto ms = [&] { return double(clock.nsecsElapsed()) / 1e6; };
        double until = 300000;
        double typeAt = NAN;
        bool typed = false;
        while (ms() < until && penwick.state() == QProcess::Running) {
            const double asked = ms();
            const QDBusMessage reply = bus.call(call, QDBus::Block, 120000);
            const double answered = ms();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                ++probe.answers;
                if (std::isnan(probe.firstAnswerMs))
                    probe.firstAnswerMs = answered;
                else {
                    probe.longestMs = std::max(probe.longestMs, answered - asked);
                    if (answered - asked > 500)
                        ++probe.over500;
                }
                if (trace && typeSeconds == 0 && answered - asked > 100)
                    std::fprintf(stderr, "slow answer %.0f ms, asked %.0f ms after the start\n", answered - asked, asked);
                if (typeSeconds > 0 && !std::isnan(probe.listedMs) && asked > probe.listedMs + observeMs) {
                    probe.longestTypingMs = std::max(probe.longestTypingMs, answered - asked);
                    if (trace && answered - asked > 60)
                        std::fprintf(stderr, "slow answer %.0f ms, asked %.0f ms after typing began\n", answered - asked, asked - typeAt);
                }
                const QJsonArray windows = QJsonDocument::fromJson(reply.arguments().first().toString().toUtf8()).array();
                const bool listed = !windows.isEmpty() && !windows.first().toObject().value(QStringLiteral("documents")).toArray().isEmpty();
                if (folder && std::isnan(probe.listedMs) && answered - probe.firstAnswerMs > 0)
                    probe.listedMs = probe.firstAnswerMs, until = answered + observeMs;
                if (listed && std::isnan(probe.listedMs)) {
                    probe.listedMs = answered;
                    until = answered + observeMs + typeSeconds * 1000.0;
                    typeAt = answered + observeMs;
                    // A key typed at once waits for the text to go in; the document is edited when it has.
                    if (key)
                        QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("type"), QStringLiteral("k") });
                }
                if (key && listed && std::isnan(probe.typeableMs)
                    && windows.first().toObject().value(QStringLiteral("documents")).toArray().first().toObject().value(QStringLiteral("edited")).toBool())
                    probe.typeableMs = answered;
            }
            if (typeSeconds > 0 && !std::isnan(typeAt) && typist.state() == QProcess::NotRunning && !typed && ms() >= typeAt) {
                // The open settles first; then a steady typist, for the whole time left.
                typed = true;
                if (atEnd)
                    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("ctrl+End") });
                QStringList arguments { QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs) };
                QString words;
                for (int i = 0; i <= typeSeconds * 1000 / delayMs / 5; ++i)
                    words += QStringLiteral("word ");
                arguments << words;
                typist.start(QStringLiteral("xdotool"), arguments);
                if (trace)
                    std::fprintf(stderr, "typing began at %.3f s of the monotonic clock\n", double(clock.msecsSinceReference() + qint64(ms())) / 1000);
            }
            QThread::msleep(20);
        }
        typist.kill();
        typist.waitForFinished(5000);
        penwick.terminate();
        if (!penwick.waitForFinished(30000)) {
            penwick.kill();
            penwick.waitForFinished(5000);
        }
        return probe;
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
    int observeMs = -1;
    int typeSeconds = 0;
    int delayMs = 80;
    bool atEnd = false;
    bool key = false;
    QStringList wanted;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size())
            runs = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--observe") && i + 1 < arguments.size())
            observeMs = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--type") && i + 1 < arguments.size())
            typeSeconds = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--delay") && i + 1 < arguments.size())
            delayMs = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--at-end"))
            atEnd = true;
        else if (arguments[i] == QLatin1String("--key"))
            key = true;
        else
            wanted << arguments[i];
    }
    std::printf("%-12s %10s %12s %12s %14s   (median of %d runs; longest over all runs)\n", "document", "size MB",
        "first ms", "listed ms", "longest ms", runs);
    for (const Case& c : allCases()) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(c.name)))
            continue;
        const QByteArray text = c.text();
        std::vector<double> first, listed, longest, typing, typeable, over500;
        for (int run = 0; run < runs; ++run) {
            Session session;
            if (key || typeSeconds > 0)
                session.skipWhatsNew();
            QString path = session.root() + QStringLiteral("/document.md");
            if (c.folderEntries > 0) {
                // Added as a root of the sidebar.
                path = session.root() + QStringLiteral("/notes");
                for (int i = 0; i < c.folderEntries; ++i) {
                    const QString folder = c.folders > 0 ? path + QStringLiteral("/f%1").arg(i % c.folders) : path;
                    if (i < std::max(1, c.folders))
                        QDir().mkpath(folder);
                    QFile note(folder + QStringLiteral("/note-%1.md").arg(i));
                    note.open(QIODevice::WriteOnly);
                }
            } else {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
                    return 1;
            }
            // Long enough for the text to go in and the highlighter's first parse to show.
            const int observe = observeMs >= 0 ? observeMs : 4000 + int(text.size() / 1024 / 1024) * 500;
            const Probe probe = session.open(path, observe, typeSeconds, delayMs, atEnd, key, c.folderEntries > 0);
            first.push_back(probe.firstAnswerMs);
            listed.push_back(probe.listedMs);
            longest.push_back(probe.longestMs);
            typing.push_back(probe.longestTypingMs);
            typeable.push_back(probe.typeableMs);
            over500.push_back(probe.over500);
            if (qEnvironmentVariableIsSet("OPEN_STALLS_TRACE"))
                std::fprintf(stderr, "run %d: first %.0f ms, listed %.0f ms, typeable %.0f ms, longest %.0f ms, %d over 500 ms\n", run + 1,
                    probe.firstAnswerMs, probe.listedMs, probe.typeableMs, probe.longestMs, probe.over500);
        }
        std::printf("%-12s %10.2f %12.0f %12.0f %8.0f (max %5.0f)\n", c.name, double(text.size()) / (1024.0 * 1024.0),
            median(first), median(listed), median(longest), *std::max_element(longest.begin(), longest.end()));
        std::printf("%-12s answers over 500 ms: %.0f (max %.0f)\n", c.name, median(over500), *std::max_element(over500.begin(), over500.end()));
        if (key)
            std::printf("%-12s a key typed at once is in after %.0f ms from the start (max %.0f)\n", c.name, median(typeable),
                *std::max_element(typeable.begin(), typeable.end()));
        if (typeSeconds > 0)
            std::printf("%-12s while typing: longest answer %.0f ms (max %.0f)\n", c.name, median(typing),
                *std::max_element(typing.begin(), typing.end()));
        std::fflush(stdout);
    }
    return 0;
}
