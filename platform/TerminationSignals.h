#pragma once

#include <QObject>

#include <functional>

namespace penwick::platform {

// SIGTERM, SIGHUP (the terminal or session went) and SIGINT reach the program through its event
// loop: `handler` runs there, once, on the main thread, so that the program can end as a quit
// does. From the first signal the program may use `processorSeconds` more of processor time (all
// its threads together) to end (later signals are ignored); past it, SIGALRM ends it. Processor
// time, not time on the clock: a busy machine slows the end without using up its allowance,
// while a program that spins in a loop runs out of it. Installed once per process.
bool handleTerminationSignals(QObject* context, std::function<void()> handler, double processorSeconds = 20);

} // namespace penwick::platform
