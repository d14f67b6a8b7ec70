// A user style sheet of tens of megabytes, offscreen: the longest stall of the GUI thread
// while the Custom CSS pane opens and shows it, and while a person types into a document whose
// preview is open (main-thread time per keystroke and the longest stall), compared with no
// user style sheet. A timer that should fire every 2 ms measures the stalls.
// Runs in settings and data folders of its own.
// Usage: bench_custom_css [megabytes] (default 33)
#include "BenchApplication.h"
#include "BenchSupport.h"
#include "PreviewedDocumentWindow.h"
#include "StallMeter.h"

#include "CoreSetup.h"
#include "Services/CustomCSSManager.h"
#include "Services/JSCallbackManager.h"
#include "platform/ApplicationStartup.h"
#include "platform/text/TextView.h"
#include "platform/web/WebView.h"
#include "preferences/CustomCSSPreferencesViewController.h"
#include "preview/PreviewController.h"
#include "preview/PreviewPane.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXTextEditorViewController.h"
#include "shell/WindowPreview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

using namespace penwick;

namespace {

// Answers the calling thread's processor time in ms, so the per-key figure in `type` counts only
// main-thread work and not time spent waiting for a processor.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs a nested event loop for `ms`, so timers, posted events and the preview's work go on while
// the benchmark waits; a precise timer keeps short rests close to their length.
void rest(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Checks `condition` before every 5 ms rest, so a condition that is already true returns at once;
// answers false once more than `timeoutMs` has passed.
bool restUntil(const std::function<bool()>& condition, int timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        rest(5);
    }
    return true;
}

// Appends numbered rules until the sheet reaches `megabytes` MiB; the last rule may overrun that,
// hence the 256 spare bytes. For example, rule 255 gets colour "#0000ff" (255 in hex, padded to
// six digits) and margin "0 0px" (255 % 17 = 0).
QByteArray styleSheet(qsizetype megabytes)
{
    QByteArray css;
    css.reserve(megabytes * 1024 * 1024 + 256);
    for (int i = 0; css.size() < megabytes * 1024 * 1024; ++i)
        css += QByteArray(".rule-") + QByteArray::number(i) + " { color: #" + QByteArray::number(i % 0xFFFFFF, 16).rightJustified(6, '0')
            + "; margin: 0 " + QByteArray::number(i % 17) + "px; }\n";
    return css;
}

// Creates the folder and writes the sheet to the manager's path. Only a failed open or a short
// write answers false, because the `|| true` discards the result of `saveCustomCSS`.
bool writeStyleSheet(const QByteArray& css)
{
    const QString path = CustomCSSManager::sharedInstance().customCSSPath();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(css) != css.size())
        return false;
    file.close();
    // The store forgets what it read: the next reader reads the file again.
    return CustomCSSManager::sharedInstance().saveCustomCSS(QString::fromUtf8(css)) || true;
}

// The time shown runs from `viewWillAppear` until the pane's editor holds text. The stall meter
// starts after `processEvents`, so the events queued by `show` are not counted, and it keeps
// running 200 ms past that. The result of `restUntil` is ignored: a pane that never fills reports
// roughly its 120 s timeout.
void openThePane(const char* what)
{
    CustomCSSPreferencesViewController pane;
    pane.resize(700, 500);
    pane.show();
    QCoreApplication::processEvents();
    bench::StallMeter stalls;
    stalls.start();
    QElapsedTimer wall;
    wall.start();
    pane.viewWillAppear();
    restUntil([&] { return !pane.textEditor()->string().isEmpty(); });
    const double shownMs = double(wall.nsecsElapsed()) / 1e6;
    rest(200);
    std::printf("%-44s shown after %8.1f ms   longest GUI stall %8.1f ms\n", what, shownMs, stalls.longestMs());
    pane.viewDidDisappear();
}

using bench::keystroke;

// The custom CSS case's small note, in a window with its preview.
struct Window : bench::PreviewedDocumentWindow {
    explicit Window(const QString& path)
        : PreviewedDocumentWindow(true, path, QStringLiteral("# A note\n\nA few paragraphs of text to type after.\n\n- one\n- two\n\n"))
    {
    }
};

void type(const QString& folder, int keys, int paceMs, const char* what)
{
    Window window(folder + QStringLiteral("/typed.md"));
    // `window.renders` is the counter that the callback installed in `main` increments on each
    // render; typing starts only after one render and an idle preview.
    if (!bench::waitFor([&] { return window.eval(QStringLiteral("window.renders || 0")).toInt() >= 1 && window.idle(); })) {
        std::fprintf(stderr, "the preview never showed the document\n");
        return;
    }
    const int rendersBefore = window.eval(QStringLiteral("window.renders || 0")).toInt();
    static const QString words = QStringLiteral("typed words at the end ");
    bench::StallMeter stalls;
    stalls.start();
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = threadCpuMs();
    for (int i = 0; i < keys; ++i) {
        keystroke(window.view, words.at(i % words.size()));
        // Keeps keys on a fixed schedule measured from the start: with `paceMs` 100, if key 3
        // finishes at 450 ms, the rest is max(0, 400 − 450) = 0 and the next key follows at once.
        rest(std::max<qint64>(0, qint64(i + 1) * paceMs - wall.elapsed()));
    }
    if (!restUntil([&] { return window.idle(); }, 60000))
        std::fprintf(stderr, "the preview did not come to rest\n");
    const double busyMs = threadCpuMs() - cpuBefore;
    const double longest = stalls.longestMs();
    // Only the renders caused by the typing, since the count before it is subtracted.
    const int renders = window.eval(QStringLiteral("window.renders || 0")).toInt() - rendersBefore;
    std::printf("%-44s %3d keys, %3d renders   main thread/key %7.2f ms   longest GUI stall %8.1f ms\n", what, keys, renders,
        busyMs / keys, longest);
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    // Done before the application exists, so the run uses the temporary folder's settings and
    // data.
    bench::prepareProcess(home);
    QApplication app(argc, argv);
    bench::prepareApplication();
    TVXTextEditorViewController::installAsEditorFactory();
    // The update callback counts renders in the page; `type` reads that count.
    JSCallbackManager::sharedInstance().saveOnUpdateCallbackJS(QStringLiteral("window.renders = (window.renders || 0) + 1;"));
    // Line buffering makes each result line appear as soon as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A missing or non-numeric argument gives 0 from `atoi`, which `std::max` raises to 1 MB.
    const qsizetype megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 33;

    const QByteArray big = styleSheet(megabytes);
    const QByteArray small = ".note { color: #333; }\n";
    // The small sheet runs first as the baseline, then the big one. Each gets the same pane and
    // typing measurements.
    for (const auto& [css, label] : { std::pair { small, "small" }, std::pair { big, "big" } }) {
        if (!writeStyleSheet(css)) {
            std::fprintf(stderr, "the style sheet could not be written\n");
            return 1;
        }
        // The small sheet is 23 bytes, so any generated sheet of at least 1 MB counts as big.
        const bool isBig = css.size() > 1024;
        std::printf("user style sheet of %.1f MB\n", double(css.size()) / (1024 * 1024));
        openThePane(isBig ? "Custom CSS pane opens (big sheet)" : "Custom CSS pane opens (small sheet)");
        type(home.path(), 40, 100, isBig ? "typing, preview open (big sheet)" : "typing, preview open (small sheet)");
        (void)label;
    }
    return 0;
}
