// How long the window's thread is held between a file failing to open (a binary file, a file
// that is not UTF-8) and its alert showing: the alert offers the desktop's default program for
// the file, which the desktop's tool (`xdg-mime`) names. The alert is answered in place of a
// person the moment it shows; the figure is the time from the report to that moment, on the
// window's thread. The real `xdg-mime` runs, with configuration and data folders of its own in
// which a default program is set.
// Usage: bench_failed_open [--runs N]
// For comparison it also times the desktop's tool asked and waited for, as the report did on
// the window's thread before the alert showed until the tool was asked while the alert shows.
// Figures (RelWithDebInfo, 8 cores shared with other builds; median and max of 20 runs, in ms,
// two runs of the benchmark each):
//   before (the tool waited for first), load 13-17: 396 (557), 270 (389);
//   after (the tool asked while the alert shows), load 19: 3.5 (84), 2.1 (11);
//   the tool alone, asked and waited for, load 19: 785 (1,041), 600 (882).
#include "BenchApplication.h"

#include "platform/DefaultApplications.h"
#include "platform/Dialogs.h"
#include "shell/Alerts.h"
#include "shell/TVXDocument.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace penwick;

namespace {

// Answers every alert the moment it shows, and notes when that was.
class AnsweringDialogs : public platform::Dialogs {
public:
    std::optional<QString> runSavePanel(QWidget*, platform::SavePanelOptions&) override { return std::nullopt; }
    QStringList runOpenPanel(QWidget*, platform::OpenPanelOptions&) override { return {}; }
    int runModalAlert(QWidget*, const platform::AlertSpec&) override
    {
        shownAt = clock.nsecsElapsed();
        return 0;
    }
    QWidget* beginSheetAlert(QWidget*, const platform::AlertSpec&, AlertHandler) override { return nullptr; }
    bool runPrintPanel(QWidget*, QPrinter*) override { return false; }

    QElapsedTimer clock;
    qint64 shownAt = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    bench::prepareProcess(home);
    QApplication app(argc, argv);
    bench::prepareApplication();
    int runs = 20;
    const QStringList arguments = app.arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--runs"));
    if (at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments[at + 1].toInt());

    // A program the desktop names for the files.
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(applications);
    QFile entry(applications + QStringLiteral("/other-editor.desktop"));
    if (!entry.open(QIODevice::WriteOnly))
        return 1;
    entry.write("[Desktop Entry]\nType=Application\nName=Other Editor\nExec=editor %F\nMimeType=text/markdown;\n");
    entry.close();
    if (platform::DefaultApplications().setDefault(QStringLiteral("other-editor.desktop"), QStringLiteral("text/markdown")) != 0) {
        std::fprintf(stderr, "the default program could not be set\n");
        return 1;
    }
    const QString path = home.path() + QStringLiteral("/latin.md");

    AnsweringDialogs dialogs;
    platform::Dialogs::setCurrent(&dialogs);
    std::vector<double> held;
    for (int run = 0; run < runs; ++run) {
        dialogs.clock.start();
        showErrorLoadingItem({ TVXDocument::documentErrorDomain(), TVXDocument::UnreadableContents, QStringLiteral("not UTF-8") },
            QStringLiteral("latin.md"), path);
        held.push_back(double(dialogs.shownAt) / 1e6);
    }
    platform::Dialogs::setCurrent(nullptr);
    std::vector<double> asked;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        platform::DefaultApplications().queryDefault(QStringLiteral("text/markdown"));
        asked.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("report to alert (ms), %d runs: median %.2f, max %.2f\n", runs, median(held), *std::max_element(held.begin(), held.end()));
    std::printf("the desktop's lists read for its choice (ms), %d runs: median %.2f, max %.2f\n", runs, median(asked),
        *std::max_element(asked.begin(), asked.end()));
    return 0;
}
