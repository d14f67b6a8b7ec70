// A parse after an edit reads only the top-level blocks the edit reaches, and
// gives what a parse of the whole text gives.
#include "ParserTestSupport.h"

#include "highlighter/MarkdownElementParser.h"
#include "highlighter/MarkdownHighlighter.h"

#include <gtest/gtest.h>

using namespace penwick;

namespace {

// A character boundary of UTF-8 `text` at or after `at`.
std::size_t boundaryFrom(const std::string &text, std::size_t at)
{
    // Skips UTF-8 continuation bytes, whose top two bits are 10, so an edit never splits a
    // character. Past the end it returns its argument unchanged.
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

// Inserts, deletes or replaces a few fragments somewhere in `text`.
void editAtRandom(std::string &text, std::mt19937 &random)
{
    // The start is drawn from 0 to size inclusive, so an insertion can land at the very end.
    const std::size_t from = boundaryFrom(text, std::uniform_int_distribution<std::size_t>(0, text.size())(random));
    // Up to six bytes, widened to a boundary. The count may run past the end of the text, and
    // erase and replace clamp it.
    const std::size_t removed = boundaryFrom(text, from + std::uniform_int_distribution<std::size_t>(0, 6)(random)) - from;
    switch (std::uniform_int_distribution<int>(0, 2)(random)) {
    case 0:
        text.insert(from, test::randomText(random, 1 + random() % 3));
        break;
    case 1:
        text.erase(from, removed);
        break;
    default:
        text.replace(from, removed, test::randomText(random, 1 + random() % 2));
        break;
    }
}

std::optional<MarkdownElementLists> wholeParse(const std::string &text, int extensions)
{
    return MarkdownHighlighter::parse(QByteArray::fromStdString(text), extensions);
}

std::string repeated(const std::string &unit, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

} // namespace

TEST(IncrementalParse, EditsAnywhereGiveWhatAParseOfTheWholeTextGives)
{
    // A fixed seed makes every edit sequence, and so any failure, repeat from run to run.
    std::mt19937 random(20261213);
    // The corpus, and longer texts of many blocks made of it.
    std::vector<std::string> texts = test::mixedCorpus();
    const std::size_t corpusSize = texts.size();
    // Sixty texts of twelve corpus pieces each, joined by either a blank line or a single line
    // end, so neighbouring pieces sometimes run into one block.
    for (int i = 0; i < 60; ++i) {
        std::string joined;
        for (int j = 0; j < 12; ++j)
            joined += texts[random() % corpusSize] + (random() % 2 ? "\n\n" : "\n");
        texts.push_back(joined);
    }
    int compared = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string &start = texts[i];
        for (const int extensions : {EXT_NONE, EXT_NOTES}) {
            // A fresh parser for each start text and extension setting, so what it keeps between
            // calls comes only from this text's own chain of edits.
            MarkdownElementParser parser;
            std::string text = start;
            for (int edit = 0; edit < (i < corpusSize ? 12 : 30); ++edit) {
                const auto read = parser.parse(QByteArray::fromStdString(text), extensions);
                const auto whole = wholeParse(text, extensions);
                // Both must agree on whether a result exists before the results themselves are
                // compared.
                ASSERT_EQ(read.has_value(), whole.has_value()) << text;
                if (read) {
                    ASSERT_TRUE(*read == *whole) << "text: " << text << "\nfirst text: " << start;
                    ++compared;
                }
                editAtRandom(text, random);
            }
        }
    }
    EXPECT_GT(compared, 12000);
}

// The blocks of a long text around things that span blocks or reach far: a reference
// definition used far away, a stray end tag, unclosed tags and a comment's end.
TEST(IncrementalParse, AKeyInALongTextReadsOnlyTheBlocksAroundIt)
{
    const std::string unit = "# Part\n\nSome *text* with a [link][ref] and `code`.\n\n"
                             "- an item\n- another\n    - nested\n\n> a quote\n\n"
                             "```\nfenced\n\ncode\n```\n\n<table><tr><td>a</td></tr></table>\n\n";
    // The stray "</tr>", the unclosed openers and the closing comment end are separated by 400
    // copies of the unit each, so an edit that changes how one of them is read reaches far.
    const std::string text = "[ref]: http://example.com/r\n\n" + repeated(unit, 400) + "</tr>\n\n<div>\n\n"
        + repeated(unit, 400) + "<details>\n\n" + repeated(unit, 400) + "a comment ends -->\n";
    const std::size_t middle = text.size() / 2 + 7;
    struct Edit {
        const char *what;
        std::size_t at;
        std::size_t removed;
        std::string inserted;
        bool readsFar; // the edit changes the meaning of text far from it
    };
    const Edit edits[] = {
        {"a letter", middle, 0, "x", false},
        {"a letter removed", middle, 1, "", false},
        {"a line end", middle, 0, "\n\n", false},
        {"a letter at the start", 40, 0, "y", false},
        {"a letter at the end", text.size(), 0, "z", false},
        {"the reference changed", 8, 0, "x", true},
        {"a comment opened", middle, 0, "\n\n<!--\n\n", true},
        {"the div closed", text.size() * 3 / 4, 0, "\n\n</div>\n\n", true},
        {"a tag closed that no block opened", middle, 0, "\n\n</dl>\n\n", false},
    };
    for (const Edit &edit : edits) {
        MarkdownElementParser parser;
        // A full first parse gives the parser a result to build on. The edited text is then parsed
        // once and checked against a parse from scratch.
        ASSERT_TRUE(parser.parse(QByteArray::fromStdString(text), EXT_NONE));
        std::string edited = text;
        // std::min keeps the edit at the end from passing the text's size, and boundaryFrom moves
        // the edit off the middle of a character.
        edited.replace(boundaryFrom(edited, std::min(edit.at, edited.size())), edit.removed, edit.inserted);
        const auto read = parser.parse(QByteArray::fromStdString(edited), EXT_NONE);
        ASSERT_TRUE(read) << edit.what;
        EXPECT_TRUE(*read == *wholeParse(edited, EXT_NONE)) << edit.what;
        // Edits that change how distant text is read must read more than a tenth of the text;
        // local edits must read less than three units.
        if (edit.readsFar)
            EXPECT_GT(parser.lastReadLength(), qint64(edited.size() / 10)) << edit.what;
        else
            EXPECT_LT(parser.lastReadLength(), qint64(3 * unit.size())) << edit.what;
    }
}

TEST(IncrementalParse, AParseCutShortKeepsWhatTheLastCompletedParseKnew)
{
    const std::string text = repeated("Some *text*.\n\n- item\n\n", 200);
    MarkdownElementParser parser;
    ASSERT_TRUE(parser.parse(QByteArray::fromStdString(text), EXT_NONE));
    std::string edited = text;
    edited.insert(text.size() / 2, "**strong**");
    // The callback answering true cuts this parse short, so it gives no result. The next parse
    // must then build on the first full parse and cover both edits, yet still read less than half
    // the text.
    EXPECT_FALSE(parser.parse(QByteArray::fromStdString(edited), EXT_NONE, [] { return true; }));
    edited.insert(text.size() / 3, "`code`");
    const auto read = parser.parse(QByteArray::fromStdString(edited), EXT_NONE);
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == *wholeParse(edited, EXT_NONE));
    EXPECT_LT(parser.lastReadLength(), qint64(text.size() / 2));
}
