// What a person waits for in a document window with the preview open, on documents shaped
// like real documentation (raw HTML tables, tag-like prose such as "Array<string>", reference
// links with their definitions): from a key typed in the middle of the text to the preview's
// frame painted in the window, and from a full reload to the same. Each is split into its
// parts: the typing pause, the rendering (render process and the update built in Penwick),
// the page's update, its layout and its paint, and the frame reaching the window; beside it,
// the longest the GUI thread was kept busy by one event from the end of the pause to the frame
// (its processor time, and the wall time), and what that event was (the receiver's class and
// the event's type, in the run with the median time).
// Then the same on real documentation: the Node.js API pages (Debian's nodejs-doc), whose
// hand-written tables hold a stray "</tr>", repeated up to the size asked; for each key also
// the processor time all of the program's processes spent on it (measured again on keys typed
// with nothing looked at meanwhile, the figure a person's machine sees), and, after a burst of
// 30 keys, how long until the program is quiet again.
// Usage: bench_preview_keys [runs] [sizes in KB...] (default 7 runs; 1024 3584 5120 r3584 r5120;
// "r" asks for real documentation). PENWICK_BENCH_PRISM=0 measures without code highlighting;
// PENWICK_BENCH_RELOADS=N times N full reloads (0: none). Run it on an X server (xcb): the
// offscreen platform draws no frames, so there "present" stays 0 and the frame's end counts.
#include "BenchSupport.h"
#include "PreviewedDocumentWindow.h"

#include "CoreSetup.h"
#include "Services/JSCallbackManager.h"
#include "platform/ApplicationStartup.h"
#include "platform/UserDefaults.h"
#include "platform/text/TextView.h"
#include "platform/web/WebView.h"
#include "preview/PreviewController.h"
#include "preview/PreviewPane.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXTextEditorViewController.h"
#include "shell/WindowPreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QQuickWidget>
#include <QQuickWindow>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

using namespace penwick;

namespace {

// Milliseconds since the epoch: the page's clock (performance.timeOrigin + now) is the same.
double epochMs()
{
    return double(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count()) / 1e3;
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Times every event the GUI thread handles (outermost only), while asked to.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0 || !recording) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const double cpu = threadCpuMs();
        const double wall = epochMs();
        // Named before it is handled: the receiver may be gone after.
        const QString name = QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char('/') + QString::number(int(event->type()));
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double spent = threadCpuMs() - cpu;
        if (spent > longestCpuMs) {
            longestCpuMs = spent;
            longestName = name;
        }
        longestWallMs = std::max(longestWallMs, epochMs() - wall);
        return handled;
    }
    void startRecording()
    {
        longestCpuMs = longestWallMs = 0;
        longestName.clear();
        recording = true;
    }

    bool recording = false;
    double longestCpuMs = 0;
    double longestWallMs = 0;
    QString longestName; // the receiver's class and the event's type

private:
    int m_depth = 0;
};

TimedApplication* app()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

QString realShapedMarkdown(qsizetype bytes)
{
    static const char* const parts[] = {
        "## Method of a class\n\n",
        "Returns: {Array<string>} or {number|Object<string, Node>} when the *key* is `null`; see [the guide][guide].\n\n",
        "<table>\n<tr><th>Name</th><th>Type</th></tr>\n<tr><td>key</td><td><code>string</code></td></tr>\n</table>\n\n",
        "- first item with a [reference][api]\n- second item\n\n",
        "```js\nconst answer = list.map((x) => x * 2);\n```\n\n",
    };
    return bench::repeatedParagraphs(parts, bytes) + QStringLiteral("[guide]: http://example.com/guide\n[api]: http://example.com/api\n");
}

// The Node.js API pages, plain or compressed as Debian ships them, in the order of their names.
QString nodeApiPages()
{
    const QDir folder(QStringLiteral("/usr/share/doc/nodejs/api"));
    QString text;
    for (const QString& name : folder.entryList({ QStringLiteral("*.md"), QStringLiteral("*.md.gz") }, QDir::Files, QDir::Name)) {
        QByteArray bytes;
        if (name.endsWith(QLatin1String(".gz"))) {
            QProcess gzip;
            gzip.start(QStringLiteral("gzip"), { QStringLiteral("-dc"), folder.filePath(name) });
            gzip.waitForFinished(-1);
            bytes = gzip.readAllStandardOutput();
        } else {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        text += QString::fromUtf8(bytes) + QLatin1Char('\n');
    }
    return text;
}

// The API pages, again from the first when they are shorter, cut at a line's end.
QString realDocumentation(qsizetype units)
{
    static const QString pages = nodeApiPages();
    if (pages.isEmpty())
        return {};
    QString text;
    while (text.size() < units)
        text += pages;
    const qsizetype end = text.indexOf(QLatin1Char('\n'), units);
    return end < 0 ? text : text.left(end + 1);
}

// Processor time of this process and of each of its descendants (the page's processes, the
// render process), in milliseconds, by process id. The processes are looked for again when
// `findProcesses`.
std::map<long, double> processTreeCpu(bool findProcesses = false)
{
    static std::vector<long> tree;
    const double tick = double(sysconf(_SC_CLK_TCK));
    // The fields after the name, which is in parentheses and may hold spaces.
    const auto fieldsOf = [](long pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return QList<QByteArray>();
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2).split(' ');
    };
    if (findProcesses || tree.empty()) {
        std::map<long, long> parents;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const long pid = entry.toLong(&number);
            const QList<QByteArray> fields = number ? fieldsOf(pid) : QList<QByteArray>();
            if (fields.size() > 1)
                parents[pid] = fields.at(1).toLong();
        }
        tree.clear();
        for (const auto& [pid, parent] : parents) {
            for (long p = pid; p > 1; p = parents.count(p) ? parents[p] : 0) {
                if (p == long(getpid())) {
                    tree.push_back(pid);
                    break;
                }
            }
        }
    }
    std::map<long, double> cpu;
    for (const long pid : tree) {
        const QList<QByteArray> fields = fieldsOf(pid);
        if (fields.size() > 12)
            cpu[pid] = (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / tick;
    }
    return cpu;
}

double processTreeCpuMs(bool findProcesses = false)
{
    double total = 0;
    for (const auto& [pid, ms] : processTreeCpu(findProcesses))
        total += ms;
    return total;
}

// Processor time of this process's threads, by thread name (ended threads are not counted).
std::map<QString, double> threadCpu()
{
    std::map<QString, double> cpu;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& entry : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 12)
            cpu[QString::fromLatin1(line.mid(open + 1, close - open - 1))] += (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / tick;
    }
    return cpu;
}

// The threads that spent most since `before`.
QString busiestThreads(const std::map<QString, double>& before, const std::map<QString, double>& after)
{
    std::vector<std::pair<double, QString>> spent;
    for (const auto& [name, ms] : after)
        spent.push_back({ ms - (before.count(name) ? before.at(name) : 0.0), name });
    std::sort(spent.rbegin(), spent.rend());
    QStringList parts;
    for (size_t i = 0; i < std::min<size_t>(6, spent.size()); ++i)
        parts.append(QStringLiteral("%1 %2").arg(spent[i].second).arg(spent[i].first, 0, 'f', 0));
    return parts.join(QStringLiteral(", "));
}

// What each kind of process spent since `before`: this one, the render process, the page's
// (by the type the web engine gives them on their command line).
QString cpuByProcess(const std::map<long, double>& before, const std::map<long, double>& after)
{
    std::map<QString, double> byKind;
    for (const auto& [pid, ms] : after) {
        QString kind = QStringLiteral("bench");
        if (pid != long(getpid())) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            const QByteArray args = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
            // The web engine's processes retitle themselves: their arguments become one string.
            const qsizetype type = args.indexOf("--type=");
            qsizetype typeEnd = type + 7;
            while (type >= 0 && typeEnd < args.size() && args.at(typeEnd) != '\0' && args.at(typeEnd) != ' ')
                ++typeEnd;
            kind = type >= 0 ? QString::fromLatin1(args.mid(type + 7, typeEnd - type - 7))
                             : QString::fromLatin1(args.left(args.indexOf('\0'))).section(QLatin1Char(' '), 0, 0).section(QLatin1Char('/'), -1);
        }
        byKind[kind] += ms - (before.count(pid) ? before.at(pid) : 0.0);
    }
    QStringList parts;
    for (const auto& [kind, ms] : byKind)
        parts.append(QStringLiteral("%1 %2").arg(kind).arg(ms, 0, 'f', 0));
    return parts.join(QStringLiteral(", "));
}

// Runs the event loop, sleeping when there is nothing to do.
void rest(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Run after every update and load by the page (as the user's update callback): forces the
// layout and times it, then notes when the next frame starts and when its work on the page's
// thread is done (a message posted from the frame's animation callback runs after its paint).
const char kPageProbe[] = R"JS(
(function(){
  var now = function(){ return performance.timeOrigin + performance.now(); };
  var a = now(); document.body.offsetHeight; var b = now();
  var rec = { callback: a, layout: b - a, patched: a };
  var nav = performance.getEntriesByType('navigation')[0];
  if (nav && !window.__pwkLoad) {
    var fcp = performance.getEntriesByName('first-contentful-paint')[0];
    window.__pwkLoad = { start: performance.timeOrigin, dcl: nav.domContentLoadedEventEnd, load: nav.loadEventEnd, fcp: fcp ? fcp.startTime : -1 };
    rec.load = window.__pwkLoad;
  }
  // The first note of this update; notes made after it in the same task (the observer's, when
  // the update and this callback share a task) are dropped once the task ends.
  var patch = (window.__pwkPatch || [])[0];
  window.__pwkPatch = [];
  queueMicrotask(function(){ window.__pwkPatch = []; });
  if (patch) { rec.patched = patch.patched; rec.layout = patch.layout; }
  (window.__pwk = window.__pwk || []).push(rec);
  // The next update: when the body has changed, the layout it needs, forced and timed. The
  // body's change is seen either a microtask after the script that changed it, or when the
  // update hands the page its new elements, whichever comes first: when the update and the
  // scripts that finish it run as one task, microtasks wait for the end of it all.
  var note = function(){
    var p = now(); document.body.offsetHeight;
    (window.__pwkPatch = window.__pwkPatch || []).push({ patched: p, layout: now() - p });
  };
  if (!window.__pwkObserver) {
    var nodes;
    Object.defineProperty(window, '__penwickUpdatedNodes', { configurable: true,
      get: function(){ return nodes; }, set: function(v){ nodes = v; note(); } });
    window.__pwkObserver = new MutationObserver(note);
    window.__pwkObserver.observe(document.body, { childList: true });
  }
  requestAnimationFrame(function(){
    rec.frameStart = now();
    var channel = new MessageChannel();
    channel.port1.onmessage = function(){ rec.frameEnd = now(); };
    channel.port2.postMessage(0);
  });
})();
)JS";

// The previewed window, its pane a little taller, with the cursor where the page shows it and
// each frame painted in the window counted.
struct Window : bench::PreviewedDocumentWindow {
    Window(const QString& path, const QString& text, bool real)
        : PreviewedDocumentWindow(true, path, text, true)
    {
        // The cursor at the end of the first paragraph of prose: the page shows it, so the
        // update changes what is painted.
        QTextCursor cursor(view->document()->firstBlock());
        const auto prose = [real](const QString& line) {
            return real ? line.size() > 60 && line.at(0).isLetter() : line.startsWith(QLatin1String("Returns:"));
        };
        while (!prose(cursor.block().text()))
            cursor.movePosition(QTextCursor::NextBlock);
        cursor.movePosition(QTextCursor::EndOfBlock);
        view->setTextCursor(cursor);
        view->setFocus();
        // The page's frames reach the window through a Qt Quick scene of the view's: each one
        // drawn there is a frame painted.
        for (QQuickWidget* quick : pane->webView()->findChildren<QQuickWidget*>()) {
            QObject::connect(quick->quickWindow(), &QQuickWindow::afterRendering, quick, [this] {
                const std::lock_guard<std::mutex> lock(paintMutex);
                paintTimes.push_back(epochMs());
            }, Qt::DirectConnection);
        }
    }
    std::vector<double> paints()
    {
        const std::lock_guard<std::mutex> lock(paintMutex);
        return paintTimes;
    }
    int probes() { return eval(QStringLiteral("(window.__pwk || []).length")).toInt(); }
    QJsonObject probe(int index)
    {
        // The frame's end comes after the probe: ask until it is there.
        for (;;) {
            const QJsonObject rec = QJsonDocument::fromJson(
                eval(QStringLiteral("JSON.stringify(window.__pwk[%1])").arg(index)).toString().toUtf8()).object();
            if (rec.contains(QLatin1String("frameEnd")))
                return rec;
            rest(20);
        }
    }
    std::mutex paintMutex;
    std::vector<double> paintTimes;
};

void keystroke(QWidget* view)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
}

struct Sample {
    double total = 0; // start to the frame painted in the window
    double pause = 0; // the typing pause (0 for a reload)
    double render = 0; // end of the pause until the page's body has changed (or the page has loaded)
    double layout = 0;
    double scripts = 0; // the scripts that finish an update or load
    double paint = 0; // the frame's work on the page's thread
    double present = 0; // from that to the frame painted in the window
    double guiCpu = 0, guiWall = 0; // the longest event of the GUI thread from the end of the pause
    QString guiLongest; // what it was
    double loadDcl = -1, loadFcp = -1; // full loads: the page's parse ended, its first paint
    double cpuAll = 0; // processor time of all the program's processes, until quiet again
    QString cpuByProcess; // the same by kind of process
};

// Waits until the program is quiet: the preview caught up, and all its processes together
// using less than a tenth of a processor for half a second. Gives when that half second began
// and the processor time used until then.
struct Quiet {
    double at = 0;
    double cpu = 0;
};
Quiet waitQuiet(Window& window)
{
    struct Point {
        double at, cpu;
    };
    std::vector<Point> points { { epochMs(), processTreeCpuMs() } };
    for (;;) {
        rest(100);
        points.push_back({ epochMs(), processTreeCpuMs() });
        if (points.size() < 6 || !window.idle())
            continue;
        const Point& start = points[points.size() - 6];
        if (points.back().cpu - start.cpu < 50)
            return { start.at, start.cpu };
    }
}

// Waits for the next probe and the frame painted after it; fills in the page's part.
void finish(Window& window, int probesBefore, double start, double renderStart, Sample& s)
{
    // Asked every 20 ms: each question is a script the page runs, and asking all the time
    // would add to the processor time measured. The times come from the page and the window.
    while (window.probes() <= probesBefore)
        rest(20);
    const QJsonObject rec = window.probe(probesBefore);
    const double frameEnd = rec.value(QLatin1String("frameEnd")).toDouble();
    const double frameStart = rec.value(QLatin1String("frameStart")).toDouble();
    bench::waitFor([&] { return !window.paints().empty() && window.paints().back() >= frameEnd; }, 3000);
    double painted = frameEnd;
    for (const double t : window.paints()) {
        if (t >= frameStart) {
            painted = std::max(t, frameEnd);
            break;
        }
    }
    s.total = painted - start;
    s.render = rec.value(QLatin1String("patched")).toDouble() - renderStart;
    s.layout = rec.value(QLatin1String("layout")).toDouble();
    s.scripts = rec.value(QLatin1String("callback")).toDouble() - rec.value(QLatin1String("patched")).toDouble() - s.layout;
    s.paint = frameEnd - frameStart;
    s.present = painted - frameEnd;
    if (rec.contains(QLatin1String("load"))) {
        const QJsonObject load = rec.value(QLatin1String("load")).toObject();
        s.loadDcl = load.value(QLatin1String("dcl")).toDouble();
        s.loadFcp = load.value(QLatin1String("fcp")).toDouble();
    }
    app()->recording = false;
    s.guiCpu = app()->longestCpuMs;
    s.guiWall = app()->longestWallMs;
    s.guiLongest = app()->longestName;
}

// Looks every millisecond until the condition holds; the time it first held.
double whenTrue(const std::function<bool()>& condition)
{
    bench::waitFor(condition);
    return epochMs();
}

// What one key cost all of the program's processes: their times before it, and from those to
// the moment the program was quiet again, with the split by process and by this one's threads.
struct Spent {
    double cpu = 0;
    QString byProcess;
};
struct ProcessorTimes {
    std::map<long, double> processes = processTreeCpu(true);
    std::map<QString, double> threads = threadCpu();

    Spent until(const Quiet& quiet) const
    {
        double start = 0;
        for (const auto& [pid, ms] : processes)
            start += ms;
        return { quiet.cpu - start, cpuByProcess(processes, processTreeCpu()) + QStringLiteral("; threads here: ") + busiestThreads(threads, threadCpu()) };
    }
};

Sample typeAfterPause(Window& window)
{
    bench::waitFor([&] { return window.idle(); });
    rest(300);
    PreviewController* controller = window.pane->controller();
    {
        const std::lock_guard<std::mutex> lock(window.paintMutex);
        window.paintTimes.clear();
    }
    const int probesBefore = window.probes();
    Sample s;
    const ProcessorTimes before = {};
    const double start = epochMs();
    keystroke(window.view);
    const double pauseEnd = whenTrue([&] { return controller->renderer().isBusy(); });
    app()->startRecording();
    s.pause = pauseEnd - start;
    finish(window, probesBefore, start, pauseEnd, s);
    const Spent spent = before.until(waitQuiet(window));
    s.cpuAll = spent.cpu;
    s.cpuByProcess = spent.byProcess;
    return s;
}

// The processor time of one key with nothing looked at meanwhile: no polling and no questions
// to the page, only the processes' times read every 100 ms until the program is quiet. The
// timed keys above poll every millisecond and ask the page every 20 ms, which costs the
// benchmark's process and the page's a few hundred milliseconds of their own.
Spent unobservedKey(Window& window)
{
    waitQuiet(window);
    rest(300);
    const ProcessorTimes before = {};
    keystroke(window.view);
    return before.until(waitQuiet(window));
}

Sample reload(Window& window)
{
    bench::waitFor([&] { return window.idle(); });
    rest(300);
    PreviewController* controller = window.pane->controller();
    {
        const std::lock_guard<std::mutex> lock(window.paintMutex);
        window.paintTimes.clear();
    }
    window.eval(QStringLiteral("window.__pwk = []; 0"));
    Sample s;
    const double start = epochMs();
    app()->startRecording();
    controller->setForceLoadInsteadOfInject(true);
    controller->rerenderWithNewBaseUrl(controller->baseURL(), window.document->canonicalURL());
    finish(window, 0, start, start, s);
    return s;
}

// 30 keys, one every 50 ms; how long from the last until the program is quiet again, and the
// processor time of all its processes from the first key until then.
Quiet burst(Window& window)
{
    bench::waitFor([&] { return window.idle(); });
    rest(300);
    const double cpuBefore = processTreeCpuMs(true);
    for (int i = 0; i < 30; ++i) {
        keystroke(window.view);
        if (i < 29)
            rest(50);
    }
    const double last = epochMs();
    const Quiet quiet = waitQuiet(window);
    return { quiet.at - last, quiet.cpu - cpuBefore };
}

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* what, const std::vector<Sample>& samples)
{
    const auto column = [&](double Sample::*field) {
        std::vector<double> v;
        for (const Sample& s : samples)
            v.push_back(s.*field);
        return median(v);
    };
    std::vector<double> totals;
    for (const Sample& s : samples)
        totals.push_back(s.total);
    std::sort(totals.begin(), totals.end());
    std::vector<double> after;
    for (const Sample& s : samples)
        after.push_back(s.total - s.pause);
    std::sort(after.begin(), after.end());
    std::printf("%-22s total %8.1f (p95 %8.1f)  after pause %8.1f (%.1f-%.1f) | pause %6.1f render %7.1f layout %7.1f scripts %7.1f paint %6.1f present %6.1f"
                " | GUI longest %6.1f cpu %6.1f wall",
        what, column(&Sample::total), totals[std::min(totals.size() - 1, size_t(double(totals.size()) * 0.95))],
        column(&Sample::total) - column(&Sample::pause), after.front(), after.back(), column(&Sample::pause), column(&Sample::render),
        column(&Sample::layout), column(&Sample::scripts), column(&Sample::paint), column(&Sample::present), column(&Sample::guiCpu), column(&Sample::guiWall));
    // The event that kept the GUI thread longest in the run with the median of that.
    std::vector<const Sample*> byGui;
    for (const Sample& s : samples)
        byGui.push_back(&s);
    std::sort(byGui.begin(), byGui.end(), [](const Sample* a, const Sample* b) { return a->guiCpu < b->guiCpu; });
    std::printf(" (%s)", qPrintable(byGui[byGui.size() / 2]->guiLongest));
    if (samples.front().loadDcl >= 0)
        std::printf(" | load: parsed %7.1f first paint %7.1f", column(&Sample::loadDcl), column(&Sample::loadFcp));
    else
        std::printf(" | cpu all processes %7.1f (in the median run: %s)", column(&Sample::cpuAll), qPrintable([&] {
            std::vector<const Sample*> byCpu;
            for (const Sample& s : samples)
                byCpu.push_back(&s);
            std::sort(byCpu.begin(), byCpu.end(), [](const Sample* a, const Sample* b) { return a->cpuAll < b->cpuAll; });
            return byCpu[byCpu.size() / 2]->cpuByProcess;
        }()));
    std::printf("  (ms, medians of %zu)\n", samples.size());
}

// A key typed at the very start of the real text: it turns the first heading ("# C++ addons")
// into a paragraph, which renames the ids of the later headings of that title, far down the
// page. Taken back after each run (not timed).
void keyAtTheStart(Window& window, int runs)
{
    std::vector<Sample> samples;
    for (int i = 0; i < runs; ++i) {
        window.view->moveCursor(QTextCursor::Start);
        samples.push_back(typeAfterPause(window));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(window.view, &press);
        QCoreApplication::sendEvent(window.view, &release);
        waitQuiet(window);
    }
    report("key at the very start", samples);
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::prepareWebEngine();
    platform::keepLargeFreedMemory(); // as the program does
    TimedApplication application(argc, argv);
    platform::matchDrawingToTheGraphicsHardware();
    QApplication::setApplicationName(QStringLiteral("PenwickBench"));
    registerBundledDefaults();
    if (qEnvironmentVariableIsSet("PENWICK_BENCH_PRISM"))
        platform::UserDefaults::standard().setValue(QStringLiteral("enablePrismJS"), qEnvironmentVariableIntValue("PENWICK_BENCH_PRISM") != 0);
    TVXTextEditorViewController::installAsEditorFactory();
    JSCallbackManager::sharedInstance().saveOnUpdateCallbackJS(QString::fromLatin1(kPageProbe));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 7;
    QStringList sizes;
    for (int i = 2; i < argc; ++i)
        sizes.append(QString::fromLocal8Bit(argv[i]));
    if (sizes.empty())
        sizes = { QStringLiteral("1024"), QStringLiteral("3584"), QStringLiteral("5120"), QStringLiteral("r3584"), QStringLiteral("r5120") };

    for (const QString& size : sizes) {
        const bool real = size.startsWith(QLatin1Char('r'));
        const int kilobytes = size.mid(real ? 1 : 0).toInt();
        const QString text = real ? realDocumentation(qsizetype(kilobytes) * 1024) : realShapedMarkdown(qsizetype(kilobytes) * 1024);
        if (text.isEmpty()) {
            std::printf("%d KB of real documentation: none found in /usr/share/doc/nodejs/api (install Debian's nodejs-doc)\n", kilobytes);
            continue;
        }
        Window window(home.filePath(QStringLiteral("doc%1.md").arg(size)), text, real);
        if (!bench::waitFor([&] { return window.probes() >= 1 && window.idle(); }, 600000)) {
            std::fprintf(stderr, "the preview never showed the document\n");
            return 1;
        }
        std::printf("%d KB %s (%lld characters), typing pause %d ms, load %.2f\n", kilobytes,
            real ? "of real documentation (Node.js API pages)" : "real-shaped document", static_cast<long long>(text.size()),
            PreviewController::pauseMilliseconds(text.size()), [] {
                double load[3] {};
                return getloadavg(load, 3) > 0 ? load[0] : -1.0;
            }());
        std::vector<Sample> reloads, updates;
        for (int i = 0; i < (qEnvironmentVariableIsSet("PENWICK_BENCH_RELOADS") ? qEnvironmentVariableIntValue("PENWICK_BENCH_RELOADS") : std::max(3, runs / 2)); ++i)
            reloads.push_back(reload(window));
        for (int i = 0; i < runs; ++i)
            updates.push_back(typeAfterPause(window));
        if (!reloads.empty())
            report("full reload", reloads);
        report("key after the pause", updates);
        if (!reloads.empty())
            std::printf("update / full reload (work after the pause): %.3f\n",
                (median([&] { std::vector<double> v; for (const Sample& s : updates) v.push_back(s.total - s.pause); return v; }()))
                    / median([&] { std::vector<double> v; for (const Sample& s : reloads) v.push_back(s.total); return v; }()));
        std::vector<Spent> unobserved;
        for (int i = 0; i < runs; ++i)
            unobserved.push_back(unobservedKey(window));
        std::sort(unobserved.begin(), unobserved.end(), [](const Spent& a, const Spent& b) { return a.cpu < b.cpu; });
        std::printf("key, nothing measured meanwhile: cpu all processes %.1f ms (%.1f-%.1f; in the median run: %s)  (medians of %d)\n",
            unobserved[unobserved.size() / 2].cpu, unobserved.front().cpu, unobserved.back().cpu, qPrintable(unobserved[unobserved.size() / 2].byProcess), runs);
        std::vector<double> quiet, cpu;
        for (int i = 0; i < 3; ++i) {
            const Quiet q = burst(window);
            quiet.push_back(q.at);
            cpu.push_back(q.cpu);
        }
        std::printf("burst of 30 keys: quiet %.1f ms after the last (%.1f-%.1f), cpu all processes %.1f ms  (medians of 3)\n", median(quiet),
            *std::min_element(quiet.begin(), quiet.end()), *std::max_element(quiet.begin(), quiet.end()), median(cpu));
        if (real)
            keyAtTheStart(window, runs);
    }
    return 0;
}
