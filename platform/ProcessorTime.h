#pragma once

#include <QtGlobal>

#include <optional>

namespace penwick::platform {

// The processor time the process `pid` has spent so far, all its threads, in user and system
// mode, in milliseconds; nothing when it cannot be read (the process is gone). Unlike the
// wall clock, it grows only while the process works: a process of a busy machine that gets
// little of the processor adds little.
std::optional<qint64> processorTimeMs(qint64 pid);

} // namespace penwick::platform
