// The scheduling layer: every thread start and every CPU pinning of the
// program goes through here.
//
// On the unit a refused scheduling or affinity request is fatal, as it should
// never happen there. Elsewhere (a development machine, CI) the machine may
// have fewer CPUs and no real-time permission: a CPU index the machine lacks
// wraps onto one it has and a refused real-time request falls back to normal
// scheduling, each with one warning per process. KIV_REALTIME=off (or "0")
// switches real-time scheduling off entirely; batch scheduling, which needs
// no privilege, is still applied.
//
// "On the unit" means: ORVANE_ROOT is unset or empty AND the device tree
// holds the product-code file (kUnitProductCodePath). Decided once per
// process.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <vector>

namespace kiv::platform {

inline constexpr const char* kUnitProductCodePath = "/sys/firmware/devicetree/base/halvorn,product-code";
inline constexpr const char* kRealtimeSwitchVariable = "KIV_REALTIME";
// CPU sets handed to the kernel are this wide (CPU_SETSIZE).
inline constexpr int kCpuSetBits = 1024;
// Levels above this one select SCHED_FIFO; the others SCHED_BATCH.
inline constexpr int kHighestBatchLevel = 8;
// Real-time priorities never go above this one, whatever the system allows.
inline constexpr int kHighestFifoPriority = 49;

// The seam over the Linux scheduler calls. Each call returns 0 or an errno
// value.
class SchedulerBackend
{
public:
    virtual ~SchedulerBackend() = default;
    virtual int setSchedParam(pthread_t thread, int policy, int priority) = 0;
    virtual int priorityMin(int policy) = 0;
    virtual int priorityMax(int policy) = 0;
    virtual int setAffinity(pthread_t thread, const cpu_set_t& set) = 0;
    virtual int getAffinity(pthread_t thread, cpu_set_t& set) = 0;
    // The CPUs this process may run on, ascending.
    virtual std::vector<int> usableCpus() = 0;
};

SchedulerBackend& linuxSchedulerBackend();

struct SchedulingConfig
{
    bool onUnit = false;
    bool realtimeEnabled = true;
};

// Decides the configuration from the environment's values (null = unset).
SchedulingConfig decideSchedulingConfig(const char* orvaneRoot, const char* realtimeSwitch,
                                        bool productCodeFileExists);
// The process's configuration (read once) or a test override.
SchedulingConfig schedulingConfig();

struct SchedulingChoice
{
    int policy;
    int priority;
};
// The fixed mapping of levels to the scheduler.
SchedulingChoice schedulingForLevel(int level, int fifoMin, int fifoMax);

// Applies a level to a thread (see the header comment for failures).
void applySchedulingLevel(pthread_t thread, int level);
// Pins the calling thread to one CPU and reads the affinity back.
void pinCurrentThread(int cpu);

// For tests: replaces the backend and the configuration and re-arms the
// one-time warnings for the scope's lifetime. Not thread-safe; install it
// before threads that schedule are started.
class ScopedSchedulingOverride
{
public:
    ScopedSchedulingOverride(SchedulerBackend* backend, SchedulingConfig config);
    ~ScopedSchedulingOverride();
    ScopedSchedulingOverride(const ScopedSchedulingOverride&) = delete;
    ScopedSchedulingOverride& operator=(const ScopedSchedulingOverride&) = delete;
};

} // namespace kiv::platform
