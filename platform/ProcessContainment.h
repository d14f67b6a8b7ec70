#pragma once

#include <QString>

class QProcess;

namespace penwick::platform {

// Runs a QProcess's program under a small keeper ("penwick-keeper", beside the application) so
// that nothing the program starts outlives it, however it detaches: background children,
// children in sessions of their own (setsid), double forks. The keeper is the process QProcess
// sees; once the program ends, or the keeper is stopped, it kills everything below it before it
// leaves with the program's status. It needs no privileges and no cgroups. Without the keeper,
// the program runs in a process group of its own.
//
// Call after setting the program and its arguments, before start().
void runContained(QProcess& process);

// Ends the program and everything it started; the process finishes soon after. Does nothing
// when it does not run.
void stopContained(QProcess& process);

// Where the keeper is looked for.
QString keeperProgram();

} // namespace penwick::platform
