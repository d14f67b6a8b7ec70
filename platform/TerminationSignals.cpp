#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <ctime>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace penwick::platform {

namespace {

int s_signalPipe[2] = { -1, -1 };
volatile sig_atomic_t s_signalled = 0;
// Counts the processor time of the whole process; made beforehand, since making a timer is no
// work for a signal handler (arming one is).
timer_t s_deadline {};
bool s_haveDeadline = false;
itimerspec s_allowance {};

void onTerminationSignal(int)
{
    if (s_signalled)
        return; // ending already: the first signal's handler runs, and the allowance holds
    s_signalled = 1;
    if (s_haveDeadline) {
        ::timer_settime(s_deadline, 0, &s_allowance, nullptr);
    } else {
        // Without a process timer: the processor time of this process too, with SIGPROF, whose
        // default action ends it as well.
        itimerval value {};
        value.it_value.tv_sec = s_allowance.it_value.tv_sec;
        value.it_value.tv_usec = s_allowance.it_value.tv_nsec / 1000;
        ::setitimer(ITIMER_PROF, &value, nullptr);
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(s_signalPipe[1], &byte, 1);
}

} // namespace

bool handleTerminationSignals(QObject* context, std::function<void()> handler, double processorSeconds)
{
    if (s_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, s_signalPipe) != 0)
        return false;
    const double whole = std::floor(std::max(processorSeconds, 0.001));
    s_allowance = {};
    s_allowance.it_value.tv_sec = time_t(whole);
    s_allowance.it_value.tv_nsec = long((std::max(processorSeconds, 0.001) - whole) * 1e9);
    sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    s_haveDeadline = ::timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &s_deadline) == 0;
    auto* notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        char byte;
        [[maybe_unused]] const auto got = ::read(s_signalPipe[0], &byte, 1);
        if (handler)
            handler();
    });
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGHUP, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
    std::signal(SIGALRM, SIG_DFL);
    std::signal(SIGPROF, SIG_DFL);
    return true;
}

} // namespace penwick::platform
