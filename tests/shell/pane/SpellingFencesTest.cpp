#include "shell/MarkdownSpellingSkips.h"

#include <gtest/gtest.h>

#include <vector>

using namespace penwick;
using platform::TextRange;

namespace {

// A long text of prose with fences spread through it, some of them long.
QString longTextWithFences()
{
    QString text;
    for (int i = 0; i < 6000; ++i) {
        if (i % 500 == 10)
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

void expectSameAsFromTheTop(const QString& text, MarkdownSpellingSkips::FenceCheckpoints& checkpoints, const char* step)
{
    for (const TextRange& range : checkedRanges(text))
        EXPECT_EQ(MarkdownSpellingSkips::codeRanges(text, range, &checkpoints), MarkdownSpellingSkips::codeRanges(text, range))
            << step << " at " << range.location;
}

} // namespace

// Edits that open, close and move fences, each reported where it happened: every check
// finds what a reading from the top finds.
TEST(SpellingFences, ChecksFromCheckpointsFindWhatAReadingFromTheTopFinds)
{
    QString text = longTextWithFences();
    MarkdownSpellingSkips::FenceCheckpoints checkpoints;
    expectSameAsFromTheTop(text, checkpoints, "first reading");
    ASSERT_GT(checkpoints.points.size(), 2u) << "a long text keeps checkpoints";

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
    MarkdownSpellingSkips::FenceCheckpoints checkpoints;
    expectSameAsFromTheTop(text, checkpoints, "first reading");
    const size_t kept = checkpoints.points.size() / 2;
    text.truncate(checkpoints.points[kept].lineStart - 1);
    for (const TextRange& range : { TextRange(text.size() - 200, 100), TextRange(text.size() / 2, 100) })
        EXPECT_EQ(MarkdownSpellingSkips::codeRanges(text, range, &checkpoints), MarkdownSpellingSkips::codeRanges(text, range));
    EXPECT_LE(checkpoints.points.size(), kept + 1);
}
