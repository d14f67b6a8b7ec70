// Saves on a slow disk: the longest the window's thread goes without a turn of its event loop
// from the person's Save (Ctrl+S, as the menu sends it) or a timed save until the file is
// written, while the disk takes a while to put the file in place. The slow disk is played
// through the file writer's hook between its check and its replacement (--delay ms, default
// 1500), or, with --delay 0, by running the program under
// `strace -f -e trace=pwrite64 -e inject=pwrite64:delay_enter=US`. A document window of the
// program's own parts (offscreen) holds a document of real Markdown (every Markdown text under
// /usr/share/doc, put together as often as the size asks), read from its file. An untitled
// document's timed copy is measured too, beside the same copy written whole on the window's
// thread (as a quit writes it, and as the timed save did below 512 K characters).
// Usage: bench_slow_save [--delay ms] [kilobytes...]   (default: 10 100 400)
#include "RealMarkdown.h"
#include "BenchApplication.h"
#include "BenchSupport.h"
#include "PreviewedDocumentWindow.h"
#include "StallMeter.h"

#include "platform/AtomicFileWriter.h"
#include "platform/document/DocumentTypes.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXTextEditorViewController.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace penwick;

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    bench::prepareProcess(home);
    QApplication app(argc, argv);
    bench::prepareApplication();
    TVXTextEditorViewController::installAsEditorFactory();
    std::vector<int> sizes;
    int delayMs = 1500;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--delay" && i + 1 < argc)
            delayMs = std::atoi(argv[++i]);
        else
            sizes.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (sizes.empty())
        sizes = { 10, 100, 400 };
    if (delayMs > 0)
        platform::setSaveStepHook([delayMs](platform::SaveStep step, const QString&) {
            if (step == platform::SaveStep::Checked)
                QThread::msleep(unsigned(delayMs));
        });
    std::printf("slow disk: %s\n", delayMs > 0 ? qPrintable(QStringLiteral("%1 ms before each replacement").arg(delayMs)) : "as strace makes it");
    std::printf("%-10s %-12s %18s %18s   (3 saves each, a key typed before each)\n", "size", "save", "median hold ms", "longest hold ms");
    for (const int kilobytes : sizes) {
        const QString text = QString::fromUtf8(bench::realMarkdown(qsizetype(kilobytes) * 1024));
        const QString path = home.filePath(QStringLiteral("saved%1.md").arg(kilobytes));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
                return 1;
        }
        TVXDocument document; // outlives the window
        TVXDocument untitled; // the same text without a file, later
        TVXDocumentWindowController controller;
        controller.window()->show();
        if (!document.readFromURL(QUrl::fromLocalFile(path), platform::DocumentTypes::typeOfFile(path)))
            return 1;
        document.setFileURL(QUrl::fromLocalFile(path));
        controller.addDocument(&document);
        platform::TextView* view = document.editorViewController()->getEditorTextView();
        bench::waitFor([&] { return !view->isLoadingSlices(); }, 600000);
        view->moveCursor(QTextCursor::End);
        bench::waitFor([] { return false; }, 1000); // the window settles
        view->setFocus();
        for (const bool byPerson : { true, false }) {
            std::vector<double> holds;
            bool allSaved = true;
            for (int round = 0; round < 3; ++round) {
                bench::keystroke(view, QLatin1Char('a'));
                bench::waitFor([] { return false; }, 200);
                bench::StallMeter meter;
                meter.start();
                // What the menu's Save and the save timer send.
                document.saveDocument(byPerson ? static_cast<QObject*>(&controller) : nullptr);
                const bool saved = bench::waitFor([&] { return !document.isDocumentEdited(); }, 60000);
                bench::waitFor([] { return false; }, 300);
                holds.push_back(meter.longestMs());
                allSaved = allSaved && saved;
            }
            std::sort(holds.begin(), holds.end());
            std::printf("%4d KB    %-12s %18.0f %18.0f%s\n", kilobytes, byPerson ? "Ctrl+S" : "timed", holds[holds.size() / 2], holds.back(),
                allSaved ? "" : "   (NOT SAVED)");
            std::fflush(stdout);
        }
        // The same text as an untitled document: the timer writes its copy (the draft).
        if (!untitled.readFromURL(QUrl::fromLocalFile(path), platform::DocumentTypes::typeOfFile(path)))
            return 1;
        controller.addDocument(&untitled);
        platform::TextView* draftView = untitled.editorViewController()->getEditorTextView();
        bench::waitFor([&] { return !draftView->isLoadingSlices(); }, 600000);
        draftView->moveCursor(QTextCursor::End);
        draftView->setFocus();
        for (const bool timed : { true, false }) {
            std::vector<double> holds;
            for (int round = 0; round < 3; ++round) {
                bench::keystroke(draftView, QLatin1Char('a'));
                bench::waitFor([] { return false; }, 200);
                bench::StallMeter meter;
                meter.start();
                if (timed)
                    untitled.saveDocument(nullptr); // what the save timer does
                else
                    untitled.autoSaveToTempFile();
                bench::waitFor([&] { return !untitled.isDraftWriteRunning(); }, 60000);
                bench::waitFor([] { return false; }, 300);
                holds.push_back(meter.longestMs());
            }
            std::sort(holds.begin(), holds.end());
            std::printf("%4d KB    %-12s %18.0f %18.0f\n", kilobytes, timed ? "draft, timed" : "draft, here", holds[holds.size() / 2],
                holds.back());
            std::fflush(stdout);
        }
        untitled.unlinkTempFile();
    }
    return 0;
}
