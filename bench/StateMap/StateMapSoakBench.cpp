// A unit that creates and removes nodes for hours (browser rows, list
// entries, controller nodes): one thread runs one million create/remove
// cycles at a fixed rate, each on a path never used before, while four
// threads look up a fixed set of long-lived paths, as scripts and the engine
// do. The collector thread runs with the application's period.
//
// Counters:
//   rss_start_MiB          resident memory after a warm-up of the same churn
//   rss_middle_MiB         after half of the million cycles
//   rss_end_MiB            after all of them; flat means the table gives
//                          back what it retires
//   rss_peak_MiB           the highest figure sampled during the cycles
//   rss_settled_MiB        after the collector has caught up
//   collector_pending_end  objects waiting in the collector at the end
//   lookup_ns              mean wall time of one getProperty on the lookup
//                          threads during the million cycles
//   lookup_cpu_ns          the same in thread CPU time, which a busy machine
//                          (or the collector's own work) does not inflate
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include "kivUtils/GarbageCollection.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kStablePaths = 1024;
constexpr int kLookupThreads = 4;
constexpr int64_t kWarmUpCycles = 500000;
constexpr int64_t kCycles = 1000000;
constexpr int64_t kSampleEvery = 50000;
// Far above what a unit does (a browser page of rows every few seconds), and
// fixed, so that what the collector holds in flight (rate times its revive
// window) is the same on a quiet and a busy machine.
constexpr int64_t kCyclesPerSecond = 50000;
constexpr int64_t kPaceEvery = 1000;
constexpr int kIdleTickEvery = 256;

// Resident memory after giving the allocator's free pages back, so that the
// figure follows what is allocated rather than the heap's high-water mark.
double residentMiB()
{
    malloc_trim(0);
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string rowPath(int64_t n)
{
    return "/GUI/Browser/List" + std::to_string(n % 8) + "/Row" + std::to_string(n) + "/Title";
}

// Cycles [from, to) at the fixed rate, counted from `epoch` (the time of
// cycle 0).
void churn(StateMap& map, int64_t from, int64_t to, std::chrono::steady_clock::time_point epoch, double& peak)
{
    for (int64_t n = from; n < to; ++n) {
        const std::string path = rowPath(n);
        map.getProperty(path);
        map.removeProperty(path);
        // The engine's idle tick.
        if (n % kIdleTickEvery == 0)
            map.processDeferredNotifications();
        if (n % kSampleEvery == 0)
            peak = std::max(peak, residentMiB());
        if (n % kPaceEvery == 0)
            std::this_thread::sleep_until(epoch + std::chrono::microseconds(n * 1000000 / kCyclesPerSecond));
    }
}

struct Lookups
{
    std::atomic<bool> counting{false};
    std::atomic<bool> done{false};
    std::vector<int64_t> count = std::vector<int64_t>(kLookupThreads, 0);
    std::vector<double> seconds = std::vector<double>(kLookupThreads, 0.0);
    std::vector<double> cpuSeconds = std::vector<double>(kLookupThreads, 0.0);
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void lookUp(const StateMap& map, const std::vector<std::string>& paths, Lookups& lookups, int thread)
{
    StateMap& shared = const_cast<StateMap&>(map);
    size_t i = size_t(thread) * 97;
    const auto burst = [&] {
        for (int k = 0; k < 64; ++k) {
            kiv::refptr<Property> property = shared.getProperty(paths[i++ & (kStablePaths - 1)]);
            benchmark::DoNotOptimize(property.get());
        }
    };
    while (!lookups.counting.load())
        burst();
    int64_t count = 0;
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = threadCpuSeconds();
    while (!lookups.done.load(std::memory_order_relaxed)) {
        burst();
        count += 64;
    }
    lookups.cpuSeconds[size_t(thread)] = threadCpuSeconds() - cpuBegin;
    lookups.seconds[size_t(thread)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    lookups.count[size_t(thread)] = count;
}

void BM_PathTableSoak(benchmark::State& state)
{
    kiv::GarbageCollection collector(kiv::GarbageCollection::kDefaultPeriodMs);
    collector.start();
    {
        const kiv::refptr<StateMap> map(kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>()));
        std::vector<std::string> stable;
        for (int i = 0; i < kStablePaths; ++i) {
            stable.push_back("/Rovuve/Deck" + std::to_string(i % 4 + 1) + "/Control" + std::to_string(i) + "/Value");
            map->getProperty(stable.back());
        }

        for (auto _ : state) {
            Lookups lookups;
            std::vector<std::thread> readers;
            for (int t = 0; t < kLookupThreads; ++t)
                readers.emplace_back([&, t] { lookUp(*map, stable, lookups, t); });

            // Removed properties spend a second or two with the collector
            // (its revive window), so the churn holds that much in flight;
            // the warm-up reaches that steady state before the start figure.
            const auto epoch = std::chrono::steady_clock::now();
            double peak = 0;
            churn(*map, 0, kWarmUpCycles, epoch, peak);
            const double start = residentMiB();
            peak = start;
            lookups.counting.store(true);
            churn(*map, kWarmUpCycles, kWarmUpCycles + kCycles / 2, epoch, peak);
            const double middle = residentMiB();
            churn(*map, kWarmUpCycles + kCycles / 2, kWarmUpCycles + kCycles, epoch, peak);
            const double end = residentMiB();
            const double pendingAtEnd = collector.pendingCount();
            lookups.done.store(true);
            for (std::thread& reader : readers)
                reader.join();
            std::this_thread::sleep_for(std::chrono::milliseconds(3000));
            map->processDeferredNotifications();
            const double settled = residentMiB();

            double nsSum = 0;
            double cpuNsSum = 0;
            int64_t total = 0;
            for (int t = 0; t < kLookupThreads; ++t) {
                const double count = double(std::max<int64_t>(lookups.count[size_t(t)], 1));
                nsSum += lookups.seconds[size_t(t)] * 1e9 / count;
                cpuNsSum += lookups.cpuSeconds[size_t(t)] * 1e9 / count;
                total += lookups.count[size_t(t)];
            }
            state.counters["rss_start_MiB"] = start;
            state.counters["rss_middle_MiB"] = middle;
            state.counters["rss_end_MiB"] = end;
            state.counters["rss_peak_MiB"] = std::max(peak, end);
            state.counters["rss_settled_MiB"] = settled;
            state.counters["lookup_ns"] = nsSum / kLookupThreads;
            state.counters["lookup_cpu_ns"] = cpuNsSum / kLookupThreads;
            state.counters["lookups"] = double(total);
            state.counters["cycles"] = double(kCycles);
            state.counters["live_paths"] = double(map->propertyCount());
            state.counters["collector_pending_end"] = pendingAtEnd;
        }
    }
    collector.shutdown();
}
BENCHMARK(BM_PathTableSoak)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

// Translators are QObjects and the collector names its QThread: both want an
// application object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
