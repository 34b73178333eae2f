// The long form of the crash-safety test: 1,000 writers killed with SIGKILL at
// random points inside their write transactions, each followed by an
// integrity check and a count of the committed rows. A failed check stops the
// run with an error.
#include "Librarian/src/Database/tests/CrashCycle.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace
{
void BM_CrashSoak(benchmark::State& state)
{
    char pattern[] = "/tmp/librarian-soak-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::mt19937 random(static_cast<unsigned>(state.range(0)));
    long long committed = 0;
    long long acknowledged = 0;
    const auto mode = state.range(0) == 0 ? librarian::testing::CrashMode::Kill : librarian::testing::CrashMode::DiskFull;
    for (auto _ : state) {
        const auto result = librarian::testing::runCrashCycle(folder, random, mode, committed);
        if (!result.ok) {
            state.SkipWithError(result.failure.c_str());
            break;
        }
        acknowledged += result.acknowledged;
    }
    state.counters["committed"] = static_cast<double>(committed);
    state.counters["acknowledged"] = static_cast<double>(acknowledged);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
} // namespace

BENCHMARK(BM_CrashSoak)->Arg(0)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrashSoak)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);
