// PenwickMini's popover over a long note (real Markdown: the Markdown texts under /usr/share/doc,
// put together as often as the size asks). For the scratch page and the shadow page, each time
// the popover opens on the note after Penwick changed it, opens on it unchanged, and while it is
// open when Penwick changes it: how long the page's showing holds the GUI thread (the popover's
// first answer), the longest time between two turns of the event loop until the note is all in
// (and a moment after, for its highlighting), and how long until it is all in. Penwick's changes
// are written by another connection to the database, on a thread of their own.
// Usage: bench_mini_popover [openings] [megabytes]   (default: 5 10)
#include "BenchSupport.h"
#include "RealMarkdown.h"
#include "StallMeter.h"

#include "AppTracker.h"
#include "EditViewController.h"
#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include "ScratchViewController.h"
#include "Services/NoteWriter.h"
#include "ShadowViewController.h"
#include "TextEditor/TextEditorView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace penwick;

namespace {

struct Figures {
    std::vector<double> showMs;
    std::vector<double> longestStallMs;
    std::vector<double> allInMs;
};

void report(const char* what, const Figures& figures)
{
    std::printf("%s\n", what);
    bench::reportMedianAndP95("  showing (the popover's first answer)", figures.showMs);
    bench::reportMedianAndP95("  longest stall until all in, and 300 ms after", figures.longestStallMs);
    bench::reportMedianAndP95("  until all in", figures.allInMs);
}

bool settled()
{
    NoteWriter* writer = NoteWriter::shared();
    return !writer || writer->isSettled();
}

// Writes the note as Penwick would: through another connection, off the GUI thread.
void changeElsewhere(const QString& className, platform::store::ObjectValues values, const QString& content)
{
    values.insert(QStringLiteral("content"), content);
    values.insert(QStringLiteral("updatedDate"), QDateTime::currentDateTimeUtc());
    NoteWriter::shared()->put(className, values);
    bench::waitFor(settled);
}

// Waits until the page shows `content` all in, then a moment more; -1 when it never came.
double waitUntilAllIn(EditViewController& page, const QString& content, QElapsedTimer& clock, int timeoutMs = 120000)
{
    if (!bench::waitFor([&] { return !page.textEditor()->isLoadingSlices() && page.textEditor()->string() == content; }, timeoutMs))
        return -1;
    const double allIn = double(clock.nsecsElapsed()) / 1e6;
    QElapsedTimer after;
    after.start();
    bench::waitFor([&] { return after.elapsed() >= 300; });
    return allIn;
}

// `values`: the stored note, `content` its text.
void measure(const char* name, EditViewController& page, const QString& className, const platform::store::ObjectValues& values,
    const QString& content, int runs)
{
    Figures changed;
    Figures unchanged;
    Figures whileOpen;
    int whileOpenUnseen = 0;
    bench::StallMeter meter;
    for (int i = 0; i < runs; ++i) {
        const QString text = content + QStringLiteral("changed in Penwick %1\n").arg(i);
        changeElsewhere(className, values, text);
        for (Figures* figures : { &changed, &unchanged }) {
            meter.start();
            QElapsedTimer clock;
            clock.start();
            page.show();
            figures->showMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            figures->allInMs.push_back(waitUntilAllIn(page, text, clock));
            figures->longestStallMs.push_back(meter.longestMs());
            if (figures == &changed) {
                const QString again = text + QStringLiteral("and again while open\n");
                changeElsewhere(className, values, text); // settles the page's own write, if any
                meter.start();
                QElapsedTimer openClock;
                openClock.start();
                changeElsewhere(className, values, again);
                // The page takes the change only when the database reports it while open.
                const double allIn = waitUntilAllIn(page, again, openClock, 20000);
                const double stall = meter.longestMs();
                if (allIn >= 0) {
                    whileOpen.showMs.push_back(0);
                    whileOpen.allInMs.push_back(allIn);
                    whileOpen.longestStallMs.push_back(stall);
                } else {
                    ++whileOpenUnseen;
                }
                page.hide();
                bench::waitFor(settled);
                changeElsewhere(className, values, text);
                // Shown once on the new text, so that the next opening finds it unchanged.
                page.show();
                bench::waitFor([&] { return !page.textEditor()->isLoadingSlices() && page.textEditor()->string() == text; });
            }
            page.hide();
            bench::waitFor(settled);
        }
    }
    std::printf("== %s ==\n", name);
    report("opening on a note changed in Penwick", changed);
    report("opening on the same note unchanged", unchanged);
    report("a change in Penwick while open (no showing)", whileOpen);
    if (whileOpenUnseen > 0)
        std::printf("  (%d of %d changes while open not reported to the page within 20 s, left out)\n", whileOpenUnseen, runs);
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME" })
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    if (!RealmSetup::setupInFolder(home.path() + QStringLiteral("/notes"))) {
        std::printf("no database\n");
        return 1;
    }
    // As the view holds it: "\n" line ends.
    QString content = QString::fromUtf8(bench::realMarkdown(qsizetype(megabytes) * 1024 * 1024));
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    content.replace(QChar(0x2028), QLatin1Char('\n')).replace(QChar(0x2029), QLatin1Char('\n')).replace(QChar(0), QLatin1Char(' '));
    std::printf("note of %lld characters of real Markdown, %d openings each\n", static_cast<long long>(content.size()), runs);

    {
        ScratchViewController page;
        page.resize(340, 400);
        // The note as a person leaves it: written into the page, stored as the popover closes.
        page.show();
        page.textEditor()->setString(content);
        page.hide();
        bench::waitFor(settled);
        const auto notes = ScratchDocument::fetchAllItems();
        if (notes.size() != 1) {
            std::printf("the note was not stored\n");
            return 1;
        }
        measure("scratch page", page, ScratchDocument::className(), notes.front().toObjectValues(), content, runs);
    }

    {
        // The program the shadow note belongs to: a process of its own, with no script.
        QProcess program;
        program.start(QStringLiteral("sleep"), { QStringLiteral("600") });
        program.waitForStarted(60000);
        RunningApplication running;
        running.pid = program.processId();
        running.identifier = QStringLiteral("org.example.Bench");
        running.localizedName = QStringLiteral("Bench Program");
        running.executablePath = QFileInfo(QStringLiteral("/proc/%1/exe").arg(running.pid)).symLinkTarget();
        ShadowDocument note;
        note.setId(makeRecordId());
        note.setPath(running.executablePath);
        note.setSourceIdentifier(running.identifier);
        note.setSourcePath(running.executablePath);
        note.setTitle(running.localizedName);
        note.setContent(content);
        note.setCreatedDate(QDateTime::currentDateTimeUtc());
        note.setUpdatedDate(note.createdDate());
        if (Realm::write([&](RealmTransaction& tx) { tx.add(note); })) {
            std::printf("the note was not stored\n");
            return 1;
        }
        ShadowViewController page;
        page.resize(340, 400);
        AppTracker::sharedInstance().setCurrentApp(running);
        measure("shadow page", page, ShadowDocument::className(), note.toObjectValues(), content, runs);
        AppTracker::sharedInstance().setDelegate(nullptr);
        program.kill();
        program.waitForFinished(5000);
    }
    RealmSetup::close();
    return 0;
}
