// How the top-level split of a body grows with markup that nests deeply or is never closed:
// each shape split at a size and at four times that size, in the processor time of this thread
// (the fastest of several runs) and in the steps the splitter counts. Linear work gives a ratio
// near four, work that grows with the square near sixteen. The test suite checks the counted
// steps (HtmlChunksCost), which no machine's load changes; the times are for a person to read.
// Usage: bench_html_split_growth [runs]   (default 7)
#include "platform/web/HtmlChunks.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include <time.h>

using penwick::platform::splitTopLevelHtmlFrom;

namespace {

QString repeated(const QString& part, int times)
{
    QString out;
    out.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

struct Shape {
    const char* name;
    int size;
    std::function<QString(int)> html;
};

qint64 threadTimeNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Measure {
    qint64 fastestNs = std::numeric_limits<qint64>::max();
    qint64 steps = 0;
};

Measure measure(const QString& html, int runs)
{
    Measure m;
    for (int run = 0; run < runs; ++run) {
        const qint64 started = threadTimeNs();
        const auto split = splitTopLevelHtmlFrom(html, 0, {});
        m.fastestNs = std::min(m.fastestNs, threadTimeNs() - started);
        m.steps = split ? split->steps : -1;
    }
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::vector<Shape> shapes {
        { "nested blockquotes", 500, [](int n) { return repeated("<blockquote>\n", n) + repeated("</blockquote>\n", n); } },
        { "never-closed blocks", 2000, [](int n) { return repeated("<div>\n", n); } },
        { "never-closed blocks, one end tag at the end", 500, [](int n) { return repeated("<div>\n", n) + "</div>\n"; } },
        { "elements of many names ended at the end", 500,
            [](int n) {
                QString html;
                for (int i = 0; i < n; ++i)
                    html += QStringLiteral("<e%1>\n").arg(i);
                for (int i = 0; i < n; ++i)
                    html += QStringLiteral("</e%1>").arg(i);
                return html;
            } },
        { "spans nested on one line", 4000, [](int n) { return repeated("<span>", n) + "x" + repeated("</span>", n); } },
        { "a long line of tags in a block", 4000, [](int n) { return "<div>" + repeated("<i>a</i> ", n) + "\n</div>"; } },
        { "end tags dropped under a deep stack", 2000, [](int n) { return repeated("<span>", n) + repeated("</i>", n); } },
        { "end tags dropped past a block", 2000, [](int n) { return "<x><div>" + repeated("<span>", n) + repeated("</x>", n); } },
        { "end tags dropped after formatting to reopen", 2000,
            [](int n) { return "<div>" + repeated("<p><b>x</p>", n) + repeated("</u>", n) + "</div>"; } },
    };
    std::printf("%-46s %7s %10s %10s %6s %10s %10s %6s\n", "shape", "size", "time us", "x4 us", "ratio", "steps", "x4 steps",
        "ratio");
    for (const Shape& shape : shapes) {
        const Measure small = measure(shape.html(shape.size), runs);
        const Measure large = measure(shape.html(shape.size * 4), runs);
        std::printf("%-46s %7d %10.1f %10.1f %6.2f %10lld %10lld %6.2f\n", shape.name, shape.size, small.fastestNs / 1000.0,
            large.fastestNs / 1000.0, double(large.fastestNs) / double(std::max<qint64>(small.fastestNs, 1)),
            static_cast<long long>(small.steps), static_cast<long long>(large.steps),
            double(large.steps) / double(std::max<qint64>(small.steps, 1)));
    }
    return 0;
}
