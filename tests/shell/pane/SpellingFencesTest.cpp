#include "shell/MarkdownSpellingSkips.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

using namespace penwick;
using platform::TextRange;
using platform::TextRanges;

namespace {

// A long text of prose with fences spread through it, some of them long, and indented code
// blocks, some of them continuing list items instead.
QString longTextWithFences()
{
    QString text;
    for (int i = 0; i < 6000; ++i) {
        const int block = i % 900;
        if (block == 600 || block == 701)
            text += QStringLiteral("\n");
        else if (block > 600 && block < 606)
            text += QStringLiteral("    indented code of line %1\n").arg(i);
        else if (block == 700)
            text += QStringLiteral("- a list item\n");
        else if (block == 702)
            text += QStringLiteral("    that goes on past a blank line\n");
        else if (i % 500 == 10)
            text += QStringLiteral("```cpp\n");
        else if (i % 500 == 400)
            text += QStringLiteral("```\n");
        else if (i % 1300 == 7)
            text += QStringLiteral("~~~~\n");
        else if (i % 1300 == 20)
            text += QStringLiteral("~~~~   \n");
        else
            text += QStringLiteral("Some prose with a `span` in line %1 of the text.\n").arg(i);
    }
    return text;
}

std::vector<TextRange> checkedRanges(const QString& text)
{
    std::vector<TextRange> ranges;
    for (qsizetype at : { qsizetype(0), text.size() / 7, text.size() / 3, text.size() / 2, text.size() - 500 })
        ranges.emplace_back(at, 400);
    return ranges;
}

void expectSameAsFromTheTop(const QString& text, MarkdownSpellingSkips::ScanCheckpoints& checkpoints, const char* step)
{
    for (const TextRange& range : checkedRanges(text)) {
        EXPECT_EQ(MarkdownSpellingSkips::codeRanges(text, range, &checkpoints.fences), MarkdownSpellingSkips::codeRanges(text, range))
            << step << " at " << range.location;
        EXPECT_EQ(MarkdownSpellingSkips::markupWithoutParse(text, range, &checkpoints.blocks),
            MarkdownSpellingSkips::markupWithoutParse(text, range))
            << step << " at " << range.location;
    }
}

} // namespace

// Edits that open, close and move fences and indented code, each reported where it happened:
// every check finds what a reading from the top finds.
TEST(SpellingFences, ChecksFromCheckpointsFindWhatAReadingFromTheTopFinds)
{
    QString text = longTextWithFences();
    MarkdownSpellingSkips::ScanCheckpoints checkpoints;
    expectSameAsFromTheTop(text, checkpoints, "first reading");
    ASSERT_GT(checkpoints.fences.points.size(), 2u) << "a long text keeps checkpoints";
    ASSERT_GT(checkpoints.blocks.points.size(), 2u);
    ASSERT_FALSE(MarkdownSpellingSkips::markupWithoutParse(text, TextRange(text.indexOf(QStringLiteral("    indented")), 10)).isEmpty())
        << "the text has indented code";

    struct Edit {
        const char* name;
        qsizetype at;
        qsizetype removed;
        QString inserted;
    };
    const std::vector<Edit> edits = {
        { "a fence opened near the top", 30, 0, QStringLiteral("\n```\n") },
        { "typing at the end", -1, 0, QStringLiteral("word") },
        { "the opened fence removed", 30, 5, QString() },
        { "a fence closed in the middle", text.size() / 2, 0, QStringLiteral("\n~~~~\n") },
        { "a line break removed before a checkpoint", 70000, 1, QString() },
        { "text replaced across several checkpoints", 1000, 200000, QStringLiteral("```\nx\n") },
        { "an indented line after a blank line near the top", 40, 0, QStringLiteral("\n\n    code\n") },
        { "a list item opened before a checkpoint", 65000, 0, QStringLiteral("\n- item\n") },
    };
    for (const Edit& edit : edits) {
        const qsizetype at = edit.at < 0 ? text.size() : std::min(edit.at, text.size());
        const qsizetype removed = std::min(edit.removed, text.size() - at);
        text.replace(at, removed, edit.inserted);
        checkpoints.textChanged(at, removed, edit.inserted.size());
        expectSameAsFromTheTop(text, checkpoints, edit.name);
    }
}

// A text cut short without a report (a reload, say) drops the checkpoints past its end
// instead of reading beyond it.
TEST(SpellingFences, CheckpointsPastTheEndOfTheTextAreDropped)
{
    QString text = longTextWithFences();
    MarkdownSpellingSkips::ScanCheckpoints checkpoints;
    expectSameAsFromTheTop(text, checkpoints, "first reading");
    const size_t kept = checkpoints.fences.points.size() / 2;
    text.truncate(checkpoints.fences.points[kept].lineStart - 1);
    for (const TextRange& range : { TextRange(text.size() - 200, 100), TextRange(text.size() / 2, 100) }) {
        EXPECT_EQ(MarkdownSpellingSkips::codeRanges(text, range, &checkpoints.fences), MarkdownSpellingSkips::codeRanges(text, range));
        EXPECT_EQ(MarkdownSpellingSkips::markupWithoutParse(text, range, &checkpoints.blocks),
            MarkdownSpellingSkips::markupWithoutParse(text, range));
    }
    EXPECT_LE(checkpoints.fences.points.size(), kept + 1);
    EXPECT_LE(checkpoints.blocks.points.size(), kept + 1);
}

// An indented line after a blank line is code, unless it goes on with a list item.
TEST(SpellingFences, AnIndentedLineAfterAListItemGoesOnWithItAndIsNotCode)
{
    const struct {
        const char* first;
        bool list;
    } cases[] = {
        { "- item", true }, { "* item", true }, { "+ item", true }, { "1. item", true }, { "123456789) item", true },
        { "   - three spaces", true }, { "-", true }, { "7.\titem", true },
        { "-item", false }, { "1234567890. ten digits", false }, { "a. item", false }, { "1: item", false },
        { "Prose.", false },
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.first) + QStringLiteral("\n\n    indented\n");
        const TextRanges code = MarkdownSpellingSkips::markupWithoutParse(text, TextRange(0, text.size()));
        EXPECT_EQ(code.isEmpty(), c.list) << c.first;
    }
}

// Keys and pastes in a line of hundreds of thousands of characters with code spans, and edits
// around it, each checked near the line's end as the view checks what it shows: each check
// finds what a reading from nothing finds, and reads the characters near the edit, not the
// line again.
TEST(SpellingFences, ChecksInALongLineReadNearTheEditAndFindWhatAFreshReadingFinds)
{
    QString line;
    for (int i = 0; line.size() < 300000; ++i)
        line += i % 7 == 3 ? QStringLiteral("an unclosed `` run ") : QStringLiteral("words `code %1` and ```more``` then ").arg(i);
    QString text = QStringLiteral("# Title\n\n```\nfenced\n```\n\n") + line + QStringLiteral("\n\nlast line\n");
    const qsizetype lineStart = text.indexOf(QStringLiteral("words"));
    MarkdownSpellingSkips::ScanCheckpoints checkpoints;
    const auto lineEnd = [&] { return text.indexOf(u'\n', lineStart); };
    // What a view shows: the line's end, its end and the lines after it, or its start and the
    // lines before it.
    const auto check = [&](const char* step) {
        for (const TextRange& range : { TextRange(lineEnd() - 3000, 2500), TextRange(lineEnd() - 3000, 3010),
                 TextRange(lineStart - 20, 3000) }) {
            EXPECT_EQ(MarkdownSpellingSkips::codeRanges(text, range, &checkpoints.fences, &checkpoints.longLine),
                MarkdownSpellingSkips::codeRanges(text, range))
                << step << " at " << range.location - lineStart;
        }
    };
    check("first check");
    ASSERT_TRUE(checkpoints.longLine.holds(text, lineEnd())) << "the long line is kept";

    struct Edit {
        const char* name;
        qsizetype fromLineEnd; // where, counted back from the long line's end
        qsizetype removed;
        const char* inserted;
        bool keepsLine;
    };
    const Edit edits[] = {
        { "a letter typed at the end", 0, 0, "x", true },
        { "a backtick typed at the end, opening a span that never closes", 0, 0, "`", true },
        { "a second one, closing an earlier run of two", 0, 0, "`", true },
        { "one more, making the run three", 0, 0, "`", true },
        { "a backtick taken out of a run of three", 30, 1, "", true },
        { "a letter typed inside a run, cutting it in two", 27, 0, "y", true },
        { "a pasted piece with spans of its own", 1500, 0, " pasted `span` and ``pair`` ", true },
        { "a span's closing run deleted", 2000, 40, "", true },
        { "text typed at the line's start", -1, 0, "start ", true },
        { "a line break typed in the line", 200000, 0, "\n", false },
    };
    for (const Edit& edit : edits) {
        const qsizetype at = edit.fromLineEnd < 0 ? lineStart : lineEnd() - edit.fromLineEnd;
        const qint64 readBefore = checkpoints.longLine.readCharacters();
        const QString inserted = QString::fromUtf8(edit.inserted);
        text.replace(at, edit.removed, inserted);
        checkpoints.textChanged(at, edit.removed, inserted.size());
        EXPECT_EQ(checkpoints.longLine.holds(text, at), edit.keepsLine) << edit.name;
        check(edit.name);
        if (edit.keepsLine)
            EXPECT_LT(checkpoints.longLine.readCharacters() - readBefore, 500) << edit.name;
    }
    // The text before the line, changed by the text view without a report (a reload): the line
    // is let go of, not read where it no longer lies.
    text.insert(0, QStringLiteral("moved\n"));
    const TextRange range(text.size() - 3000, 2500);
    EXPECT_EQ(MarkdownSpellingSkips::codeRanges(text, range, &checkpoints.fences, &checkpoints.longLine),
        MarkdownSpellingSkips::codeRanges(text, range));
}

// Edits before a long line move it; edits that join it to the lines around it let it go.
TEST(SpellingFences, ALongLineKeptFollowsEditsAroundIt)
{
    const QString line = QString(LongLineTicks::kLongLine, u'a') + QStringLiteral(" `code` end");
    const struct {
        const char* name;
        qsizetype at; // -1: the long line's own line break
        qsizetype removed;
        const char* inserted;
        bool kept;
    } cases[] = {
        { "a line typed before it", 0, 0, "new line\n", true },
        { "text of the line before it deleted", 1, 3, "", true },
        { "its line break before it deleted", 5, 1, "", false },
        { "its own line break deleted", -1, 1, "", false },
        { "a line break typed at its end", -1, 0, "\n", false },
        { "text typed on the line after it", -2, 0, "after", true },
    };
    for (const auto& c : cases) {
        QString text = QStringLiteral("first\n") + line + QStringLiteral("\nnext\n");
        MarkdownSpellingSkips::ScanCheckpoints checkpoints;
        const TextRange range(6 + line.size() - 100, 90);
        MarkdownSpellingSkips::codeRanges(text, range, &checkpoints.fences, &checkpoints.longLine);
        ASSERT_TRUE(checkpoints.longLine.holds(text, range.location)) << c.name;
        const qsizetype lineBreak = 6 + line.size();
        const qsizetype at = c.at == -1 ? lineBreak : c.at == -2 ? lineBreak + 1 : c.at;
        const QString inserted = QString::fromUtf8(c.inserted);
        text.replace(at, c.removed, inserted);
        checkpoints.textChanged(at, c.removed, inserted.size());
        const TextRange moved(range.location + (at <= range.location ? inserted.size() - c.removed : 0), range.length);
        EXPECT_EQ(checkpoints.longLine.holds(text, moved.location), c.kept) << c.name;
        EXPECT_EQ(MarkdownSpellingSkips::codeRanges(text, moved, &checkpoints.fences, &checkpoints.longLine),
            MarkdownSpellingSkips::codeRanges(text, moved))
            << c.name;
        if (c.kept)
            EXPECT_EQ(text.mid(checkpoints.longLine.start(), checkpoints.longLine.end() - checkpoints.longLine.start()), line) << c.name;
    }
}

namespace {

// What a check uses of the skips: those that meet the checked range.
TextRanges meeting(const TextRanges& ranges, const TextRange& range)
{
    TextRanges met;
    for (const TextRange& r : ranges) {
        if (r.location < range.end() && r.end() > range.location)
            met.append(r);
    }
    return met;
}

} // namespace

// Keys, pastes and deletions in a line of hundreds of thousands of characters with tags (their
// quoted attributes holding "<" and ">"), comments and autolinks, in distraction-free mode: each
// check finds what a scan of the whole line finds, and where the edit's effect stays near it,
// reads the characters near the edit, not the line again.
TEST(SpellingFences, MarkupChecksInALongLineReadNearTheEditAndFindWhatAFullScanFinds)
{
    const auto units = [](qsizetype length, bool comments) {
        QString s;
        for (int i = 0; s.size() < length; ++i) {
            s += QStringLiteral("word %1 <span title=\"a > b\">text</span> <https://ex.am/ple> and <me@ex.am> ").arg(i);
            s += comments ? QStringLiteral("<!-- note --> ") : QStringLiteral("-- ");
            s += QStringLiteral("1 < 2 <b class='x<y' id=k>bold</b> ");
        }
        return s;
    };
    // A comment opened at about 100,000 and closed at 200,000 with no other between, and one
    // opened at 260,000 and never closed.
    // A tag whose quoted value reads far, after 30,000.
    const QString longValue = QStringLiteral("a value with <b> and > and --> inside ").repeated(80);
    const QString line = units(30000, true) + QStringLiteral("<div title=\"") + longValue + QStringLiteral("\">") + units(70000, true) + QStringLiteral("<!-- far ") + units(100000, false) + QStringLiteral(" far -->")
        + units(60000, true) + QStringLiteral("<!-- never closed ") + units(40000, false);
    QString text = QStringLiteral("# Title\n\n") + line + QStringLiteral("\n\nlast line\n");
    const qsizetype lineStart = text.indexOf(QStringLiteral("word"));
    const auto lineEnd = [&] { return text.indexOf(u'\n', lineStart); };
    MarkdownSpellingSkips::ScanCheckpoints checkpoints;
    const auto check = [&](qsizetype near, const char* step) {
        for (const TextRange& range : { TextRange(near - 300, 600), TextRange(lineStart + 150000, 500), TextRange(lineStart - 20, 400),
                 TextRange(lineEnd() - 500, 480) }) {
            EXPECT_EQ(meeting(MarkdownSpellingSkips::markupWithoutParse(text, range, &checkpoints.blocks, &checkpoints.markup), range),
                meeting(MarkdownSpellingSkips::markupWithoutParse(text, range), range))
                << step << " at " << range.location - lineStart;
        }
    };
    check(lineStart + 150000, "first check");
    ASSERT_FALSE(meeting(MarkdownSpellingSkips::markupWithoutParse(text, TextRange(lineStart + 150000, 10)), TextRange(lineStart + 150000, 10)).isEmpty())
        << "the middle of the line lies in a comment";

    const qsizetype farOpen = line.indexOf(QStringLiteral("<!-- far"));
    const qsizetype farClose = line.indexOf(QStringLiteral(" far -->")) + 4;
    const qsizetype neverClosed = line.indexOf(QStringLiteral("<!-- never"));
    const qsizetype quoted = line.indexOf(QStringLiteral("a > b"), 50000);
    const qsizetype longTag = line.indexOf(QStringLiteral("<div"));
    const struct {
        const char* name;
        qsizetype at; // in the line as first built
        qsizetype removed;
        const char* inserted;
        bool local; // the edit's effect on what is found stays near it
    } edits[] = {
        { "a letter typed inside the far comment", 150000, 0, "x", true },
        { "a letter typed inside a quoted attribute holding \">\"", quoted + 2, 0, "y", true },
        { "the quote closing an attribute deleted", quoted + 5, 1, "", true },
        { "a quote typed in a long quoted value, closing it early", longTag + 2000, 0, "\"", false },
        { "a letter typed after the tag with the long value", longTag + 3300, 0, "z", true },
        { "a comment opened before the far one, closed by its close", farOpen - 200, 0, "<!--", true },
        { "that opening deleted again", farOpen - 200, 4, "", true },
        { "the far comment's close deleted: it closes at the next one", farClose, 3, "", true },
        { "the close typed back", farClose, 0, "-->", true },
        { "the comment never closed, closed far after its opening", neverClosed + 30000, 0, " -->", true },
        { "a paste with tags, a comment and an autolink", neverClosed + 35000, 0, " <i>pasted</i> <!-- c --> <a href=\"x>\"> <ftp://h/p> ", true },
        { "a deletion across tags", 60000, 120, "", true },
        { "a tag typed at the line's end", -1, 0, "<em class=\"z\">", true },
        { "a line break typed in the line", 120000, 0, "\n", false },
    };
    std::vector<std::pair<qsizetype, qsizetype>> done; // where in the line as built, and the length it added
    for (const auto& edit : edits) {
        qsizetype at = edit.at < 0 ? lineEnd() : lineStart + edit.at;
        for (const auto& [before, added] : done)
            at += edit.at >= 0 && before < edit.at ? added : 0;
        const QString inserted = QString::fromUtf8(edit.inserted);
        const qint64 readBefore = checkpoints.markup.readCharacters();
        text.replace(at, edit.removed, inserted);
        checkpoints.textChanged(at, edit.removed, inserted.size());
        done.emplace_back(edit.at, inserted.size() - edit.removed);
        check(at, edit.name);
        if (edit.local) {
            EXPECT_LT(checkpoints.markup.readCharacters() - readBefore, 1000) << edit.name;
        }
    }
}

// Lines of pieces of markup drawn at random (from a fixed seed), edited at random, with line
// breaks now and then, and checked within the long line, across its start and across its end:
// each check finds what a scan of the whole lines finds.
TEST(SpellingFences, MarkupChecksAfterRandomEditsFindWhatAFullScanFinds)
{
    const char* const pieces[] = { "<", ">", "\"", "'", "=", " ", "\t", "<!--", "-->", "a", "b=", "<a ", "</a>", "<x:y>", "@", "<a href=\"",
        "<p title='", "-", "!", "/", "<b>", "<ab:c", "`", "words and more " };
    std::mt19937 random(7);
    const auto draw = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (size_t sparse : { 1, 20 }) { // one piece in `sparse` not words: tags that read far
        QString line;
        while (line.size() < 70000)
            line += QString::fromUtf8(draw(sparse) ? "words and more " : pieces[draw(std::size(pieces))]);
        // A tag and a comment opened above the line, closed below it.
        QString text = QStringLiteral("x <a\n<!-- b\n") + line + QStringLiteral("\n--> c\" >\nend\n");
        MarkdownSpellingSkips::ScanCheckpoints checkpoints;
        for (int edit = 0; edit < 80; ++edit) {
            const qsizetype lineStart = text.indexOf(u'\n', text.indexOf(u'\n') + 1) + 1;
            const qsizetype lineEnd = text.indexOf(u'\n', lineStart);
            const qsizetype length = qsizetype(draw(600));
            for (const qsizetype at : { lineStart - 6, lineEnd - qsizetype(draw(300)), lineStart + qsizetype(draw(size_t(lineEnd - lineStart))) }) {
                const TextRange range(std::max<qsizetype>(0, at), std::min(length, text.size() - std::max<qsizetype>(0, at)));
                ASSERT_EQ(meeting(MarkdownSpellingSkips::markupWithoutParse(text, range, &checkpoints.blocks, &checkpoints.markup), range),
                    meeting(MarkdownSpellingSkips::markupWithoutParse(text, range), range))
                    << "lines " << sparse << ", edit " << edit << ", at " << range.location - lineStart;
            }
            const qsizetype at = lineStart + qsizetype(draw(size_t(lineEnd - lineStart + 1)));
            const qsizetype removed = draw(3) ? 0 : std::min(qsizetype(draw(20)), lineEnd - at);
            QString inserted;
            for (size_t k = draw(3); k > 0; --k)
                inserted += QString::fromUtf8(draw(sparse) ? "words and more " : pieces[draw(std::size(pieces))]);
            if (draw(40) == 0)
                inserted += u'\n';
            text.replace(at, removed, inserted);
            checkpoints.textChanged(at, removed, inserted.size());
        }
    }
}
