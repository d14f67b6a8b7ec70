// Keys typed, two at a time, into documents that show many images, with the preview open: what
// each key costs the window's thread (its processor time, and the longest it went without turning its event
// loop) from the key until the preview has the new body. The images lie in a folder reached
// through a link, as a folder of pictures often is, so that each one looked up follows it.
// Cases: "line", one line of "![a](pictures/pic.png) " over and over (45,590 images at 1 MB); "real",
// the Markdown documentation this machine ships, with an image from a set of 400 after every
// blank line.
// "distinct": one line naming a different image each time, "![a](img<n>.png) " (131,072 of them at
// 2,600 KB), of which 131 are pictures in the document's folder, 131 links to one beside it, and
// the rest missing: the engine asks for every one at the open and again at each key. For it the
// open is measured too, until every image has loaded or failed, and each key until then as well;
// "looked up" counts the files the window's thread looked up on the disk for the engine's requests.
// Usage: bench_image_page [--sizes KB,...] [--keys N] [case...] (default: 256,1024 KB, 7 keys)
// "distinct" (load 20-28 from other work; cpu ms of the window's thread, longest hold ms, files
// looked up on it): with every request looked up on the window's thread, the page was ended for
// not answering at the open of 512 KB (27,000 images) before it settled, and a page of 600 such
// images cost 1,801 look-ups at its load and 450 at each change of its line. Answered from what
// was looked up with the markup: open 32 KB (1,883 images) 2,490 / 828 / 4, a key 571 / 130 / 0;
// open 128 KB (7,344) 7,356 / 206 / 4, after which the page process was ended for working too
// long at the keys.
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
#include "platform/web/PageScheme.h"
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

constexpr int kDistinctPictures = 131;

QString distinctImages(qsizetype units)
{
    QString text;
    text.reserve(units + 32);
    for (int n = 0; text.size() < units; ++n)
        text += QStringLiteral("![a](img%1.png) ").arg(n);
    return text + QLatin1Char('\n');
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
    for (int i = 0; i < kDistinctPictures; ++i) {
        QFile::copy(store + QStringLiteral("/pic.png"), documents + QStringLiteral("/img%1.png").arg(i));
        QFile::link(store + QStringLiteral("/pic-%1.png").arg(i), documents + QStringLiteral("/img%1.png").arg(kDistinctPictures + i));
    }

    const std::vector<Case> cases { { "line", imageLine }, { "real", realWithImages }, { "distinct", distinctImages } };
    std::printf("%-8s %6s %8s %16s %16s %16s %12s\n", "case", "KB", "images", "cpu ms/key med", "cpu ms/key max", "longest hold ms",
        "looked up");
    const QString allSettled = QStringLiteral("Array.prototype.every.call(document.images, function(i){return i.complete;})");
    for (const Case& c : cases) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(c.name)))
            continue;
        for (const qsizetype kb : sizes) {
            const QString text = c.text(kb * 1024);
            const bool distinct = c.name == QLatin1String("distinct");
            bench::StallMeter openStalls;
            openStalls.start();
            const double openBefore = threadCpuMs();
            const quint64 openLookups = platform::PageScheme::requestLookupsOnThisThread();
            bench::PreviewedDocumentWindow window(true, documents + QStringLiteral("/%1.md").arg(QLatin1String(c.name)), text, true);
            window.view->setFocus();
            window.view->moveCursor(c.name == QLatin1String("real") ? QTextCursor::End : QTextCursor::Up);
            window.view->moveCursor(QTextCursor::EndOfBlock);
            // A page ended for not answering settles nothing more: the case ends there.
            const auto gone = [&] { return window.pane->webView()->isPageGone(); };
            const auto imagesSettled = [&] { return !distinct || gone() || window.eval(allSettled).toBool(); };
            bench::waitFor(
                [&] { return gone() || (window.idle() && window.eval(QStringLiteral("document.images.length > 0")).toBool() && imagesSettled()); },
                600000);
            if (gone()) {
                std::printf("%-8s %6lld: the page was ended for not answering\n", c.name, static_cast<long long>(kb));
                continue;
            }
            const int images = window.eval(QStringLiteral("document.images.length")).toInt();
            if (distinct) {
                std::printf("%-8s %6lld %8d %16s %16.1f %16.1f %12llu\n", "open", static_cast<long long>(kb), images, "-",
                    threadCpuMs() - openBefore, openStalls.longestMs(),
                    static_cast<unsigned long long>(platform::PageScheme::requestLookupsOnThisThread() - openLookups));
            }
            const quint64 keyLookups = platform::PageScheme::requestLookupsOnThisThread();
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
                for (bool shown = false; !shown && !gone();) {
                    bench::waitFor([&] { return window.idle(); }, 600000);
                    shown = window.eval(QStringLiteral("document.body.textContent.split('qx').length - 1")).toInt() >= k + 1
                        && imagesSettled();
                    if (!shown)
                        bench::waitFor([&] { return !window.idle(); }, 50);
                }
                if (gone())
                    break;
                cpu.push_back((threadCpuMs() - before) / 2);
                holds.push_back(stalls.longestMs());
            }
            if (cpu.empty()) {
                std::printf("%-8s %6lld: the page was ended for not answering\n", c.name, static_cast<long long>(kb));
                continue;
            }
            std::sort(cpu.begin(), cpu.end());
            std::printf("%-8s %6lld %8d %16.1f %16.1f %16.1f %12llu\n", c.name, static_cast<long long>(kb), images, cpu[cpu.size() / 2],
                cpu.back(), *std::max_element(holds.begin(), holds.end()),
                static_cast<unsigned long long>(platform::PageScheme::requestLookupsOnThisThread() - keyLookups) / (2 * keys));
        }
    }
    return 0;
}
