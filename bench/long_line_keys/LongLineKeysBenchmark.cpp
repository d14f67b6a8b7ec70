// Keys typed at the end of one long line in a document window of the program's own parts
// (offscreen, editor with its highlighter and spelling, no preview): what a key costs the
// window's thread in processor time, from the key until the highlighter is quiet again, and
// how many times the line was laid out for it, against the line's length. A cost that grows
// with the length is work done on the whole line at each key.
// Usage: bench_long_line_keys [--sizes KB,KB,...] [--keys N] [case...]
//   (default: 256,512,1024,2048 KB, 10 keys, all cases)
// Figures (8 cores at load 18-35 from other work; median processor ms a key at 256 / 1024 KB):
// words 25/62, emphasis 18/49, links 20/63, images 48/172, brackets 30/128; one layout of the
// line a key. Counted with uprobes on Qt (perf stat -e on QUnicodeTools::initScripts and
// initCharAttributes, 256 KB, gdb on the long calls): one itemization and one pass of
// character attributes of the whole line a key, both inside that one layout; the caret and the
// drawing itemize nothing more.
#include "BenchApplication.h"
#include "BenchSupport.h"
#include "PreviewedDocumentWindow.h"

#include "highlighter/MarkdownHighlighter.h"
#include "platform/ApplicationStartup.h"
#include "platform/text/ParagraphLayout.h"
#include "shell/TVXTextEditorViewController.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace penwick;

namespace {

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

std::vector<Case> allCases()
{
    return {
        { "words", [](qsizetype n) { return repeatedTo(QStringLiteral("plain words of prose "), n); } },
        { "emphasis", [](qsizetype n) { return QStringLiteral("*") + repeatedTo(QStringLiteral("word "), n - 3) + QStringLiteral("x*"); } },
        { "links", [](qsizetype n) { return repeatedTo(QStringLiteral("[a link](https://example.org/page) "), n); } },
        { "images", [](qsizetype n) { return repeatedTo(QStringLiteral("![a](b) "), n); } },
        { "brackets", [](qsizetype n) { return repeatedTo(QStringLiteral("["), n); } },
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
[[gnu::noinline]] void typeKeys(bench::PreviewedDocumentWindow& window, int keys, std::vector<double>& cpu, std::vector<double>& wall)
{
    for (int k = 0; k < keys; ++k) {
        const double before = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        bench::keystroke(window.view, QLatin1Char('x'));
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        bench::waitFor([&] { return quiet(window); }, 600000);
        rest(30); // what the key left queued (the caret, the drawing)
        cpu.push_back(threadCpuMs() - before);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    bench::prepareProcess(home);
    platform::keepLargeFreedMemory(); // as the program does
    QApplication application(argc, argv);
    bench::prepareApplication();
    TVXTextEditorViewController::installAsEditorFactory();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<qsizetype> sizes { 256, 512, 1024, 2048 };
    int keys = 10;
    QStringList wanted;
    const QStringList arguments = application.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--sizes") && i + 1 < arguments.size()) {
            sizes.clear();
            for (const QString& size : arguments[++i].split(QLatin1Char(',')))
                sizes.push_back(size.toLongLong());
        } else if (arguments[i] == QLatin1String("--keys") && i + 1 < arguments.size()) {
            keys = std::max(1, arguments[++i].toInt());
        } else {
            wanted << arguments[i];
        }
    }
    std::printf("%-10s %8s %16s %16s %14s %12s\n", "line", "KB", "cpu ms/key med", "cpu ms/key max", "wall key ms", "layouts/key");
    for (const Case& c : allCases()) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(c.name)))
            continue;
        for (const qsizetype kb : sizes) {
            const QString text = c.line(kb * 1024) + QLatin1Char('\n');
            bench::PreviewedDocumentWindow window(false, home.filePath(QStringLiteral("%1.md").arg(QLatin1String(c.name))), text, true);
            window.view->setFocus();
            window.view->moveCursor(QTextCursor::Up); // the end of the long line
            window.view->moveCursor(QTextCursor::EndOfBlock);
            bench::waitFor([&] { return quiet(window); }, 600000);
            rest(200);
            const auto* layout = static_cast<const platform::ParagraphLayout*>(window.view->document()->documentLayout());
            std::vector<double> cpu;
            std::vector<double> wall;
            const int layoutsBefore = layout->paragraphLayoutCount();
            perfControl("enable");
            typeKeys(window, keys, cpu, wall);
            perfControl("disable");
            const double layouts = double(layout->paragraphLayoutCount() - layoutsBefore) / keys;
            std::sort(cpu.begin(), cpu.end());
            std::sort(wall.begin(), wall.end());
            std::printf("%-10s %8lld %16.1f %16.1f %14.1f %12.1f\n", c.name, static_cast<long long>(kb), cpu[cpu.size() / 2], cpu.back(),
                wall[wall.size() / 2], layouts);
        }
    }
    return 0;
}
