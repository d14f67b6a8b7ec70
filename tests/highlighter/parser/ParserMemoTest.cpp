// The memo table changes no result: the parse with it equals the parse
// without it on a corpus of ordinary and awkward Markdown.
#include "ParserTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace penwick;
using penwick::test::Parsed;

namespace {

struct Element {
    int type;
    std::uint64_t pos, end;
    std::string label, address;
    bool operator==(const Element &) const = default;
};

std::vector<Element> everything(const Parsed &parsed)
{
    std::vector<Element> out;
    for (int t = 0; t < mdh_NUM_LANG_TYPES; ++t) {
        for (const mdh_Element *e = parsed.lists()[t]; e; e = e->next)
            out.push_back({t, e->pos, e->end, e->label ? e->label : "<none>", e->address ? e->address : "<none>"});
    }
    return out;
}

// `unit` over and over, up to at least `size` bytes.
std::string repeated(const char *unit, std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += unit;
    return text;
}

TEST(ParserMemo, SameResultWithAndWithoutMemo)
{
    mdh_parse_options plain;
    plain.memoize = false;
    plain.stepBudget = 50'000'000;
    std::size_t compared = 0;
    for (const std::string &text : test::mixedCorpus()) {
        for (const int extensions : {EXT_NONE, EXT_NOTES}) {
            Parsed withMemo(text, extensions, mdh_parse_options{});
            Parsed withoutMemo(text, extensions, plain);
            ASSERT_TRUE(withMemo.completed()) << text;
            if (!withoutMemo.completed() || withMemo.report().nestingBoundReached)
                continue;
            ++compared;
            EXPECT_EQ(everything(withMemo), everything(withoutMemo)) << "text: " << text;
            EXPECT_LE(withMemo.report().steps, withoutMemo.report().steps) << text;
        }
    }
    // Nearly every text of the corpus is small enough to parse without the memo.
    EXPECT_GT(compared, 700u);
}

TEST(ParserMemo, UnclosedOpenersGrowLinearlyWithMemo)
{
    for (const char *unit : {"*a ", "_a ", "**a ", "[a ", "![a ", "``a ", "<a b=\"", "<!-- ", "<http://a ", "a ^[b "}) {
        Parsed a(repeated(unit, 20000), EXT_NOTES, mdh_parse_options{});
        Parsed b(repeated(unit, 80000), EXT_NOTES, mdh_parse_options{});
        ASSERT_TRUE(a.completed()) << unit;
        ASSERT_TRUE(b.completed()) << unit;
        // Four times the text, at most about four times the work.
        EXPECT_LT(b.report().steps, a.report().steps * 5) << unit;
    }
}

// A block that opens a tag or comment closed nowhere after it looks for the
// close to the end of the text. What it remembers of that search must not
// grow with the text behind it, nor the work of the blocks that follow.
TEST(ParserMemo, BlocksOpeningWhatNeverClosesCostTheirOwnSize)
{
    const char *const units[] = {
        "<pre>\nline\n</pre>\n\n",           // read as <p> with an attribute
        "<thead>\n<tr><td>x</td></tr>\n</thead>\n\n", // read as <th>
        "<link rel=\"x\">\n\n",               // read as <li>
        "<div class=\"x\">\ntext\n\n",
        "<!-- a note\n\ntext\n\n",
        "<script>\nx\n\n",
        "<style>\nx\n\n",
        "Words <!-- a note\n\n",
        "<h1>\ntitle\n\n",                    // a heading's tag closed nowhere
        "<H3 id=\"x\">\ntitle\n\n",
        "<h6>x</h5>\n\n",
    };
    for (const char *unit : units) {
        Parsed a(repeated(unit, 20000), EXT_NONE, mdh_parse_options{});
        Parsed b(repeated(unit, 80000), EXT_NONE, mdh_parse_options{});
        ASSERT_TRUE(a.completed()) << unit;
        ASSERT_TRUE(b.completed()) << unit;
        EXPECT_LT(b.report().memoPeak, 1000u) << unit;
        EXPECT_LT(b.report().steps, a.report().steps * 5) << unit;
    }
}

TEST(ParserMemo, WithoutMemoUnclosedOpenersExplode)
{
    std::string text;
    while (text.size() < 60)
        text += "*a [b ";
    mdh_parse_options plain;
    plain.memoize = false;
    plain.stepBudget = 2'000'000;
    Parsed withoutMemo(text, EXT_NONE, plain);
    Parsed withMemo(text, EXT_NONE, mdh_parse_options{});
    EXPECT_FALSE(withoutMemo.completed());
    EXPECT_TRUE(withMemo.completed());
    EXPECT_LT(withMemo.report().steps, 20000u);
}

} // namespace
