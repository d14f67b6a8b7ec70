#include "shell/MarkdownSpellingSkips.h"

#include <gtest/gtest.h>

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
        text.replace(at, edit.removed, edit.inserted);
        checkpoints.textChangedAt(at);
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
