// Keys typed at the end of a long document just after its timed save, in a document window of
// the program's own parts (offscreen): what each key costs the GUI thread while the save's
// writer has, or has not yet, taken the text. Real Markdown: every Markdown text under
// /usr/share/doc, put together as often as the size asks.
// Three ways: keys with no save, 5 rounds; keys just after a timed save, 5 rounds; keys just
// after a timed save made as soon as the document is open, 3 times. Run it on a busy machine
// too (stress-ng --cpu 8 beside it): a writer that takes the text late is what costs there.
// Usage: bench_keys_after_save [megabytes...]   (default: 30)
// Figures at 30 MB (8 cores at load 20-35 from other work; median / longest key ms, longest
// stall ms). Before readers got a copy of their own, with stress-ng --cpu 8 beside it: no save
// 0.5/1.9/14, after a timed save 0.4/1.1/55, after the first timed save once opened
// 0.5/3417/3463 (the key copied the whole text). After: without stress 0.4/0.6/30,
// 0.5/11.1/42, 0.4/0.5/27; with stress 0.4/1.0/37, 0.5/13.9/340, 0.5/2.0/42.
#include "RealMarkdown.h"
#include "BenchApplication.h"
#include "BenchSupport.h"
#include "PreviewedDocumentWindow.h"
#include "StallMeter.h"

#include "platform/document/DocumentTypes.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXTextEditorViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <cstdio>
#include <vector>

using namespace penwick;

namespace {

enum class Save { None, Timed };

struct Figures {
    std::vector<double> keys;
    double longestStall = 0;
    bool saved = true;
};

void report(int megabytes, const char* name, Figures figures)
{
    std::sort(figures.keys.begin(), figures.keys.end());
    std::printf("%4d MB  %-44s %14.1f %14.1f %16.0f%s\n", megabytes, name, figures.keys[figures.keys.size() / 2], figures.keys.back(),
        figures.longestStall, figures.saved ? "" : "   (NOT SAVED)");
}

// Types a key (the document is edited), saves as the timer does unless `save` is None, types
// three keys straight after, each timed, lets the workers go and waits for the write.
void round(TVXDocument& document, platform::TextView* view, Save save, Figures& figures, int restMs = 300)
{
    bench::keystroke(view, QLatin1Char('a'));
    bench::waitFor([] { return false; }, restMs);
    bench::StallMeter meter;
    meter.start();
    if (save != Save::None)
        document.saveDocument(nullptr); // what the save timer does
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer key;
        key.start();
        bench::keystroke(view, QLatin1Char('b'));
        figures.keys.push_back(double(key.nsecsElapsed()) / 1e6);
        bench::waitFor([] { return false; }, 20);
    }
    if (save != Save::None)
        figures.saved = bench::waitFor([&] { return !document.isWritingInBackground(); }, 60000) && figures.saved;
    bench::waitFor([] { return false; }, 300);
    figures.longestStall = std::max(figures.longestStall, meter.longestMs());
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    bench::prepareProcess(home);
    QApplication app(argc, argv);
    bench::prepareApplication();
    TVXTextEditorViewController::installAsEditorFactory();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = { 30 };
    std::printf("%-8s %-44s %14s %14s %16s   (3 keys at the end a round: 5 rounds, 3 on opening)\n", "size", "keys", "median key ms",
        "longest key ms", "longest stall ms");
    for (const int megabytes : sizes) {
        const QString text = QString::fromUtf8(bench::realMarkdown(qsizetype(megabytes) * 1024 * 1024));
        const QString path = home.filePath(QStringLiteral("keys%1.md").arg(megabytes));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
                return 1;
        }
        // Opens the file in a window of its own and runs `then` on its document and view as soon
        // as the text is all in.
        const auto opened = [&](const std::function<void(TVXDocument&, platform::TextView*)>& then) {
            TVXDocument document; // outlives the window
            TVXDocumentWindowController controller;
            controller.window()->show();
            if (!document.readFromURL(QUrl::fromLocalFile(path), platform::DocumentTypes::typeOfFile(path)))
                return false;
            document.setFileURL(QUrl::fromLocalFile(path));
            controller.addDocument(&document);
            platform::TextView* view = document.editorViewController()->getEditorTextView();
            bench::waitFor([&] { return !view->isLoadingSlices(); }, 600000);
            view->moveCursor(QTextCursor::End);
            view->setFocus();
            then(document, view);
            return true;
        };
        Figures quiet;
        Figures timed;
        if (!opened([&](TVXDocument& document, platform::TextView* view) {
                bench::waitFor([] { return false; }, 1000); // the window settles
                for (int i = 0; i < 5; ++i)
                    round(document, view, Save::None, quiet);
                for (int i = 0; i < 5; ++i)
                    round(document, view, Save::Timed, timed);
            }))
            return 1;
        report(megabytes, "no save", quiet);
        report(megabytes, "after a timed save", timed);
        Figures first;
        for (int i = 0; i < 3; ++i) {
            if (!opened([&](TVXDocument& document, platform::TextView* view) { round(document, view, Save::Timed, first, 20); }))
                return 1;
        }
        report(megabytes, "after the first timed save, once opened", first);
    }
    return 0;
}
