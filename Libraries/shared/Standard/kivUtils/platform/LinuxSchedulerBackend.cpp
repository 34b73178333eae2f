// The real scheduler calls. The only file besides Scheduling.cpp that talks
// to the Linux scheduler.
#include "kivUtils/platform/Scheduling.h"

#include <cerrno>

namespace kiv::platform {
namespace {

std::vector<int> cpusOfCallingThread()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pthread_getaffinity_np(pthread_self(), sizeof(set), &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < kCpuSetBits; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    }
    return cpus;
}

// Read while the process is loaded, before main() can pin its thread: the
// CPUs the process was given, not the one CPU a thread was later pinned to.
const std::vector<int> g_processCpus = cpusOfCallingThread();

class LinuxSchedulerBackend final : public SchedulerBackend
{
public:
    int setSchedParam(pthread_t thread, int policy, int priority) override
    {
        sched_param param{};
        param.sched_priority = priority;
        return pthread_setschedparam(thread, policy, &param);
    }
    int priorityMin(int policy) override { return sched_get_priority_min(policy); }
    int priorityMax(int policy) override { return sched_get_priority_max(policy); }
    int setAffinity(pthread_t thread, const cpu_set_t& set) override
    {
        return pthread_setaffinity_np(thread, sizeof(set), &set);
    }
    int getAffinity(pthread_t thread, cpu_set_t& set) override
    {
        return pthread_getaffinity_np(thread, sizeof(set), &set);
    }
    std::vector<int> usableCpus() override
    {
        return g_processCpus.empty() ? cpusOfCallingThread() : g_processCpus;
    }
};

} // namespace

SchedulerBackend& linuxSchedulerBackend()
{
    static LinuxSchedulerBackend backend;
    return backend;
}

} // namespace kiv::platform
