// Files of one long line going into a document window with its preview beside the editor, as
// the program shows them (offscreen): how long until the text is all in, the longest the
// window's thread went without turning its event loop meanwhile, what the first key typed at
// the end of the line then costs the window's thread, and the longest stall from that key
// until the highlighter and the preview are quiet again.
// First a window with one character, for what the window itself costs. The lines: "[" and "`" a million times, "*a **a " repeated, one emphasis and one strong run
// over a million characters of words, links, images, "(" a million times, emoji (pairs of
// UTF-16 units) and plain words.
// Usage: bench_long_line [--sizes KB,KB,...] [--no-preview] [case...]
//   (default: 1024 KB, that is 1,048,576 UTF-16 units, and all ten cases)
// Figures (8 cores at load 21-24 from other work; time until the text is in, ms): before the
// line being added to was left unlaid until whole, 256 KB: "[" 37,385, emphasis 18,206, emoji
// 139,718, words 57,764 (64 and 128 KB go in at once, under the length that loads in slices;
// each slice laid the whole line out again, a cost that grows with its square). After, at 256,
// 512 and 1024 KB: "[" 287/369/967, "`" 125/375/601, stars 123/206/505, emphasis 90/179/483,
// strong 76/182/193, links 199/248/565, images 84/221/392, "(" 84/241/622, emoji 388/1174/1337,
// words 94/162/570; the longest stall while it goes in is then the one layout of the whole
// line (0.3-1.1 s at 1 MB), and the first key at its end costs 0.1-1.3 s (emoji the most).
#include "BenchApplication.h"
#include "BenchSupport.h"
#include "PreviewedDocumentWindow.h"
#include "StallMeter.h"

#include "highlighter/MarkdownHighlighter.h"
#include "platform/ApplicationStartup.h"
#include "shell/TVXTextEditorViewController.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

using namespace penwick;

namespace {

QString repeatedTo(const QString& unit, qsizetype units)
{
    QString text;
    text.reserve(units + unit.size());
    while (text.size() < units)
        text += unit;
    text.truncate(units);
    // Never half of a surrogate pair at the end.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    return text;
}

QString around(const QString& mark, qsizetype units)
{
    return mark + repeatedTo(QStringLiteral("word "), units - 2 * mark.size() - 1) + QStringLiteral("x") + mark;
}

struct Case {
    const char* name;
    std::function<QString(qsizetype)> line;
    bool sized = true;
};

std::vector<Case> allCases()
{
    return {
        { "(window)", [](qsizetype) { return QStringLiteral("x"); }, false },
        { "brackets", [](qsizetype n) { return repeatedTo(QStringLiteral("["), n); } },
        { "backticks", [](qsizetype n) { return repeatedTo(QStringLiteral("`"), n); } },
        { "stars", [](qsizetype n) { return repeatedTo(QStringLiteral("*a **a "), n); } },
        { "emphasis", [](qsizetype n) { return around(QStringLiteral("*"), n); } },
        { "strong", [](qsizetype n) { return around(QStringLiteral("**"), n); } },
        { "links", [](qsizetype n) { return repeatedTo(QStringLiteral("[a link](https://example.org/page) "), n); } },
        { "images", [](qsizetype n) { return repeatedTo(QStringLiteral("![an image](picture.png) "), n); } },
        { "parentheses", [](qsizetype n) { return repeatedTo(QStringLiteral("("), n); } },
        { "emoji", [](qsizetype n) { return repeatedTo(QStringLiteral("\U0001F600\U0001F680"), n); } },
        { "words", [](qsizetype n) { return repeatedTo(QStringLiteral("plain words of prose "), n); } },
    };
}

void rest(int ms)
{
    QElapsedTimer resting;
    resting.start();
    bench::waitFor([&] { return resting.elapsed() >= ms; });
}

bool quiet(bench::PreviewedDocumentWindow& window)
{
    const auto* pane = dynamic_cast<TVXTextEditorViewController*>(window.document->editorViewController());
    const MarkdownHighlighter* highlighter = pane ? pane->highlighter() : nullptr;
    return window.idle() && (!highlighter || (!highlighter->isParsing() && !highlighter->isUpdatePending()));
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    bench::prepareDocumentProcess(home);
    QApplication application(argc, argv);
    bench::prepareDocumentApplication();
    std::vector<qsizetype> sizes { 1024 };
    bool preview = true;
    QStringList wanted;
    const QStringList arguments = application.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--sizes") && i + 1 < arguments.size()) {
            sizes.clear();
            for (const QString& size : arguments[++i].split(QLatin1Char(',')))
                sizes.push_back(size.toLongLong());
        } else if (arguments[i] == QLatin1String("--no-preview")) {
            preview = false;
        } else {
            wanted << arguments[i];
        }
    }
    {
        // The web engine starts with the first page of the process: before anything is measured.
        bench::PreviewedDocumentWindow warm(preview, home.filePath(QStringLiteral("warm.md")), QStringLiteral("# Warm\n"), true);
        bench::waitFor([&] { return quiet(warm); });
    }
    std::printf("%-12s %8s %10s %12s %10s %14s %10s\n", "line", "KB", "in ms", "stall ms", "key ms", "after key ms", "quiet ms");
    for (const Case& c : allCases()) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(c.name)))
            continue;
        for (const qsizetype kb : sizes) {
            if (!c.sized && kb != sizes.front())
                break;
            const QString text = c.line(kb * 1024) + QLatin1Char('\n');
            bench::StallMeter meter;
            QElapsedTimer clock;
            meter.start();
            clock.start();
            bench::PreviewedDocumentWindow window(preview, home.filePath(QStringLiteral("%1.md").arg(QLatin1String(c.name))), text, true);
            bench::waitFor([&] { return !window.view->isLoadingSlices() && window.view->textLength() == text.size(); }, 3600000);
            const qint64 in = clock.elapsed();
            rest(50); // the meter's first turn after it
            const double loadStall = meter.longestMs();
            window.view->setFocus();
            window.view->moveCursor(QTextCursor::Up); // the end of the long line
            window.view->moveCursor(QTextCursor::EndOfBlock);
            bench::waitFor([&] { return quiet(window); }, 600000);
            const qint64 settled = clock.elapsed();
            meter.start();
            clock.restart();
            bench::keystroke(window.view, QLatin1Char('x'));
            const qint64 key = clock.elapsed();
            bench::waitFor([&] { return quiet(window); }, 600000);
            rest(50);
            const double keyStall = meter.longestMs();
            const bool landed = window.view->string().endsWith(QStringLiteral("x\n")) || !c.sized;
            std::printf("%-12s %8lld %10lld %12.0f %10lld %14.0f %10lld%s\n", c.name, static_cast<long long>(kb),
                static_cast<long long>(in), loadStall, static_cast<long long>(key), keyStall, static_cast<long long>(settled),
                landed ? "" : "  (the key did not land)");
        }
    }
    return 0;
}
