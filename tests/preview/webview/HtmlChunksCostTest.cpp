// Splitting a body into top-level pieces costs in proportion to the markup, whatever it nests
// or leaves open: each shape is split at a size and at four times that size in the same run.
#include "platform/web/HtmlChunks.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <functional>
#include <limits>

#include <time.h>

using penwick::platform::splitTopLevelHtml;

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
    int size; // the smaller of the two sizes timed
    std::function<QString(int)> html;
    std::function<qsizetype(int)> pieces; // how many pieces the split gives
};

// The processor time this thread has used, in nanoseconds. Not the time on the wall: on a busy
// machine a short split runs within one time slice while a longer one is put aside again and
// again, which would make the larger size look dearer than it is.
qint64 threadTimeNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The shortest of a few splits, in nanoseconds: caches and frequency vary from run to run.
qint64 fastestSplit(const QString& html, qsizetype expectedPieces)
{
    qint64 fastest = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 3; ++run) {
        const qint64 started = threadTimeNs();
        const auto pieces = splitTopLevelHtml(html);
        const qint64 spent = threadTimeNs() - started;
        EXPECT_TRUE(pieces.has_value());
        if (pieces) {
            EXPECT_EQ(pieces->size(), expectedPieces);
        }
        fastest = std::min(fastest, spent);
    }
    return fastest;
}

} // namespace

TEST(HtmlChunksCost, NestedAndNeverClosedMarkupCostsInProportionToItsSize)
{
    const QList<Shape> shapes {
        // What a line of ">" renders to: blockquotes nested one per line.
        { "nested blockquotes", 500, [](int n) { return repeated("<blockquote>\n", n) + repeated("</blockquote>\n", n); },
            [](int) { return 2; } },
        // Raw block tags that nothing ends, one per line; then with one end tag at the very end.
        { "never-closed blocks", 2000, [](int n) { return repeated("<div>\n", n); }, [](int n) { return n + 1; } },
        { "never-closed blocks, one end tag at the end", 500, [](int n) { return repeated("<div>\n", n) + "</div>\n"; },
            [](int n) { return n + 1; } },
        // Elements of as many names, ended together by the first end tag at the end.
        { "elements of many names ended at the end", 500,
            [](int n) {
                QString html;
                for (int i = 0; i < n; ++i)
                    html += QStringLiteral("<e%1>\n").arg(i);
                for (int i = 0; i < n; ++i)
                    html += QStringLiteral("</e%1>").arg(i);
                return html;
            },
            [](int n) { return n; } },
        // Elements nested on one line, and a long line of tags inside a block.
        { "spans nested on one line", 4000, [](int n) { return repeated("<span>", n) + "x" + repeated("</span>", n); }, [](int) { return 1; } },
        { "a long line of tags in a block", 4000, [](int n) { return "<div>" + repeated("<i>a</i> ", n) + "\n</div>"; },
            [](int) { return 1; } },
        // End tags the parser drops, under many elements open, and after many formatting
        // elements to reopen.
        { "end tags dropped under a deep stack", 2000, [](int n) { return repeated("<span>", n) + repeated("</i>", n); }, [](int) { return 1; } },
        { "end tags dropped past a block", 2000, [](int n) { return "<x><div>" + repeated("<span>", n) + repeated("</x>", n); },
            [](int) { return 1; } },
        { "end tags dropped after formatting to reopen", 2000, [](int n) { return "<div>" + repeated("<p><b>x</p>", n) + repeated("</u>", n) + "</div>"; },
            [](int) { return 1; } },
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QString small = shape.html(shape.size);
        const QString large = shape.html(shape.size * 4);
        // In turns, so that a change of load meets both sizes.
        qint64 smallNs = std::numeric_limits<qint64>::max(), largeNs = smallNs;
        for (int turn = 0; turn < 2; ++turn) {
            smallNs = std::min(smallNs, fastestSplit(small, shape.pieces(shape.size)));
            largeNs = std::min(largeNs, fastestSplit(large, shape.pieces(shape.size * 4)));
        }
        // Four times the markup: four times the time when the cost is linear, sixteen when it
        // grows with the square; ten leaves room for a busy machine and the caches.
        EXPECT_LT(double(largeNs), 10.0 * double(std::max<qint64>(smallNs, 1)))
            << "size " << shape.size << ": " << smallNs / 1000 << " us, four times that: " << largeNs / 1000 << " us";
    }
}
