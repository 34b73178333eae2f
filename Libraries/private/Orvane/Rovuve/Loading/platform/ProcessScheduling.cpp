#include "Rovuve/Loading/platform/ProcessScheduling.h"

#include <QLoggingCategory>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kivProcessScheduling
{
namespace
{
int availableCpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return qMax(1, CPU_COUNT(&set));
}

// The n-th CPU this process may run on.
int nthAvailableCpu(int n)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            if (seen == n)
                return cpu;
            ++seen;
        }
    }
    return 0;
}
} // namespace

bool setProcessNiceLevel(qint64 pid, int niceLevel)
{
    if (pid <= 0)
        return false;
    return setpriority(PRIO_PROCESS, id_t(pid), niceLevel) == 0;
}

int effectiveCpu(int requestedCpu)
{
    if (requestedCpu < 0)
        return nthAvailableCpu(0);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online > requestedCpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_ISSET(requestedCpu, &set))
            return requestedCpu;
    }
    return nthAvailableCpu(requestedCpu % availableCpuCount());
}

bool pinProcessToCpu(qint64 pid, int cpu)
{
    if (pid <= 0)
        return false;
    const int used = effectiveCpu(cpu);
    if (used != cpu)
        qWarning("Analyzer CPU %d is not available here, using CPU %d", cpu, used);
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(used, &set);
    return sched_setaffinity(pid_t(pid), sizeof set, &set) == 0;
}
} // namespace kivProcessScheduling
