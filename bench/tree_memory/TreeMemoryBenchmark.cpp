// The memory of the whole program as a person sees it: the real program started on one real
// Markdown document with its preview shown, and, once all of it has settled, the proportional
// set size (PSS, from /proc/<pid>/smaps_rollup) of every process of its tree (the program, the
// render process, the web engine's processes), and their sum.
// Documents: the Markdown this machine's packages ship, repeated, at 1, 3.5, 5 and 10 MB; "line",
// one line of "![a](b) " 131,072 times (1 MB); "distinct", one line naming a different image each
// time (131,072, most of them missing).
// Settled: the tree spent under a twentieth of a core, and its PSS changed by under 1 %, over
// three seconds. Each run is a new process in fresh folders, on the offscreen platform, with a
// private bus.
// Usage: bench_tree_memory [--runs N] [case...]   (cases: 1 3.5 5 10 line distinct; default all)
// Figures (8 cores shared with other work, load 20-28; one run each; whole tree MiB, with the page
// process and the render process): with the render process keeping what its renderings took,
// 1 MB 443 (page 267, render 33); 3.5 MB 1,149 (page 779, render 77); 5 MB 1,617; 10 MB ("too
// large to preview") 488 (render 211); line 2,162 (page 1,713, render 97). With it handing that
// back after each rendering: 3.5 MB 1,112 (page 777, render 23); 10 MB 363 (render 38).
// Again, before and after the program hands back what it freed while a loaded page was put
// together and counted (program / page process / whole tree): 1 MB 154 / 291 / 535 -> 98 / 270 /
// 423; 3.5 MB 263 / 783 / 1,117 -> 159 / 781 / 1,004; 5 MB 327 / 1,096 / 1,489 -> 220 / 1,103 /
// 1,395; 10 MB 220 / 23 / 322 -> 227 / 27 / 339 (no page); line 348 / 1,640 / 2,044 -> 171 /
// 1,720 / 1,955. With the page's garbage also collected once it is counted: 1 MB 101 / 257 / 421;
// 3.5 MB 176 / 705 / 962 (149 / 685 / 893 in a run by hand); 5 MB 176 / 989 / 1,235; 10 MB 193 /
// 24 / 258; line 159 / 1,688 / 1,897.
// The page process: the same markup served as a file to a bare engine view of the same size
// takes 500 MB at 3.5 MB and 1,622 MB for the line (a picture that fails to load gets a tree of
// its own for the broken icon and its text, about 12 KB each, whatever names it). Penwick's page
// held some 120 MB more at 3.5 MB right after it settled, garbage that the engine's next full
// collection frees (803 -> 681 MB; now collected at once), and a body written by a script takes
// about 50 MB more than the same body served (bare view: 564 against 500 MB), besides some 25 MB
// of freed heap the process keeps after the script that carried it.
// With a picture missing when the markup is looked up showing the program's picture of a missing
// one (one picture for them all) instead of the engine's broken picture: line 159 / 1,688 / 1,897
// -> 212 / 511 / 784; distinct 332 / 524 / 917 (after).
// A written body was hidden from layout (content-visibility) until it was whole; coming out of
// that all at once, it holds more (bare view, the same page: 559 against 492 MB). Not hidden
// since. Three runs each, before and after, one after the other on a machine at load 2-3 (whole
// tree, page process in brackets): 1 MB 412 / 453 / 447 (257-269) -> 429 / 428 / 429 (246-248);
// 3.5 MB 972 / 952 / 954 (697-708) -> 858 / 867 / 846 (617-626); 5 MB 1,257 / 1,274 / 1,266
// (971-981) -> 1,189 / 1,188 / 1,198 (898-905). Earlier, at load 5-10: 422 / 419 / 398, 921 /
// 928 / 918, 1,215 / 1,207 / 1,192 -> 373 / 385 / 374, 853 / 851 / 906, 1,163 / 1,156 / 1,156.
// What the page holds moves with the machine's load (how much of the body is laid out per pass)
// by some 30 MB. The body served in its page instead (no script, streamed): page 540-545 MB at
// 3.5 MB, whole tree 733-761; 1 MB 367, 5 MB 1,034. But the engine reads the program's scheme
// 64 KB at a time and lays out between reads: at 3.5 MB its top shows after 1.0-1.1 s (6.0-7.0
// written), and it is whole (load event) after 16.3-16.8 s (7.1-8.8 written).
// On an idle machine (load under 1) the page holds more than on a busy one. The code of before
// these last two changes against after, one run each, one after the other (whole tree, page
// process in brackets): 1 MB 492 (272) -> 469 (248); 3.5 MB 1,014 (711) -> 945 (636); 5 MB 1,339
// (988) -> 1,262 (912); 10 MB 415 -> 415 (no page); line 1,943 (1,646) -> 866 (538).
// What's New, open over the document at a first start, kept a page process of its own (some 40
// MB; 15-20 MB of the whole tree, the rest shared) for as long as the program ran, closed or
// not; closed, it now keeps nothing. It is taken as seen here: nobody types while it is open.
// Threads sharing two heaps instead of taking one each, before and after, one after the other,
// machine at load 1-4 (whole tree, the program in brackets): 1 MB 444 / 447 / 445 (118-121) ->
// 441 / 447 / 434 (108-115); 3.5 MB 922 / 921 / 922 (198-199) -> 878 / 874 / 872 (149-154);
// 5 MB 1,250 (244) -> 1,211 (211); line 839 (233) -> 800 (189). The page process at 3.5 MB
// holds either about 635 or 660-730 MB, the higher on an idle machine.
// The render process linking only what it renders with, not all of the shared library (and
// with it the web engine): render process 16 -> 8 MB at 1 MB, 23-30 -> 15 MB at 3.5 MB; three
// runs after, load 4-11: 1 MB 435 / 430 / 430 (116-121); 3.5 MB 865 / 867 / 867 (154), the page
// process in its higher state (660-663).
// The web engine's processes started with a fixed size for the freed blocks glibc keeps (it
// otherwise grows with the largest block freed) and two heaps for their threads (one a thread
// otherwise, up to 13 in a small page): the page process at 3.5 MB is 627 MB, not 627 or 660 by
// the order of its frees. Before and after, one after the other, two rounds, load 1-2 (whole
// tree): 1 MB 438 / 427 -> 423 / 418; 3.5 MB 866 / 866 -> 833 / 842; 5 MB 1,164 / 1,167 ->
// 1,121 / 1,136; line 801 / 794 -> 774 / 771. The program's own process settles at either
// about 178 or 200-215 MB at 5 MB, before as after, with the same live allocations (heaptrack)
// and nothing that a trim gives back.
#include "BenchSupport.h"
#include "PrivateSession.h"
#include "RealMarkdown.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

struct ProcessMemory {
    qint64 pid = 0;
    QString name;
    double pssMiB = 0;
};

// The parent of each process of the machine.
QMap<qint64, qint64> parents()
{
    QMap<qint64, qint64> all;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1)
            all.insert(pid, fields.at(1).toLongLong());
    }
    return all;
}

std::vector<qint64> treeOf(qint64 root)
{
    const QMap<qint64, qint64> all = parents();
    std::vector<qint64> tree { root };
    for (size_t i = 0; i < tree.size(); ++i) {
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it.value() == tree[i])
                tree.push_back(it.key());
        }
    }
    return tree;
}

QString nameOf(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QString();
    // The engine's processes write all their arguments into the first, separated by spaces.
    const QList<QByteArray> args = cmdline.readAll().replace('\0', ' ').split(' ');
    QString name = QFileInfo(QString::fromLocal8Bit(args.value(0))).fileName();
    for (const QByteArray& arg : args) {
        if (arg.startsWith("--type="))
            name += QLatin1Char(' ') + QString::fromLatin1(arg.mid(7));
    }
    return name;
}

double pssMiBOf(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double processorSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

std::vector<ProcessMemory> memoryOfTree(qint64 root)
{
    std::vector<ProcessMemory> out;
    for (const qint64 pid : treeOf(root))
        out.push_back({ pid, nameOf(pid), pssMiBOf(pid) });
    return out;
}

double total(const std::vector<ProcessMemory>& tree)
{
    double sum = 0;
    for (const ProcessMemory& p : tree)
        sum += p.pssMiB;
    return sum;
}

double processorSecondsOfTree(qint64 root)
{
    double sum = 0;
    for (const qint64 pid : treeOf(root))
        sum += processorSecondsOf(pid);
    return sum;
}

class Session : public penwick::bench::PrivateSession {
public:
    Session()
        : PrivateSession(QStringLiteral("tree-memory-probe"))
    {
        if (!m_environment.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")))
            m_environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu --disable-background-networking"));
        if (::geteuid() == 0)
            m_environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // Nobody types in a document while What's New is open over it.
        skipWhatsNew();
    }

    // The tree once settled, with the seconds it took to settle from the start.
    std::pair<std::vector<ProcessMemory>, double> open(const QString& path)
    {
        QProcess penwick;
        prepare(penwick);
        QElapsedTimer clock;
        clock.start();
        penwick.start(QStringLiteral(PENWICK_PROGRAM), { path });
        std::vector<ProcessMemory> tree;
        if (!penwick::bench::waitFor([&] { return listedTabs() >= 1; }, 300000))
            return { tree, -1 };
        const qint64 root = penwick.processId();
        double lastCpu = processorSecondsOfTree(root);
        double lastPss = total(memoryOfTree(root));
        for (int i = 0; i < 200; ++i) {
            QThread::msleep(3000);
            const double cpu = processorSecondsOfTree(root);
            tree = memoryOfTree(root);
            const double pss = total(tree);
            const bool quiet = cpu - lastCpu < 0.15 && std::abs(pss - lastPss) < lastPss / 100;
            lastCpu = cpu;
            lastPss = pss;
            if (quiet)
                break;
        }
        const double seconds = double(clock.elapsed()) / 1000.0;
        penwick.terminate();
        if (!penwick.waitForFinished(30000))
            penwick.kill();
        return { tree, seconds };
    }
};

QByteArray documentFor(const QString& name)
{
    if (name == QLatin1String("line")) {
        QByteArray line;
        for (int i = 0; i < 131072; ++i)
            line += "![a](b) ";
        return line + '\n';
    }
    if (name == QLatin1String("distinct")) {
        QByteArray line;
        for (int i = 0; i < 131072; ++i)
            line += "![a](img" + QByteArray::number(i) + ".png) ";
        return line + '\n';
    }
    return penwick::bench::realMarkdown(qsizetype(name.toDouble() * 1024 * 1024));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList cases;
    int runs = 1;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else
            cases << args.at(i);
    }
    if (cases.isEmpty())
        cases = { QStringLiteral("1"), QStringLiteral("3.5"), QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("line"),
            QStringLiteral("distinct") };
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (const QString& name : cases) {
        const QByteArray text = documentFor(name);
        for (int run = 0; run < runs; ++run) {
            Session session;
            const QString path = session.root() + QStringLiteral("/document.md");
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
                return 1;
            file.close();
            const auto [tree, seconds] = session.open(path);
            std::printf("%s (%.2f MB), run %d, settled after %.0f s: whole tree %.0f MiB\n", qPrintable(name),
                double(text.size()) / (1024.0 * 1024.0), run + 1, seconds, total(tree));
            for (const ProcessMemory& p : tree)
                std::printf("    %7lld %-28s %8.1f MiB\n", static_cast<long long>(p.pid), qPrintable(p.name), p.pssMiB);
        }
    }
    return 0;
}
