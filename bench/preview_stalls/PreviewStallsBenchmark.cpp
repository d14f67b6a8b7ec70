// The longest the window's thread goes without turning its event loop (what a person sees as
// a stall) with the preview open beside the editor, on documents that used to hold it up:
//   divs   opening 1 MB of "<div>" lines (real text in each), until the word count is shown
//          and the program is quiet;
//   typing rounds of 10 keys typed at the end of 3.5 MB and 5 MB of real Markdown (the
//          Node.js API pages, Debian's nodejs-doc), each round until the preview and its word
//          count have caught up;
//   quotes one line of 200,000 ">": how long until the pane shows the text (or says it
//          cannot), whether the page's process is then idle, and how long a word typed at the
//          end takes to reach the pane; then 10 keys 300 ms apart at its end and, beside it, at
//          the end of 200 KB of real Markdown and of one 200 KB paragraph of words: the
//          processor time of the other processes (the page's) from the first key until quiet,
//          and the window's longest stall.
//          Before the deep quotes' text was kept from breaking at every character (their box
//          is no wider than nothing): quotes 34,230 ms of the page's processor for the ten keys,
//          longest stall 333 ms (load about 30 on 8 cores). After: quotes 2,130 / 65 ms,
//          ordinary 350 / 27 ms, one paragraph 2,250 / 37 ms: what is left is laying out the
//          200,000 characters of the one line again at each key, as for a paragraph that long.
//   huge   3 keys typed into 30 MB of real Markdown, one after the pause of the other.
//          Idle machine: 161, 375, 118 ms and 117, 102, 166 ms before; 38-55, 4-8, 4-7 ms after
//          the parse worker let go of the text and the spelling skips read from checkpoints.
//   keys   the ten keys of "quotes" alone.
// Usage: bench_preview_stalls [cases...] (default: divs, typing, quotes, huge).
#include "BenchApplication.h"
#include "BenchSupport.h"
#include "PreviewedDocumentWindow.h"
#include "StallMeter.h"

#include "platform/ApplicationStartup.h"
#include "shell/TVXTextEditorViewController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <utility>
#include <functional>
#include <map>
#include <memory>

#include <unistd.h>

using namespace penwick;

namespace {

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Notes the processor time of the longest event the window's thread handles (outermost only):
// on a machine busier than it has cores, a stall in wall time also counts the time the thread
// waited for a core; this is what the program itself kept it busy for.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const double cpu = threadCpuMs();
        const QString name = qEnvironmentVariableIsSet("PENWICK_BENCH_EVENTS")
            ? QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char('/') + QString::number(int(event->type()))
            : QString();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double spent = threadCpuMs() - cpu;
        if (spent > longestCpuMs) {
            longestCpuMs = spent;
            if (!name.isEmpty())
                std::fprintf(stderr, "longest event so far: %s %.0f ms\n", qPrintable(name), spent);
        }
        return handled;
    }
    double longestCpuMs = 0;

private:
    int m_depth = 0;
};

// The longest event's processor time since the last call.
double takeLongestEventCpuMs()
{
    auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
    return std::exchange(app->longestCpuMs, 0.0);
}

void rest(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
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

// The pages, again from the first when they are shorter, cut at a line's end.
QString realMarkdown(qsizetype units)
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

// Lines of the pages' prose, each in a <div> of its own.
QString divLines(qsizetype units)
{
    static const QString pages = nodeApiPages();
    QString text;
    const QStringList lines = pages.split(QLatin1Char('\n'));
    for (qsizetype i = 0; text.size() < units; ++i) {
        QString line = lines.at(i % lines.size()).trimmed();
        line.remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char('&'));
        if (line.size() > 20)
            text += QStringLiteral("<div>") + line + QStringLiteral("</div>\n");
    }
    return text;
}

// Processor time of this process's descendants (the page's processes, the render process), ms.
double childrenCpuMs()
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    std::map<long, long> parents;
    std::map<long, double> cpu;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const long pid = entry.toLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12) {
            parents[pid] = fields.at(1).toLong();
            cpu[pid] = (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / tick;
        }
    }
    double total = 0;
    for (const auto& [pid, ms] : cpu) {
        for (long p = parents[pid]; p > 1; p = parents.count(p) ? parents[p] : 0) {
            if (p == long(getpid())) {
                total += ms;
                break;
            }
        }
    }
    return total;
}

// Waits until the preview has caught up and the other processes used less than a tenth of a
// processor for half a second; false after `timeoutMs`.
bool waitQuiet(bench::PreviewedDocumentWindow& window, int timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<double> cpu { childrenCpuMs() };
    while (clock.elapsed() < timeoutMs) {
        rest(100);
        cpu.push_back(childrenCpuMs());
        if (cpu.size() >= 6 && window.idle() && cpu.back() - cpu[cpu.size() - 6] < 50)
            return true;
    }
    return false;
}

QString countText(bench::PreviewedDocumentWindow& window)
{
    return window.pane->countLabel()->text();
}

QString bodyText(bench::PreviewedDocumentWindow& window)
{
    return window.eval(QStringLiteral("(function(){if(!document.body)return '';var b=document.body.cloneNode(true);"
                                      "b.querySelectorAll('script,style').forEach(function(e){e.remove();});return b.textContent.slice(-200);})()"))
        .toString();
}

void divs(const QString& folder)
{
    const QString text = divLines(1024 * 1024);
    bench::StallMeter meter;
    QElapsedTimer clock;
    meter.start();
    clock.start();
    takeLongestEventCpuMs();
    bench::PreviewedDocumentWindow window(true, folder + QStringLiteral("/divs.md"), text, true);
    bench::waitFor([&] { return window.idle() && !countText(window).isEmpty(); }, 300000);
    const qint64 counted = clock.elapsed();
    waitQuiet(window);
    std::printf("divs: open 1 MB of <div> lines (%lld characters): longest stall %.0f ms (longest event %.0f ms of processor); count \"%s\" after %lld ms, quiet after %lld ms\n",
        static_cast<long long>(text.size()), meter.longestMs(), takeLongestEventCpuMs(), qPrintable(countText(window)), static_cast<long long>(counted),
        static_cast<long long>(clock.elapsed()));
}

void typing(const QString& folder, qsizetype kilobytes)
{
    const QString text = realMarkdown(kilobytes * 1024);
    bench::PreviewedDocumentWindow window(true, folder + QStringLiteral("/typing%1.md").arg(kilobytes), text, true);
    window.view->setFocus();
    // The words typed make a paragraph of their own.
    for (int i = 0; i < 2; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(window.view, &press);
        QCoreApplication::sendEvent(window.view, &release);
    }
    waitQuiet(window, 300000);
    const QString before = countText(window);
    std::printf("typing: %lld KB of real Markdown (%lld characters), count \"%s\"; rounds of 10 keys 100 ms apart at the end:",
        static_cast<long long>(kilobytes), static_cast<long long>(text.size()), qPrintable(before));
    std::fflush(stdout);
    int typed = 0;
    for (int round = 0; round < 5; ++round) {
        bench::StallMeter meter;
        meter.start();
        takeLongestEventCpuMs();
        for (int i = 0; i < 10; ++i) {
            // A word of five letters and a space, again and again: the count grows.
            bench::keystroke(window.view, typed % 6 == 5 ? QLatin1Char(' ') : QChar(u'a' + typed % 5));
            ++typed;
            rest(100);
        }
        waitQuiet(window);
        const double stall = meter.longestMs();
        std::printf(" %.0f/%.0f", stall, takeLongestEventCpuMs());
        std::fflush(stdout);
    }
    std::printf(" ms (longest stall of each round until the preview caught up / longest event's processor time); count then \"%s\"\n", qPrintable(countText(window)));
}

// The end of the page's text, asked without waiting for the answer (a page process busy for
// minutes answers nothing meanwhile).
struct PageText {
    QString last;
    bool pending = false;
};
void ask(bench::PreviewedDocumentWindow& window, const std::shared_ptr<PageText>& text)
{
    if (text->pending)
        return;
    text->pending = true;
    // The body's text without its scripts' (the page's own scripts sit at its end).
    window.pane->webView()->runScript(QStringLiteral("(function(){if(!document.body)return '';var b=document.body.cloneNode(true);"
                                                     "b.querySelectorAll('script,style').forEach(function(e){e.remove();});return b.textContent;})()"),
        platform::WebView::World::Page, [text](const QVariant& value) {
            text->last = value.toString();
            text->pending = false;
        });
}
bool waitForPageText(bench::PreviewedDocumentWindow& window, const std::function<bool(const QString&)>& condition, int timeoutMs)
{
    auto text = std::make_shared<PageText>();
    bool answered = false;
    return bench::waitFor([&] {
        if (answered && !text->pending && window.idle() && condition(text->last))
            return true;
        answered = answered || !text->pending;
        ask(window, text);
        return false;
    }, timeoutMs);
}

void quotes(const QString& folder)
{
    const QString text = QString(200000, QLatin1Char('>')) + QLatin1Char('\n');
    bench::StallMeter meter;
    QElapsedTimer clock;
    meter.start();
    clock.start();
    bench::PreviewedDocumentWindow window(true, folder + QStringLiteral("/quotes.md"), text, true);
    const bool shown = waitForPageText(window, [](const QString& t) { return t.contains(QLatin1String(">>>>>>>>")); }, 60000);
    const qint64 shownAt = clock.elapsed();
    const double cpu0 = childrenCpuMs();
    rest(3000);
    const double busy = childrenCpuMs() - cpu0;
    std::printf("quotes: 200,000 \">\": pane %s after %lld ms (preview %s), longest stall %.0f ms; the other processes then used %.0f ms of processor in 3 s",
        shown ? "showed the text" : "showed nothing", static_cast<long long>(shownAt), window.idle() ? "idle" : "busy", meter.longestMs(), busy);
    std::fflush(stdout);
    window.view->setFocus();
    window.view->moveCursor(QTextCursor::End);
    clock.restart();
    for (const char c : QByteArray(" hello"))
        bench::keystroke(window.view, QLatin1Char(c));
    const bool reached = waitForPageText(window, [](const QString& t) { return t.contains(QLatin1String("hello")); }, 30000);
    const qint64 reachedAt = clock.elapsed();
    const double cpu1 = childrenCpuMs();
    rest(3000);
    std::printf("; a typed word %s after %lld ms; count \"%s\"; the other processes then used %.0f ms in 3 s\n",
        reached ? "reached the pane" : "had not reached the pane", static_cast<long long>(reachedAt), qPrintable(countText(window)),
        childrenCpuMs() - cpu1);
}

// Ten keys 300 ms apart at the end of the text, until the preview has caught up and the page is
// quiet: the page's processor time and the window's longest stall, printed after `name`.
void tenKeys(const char* name, bench::PreviewedDocumentWindow& window)
{
    window.view->setFocus();
    window.view->moveCursor(QTextCursor::End);
    waitQuiet(window);
    bench::StallMeter meter;
    meter.start();
    const double cpu = childrenCpuMs();
    for (int i = 0; i < 10; ++i) {
        bench::keystroke(window.view, QChar(u'a' + i));
        rest(300);
    }
    waitQuiet(window, 300000);
    std::printf(" %s %.0f/%.0f", name, childrenCpuMs() - cpu, meter.longestMs());
    std::fflush(stdout);
}

void quotesBeside(const QString& folder)
{
    std::printf("ten keys, page processor ms / longest stall ms:");
    {
        bench::PreviewedDocumentWindow window(true, folder + QStringLiteral("/quotes10.md"), QString(200000, QLatin1Char('>')) + QLatin1Char('\n'), true);
        waitForPageText(window, [](const QString& t) { return t.contains(QLatin1String(">>>>>>>>")); }, 300000);
        tenKeys("quotes", window);
    }
    {
        bench::PreviewedDocumentWindow window(true, folder + QStringLiteral("/ordinary.md"), realMarkdown(200000), true);
        tenKeys("ordinary", window);
    }
    {
        QString words;
        while (words.size() < 200000)
            words += QStringLiteral("lorem ipsum dolor sit amet ");
        bench::PreviewedDocumentWindow window(true, folder + QStringLiteral("/paragraph.md"), words + QLatin1Char('\n'), true);
        tenKeys("paragraph", window);
    }
    std::printf("\n");
}

void huge(const QString& folder)
{
    QElapsedTimer clock;
    clock.start();
    // The text is not kept here: a copy held would share the view's, and the first key would
    // then copy it whole, as no copy in the program does.
    bench::PreviewedDocumentWindow window(true, folder + QStringLiteral("/huge.md"), realMarkdown(30 * 1024 * 1024), true);
    window.view->setFocus();
    waitQuiet(window, 300000);
    std::printf("huge: 30 MB of real Markdown (%lld characters) open and quiet after %lld ms; pane says \"%s\"; keys:",
        static_cast<long long>(window.view->textLength()), static_cast<long long>(clock.elapsed()), qPrintable(bodyText(window).simplified()));
    std::fflush(stdout);
    for (int i = 0; i < 3; ++i) {
        bench::StallMeter meter;
        meter.start();
        takeLongestEventCpuMs();
        bench::keystroke(window.view, QLatin1Char('x'));
        rest(200);
        waitQuiet(window);
        const double stall = meter.longestMs();
        std::printf(" %.0f/%.0f", stall, takeLongestEventCpuMs());
        std::fflush(stdout);
    }
    std::printf(" ms (longest stall from each key until quiet / longest event's processor time)\n");
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    bench::prepareDocumentProcess(home);
    TimedApplication application(argc, argv);
    bench::prepareDocumentApplication();
    QStringList cases;
    for (int i = 1; i < argc; ++i)
        cases.append(QString::fromLocal8Bit(argv[i]));
    if (cases.isEmpty())
        cases = { QStringLiteral("divs"), QStringLiteral("typing"), QStringLiteral("quotes"), QStringLiteral("huge") };
    if (nodeApiPages().isEmpty()) {
        std::fprintf(stderr, "no Markdown in /usr/share/doc/nodejs/api (install Debian's nodejs-doc)\n");
        return 1;
    }
    {
        // The web engine starts with the first page of the process (about a second of this
        // thread): done before anything is measured, as a running program has done it.
        bench::PreviewedDocumentWindow warm(true, home.filePath(QStringLiteral("warm.md")), QStringLiteral("# Warm\n\nup\n"), true);
        bench::waitFor([&] { return warm.idle() && !countText(warm).isEmpty(); });
    }
    for (const QString& c : cases) {
        if (c == QLatin1String("divs"))
            divs(home.path());
        else if (c == QLatin1String("typing")) {
            typing(home.path(), 3584);
            typing(home.path(), 5120);
        } else if (c == QLatin1String("quotes")) {
            quotes(home.path());
            quotesBeside(home.path());
        }
        else if (c == QLatin1String("huge"))
            huge(home.path());
        else if (c == QLatin1String("keys"))
            quotesBeside(home.path());
    }
    return 0;
}
