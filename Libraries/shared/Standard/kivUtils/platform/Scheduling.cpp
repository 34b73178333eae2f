#include "kivUtils/platform/Scheduling.h"

#include "kivUtils/KivLogging.h"

#include <QMessageLogger>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <strings.h>
#include <unistd.h>

namespace kiv::platform {
namespace {

// Levels map onto this many steps of the real-time range.
constexpr int kLevelSteps = 11;

SchedulerBackend* g_backendOverride = nullptr;
std::optional<SchedulingConfig> g_configOverride;

// One warning per kind and process.
std::atomic<bool> g_warnedRealtimeRefused{false};
std::atomic<bool> g_warnedCpuWrapped{false};
std::atomic<bool> g_warnedSchedulingFailed{false};
std::atomic<bool> g_warnedAffinityFailed{false};
std::atomic<bool> g_notedRealtimeOff{false};

bool firstTime(std::atomic<bool>& flag)
{
    return !flag.exchange(true);
}

void rearmWarnings()
{
    g_warnedRealtimeRefused = false;
    g_warnedCpuWrapped = false;
    g_warnedSchedulingFailed = false;
    g_warnedAffinityFailed = false;
    g_notedRealtimeOff = false;
}

SchedulerBackend& backend()
{
    return g_backendOverride ? *g_backendOverride : linuxSchedulerBackend();
}

[[noreturn]] void fatal(const char* message)
{
    QMessageLogger(__FILE__, __LINE__, nullptr, lcKivThread().categoryName()).fatal("%s", message);
    std::abort();
}

const char* schedulingFailureMessage(int error)
{
    switch (error) {
    case ESRCH:
        return "No thread with the ID thread could be found.";
    case EINVAL:
        return "policy is not a recognized policy, or param does not make sense for the policy.";
    case EPERM:
        return "The caller does not have appropriate privileges to set the specified scheduling policy and "
               "parameters.";
    case EOPNOTSUPP:
        return "tempt was made to set the policy or scheduling parameters to an unsupported value";
    default:
        return "Failed to set thread priority";
    }
}

SchedulingConfig detectedConfig()
{
    static const SchedulingConfig config =
        decideSchedulingConfig(std::getenv("ORVANE_ROOT"), std::getenv(kRealtimeSwitchVariable),
                               ::access(kUnitProductCodePath, F_OK) == 0);
    return config;
}

} // namespace

SchedulingConfig decideSchedulingConfig(const char* orvaneRoot, const char* realtimeSwitch,
                                        bool productCodeFileExists)
{
    SchedulingConfig config;
    config.onUnit = (!orvaneRoot || !*orvaneRoot) && productCodeFileExists;
    const bool switchedOff =
        realtimeSwitch && (strcasecmp(realtimeSwitch, "off") == 0 || std::strcmp(realtimeSwitch, "0") == 0);
    config.realtimeEnabled = !switchedOff;
    return config;
}

SchedulingConfig schedulingConfig()
{
    return g_configOverride ? *g_configOverride : detectedConfig();
}

SchedulingChoice schedulingForLevel(int level, int fifoMin, int fifoMax)
{
    if (level <= kHighestBatchLevel)
        return {SCHED_BATCH, 0};
    const int top = std::min(fifoMax, kHighestFifoPriority);
    int priority = level * top / kLevelSteps + 1;
    priority = std::min(priority, top);
    priority = std::max(priority, fifoMin);
    return {SCHED_FIFO, priority};
}

void applySchedulingLevel(pthread_t thread, int level)
{
    SchedulerBackend& b = backend();
    const SchedulingConfig config = schedulingConfig();
    SchedulingChoice choice = schedulingForLevel(level, b.priorityMin(SCHED_FIFO), b.priorityMax(SCHED_FIFO));

    if (choice.policy == SCHED_FIFO && !config.realtimeEnabled) {
        if (firstTime(g_notedRealtimeOff))
            qCInfo(lcKivThread) << "Real-time scheduling is switched off by" << kRealtimeSwitchVariable
                                << "- real-time threads run under normal scheduling";
        choice = {SCHED_OTHER, 0};
    }

    int error = b.setSchedParam(thread, choice.policy, choice.priority);
    if (error == 0)
        return;
    if (config.onUnit)
        fatal(schedulingFailureMessage(error));

    if (choice.policy == SCHED_FIFO) {
        if (firstTime(g_warnedRealtimeRefused))
            qCWarning(lcKivThread).nospace() << "Real-time scheduling (SCHED_FIFO " << choice.priority
                                             << ") refused: " << std::strerror(error)
                                             << " - real-time threads run under normal scheduling";
        error = b.setSchedParam(thread, SCHED_OTHER, 0);
        if (error == 0)
            return;
    }
    if (firstTime(g_warnedSchedulingFailed))
        qCWarning(lcKivThread) << "Thread scheduling could not be set:" << schedulingFailureMessage(error)
                               << "- the thread keeps its scheduling";
}

void pinCurrentThread(int cpu)
{
    SchedulerBackend& b = backend();
    const SchedulingConfig config = schedulingConfig();
    int target = cpu;
    if (!config.onUnit) {
        const std::vector<int> usable = b.usableCpus();
        if (!usable.empty() && std::find(usable.begin(), usable.end(), cpu) == usable.end()) {
            const int count = int(usable.size());
            target = usable[std::size_t(((cpu % count) + count) % count)];
            if (firstTime(g_warnedCpuWrapped))
                qCWarning(lcKivThread) << "CPU" << cpu << "is not available on this machine; pinning to CPU"
                                       << target << "instead";
        }
    }

    cpu_set_t set;
    CPU_ZERO(&set);
    if (target >= 0 && target < kCpuSetBits)
        CPU_SET(target, &set);
    const pthread_t self = pthread_self();
    if (b.setAffinity(self, set) != 0) {
        if (config.onUnit)
            fatal("Failed setting CPU Affinity");
        if (firstTime(g_warnedAffinityFailed))
            qCWarning(lcKivThread) << "Failed setting CPU Affinity to" << target
                                   << "- the thread is not pinned";
        return;
    }
    cpu_set_t readBack;
    CPU_ZERO(&readBack);
    if (b.getAffinity(self, readBack) != 0) {
        if (config.onUnit)
            fatal("Failed retrieving CPU Affinity");
        if (firstTime(g_warnedAffinityFailed))
            qCWarning(lcKivThread) << "Failed retrieving CPU Affinity";
        return;
    }
    if (lcKivThread().isDebugEnabled())
        qCDebug(lcKivThread) << "CPU Affinity set to:" << target;
}

ScopedSchedulingOverride::ScopedSchedulingOverride(SchedulerBackend* backend, SchedulingConfig config)
{
    g_backendOverride = backend;
    g_configOverride = config;
    rearmWarnings();
}

ScopedSchedulingOverride::~ScopedSchedulingOverride()
{
    g_backendOverride = nullptr;
    g_configOverride.reset();
    rearmWarnings();
}

} // namespace kiv::platform
