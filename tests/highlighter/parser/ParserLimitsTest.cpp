// Nesting bounds and the step budget: deep or pathological input parses
// without overflowing the stack, and a parse cut short says so.
#include "ParserTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

using namespace penwick;
using penwick::test::Parsed;
using penwick::test::Span;

namespace {

// Runs `work` on a thread whose stack is `bytes` large.
void runWithStack(std::size_t bytes, const std::function<void()> &work)
{
    // Each case runs on its own thread, so the test sets the stack size rather than the
    // environment that runs it.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    // The function is copied to the heap and handed to the thread, which deletes it after running
    // it.
    auto *job = new std::function<void()>(work);
    const int started = pthread_create(
        &thread, &attributes,
        [](void *argument) -> void * {
            auto *f = static_cast<std::function<void()> *>(argument);
            (*f)();
            delete f;
            return nullptr;
        },
        job);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(started, 0);
    // Joining before returning keeps any locals that work captures by reference alive for as long
    // as the thread uses them.
    pthread_join(thread, nullptr);
}

std::string repeat(const std::string &unit, std::size_t times)
{
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

// A quarter of the highlighter worker's 8 MiB stack is enough, even in builds
// without optimisation; AddressSanitizer's frames are several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kTestStackBytes = 8u << 20;
#else
constexpr std::size_t kTestStackBytes = 2u << 20;
#endif

struct DeepCase {
    const char *name;
    std::string text;
};

class DeepNesting : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepNesting, ParsesOnASmallStackAndReportsTheBound)
{
    const DeepCase &c = GetParam();
    bool completed = false, bound = false;
    // The outcome is copied out to locals and checked after the join, on the test's own thread.
    runWithStack(kTestStackBytes, [&] {
        Parsed parsed(c.text, EXT_NOTES);
        completed = parsed.completed();
        bound = parsed.report().nestingBoundReached;
    });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(bound);
}

// Each row nests far beyond any bound, such as 20000 brackets, 5000 pairs of alternating emphasis
// openers or 2000 quote markers. Every row must still complete and report that the bound was
// reached.
const DeepCase kDeepCases[] = {
    {"Brackets", repeat("[", 20000) + repeat("]", 20000)},
    {"Parentheses", "[a](" + repeat("(", 20000) + repeat(")", 20000) + ")"},
    {"Emphasis", repeat("*a _b ", 5000) + repeat(" b_ a*", 5000)},
    {"UnclosedEmphasis", repeat("*a ", 20000)},
    {"UnclosedLinks", repeat("[a ", 20000)},
    {"Quotes", repeat("> ", 2000) + "a\n"},
    {"ListItems", repeat("- ", 2000) + "a\n"},
    {"Divs", repeat("<div>", 5000) + repeat("</div>", 5000) + "\n\n"},
    {"HeadingTags", repeat("<h1>", 5000) + repeat("</h1>", 5000) + "\n\n"},
    {"InlineNotes", repeat("^[a ", 20000)},
};

INSTANTIATE_TEST_SUITE_P(Parser, DeepNesting, ::testing::ValuesIn(kDeepCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NestingBound, ShallowNestingIsStillRecognised)
{
    // Ten levels of emphasis and quotes are far from any bound.
    Parsed emphasis(repeat("*a _b ", 5) + "c" + repeat(" b_ a*", 5) + "\n");
    EXPECT_FALSE(emphasis.report().nestingBoundReached);
    EXPECT_EQ(emphasis.spans(EMPH).size(), 10u);
    Parsed quotes(repeat("> ", 10) + "*a*\n");
    EXPECT_FALSE(quotes.report().nestingBoundReached);
    EXPECT_EQ(quotes.spans(BLOCKQUOTE).size(), 10u);
    // Ten "> " markers take twenty positions, so the emphasis starts at 20 and ends at 23.
    EXPECT_EQ(quotes.spans(EMPH), (std::vector<Span>{{EMPH, 20, 23}}));
}

TEST(NestingBound, TooDeepEmphasisIsText)
{
    Parsed parsed(repeat("*a ", 3000) + "b" + repeat(" a*", 3000) + "\n");
    EXPECT_TRUE(parsed.completed());
    EXPECT_TRUE(parsed.report().nestingBoundReached);
    // Past the bound some emphasis is left unrecognised, so fewer than 3000 spans come back, yet
    // the parse still completes.
    EXPECT_LT(parsed.spans(EMPH).size(), 3000u);
}

TEST(StepBudget, ExhaustedBudgetGivesEmptyListsAndSaysSo)
{
    mdh_parse_options options;
    options.stepBudget = 50;
    mdh_Element **lists = nullptr;
    mdh_parse_report report;
    // With a budget of only 50 steps the parse gives up. It still hands back an array, whose lists
    // are all empty and which the sort and free calls accept.
    const bool completed = mdh_parse_text_to_elements_with("# a\n\n*b* **c** [d](e)\n", EXT_NONE, &lists, options, &report);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(report.completed);
    ASSERT_NE(lists, nullptr);
    for (int t = 0; t < mdh_NUM_TYPES; ++t)
        EXPECT_EQ(lists[t], nullptr) << "list " << t;
    mdh_sort_element_lists(lists);
    mdh_free_element_lists(lists);
}

// A parse asked after each top-level block whether it is still wanted: while it is, the result
// is the same, step for step; once it is not, it ends there, as at its budget.
TEST(StepBudget, AParseEndsWhenCancelledAndIsUnchangedOtherwise)
{
    // Each copy holds four top-level blocks (a heading, a paragraph, a list and a quote), so 2000
    // copies give 8000 blocks.
    const std::string text = repeat("# Title\n\nSome *text* with a [link](/x) and `code`.\n\n- item\n- item\n\n> quoted\n> - list\n\n", 2000);
    Parsed plain(text, EXT_NONE, mdh_parse_options{});
    ASSERT_TRUE(plain.completed());
    struct Case {
        const char *name;
        int wantedFor; // questions answered "still wanted"
    };
    for (const Case c : {Case{"wanted throughout", 1 << 30}, Case{"cancelled at the first block", 0}, Case{"cancelled at the third", 2}}) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        mdh_parse_options options;
        // Counts each question and answers "cancelled" once the count reaches wantedFor. With 0
        // the first question ends the parse and asked stops at 1; with 2 the third question ends
        // it, at 3.
        options.cancelled = [&] { return asked++ >= c.wantedFor; };
        Parsed parsed(text, EXT_NONE, options);
        // With 1 << 30 the callback never cancels, so asked counts every question: more than two
        // passes over the 8000 blocks.
        if (c.wantedFor > 1000) {
            EXPECT_TRUE(parsed.completed());
            EXPECT_EQ(parsed.spans(), plain.spans());
            EXPECT_EQ(parsed.links(), plain.links());
            // Asking costs no work: the step count equals the plain parse's.
            EXPECT_EQ(parsed.report().steps, plain.report().steps);
            EXPECT_GT(asked, 2 * 4 * 2000) << "both passes over every block";
        } else {
            EXPECT_FALSE(parsed.completed());
            EXPECT_EQ(asked, c.wantedFor + 1);
            // A cancelled parse stops early, after less than a hundredth of the plain parse's
            // steps, and, as with an exhausted budget, gives no spans.
            EXPECT_LT(parsed.report().steps * 100, plain.report().steps);
            EXPECT_TRUE(parsed.spans().empty());
        }
    }
}

TEST(StepBudget, DefaultBudgetCompletesOrdinaryText)
{
    mdh_Element **lists = nullptr;
    EXPECT_TRUE(mdh_parse_text_to_elements(repeat("Some *text* with a [link](/x).\n\n", 2000).c_str(), EXT_NONE, &lists));
    ASSERT_NE(lists[EMPH], nullptr);
    mdh_free_element_lists(lists);
}

} // namespace
