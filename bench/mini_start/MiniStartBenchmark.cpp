// PenwickMini: how long a second start takes to hand its toggle to the running copy (from the
// start of the process to its end; the running copy is PenwickMini itself, offscreen, in
// folders of its own), and how long the scratch page takes to show a stored note of 10 MB (real
// Markdown: every Markdown text under /usr/share/doc, put together as often as the size asks)
// the first time and each time it is shown again, as the popover opens.
// Usage: bench_mini_start [second starts] [openings]   (default: 10 10)
#include "RealMarkdown.h"
#include "BenchSupport.h"

#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "ScratchViewController.h"
#include "Services/NoteWriter.h"
#include "TextEditor/TextEditorView.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace penwick;

namespace {

void secondStarts(int runs)
{
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME" }) {
        const QString path = folder.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(path);
        environment.insert(QString::fromLatin1(name), path);
    }
    QFile::setPermissions(environment.value(QStringLiteral("XDG_RUNTIME_DIR")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setStandardOutputFile(QProcess::nullDevice());
    first.setStandardErrorFile(QProcess::nullDevice());
    first.start(QStringLiteral(PENWICK_MINI_PROGRAM), {});
    const QString socket = environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/penwick-mini");
    if (!bench::waitFor([&] { return QFileInfo::exists(socket); }, 60000)) {
        std::printf("PenwickMini did not start\n");
        return;
    }
    std::vector<double> ms;
    for (int i = 0; i < runs + 1; ++i) {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setStandardOutputFile(QProcess::nullDevice());
        second.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        second.start(QStringLiteral(PENWICK_MINI_PROGRAM), {});
        second.waitForFinished(60000);
        if (i > 0) // the first one hands over while the running copy still finishes its start
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    bench::reportMedianAndP95("second start, to its end (the popover toggled)", ms);
    std::printf("%-52s longest %8.1f ms\n", "", *std::max_element(ms.begin(), ms.end()));
    // "quit" as the tests end it.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", environment.value(QStringLiteral("XDG_RUNTIME_DIR")).toLocal8Bit());
    platform::SingleInstance::handOver(QStringLiteral("penwick-mini"), "quit");
    qputenv("XDG_RUNTIME_DIR", saved);
    if (!first.waitForFinished(30000))
        first.kill();
}

void popoverOpenings(int runs)
{
    QTemporaryDir folder;
    if (!RealmSetup::setupInFolder(folder.path())) {
        std::printf("no database\n");
        return;
    }
    const QString content = QString::fromUtf8(bench::realMarkdown(10 * 1024 * 1024));
    {
        ScratchViewController page;
        page.resize(340, 400);
        // The note as a person leaves it: written into the page, stored as the popover closes.
        page.show();
        page.textEditor()->setString(content);
        page.hide();
        bench::waitFor([] { NoteWriter* writer = NoteWriter::shared(); return !writer || writer->isSettled(); }, 60000);
        if (ScratchDocument::fetchAllItems().size() != 1) {
            std::printf("the note was not stored\n");
            return;
        }
        std::vector<double> shown;
        for (int i = 0; i < runs + 1; ++i) {
            QElapsedTimer clock;
            clock.start();
            page.show();
            QCoreApplication::processEvents();
            shown.push_back(double(clock.nsecsElapsed()) / 1e6);
            page.hide();
            bench::waitFor([] { NoteWriter* writer = NoteWriter::shared(); return !writer || writer->isSettled(); }, 60000);
        }
        std::printf("%-52s %8.1f ms\n", "scratch page, first showing after the note was stored", shown.front());
        shown.erase(shown.begin());
        bench::reportMedianAndP95("scratch page, showing it again (unchanged)", shown);
    }
    RealmSetup::close();
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int openings = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    secondStarts(starts);
    popoverOpenings(openings);
    return 0;
}
