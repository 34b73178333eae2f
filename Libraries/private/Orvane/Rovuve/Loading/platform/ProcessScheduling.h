#pragma once

#include <QtGlobal>

// Scheduling of child processes (the analyzers). Results are only reported: a
// refused request leaves the child as it is.
namespace kivProcessScheduling
{
// pid must be a child's id (> 0); 0 or less is refused so Orvane never re-nices itself.
bool setProcessNiceLevel(qint64 pid, int niceLevel);

// Pins the process to one CPU. A CPU the machine does not have wraps onto one it has.
bool pinProcessToCpu(qint64 pid, int cpu);

// The CPU index actually used for a requested one on this machine.
int effectiveCpu(int requestedCpu);
} // namespace kivProcessScheduling
