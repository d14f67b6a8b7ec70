// Splitting a body into top-level pieces costs in proportion to the markup, whatever it nests
// or leaves open: each shape is split at a size and at four times that size, and the work the
// splitter counts is compared (the times are in bench/html_split_growth).
#include "platform/web/HtmlChunks.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>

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
    int size; // the smaller of the two sizes split
    std::function<QString(int)> html;
    std::function<qsizetype(int)> pieces; // how many pieces the split gives
};

// The work of one split, counted by the splitter itself: the same on any machine, however busy.
qint64 stepsOfSplit(const QString& html, qsizetype expectedPieces)
{
    const auto split = splitTopLevelHtmlFrom(html, 0, {});
    EXPECT_TRUE(split.has_value());
    if (!split)
        return 0;
    EXPECT_EQ(split->pieces.size(), expectedPieces);
    EXPECT_EQ(split->end, html.size());
    return split->steps;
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
        const qint64 smallSteps = stepsOfSplit(small, shape.pieces(shape.size));
        const qint64 largeSteps = stepsOfSplit(large, shape.pieces(shape.size * 4));
        // Every character is looked at at least once.
        EXPECT_GE(smallSteps, small.size());
        // Four times the markup: four times the work when the cost is linear (a little more
        // for the sort of the end tags' names), sixteen when it grows with the square.
        EXPECT_LT(double(largeSteps), 5.0 * double(smallSteps))
            << "size " << shape.size << ": " << smallSteps << " steps, four times that: " << largeSteps << " steps";
    }
}
