// Once told to end, a program has an allowance of processor time to do so: waiting (for the
// disk, or for processors other programs hold on a busy machine) does not use it up, and a
// program that spins in a loop is ended.
#include "platform/TerminationSignals.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>

using namespace penwick;

namespace {

constexpr double kAllowance = 0.3; // seconds of processor time

[[noreturn]] void endAfterWaiting()
{
    platform::handleTerminationSignals(QCoreApplication::instance(), [] {}, kAllowance);
    std::raise(SIGTERM);
    // Blocked for ten times the allowance on the clock, using next to no processor time.
    timespec left { 3, 0 };
    while (::nanosleep(&left, &left) != 0) {
    }
    std::_Exit(0);
}

[[noreturn]] void spin()
{
    platform::handleTerminationSignals(QCoreApplication::instance(), [] {}, kAllowance);
    std::raise(SIGTERM);
    std::atomic<unsigned long> turns { 0 };
    for (;;)
        turns.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

TEST(TerminationSignals, TheAllowanceToEndCountsProcessorTimeNotTimeOnTheClock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endAfterWaiting(), ::testing::ExitedWithCode(0), "") << "a program that waits was ended";
    EXPECT_EXIT(spin(), ::testing::KilledBySignal(SIGALRM), "") << "a program that spins was not ended";
}
