// What counts for the guard of pages that stop answering: processor time spent by the page's
// process since a question went unanswered, never the time the wall clock ran meanwhile.
#include "platform/web/AnswerWatch.h"
#include "platform/web/PageAnswerGuard.h"

#include <gtest/gtest.h>

#include <vector>

using penwick::platform::AnswerWatch;
using penwick::platform::PageAnswerGuard;

namespace {

struct Step {
    enum Kind { Ask, Answer } kind;
    qint64 value; // Ask: the processor time read then; Answer: the question answered (1 for the first)
};

struct Case {
    const char* what;
    std::vector<Step> steps;
    qint64 processorNow;
    qint64 expectedWorked;
};

} // namespace

TEST(AnswerWatch, CountsTheProcessorTimeSpentSinceTheOldestQuestionStillWaiting)
{
    const std::vector<Case> cases = {
        { "nothing asked", {}, 90000, 0 },
        { "a question the process got little processor for, however long ago", { { Step::Ask, 1000 } }, 1200, 200 },
        { "a question the process worked on", { { Step::Ask, 1000 } }, 17000, 16000 },
        { "answered", { { Step::Ask, 1000 }, { Step::Answer, 1 } }, 90000, 0 },
        { "later questions count from the oldest", { { Step::Ask, 1000 }, { Step::Ask, 5000 }, { Step::Ask, 9000 } }, 12000, 11000 },
        { "an answer counts for the questions before it (one lost on the way)",
            { { Step::Ask, 1000 }, { Step::Ask, 5000 }, { Step::Answer, 2 } }, 90000, 0 },
        { "an answer leaves the later questions waiting",
            { { Step::Ask, 1000 }, { Step::Ask, 5000 }, { Step::Answer, 1 } }, 12000, 7000 },
        { "a late answer to an older question", { { Step::Ask, 1000 }, { Step::Answer, 1 }, { Step::Ask, 4000 }, { Step::Answer, 1 } },
            6000, 2000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerWatch watch;
        for (const Step& step : c.steps) {
            if (step.kind == Step::Ask)
                watch.ask(step.value);
            else
                watch.answer(quint64(step.value));
        }
        EXPECT_EQ(watch.workedWithoutAnswer(c.processorNow), c.expectedWorked);
        EXPECT_EQ(watch.isWaiting(), c.expectedWorked > 0);
    }
}

TEST(AnswerWatch, AProcessIsEndedOnlyOnceItSpentTheLimitOfItsLargestPage)
{
    // A small page: 15 s of processor time; a megabyte: 10 s more.
    EXPECT_EQ(PageAnswerGuard::limitMs(0), 15000);
    EXPECT_EQ(PageAnswerGuard::limitMs(1000000), 25000);
    AnswerWatch watch;
    watch.ask(2000);
    // The wall clock may run for minutes on a busy machine; the processor readings decide.
    EXPECT_LT(watch.workedWithoutAnswer(2000 + 14999), PageAnswerGuard::limitMs(0));
    EXPECT_GE(watch.workedWithoutAnswer(2000 + 15000), PageAnswerGuard::limitMs(0));
    EXPECT_LT(watch.workedWithoutAnswer(2000 + 15000), PageAnswerGuard::limitMs(1000000));
}
