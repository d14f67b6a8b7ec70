#pragma once

#include <QtGlobal>

#include <optional>

namespace penwick::platform {

// The processor time the process `pid` has spent so far, all its threads, in user and system
// mode, in milliseconds; nothing when it cannot be read (the process is gone). Unlike the
// wall clock, it grows only while the process works: a process of a busy machine that gets
// little of the processor adds little.
std::optional<qint64> processorTimeMs(qint64 pid);

// The same, with whether the process is asleep waiting for something to happen (input, a
// timer), as opposed to running, ready to run but given no turn yet, stopped, or waiting on the
// disk.
struct ProcessSample {
    qint64 processorMs = 0;
    bool asleep = false;
};
std::optional<ProcessSample> sampleProcess(qint64 pid);

} // namespace penwick::platform
