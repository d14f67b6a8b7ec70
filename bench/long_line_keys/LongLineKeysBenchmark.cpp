// Keys typed at the end of one long line in a document window of the program's own parts
// (offscreen, editor with its highlighter and spelling, no preview): what a key costs the
// window's thread in processor time, from the key until the highlighter is quiet again, and
// how many times the line was laid out for it, against the line's length. A cost that grows
// with the length is work done on the whole line at each key.
// Usage: bench_long_line_keys [--sizes KB,KB,...] [--keys N] [--distraction-free] [case...]
//   cases: words emphasis links images brackets underscores, and prose hex picture from real files (Debian's
//   nodejs-doc release notes, /usr/bin/ls, the pixmaps of debconf and openbox)
//   (default: 256,512,1024,2048 KB, 10 keys, all cases, the highlighted view)
// Figures (8 cores, load 4-25 from other work; median processor ms a key at 256 / 1024 KB,
// median of six runs, three each way round; before the change -> after it):
//   words 16/64 -> 19/72, emphasis 18/58 -> 22/74, links 22/76 -> 22/67, images 33/100 -> 28/92,
//   brackets 30/114 -> 32/110; beside stress-ng --cpu 4 (one run each): words 14/47 -> 21/77,
//   emphasis 21/77 -> 18/42, links 24/80 -> 15/44, images 38/149 -> 22/91, brackets 38/141 ->
//   25/114. No page is faulted in by a key (faults/key 0).
// One layout of the line a key throughout. Processor time per key swings by half from run to run
// at this load, each way, more than the change moves it, so the work is also counted:
// instructions on the window's thread a key, from callgrind --toggle-collect='*typeKeys*', 5
// keys, 1024 KB (256 KB), before -> after: words 862 (220) -> 853 (212) M, emphasis 826 (222) -> 822 (217) M,
// links 831 (227) -> 797 (216) M, images 1028 (310) -> 914 (296) M.
// Then the spelling's look for code spans through the whole line, its hit tests and the
// highlighter's (each walks the paragraph's lines one by one) and the measure of the
// paragraph's extent at each drawing (all its lines again) went: the line's extent and
// backtick runs are kept and mended around each edit, the shown lines are found by halving,
// and the extent is measured once per layout. Instructions a key, 1024 KB, same counting (the
// number of drawings under callgrind varies from run to run, and with it the totals), before
// -> after: words 812 -> 765 M, links 792 -> 760 M, images 1008 -> 888 M; Qt's layout of the
// paragraph is 97 % of what is left (images 94 %: 834 M), the rest drawing the shown lines and
// styling near the key, which do not grow with the line. Still growing with it, and Qt's: its
// resolution of the paragraph's formats after the highlighter sets them (about 13 M a key in
// the images line) and the copy of the format list it is handed (about 5 M). Brackets (perf,
// 1024 KB): Qt's layout 68 % of the window's thread, our search for break opportunities in
// the run (Qt's line analysis a second time) 12 %.
// In distraction-free mode each key laid the paragraph out twice: once for the key, once for
// the paragraph's colour set after it. Images, 1024 KB, median processor ms a key (two runs
// each, load 4-8), before -> after: 81, 145 -> 44, 72 (2.0 -> 1.0 layouts a key); the
// highlighted view in the same runs 51-80.
// Then, in distraction-free mode, spelling's look for tags, comments and autolinks read the whole
// line at each check (its indented-code loop and a scan of the line); the line's markup is now
// kept and mended around each edit. Images, 1024 KB, --distraction-free, callgrind as above,
// 5 keys, before -> after: 842 -> 824 M instructions a key; over the 6 checks of the 5 keys,
// markupWithoutParse 90.4 M (2.1 % of the total) -> 12 K, the spelling's check of the shown
// text 111 -> 21 M. Processor ms a key (medians of six and five runs, load 2-6): 41-77 ->
// 42-73, within the swing.
// Then the line of brackets' search for break opportunities through the whole paragraph at
// each layout went: near a long run, where a line may break is told from the characters next
// to each place (rules tried against Qt's on millions of texts), and the whole paragraph is
// searched only where they cannot tell (0 times in these keys, 1 a layout before). No hardware
// counters here, so perf samples of the window's thread at 2 kHz over 100 keys, 1024 KB,
// before -> after: Qt's character analysis (initCharAttributes, its tables and scripts, the
// finder) 5,182 -> 3,177 samples (26 -> 16 ms a key; what is left is Qt's own in the layout),
// our reading of the characters 0 -> 433 (2 ms a key). Processor ms a key, median of one run
// each: 75 -> 82, within the swing.
// Then what was left of our own reading of the whole line at each layout went: where a line
// may break is told from stretches known to hold no break opportunity, kept through the edits,
// and the line's direction is kept through them too (a line of brackets has no strong
// character, and the search for one read all of it). "reads/key" counts what the layout reads
// of the line for both, and for its runs: 4-7 a key at 1024 and 2048 KB (brackets, hex),
// 25-95 in prose and pictures, against each layout reading all of a line of brackets or hex
// twice before. Perf samples of the window's thread at 2 kHz, keys only, 50 keys, 1024 KB,
// before -> after: hex (the bytes of /usr/bin/ls) our code 1,021 -> 23 samples (10 -> 0.2 ms
// a key), the thread 8,345 -> 5,251; brackets our reading and Qt's search for the direction
// 570 -> 13 (5.7 -> 0.1 ms a key). Processor ms a key (median of 20 keys, two runs each way,
// load 1-5), before -> after, at 1024 / 2048 KB: brackets 64-98 / 119-185 -> 54-86 / 166-174,
// hex 59-61 / 114-116 -> 53-78 / 100-156, prose 50-79 / 138-145 -> 50-55 / 147-203, picture
// 59-66 / 130-137 -> 58-95 / 112-189: the swing from run to run is larger than the change.
// A line of underscores (added after): 7 reads a key, no search, at 1024 and 2048 KB.
#include "BenchApplication.h"
#include "BenchSupport.h"
#include "PreviewedDocumentWindow.h"

#include "highlighter/MarkdownHighlighter.h"
#include "platform/ApplicationStartup.h"
#include "platform/text/ParagraphLayout.h"
#include "shell/TVXTextEditorViewController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <functional>
#include <vector>

using namespace penwick;

namespace {

long threadPageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QString repeatedTo(const QString& unit, qsizetype units)
{
    QString text;
    text.reserve(units + unit.size());
    while (text.size() < units)
        text += unit;
    text.truncate(units);
    return text;
}

struct Case {
    const char* name;
    std::function<QString(qsizetype)> line;
};

// The bytes of real files found on the machine, repeated to `n` characters once written out
// by `write`; empty when none is found.
QString realContent(const QStringList& paths, qsizetype n, const std::function<QString(const QByteArray&)>& write)
{
    QString unit;
    for (const QString& path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            unit += write(file.readAll());
    }
    return unit.isEmpty() ? QString() : repeatedTo(unit, n);
}

// Release notes as one paragraph, its lines joined, as a text soft-wrapped by its writer comes.
QString realProse(qsizetype n)
{
    const QDir notes(QStringLiteral("/usr/share/doc/nodejs/changelogs"));
    QStringList paths;
    for (const QString& name : notes.entryList({ QStringLiteral("*.md") }, QDir::Files, QDir::Name))
        paths << notes.filePath(name);
    return realContent(paths, n, [](const QByteArray& bytes) {
        return QString::fromUtf8(bytes).simplified() + QLatin1Char(' ');
    });
}

std::vector<Case> allCases()
{
    return {
        { "words", [](qsizetype n) { return repeatedTo(QStringLiteral("plain words of prose "), n); } },
        { "emphasis", [](qsizetype n) { return QStringLiteral("*") + repeatedTo(QStringLiteral("word "), n - 3) + QStringLiteral("x*"); } },
        { "links", [](qsizetype n) { return repeatedTo(QStringLiteral("[a link](https://example.org/page) "), n); } },
        { "images", [](qsizetype n) { return repeatedTo(QStringLiteral("![a](b) "), n); } },
        { "brackets", [](qsizetype n) { return repeatedTo(QStringLiteral("["), n); } },
        { "underscores", [](qsizetype n) { return QStringLiteral("x") + repeatedTo(QStringLiteral("_"), n - 1); } },
        // Real content: release notes on one line, a program's bytes in hex (one run without a
        // break opportunity), real pictures inline as base64.
        { "prose", realProse },
        { "hex", [](qsizetype n) {
             return realContent({ QStringLiteral("/usr/bin/ls") }, n, [](const QByteArray& b) { return QString::fromLatin1(b.toHex()); });
         } },
        { "picture", [](qsizetype n) {
             const QString picture = realContent({ QStringLiteral("/usr/share/pixmaps/debian-logo.png"),
                 QStringLiteral("/usr/share/pixmaps/openbox.png") }, n, [](const QByteArray& b) { return QString::fromLatin1(b.toBase64()); });
             return picture.isEmpty() ? picture : QStringLiteral("![logo](data:image/png;base64,") + picture + QLatin1Char(')');
         } },
    };
}

bool quiet(bench::PreviewedDocumentWindow& window)
{
    const auto* pane = dynamic_cast<TVXTextEditorViewController*>(window.document->editorViewController());
    const MarkdownHighlighter* highlighter = pane ? pane->highlighter() : nullptr;
    return !highlighter || (!highlighter->isParsing() && !highlighter->isUpdatePending());
}

// With PERF_CTL_FIFO naming the control fifo of `perf record --control fifo:... -D -1`, only
// the keys are sampled, not the opening of each document.
void perfControl(const char* command)
{
    static const QByteArray fifo = qgetenv("PERF_CTL_FIFO");
    if (fifo.isEmpty())
        return;
    if (FILE* f = std::fopen(fifo.constData(), "w")) {
        std::fprintf(f, "%s\n", command);
        std::fclose(f);
    }
}

void rest(int ms)
{
    QElapsedTimer resting;
    resting.start();
    bench::waitFor([&] { return resting.elapsed() >= ms; });
}

// The keys and what they leave queued; a function of its own, which a profiler can be told
// to count alone: valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*typeKeys*'
[[gnu::noinline]] void typeKeys(
    bench::PreviewedDocumentWindow& window, int keys, std::vector<double>& cpu, std::vector<double>& wall, std::vector<long>& faults)
{
    for (int k = 0; k < keys; ++k) {
        const long faultsBefore = threadPageFaults();
        const double before = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        bench::keystroke(window.view, QLatin1Char('x'));
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        bench::waitFor([&] { return quiet(window); }, 600000);
        rest(30); // what the key left queued (the caret, the drawing)
        cpu.push_back(threadCpuMs() - before);
        faults.push_back(threadPageFaults() - faultsBefore);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    bench::prepareDocumentProcess(home);
    QApplication application(argc, argv);
    bench::prepareDocumentApplication();
    QStringList arguments = application.arguments().mid(1);
    const bool distractionFree = arguments.removeAll(QStringLiteral("--distraction-free")) > 0;
    const bench::KeyOptions options = bench::keyOptions(arguments, std::vector<qsizetype> { 256, 512, 1024, 2048 }, 10);
    const std::vector<qsizetype>& sizes = options.sizes;
    const int keys = options.keys;
    const QStringList& wanted = options.cases;
    std::printf("%-10s %8s %16s %16s %14s %12s %14s %14s %14s\n", "line", "KB", "cpu ms/key med", "cpu ms/key max", "wall key ms",
        "layouts/key", "faults/key med", "reads/key", "analyses/key");
    for (const Case& c : allCases()) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(c.name)))
            continue;
        for (const qsizetype kb : sizes) {
            const QString line = c.line(kb * 1024);
            if (line.isEmpty()) {
                std::printf("%-10s: its real files are not on this machine\n", c.name);
                continue;
            }
            const QString text = line + QLatin1Char('\n');
            bench::PreviewedDocumentWindow window(false, home.filePath(QStringLiteral("%1.md").arg(QLatin1String(c.name))), text, true);
            window.view->setFocus();
            if (distractionFree) {
                if (auto* pane = dynamic_cast<TVXTextEditorViewController*>(window.document->editorViewController()))
                    pane->enterDistractionFreeMode();
            }
            window.view->moveCursor(QTextCursor::Up); // the end of the long line
            window.view->moveCursor(QTextCursor::EndOfBlock);
            bench::waitFor([&] { return quiet(window); }, 600000);
            rest(200);
            const auto* layout = static_cast<const platform::ParagraphLayout*>(window.view->document()->documentLayout());
            std::vector<double> cpu;
            std::vector<double> wall;
            const int layoutsBefore = layout->paragraphLayoutCount();
            // What the layout reads of the line to wrap it and tell its direction, besides Qt.
            const auto reads = [&] {
                return layout->unbreakableRunReadCount() + layout->breakRuleReadCount() + layout->directionReadCount();
            };
            const qint64 readsBefore = reads();
            const int analysesBefore = layout->breakAnalysisCount();
            perfControl("enable");
            std::vector<long> faults;
            typeKeys(window, keys, cpu, wall, faults);
            perfControl("disable");
            const double layouts = double(layout->paragraphLayoutCount() - layoutsBefore) / keys;
            std::sort(cpu.begin(), cpu.end());
            std::sort(wall.begin(), wall.end());
            std::sort(faults.begin(), faults.end());
            std::printf("%-10s %8lld %16.1f %16.1f %14.1f %12.1f %14ld %14lld %14.1f\n", c.name, static_cast<long long>(kb), cpu[cpu.size() / 2],
                cpu.back(), wall[wall.size() / 2], layouts, faults[faults.size() / 2],
                static_cast<long long>((reads() - readsBefore) / keys), double(layout->breakAnalysisCount() - analysesBefore) / keys);
        }
    }
    return 0;
}
