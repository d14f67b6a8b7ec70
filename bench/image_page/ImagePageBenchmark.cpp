// Keys typed, two at a time, into documents that show many images, with the preview open: what
// each key costs the window's thread (its processor time, and the longest it went without turning its event
// loop) from the key until the preview has the new body. The images lie in a folder reached
// through a link, as a folder of pictures often is, so that each one looked up follows it.
// Cases: "line", one line of "![a](pictures/pic.png) " over and over (45,590 images at 1 MB); "real",
// the Markdown documentation this machine ships, with an image from a set of 400 after every
// blank line.
// Usage: bench_image_page [--sizes KB,...] [--keys N] [case...] (default: 256,1024 KB, 7 keys)
// Figures (8 cores, load 3-6 from other work; processor ms a key, median / longest hold ms, at
// 256, 512 and 1024 KB), with every shown file looked up on the window's thread at each change,
// once per address: line 144/305, 282/496, 689/1226; real 22/46, 121/100, 220/165. Looked up
// off it, each distinct file once: line 47/66, 93/110, 152/203; real 6.3/6.6, 80/43, 212/140.
// What is left in "line" is laying the long line out again (QTextLayout); in "real" from 512 KB
// on, the documentation holds markup the body's splitter cannot split (the whole body goes to
// the page at each key, which the window's thread hands on).
#include "BenchApplication.h"
#include "BenchSupport.h"
#include "PreviewedDocumentWindow.h"
#include "RealMarkdown.h"
#include "StallMeter.h"

#include "platform/ApplicationStartup.h"
#include "shell/TVXTextEditorViewController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace penwick;

namespace {

constexpr int kPictures = 400;

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QString imageLine(qsizetype units)
{
    const QString unit = QStringLiteral("![a](pictures/pic.png) ");
    QString text;
    text.reserve(units + unit.size());
    while (text.size() < units)
        text += unit;
    text.truncate(units - (units % unit.size()));
    return text + QLatin1Char('\n');
}

QString realWithImages(qsizetype bytes)
{
    const QStringList lines = QString::fromUtf8(bench::realMarkdown(bytes)).split(QLatin1Char('\n'));
    QString text;
    int image = 0;
    for (const QString& line : lines) {
        text += line + QLatin1Char('\n');
        if (line.trimmed().isEmpty())
            text += QStringLiteral("![shot %1](pictures/pic-%1.png)\n\n").arg(image++ % kPictures);
    }
    return text;
}

struct Case {
    const char* name;
    std::function<QString(qsizetype)> text;
};

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    bench::prepareDocumentProcess(home);
    QApplication application(argc, argv);
    bench::prepareDocumentApplication();
    const bench::KeyOptions options = bench::keyOptions(application.arguments().mid(1), std::vector<qsizetype> { 256, 1024 }, 7);
    const std::vector<qsizetype>& sizes = options.sizes;
    const int keys = options.keys;
    const QStringList& wanted = options.cases;

    // The pictures lie elsewhere; the document's folder links to them.
    const QString store = home.filePath(QStringLiteral("store/shots"));
    QDir().mkpath(store);
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.save(store + QStringLiteral("/pic.png"));
    for (int i = 0; i < kPictures; ++i)
        QFile::copy(store + QStringLiteral("/pic.png"), store + QStringLiteral("/pic-%1.png").arg(i));
    const QString documents = home.filePath(QStringLiteral("documents"));
    QDir().mkpath(documents);
    QFile::link(store, documents + QStringLiteral("/pictures"));

    const std::vector<Case> cases { { "line", imageLine }, { "real", realWithImages } };
    std::printf("%-6s %6s %8s %16s %16s %16s\n", "case", "KB", "images", "cpu ms/key med", "cpu ms/key max", "longest hold ms");
    for (const Case& c : cases) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(c.name)))
            continue;
        for (const qsizetype kb : sizes) {
            const QString text = c.text(kb * 1024);
            bench::PreviewedDocumentWindow window(true, documents + QStringLiteral("/%1.md").arg(QLatin1String(c.name)), text, true);
            window.view->setFocus();
            window.view->moveCursor(c.name == QLatin1String("line") ? QTextCursor::Up : QTextCursor::End);
            window.view->moveCursor(QTextCursor::EndOfBlock);
            bench::waitFor([&] { return window.idle() && window.eval(QStringLiteral("document.images.length > 0")).toBool(); }, 600000);
            const int images = window.eval(QStringLiteral("document.images.length")).toInt();
            std::vector<double> cpu;
            std::vector<double> holds;
            for (int k = 0; k < keys; ++k) {
                bench::StallMeter stalls;
                stalls.start();
                const double before = threadCpuMs();
                bench::keystroke(window.view, QLatin1Char('q'));
                bench::keystroke(window.view, QLatin1Char('x'));
                // The page has the body once it holds every pair typed so far; asked only when the
                // preview is idle, so that the asking costs the window little.
                for (bool shown = false; !shown;) {
                    bench::waitFor([&] { return window.idle(); }, 600000);
                    shown = window.eval(QStringLiteral("document.body.textContent.split('qx').length - 1")).toInt() >= k + 1;
                    if (!shown)
                        bench::waitFor([&] { return !window.idle(); }, 50);
                }
                cpu.push_back((threadCpuMs() - before) / 2);
                holds.push_back(stalls.longestMs());
            }
            std::sort(cpu.begin(), cpu.end());
            std::printf("%-6s %6lld %8d %16.1f %16.1f %16.1f\n", c.name, static_cast<long long>(kb), images, cpu[cpu.size() / 2],
                cpu.back(), *std::max_element(holds.begin(), holds.end()));
        }
    }
    return 0;
}
