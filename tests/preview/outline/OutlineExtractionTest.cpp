/*
 * Table-driven tests of extractOutlineRanges. It scans Markdown and returns two lists in text
 * order: one of headings only, and a full list that also holds opening fence lines that carry an
 * info string. Each case gives the text and both expected lists, with locations and lengths in
 * UTF-16 units. The cases cover ATX and setext headings, front matter, fenced and indented code,
 * CR, CRLF and Unicode line separators, and a surrogate pair shifting positions. The case name
 * becomes the test name.
 */
#include "preview/OutlineRange.h"

#include <gtest/gtest.h>

#include <ostream>

namespace penwick {

// It lives in penwick, the namespace of OutlineRange, so gtest finds it by argument-dependent
// lookup and prints a failing range as "title" @location+length instead of raw bytes.
void PrintTo(const OutlineRange& range, std::ostream* out)
{
    *out << '"' << range.title().toStdString() << "\" @" << range.range().location << '+' << range.range().length;
}

namespace {

OutlineRange entry(const char16_t* title, qsizetype location, qsizetype length)
{
    return OutlineRange(QString::fromUtf16(title), platform::TextRange(location, length));
}

// name becomes the gtest name, so each must be unique and made only of letters and digits.
struct ExtractionCase {
    const char* name;
    QString text;
    QList<OutlineRange> headings;
    QList<OutlineRange> full;
};

QString u(const char16_t* text)
{
    return QString::fromUtf16(text);
}

class ExtractionTable : public ::testing::TestWithParam<ExtractionCase> {};

TEST_P(ExtractionTable, HeadingsAndFullListInTextOrder)
{
    const ExtractionCase& c = GetParam();
    // Both lists are compared whole, so order, titles and ranges must all match.
    const auto [headings, full] = extractOutlineRanges(c.text);
    EXPECT_EQ(headings, c.headings);
    EXPECT_EQ(full, c.full);
}

// A setext underline below an ATX line adds a second entry over the same range: "# Intro" at 0+7
// and "## # Intro" at 0+7.
const OutlineRange intro = entry(u"# Intro", 0, 7);

// Setext entries point at the text line and leave the underline out: "Title\n===" gives 0+5. Front
// matter shifts later headings: "---\ntitle: x\n...\n" is 17 units, so "# A" is at 17, and "B"
// over "---" is "## B" at 21+1. A fence closes only on a fence at least as long, which is why
// "```" inside "````" does not close it. The emoji takes two units plus the newline, so "# H"
// lands at 3. Bare fences appear in neither list.
INSTANTIATE_TEST_SUITE_P(Scan, ExtractionTable,
    ::testing::Values(
        ExtractionCase { "empty", u(u""), {}, {} },
        ExtractionCase { "setextLevel1", u(u"Title\n==="), { entry(u"# Title", 0, 5) }, { entry(u"# Title", 0, 5) } },
        ExtractionCase { "setextLevel2", u(u"Title\n---"), { entry(u"## Title", 0, 5) }, { entry(u"## Title", 0, 5) } },
        // Front matter and code hold no headings.
        ExtractionCase { "frontMatter", u(u"---\ntitle: x\n---\nBody"), {}, {} },
        ExtractionCase { "frontMatterThenHeadings", u(u"---\ntitle: x\n...\n# A\nB\n---"),
            { entry(u"# A", 17, 3), entry(u"## B", 21, 1) }, { entry(u"# A", 17, 3), entry(u"## B", 21, 1) } },
        ExtractionCase { "unclosedFrontMatterIsText", u(u"---\ntitle: x\n---x"), { entry(u"## title: x", 4, 8) },
            { entry(u"## title: x", 4, 8) } },
        ExtractionCase { "headingInFencedCode", u(u"# A\n```sh\n## After code\n```\n# B"),
            { entry(u"# A", 0, 3), entry(u"# B", 28, 3) },
            { entry(u"# A", 0, 3), entry(u"```sh", 4, 5), entry(u"# B", 28, 3) } },
        ExtractionCase { "underlineInFencedCode", u(u"```\nx\n---\n```\n---"), {}, {} },
        ExtractionCase { "tildeFence", u(u"~~~\n# no\n~~~\n# yes"), { entry(u"# yes", 13, 5) }, { entry(u"# yes", 13, 5) } },
        ExtractionCase { "shortFenceDoesNotClose", u(u"````\n```\n# no\n````\n# yes"), { entry(u"# yes", 19, 5) },
            { entry(u"````", 0, 4), entry(u"# yes", 19, 5) } },
        ExtractionCase { "indentedFence", u(u"  ```\n# no\n  ```\n# yes"), { entry(u"# yes", 17, 5) },
            { entry(u"# yes", 17, 5) } },
        ExtractionCase { "unclosedFenceRunsToTheEnd", u(u"```\n# no"), {}, {} },
        ExtractionCase { "indentedCodeIsNotUnderlined", u(u"text\n\n    code\n---\n\tcode\n==="), {}, {} },
        ExtractionCase { "indentedLineContinuesParagraph", u(u"text\n    more\n---"), { entry(u"##     more", 5, 8) },
            { entry(u"##     more", 5, 8) } },
        ExtractionCase { "underlineBelowEmptyLine", u(u"a\n\n---"), { entry(u"## ", 2, 0) }, { entry(u"## ", 2, 0) } },
        ExtractionCase { "underlineBelowAtx", u(u"# Intro\n---"), { intro, entry(u"## # Intro", 0, 7) },
            { intro, entry(u"## # Intro", 0, 7) } },
        ExtractionCase { "twoUnderlines", u(u"x\n---\n---"), { entry(u"## x", 0, 1), entry(u"## ---", 2, 3) },
            { entry(u"## x", 0, 1), entry(u"## ---", 2, 3) } },
        ExtractionCase { "underlinesByPrefix", u(u"A\n===x\nB\n-----"), { entry(u"# A", 0, 1), entry(u"## B", 7, 1) },
            { entry(u"# A", 0, 1), entry(u"## B", 7, 1) } },
        ExtractionCase { "blankInFrontIsPlain", u(u"A\n ---\n #x"), {}, {} },
        ExtractionCase { "bareFencesAroundHeading", u(u"```\n# not a heading\n```"), {}, {} },
        ExtractionCase { "fenceWithInfo", u(u"```python\nprint()\n```"), {}, { entry(u"```python", 0, 9) } },
        ExtractionCase { "fenceWithTrailingBlank", u(u"``` \nx\n```"), {}, { entry(u"``` ", 0, 4) } },
        ExtractionCase { "fourBackticks", u(u"````"), {}, { entry(u"````", 0, 4) } },
        ExtractionCase { "crlf", u(u"# A\r\n# B\r\n"), { entry(u"# A", 0, 3), entry(u"# B", 5, 3) },
            { entry(u"# A", 0, 3), entry(u"# B", 5, 3) } },
        ExtractionCase { "loneCr", u(u"T\r---\r# C"), { entry(u"## T", 0, 1), entry(u"# C", 6, 3) },
            { entry(u"## T", 0, 1), entry(u"# C", 6, 3) } },
        ExtractionCase { "paragraphSeparator", u(u"# A\u2029# B"), { entry(u"# A", 0, 3), entry(u"# B", 4, 3) },
            { entry(u"# A", 0, 3), entry(u"# B", 4, 3) } },
        ExtractionCase { "lineSeparatorInsideLine", u(u"# A\u2028B\n# C"), { entry(u"# A\u2028B", 0, 5), entry(u"# C", 6, 3) },
            { entry(u"# A\u2028B", 0, 5), entry(u"# C", 6, 3) } },
        ExtractionCase { "lineSeparatorAtLineEnd", u(u"# A\u2028"), { entry(u"# A\u2028", 0, 4) }, { entry(u"# A\u2028", 0, 4) } },
        ExtractionCase { "nextLineIsNotALineEnd", u(u"# A\u0085# B"), { entry(u"# A\u0085# B", 0, 7) },
            { entry(u"# A\u0085# B", 0, 7) } },
        ExtractionCase { "bareFenceWithLineSeparatorIsBare", u(u"```\u2028"), {}, {} },
        ExtractionCase { "tagHashAndTrailingBlanks", u(u"#tag\n#\n## Kept  "),
            { entry(u"#tag", 0, 4), entry(u"#", 5, 1), entry(u"## Kept  ", 7, 9) },
            { entry(u"#tag", 0, 4), entry(u"#", 5, 1), entry(u"## Kept  ", 7, 9) } },
        ExtractionCase { "emojiShiftsByTwoUnits", u(u"\U0001F600\n# H"), { entry(u"# H", 3, 3) }, { entry(u"# H", 3, 3) } },
        ExtractionCase { "mixedOrder", u(u"# A\n```swift\nlet x\n```\n## B"), { entry(u"# A", 0, 3), entry(u"## B", 23, 4) },
            { entry(u"# A", 0, 3), entry(u"```swift", 4, 8), entry(u"## B", 23, 4) } },
        ExtractionCase { "underlineFirstLine", u(u"===\nx"), {}, {} }),
    [](const ::testing::TestParamInfo<ExtractionCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace penwick
