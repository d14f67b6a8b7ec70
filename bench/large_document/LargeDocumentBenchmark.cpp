// Real documentation of a few megabytes (Debian's Node.js API reference, package nodejs-doc), put
// together 1, 2, 4 and 9 times. For each text: the highlighter's element parser, first parse in a
// fresh process (CPU time and peak memory above what the process held before), beside cmark-gfm's
// parse and render, and the growth of both against 1x. Then the largest text in a document window
// with its preview pane (offscreen): the peak resident memory of this process, whether the page
// process lived, what the pane shows, and the longest GUI stall while the document loads,
// highlights and renders, and while a line is typed at its end.
// Usage: bench_large_document [folder of .md or .md.gz pages] [multiples...]   (default: the
// installed reference; 1 2 4 9)
#include "BenchApplication.h"
#include "BenchSupport.h"
#include "PreviewedDocumentWindow.h"
#include "StallMeter.h"

#include "CoreSetup.h"
#include "highlighter/MarkdownHighlighter.h"
#include "platform/ApplicationStartup.h"
#include "platform/text/TextView.h"
#include "platform/web/WebView.h"
#include "preview/PreviewController.h"
#include "preview/PreviewPane.h"
#include "shell/TVXTextEditorViewController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace penwick;

namespace {

const char* const kDocumentation = "/usr/share/doc/nodejs/api";

// The pages of a folder in name order, uncompressed; empty when there are none.
QByteArray documentation(const QString& path)
{
    const QDir folder(path);
    QByteArray text;
    const QStringList gzipped = folder.entryList({ QStringLiteral("*.md.gz") }, QDir::Files, QDir::Name);
    if (!gzipped.isEmpty()) {
        for (const QString& name : gzipped) {
            QProcess gzip;
            gzip.start(QStringLiteral("gzip"), { QStringLiteral("-dc"), folder.filePath(name) });
            gzip.waitForFinished(60000);
            text += gzip.readAllStandardOutput();
        }
        return text;
    }
    for (const QString& name : folder.entryList({ QStringLiteral("*.md") }, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    return text;
}

// Runs the parser benchmark's child mode; its printed numbers, or none.
std::vector<double> fresh(const QStringList& arguments)
{
    QProcess child;
    child.start(QStringLiteral(PARSER_BENCH), arguments);
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return {};
    std::vector<double> values;
    for (const QByteArray& field : child.readAllStandardOutput().simplified().split(' '))
        values.push_back(field.toDouble());
    return values;
}

struct ParseFigures {
    double mb = 0, parserS = 0, parserMB = 0, cmarkS = 0, cmarkMB = 0;
};

double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

using bench::keystroke;

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    bench::prepareDocumentProcess(home);
    QApplication app(argc, argv);
    bench::prepareDocumentApplication();

    QString folder = QString::fromLatin1(kDocumentation);
    std::vector<int> multiples;
    for (int i = 1; i < argc; ++i) {
        if (QFileInfo(QString::fromLocal8Bit(argv[i])).isDir())
            folder = QString::fromLocal8Bit(argv[i]);
        else
            multiples.push_back(std::max(1, atoi(argv[i])));
    }
    if (multiples.empty())
        multiples = { 1, 2, 4, 9 };

    const QByteArray unit = documentation(folder);
    if (unit.size() < 1024 * 1024) {
        std::fprintf(stderr, "No Markdown documentation of a few MB under %s: install Debian's package nodejs-doc "
                             "(apt-get install nodejs-doc).\n", qPrintable(folder));
        return 2;
    }
    std::printf("text: the pages under %s, %.2f MB\n\n", qPrintable(folder), double(unit.size()) / (1024 * 1024));
    std::printf("%-6s %8s %10s %10s %10s %10s %9s %9s %9s %9s\n", "text", "MB", "parser s", "parser MB", "cmark s",
        "cmark MB", "s vs 1x", "MB vs 1x", "s/cmark", "MB/text");
    std::vector<ParseFigures> rows;
    for (const int multiple : multiples) {
        const QString path = home.filePath(QStringLiteral("doc%1x.md").arg(multiple));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            for (int i = 0; i < multiple; ++i)
                file.write(unit);
        }
        const std::vector<double> parser = fresh({ QStringLiteral("--child"), QStringLiteral("file"), path });
        const std::vector<double> cmark = fresh({ QStringLiteral("--cmark-child"), path });
        if (parser.size() < 2 || cmark.size() < 2) {
            std::fprintf(stderr, "the parser benchmark (%s) gave no figures\n", PARSER_BENCH);
            return 1;
        }
        ParseFigures row { double(unit.size()) * multiple / (1024 * 1024), parser[0], parser[1] / 1024, cmark[0], cmark[1] / 1024 };
        const ParseFigures& first = rows.empty() ? row : rows.front();
        std::printf("%3dx    %8.2f %10.3f %10.1f %10.3f %10.1f %9.2f %9.2f %9.2f %9.1f\n", multiple, row.mb, row.parserS,
            row.parserMB, row.cmarkS, row.cmarkMB, row.parserS / first.parserS,
            row.parserMB / first.parserMB, row.parserS / row.cmarkS, row.parserMB / row.mb);
        rows.push_back(row);
        QFile::remove(path);
    }

    // The largest text in a window with its preview, as a person would open it.
    const int largest = multiples.back();
    QString text;
    {
        QByteArray all;
        all.reserve(unit.size() * largest);
        for (int i = 0; i < largest; ++i)
            all += unit;
        text = QString::fromUtf8(all);
    }
    const double before = peakResidentMiB();
    bench::StallMeter stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    bench::PreviewedDocumentWindow window(true, home.filePath(QStringLiteral("large.md")), text);
    // Making the window is one step on the GUI thread (the editor then fills a slice per turn);
    // the stalls after it are counted apart.
    const double madeS = double(clock.elapsed()) / 1000;
    stalls.start();
    text.clear();
    text.squeeze();
    bool pageLost = false;
    QObject::connect(window.pane->webView()->page(), &QWebEnginePage::renderProcessTerminated, [&] { pageLost = true; });
    const bool loaded = bench::waitFor([&] { return !window.view->isLoadingSlices(); }, 600000);
    const double loadedS = double(clock.elapsed()) / 1000;
    const bool settled = loaded
        && bench::waitFor([&] { return window.idle() && MarkdownHighlighter::runningWorkerCount() == 0; }, 600000);
    const double settledS = double(clock.elapsed()) / 1000;
    // Give a dying page process time to be noticed.
    bench::waitFor([&] { return pageLost; }, 3000);
    const double loadStall = stalls.longestMs();

    stalls.start();
    window.view->setFocus();
    window.view->moveCursor(QTextCursor::End);
    // A key every 80 ms, as a quick typist presses them.
    for (const QChar c : QStringLiteral("typed at the end of a long document")) {
        keystroke(window.view, c);
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 80)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    bench::waitFor([&] { return window.idle() && MarkdownHighlighter::runningWorkerCount() == 0; }, 600000);
    const double typingStall = stalls.longestMs();
    const QString shown = pageLost ? QString() : window.eval(QStringLiteral("document.body.innerText.slice(0, 80)")).toString();

    std::printf("\n%dx text in a window with its preview (offscreen)\n", largest);
    std::printf("  settled (loaded, highlighted, rendered)   %s after %.1f s\n", settled ? "yes" : "NO", settledS);
    std::printf("  peak resident memory of this process      %.0f MiB (%.0f MiB before the window)\n", peakResidentMiB(), before);
    std::printf("  page process                              %s\n", pageLost ? "LOST" : "alive");
    std::printf("  the pane shows                            \"%s\"\n", qPrintable(shown.simplified().left(60)));
    std::printf("  window made                               in one step of %.2f s\n", madeS);
    std::printf("  editor filled                             %s after %.1f s\n", loaded ? "yes" : "NO", loadedS);
    std::printf("  longest GUI stall: then until settled     %.0f ms\n", loadStall);
    std::printf("  longest GUI stall: loading in all         %.0f ms\n", std::max(madeS * 1000, loadStall));
    std::printf("  longest GUI stall: typing at the end      %.0f ms\n", typingStall);
    return 0;
}
