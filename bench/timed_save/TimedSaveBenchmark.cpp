// The timed save of a document that is being typed into, in a document window of the program's
// own parts (offscreen): the longest the GUI thread goes without a turn of its event loop from
// the save until the file is written and the file watch's report of that write has been
// looked at (one second more), against the document's size. Real Markdown: every Markdown text under
// /usr/share/doc, put together as often as the size asks.
// With --untitled the document has no file: the timed save writes its temporary copy (the
// draft), measured both as the timed save does it and written whole on the GUI thread (as
// autoSaveToTempFile() does for a quit, and as the timed save did before it went to a worker).
// Usage: bench_timed_save [--untitled] [megabytes...]   (default: 1 5 30)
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
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace penwick;

namespace {

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    bench::prepareProcess(home);
    QApplication app(argc, argv);
    bench::prepareApplication();
    TVXTextEditorViewController::installAsEditorFactory();
    std::vector<int> sizes;
    bool untitled = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--untitled")
            untitled = true;
        else
            sizes.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (sizes.empty())
        sizes = { 1, 5, 30 };
    if (untitled)
        std::printf("%-10s %18s %18s %24s   (untitled: the draft; 5 each, a key typed before each)\n", "size", "median stall ms",
            "longest stall ms", "on the GUI thread ms");
    else
        std::printf("%-10s %18s %18s   (5 timed saves each, a key typed before each)\n", "size", "median stall ms", "longest stall ms");
    for (const int megabytes : sizes) {
        const QString text = QString::fromUtf8(bench::realMarkdown(qsizetype(megabytes) * 1024 * 1024));
        // A document read from its file, as the program opens one, in a window of its own.
        const QString path = home.filePath(QStringLiteral("saved%1.md").arg(megabytes));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
                return 1;
        }
        TVXDocument document; // outlives the window
        TVXDocumentWindowController controller;
        controller.window()->show();
        if (!document.readFromURL(QUrl::fromLocalFile(path), platform::DocumentTypes::typeOfFile(path)))
            return 1;
        if (!untitled)
            document.setFileURL(QUrl::fromLocalFile(path));
        controller.addDocument(&document);
        platform::TextView* view = document.editorViewController()->getEditorTextView();
        bench::waitFor([&] { return !view->isLoadingSlices(); }, 600000);
        view->moveCursor(QTextCursor::End);
        struct {
            platform::TextView* view;
            TVXDocument* document;
        } window { view, &document };
        bench::waitFor([] { return false; }, 1000); // the window settles
        window.view->setFocus();
        std::vector<double> stalls;
        bool allSaved = true;
        if (untitled) {
            std::vector<double> onGui;
            for (int round = 0; round < 5; ++round) {
                bench::keystroke(window.view, QLatin1Char('a'));
                bench::waitFor([] { return false; }, 200);
                bench::StallMeter meter;
                meter.start();
                window.document->saveDocument(nullptr); // what the save timer does
                bench::waitFor([&] { return !window.document->isDraftWriteRunning(); }, 60000);
                bench::waitFor([] { return false; }, 500);
                stalls.push_back(meter.longestMs());
                allSaved = allSaved && !window.document->tempFileURL().isEmpty();
                bench::keystroke(window.view, QLatin1Char('a'));
                bench::waitFor([] { return false; }, 200);
                bench::StallMeter whole;
                whole.start();
                window.document->autoSaveToTempFile();
                bench::waitFor([] { return false; }, 500);
                onGui.push_back(whole.longestMs());
            }
            std::sort(stalls.begin(), stalls.end());
            std::sort(onGui.begin(), onGui.end());
            std::printf("%4d MB    %18.0f %18.0f %24.0f%s\n", megabytes, stalls[stalls.size() / 2], stalls.back(), onGui[onGui.size() / 2],
                allSaved ? "" : "   (NOT SAVED)");
            std::fflush(stdout);
            window.document->unlinkTempFile();
            continue;
        }
        for (int round = 0; round < 5; ++round) {
            bench::keystroke(window.view, QLatin1Char('a'));
            bench::waitFor([] { return false; }, 200);
            bench::StallMeter meter;
            meter.start();
            window.document->saveDocument(nullptr); // what the save timer does
            // Until the write is on disk, and the watch's report of it has been looked at.
            bench::waitFor([&] { return !window.document->isDocumentEdited(); }, 60000);
            bench::waitFor([] { return false; }, 1000);
            stalls.push_back(meter.longestMs());
            allSaved = allSaved && !window.document->isDocumentEdited();
        }
        std::sort(stalls.begin(), stalls.end());
        std::printf("%4d MB    %18.0f %18.0f%s\n", megabytes, stalls[stalls.size() / 2], stalls.back(),
            allSaved ? "" : "   (NOT SAVED)");
        std::fflush(stdout);
    }
    return 0;
}
