// A unit that creates and removes nodes for hours (browser rows, list
// entries, controller nodes): one thread runs one million create/remove
// cycles, each on a path never used before, while four threads look up a
// fixed set of long-lived paths, as scripts and the engine do.
//
// Counters:
//   rss_start_MiB    resident memory after a warm-up of the same churn
//   rss_middle_MiB   after half of them
//   rss_end_MiB      resident memory after the million cycles; flat means
//                    the table gives back what it retires
//   rss_peak_MiB     the highest figure sampled during the cycles
//   rss_settled_MiB  after the collector has caught up (the allocator keeps
//                    freed pages, so this stays near the peak)
//   lookup_ns      mean time of one getProperty on the lookup threads while
//                  the churn runs (wall time per thread / lookups per thread)
//
// The collector thread runs with the application's period, as on the unit.
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include "kivUtils/GarbageCollection.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kStablePaths = 1024;
constexpr int kLookupThreads = 4;
constexpr int64_t kWarmUpCycles = 500000;
constexpr int64_t kCycles = 1000000;
constexpr int64_t kSampleEvery = 50000;

double residentMiB()
{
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

void churn(StateMap& map, int64_t from, int64_t to, double* peak)
{
    for (int64_t n = from; n < to; ++n) {
        const std::string path = rowPath(n);
        map.getProperty(path);
        map.removeProperty(path);
        if (peak && n % kSampleEvery == 0)
            *peak = std::max(*peak, residentMiB());
        // The engine's idle tick runs every few milliseconds on the unit.
        if (n % 256 == 0)
            map.processDeferredNotifications();
    }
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
            // Removed properties spend up to a second or two with the
            // collector (its revive window), so the churn holds that much in
            // flight; the warm-up reaches that steady state before the start
            // figure is taken.
            churn(*map, 0, kWarmUpCycles, nullptr);
            const double start = residentMiB();
            double peak = start;

            std::atomic<bool> go{false};
            std::atomic<bool> done{false};
            std::vector<int64_t> lookups(kLookupThreads, 0);
            std::vector<double> seconds(kLookupThreads, 0.0);
            std::vector<std::thread> readers;
            for (int t = 0; t < kLookupThreads; ++t) {
                readers.emplace_back([&, t] {
                    while (!go.load()) {
                    }
                    size_t i = size_t(t) * 97;
                    int64_t count = 0;
                    const auto begin = std::chrono::steady_clock::now();
                    while (!done.load(std::memory_order_relaxed)) {
                        for (int k = 0; k < 64; ++k) {
                            kiv::refptr<Property> property = map->getProperty(stable[i++ & (kStablePaths - 1)]);
                            benchmark::DoNotOptimize(property.get());
                        }
                        count += 64;
                    }
                    seconds[size_t(t)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
                    lookups[size_t(t)] = count;
                });
            }
            go.store(true);
            churn(*map, kWarmUpCycles, kWarmUpCycles + kCycles / 2, &peak);
            const double middle = residentMiB();
            churn(*map, kWarmUpCycles + kCycles / 2, kWarmUpCycles + kCycles, &peak);
            done.store(true);
            for (std::thread& reader : readers)
                reader.join();
            const double end = residentMiB();
            std::this_thread::sleep_for(std::chrono::milliseconds(3000));
            map->processDeferredNotifications();
            const double settled = residentMiB();

            double nsSum = 0;
            int64_t total = 0;
            for (int t = 0; t < kLookupThreads; ++t) {
                nsSum += seconds[size_t(t)] * 1e9 / double(std::max<int64_t>(lookups[size_t(t)], 1));
                total += lookups[size_t(t)];
            }
            state.counters["rss_start_MiB"] = start;
            state.counters["rss_middle_MiB"] = middle;
            state.counters["rss_end_MiB"] = end;
            state.counters["rss_peak_MiB"] = std::max(peak, end);
            state.counters["rss_settled_MiB"] = settled;
            state.counters["lookup_ns"] = nsSum / kLookupThreads;
            state.counters["lookups"] = double(total);
            state.counters["cycles"] = double(kCycles);
            state.counters["live_paths"] = double(map->propertyCount());
            state.counters["collector_pending"] = double(collector.pendingCount());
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
