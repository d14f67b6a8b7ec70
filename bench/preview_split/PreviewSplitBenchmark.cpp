// Small documents that nest deeply, leave raw HTML open or run one line on: the top-level
// split of each rendered body (what a whole load of the preview does on the GUI thread, and a
// body update off it), then each document in a document window with its preview pane
// (offscreen unless QT_QPA_PLATFORM says otherwise): the longest GUI stall from opening it
// until the preview has settled, and while keys are typed at its end.
// Usage: bench_preview_split [runs] [split|window]   (default 5 runs and both parts; "split" or
// "window" runs only that part). PENWICK_BENCH_DOCS=0,4 runs only those documents (by their
// place in the list, from 0).
#include "BenchApplication.h"
#include "BenchSupport.h"
#include "PreviewedDocumentWindow.h"
#include "StallMeter.h"

#include "Services/MarkdownFormatter.h"
#include "highlighter/MarkdownHighlighter.h"
#include "platform/web/BodyUpdate.h"
#include "platform/web/HtmlChunks.h"
#include "shell/TVXTextEditorViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextCursor>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace penwick;

namespace {

struct Document {
    const char* name;
    std::function<QString()> text;
};

QString repeated(const QString& part, qsizetype units)
{
    QString out;
    out.reserve(units + part.size());
    while (out.size() < units)
        out += part;
    return out;
}

// Backtick strings of one, two, three... ticks, each after a letter, to about `units`.
QString backtickRuns(qsizetype units)
{
    QString out;
    for (int ticks = 1; out.size() < units; ++ticks)
        out += QLatin1Char('a') + QString(ticks, QLatin1Char('`'));
    return out;
}

const std::vector<Document>& allDocuments()
{
    static const std::vector<Document> all {
        { "'>' x 4,000", [] { return QString(4000, QLatin1Char('>')) + QLatin1Char('\n'); } },
        { "'>' x 16,000", [] { return QString(16000, QLatin1Char('>')) + QLatin1Char('\n'); } },
        { "'>' x 32,000", [] { return QString(32000, QLatin1Char('>')) + QLatin1Char('\n'); } },
        { "'>' x 200,000", [] { return QString(200000, QLatin1Char('>')) + QLatin1Char('\n'); } },
        { "<div> lines x 20,000", [] { return repeated(QStringLiteral("<div>\n"), 20000 * 6); } },
        { "<div> lines x 80,000", [] { return repeated(QStringLiteral("<div>\n"), 80000 * 6); } },
        { "'[' x 1 MB, one line", [] { return QString(1 << 20, QLatin1Char('[')) + QLatin1Char('\n'); } },
        { "'*a **a' to 1 MB, one line", [] { return repeated(QStringLiteral("*a **a"), 1 << 20) + QLatin1Char('\n'); } },
        { "backtick runs to 1 MB, one line", [] { return backtickRuns(1 << 20) + QLatin1Char('\n'); } },
    };
    return all;
}

// The documents asked for.
std::vector<Document> documents()
{
    const QString asked = qEnvironmentVariable("PENWICK_BENCH_DOCS");
    if (asked.isEmpty())
        return allDocuments();
    std::vector<Document> chosen;
    for (const QString& index : asked.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const size_t at = size_t(index.toUInt());
        if (at < allDocuments().size())
            chosen.push_back(allDocuments()[at]);
    }
    return chosen;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

using bench::keystroke;

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    bench::prepareProcess(home);
    QApplication app(argc, argv);
    bench::prepareApplication();
    TVXTextEditorViewController::installAsEditorFactory();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = 5;
    bool splitPart = true, windowPart = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "window") == 0)
            splitPart = false;
        else if (std::strcmp(argv[i], "split") == 0)
            windowPart = false;
        else
            runs = std::max(1, std::atoi(argv[i]));
    }

    if (splitPart) {
        std::printf("Top-level split of the rendered body (median of %d)\n", runs);
        std::printf("%-34s %10s %8s %12s\n", "document", "body KB", "pieces", "split ms");
        for (const Document& document : documents()) {
            const QString page = MarkdownFormatter::formatForPreview(document.text(), std::nullopt, std::nullopt).markdown;
            const std::optional<platform::BodySpan> span = platform::bodySpan(page);
            const QString body = span ? page.mid(span->start, span->end - span->start) : page;
            std::vector<double> ms;
            qsizetype pieces = -1;
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer clock;
                clock.start();
                const auto split = platform::splitTopLevelHtml(body);
                ms.push_back(double(clock.nsecsElapsed()) / 1e6);
                pieces = split ? split->size() : -1;
                // A split of more than a minute is not timed again.
                if (ms.back() > 60000)
                    break;
            }
            std::printf("%-34s %10.0f %8lld %12.2f\n", document.name, double(body.size()) / 1024, static_cast<long long>(pieces), median(ms));
        }
    }

    if (windowPart) {
        std::printf("\nIn a document window with its preview: longest GUI stall (ms)\n");
        std::printf("%-34s %14s %14s %10s\n", "document", "open, settled", "typing 10 keys", "settled s");
        int count = 0;
        for (const Document& document : documents()) {
            const QString path = home.filePath(QStringLiteral("doc%1.md").arg(++count));
            bench::StallMeter stalls;
            stalls.start(); // making the window counts
            QElapsedTimer clock;
            clock.start();
            bench::PreviewedDocumentWindow window(true, path, document.text());
            const bool settled = bench::waitFor([&] { return window.idle() && MarkdownHighlighter::runningWorkerCount() == 0; }, 1800000);
            const double settledS = double(clock.elapsed()) / 1000;
            const double openStall = stalls.longestMs();
            stalls.start();
            window.view->setFocus();
            window.view->moveCursor(QTextCursor::End);
            // A key every 80 ms, as a quick typist presses them.
            for (const QChar c : QStringLiteral("typed here")) {
                keystroke(window.view, c);
                QElapsedTimer pause;
                pause.start();
                while (pause.elapsed() < 80)
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            }
            bench::waitFor([&] { return window.idle() && MarkdownHighlighter::runningWorkerCount() == 0; }, 1800000);
            const double typingStall = stalls.longestMs();
            std::printf("%-34s %14.0f %14.0f %9.1f%s\n", document.name, openStall, typingStall, settledS, settled ? "" : " (NOT settled)");
        }
    }
    return 0;
}
