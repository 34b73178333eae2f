// The long form of the list crash test: 1,000 writers killed with SIGKILL
// inside their list edits, each followed by the check of every list's
// numbering and count, of the acknowledged commits and of the file's
// integrity. A failed check stops the run with an error.
#include "Librarian/src/Lists/tests/ListCrashCycle.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace
{
void BM_ListCrashSoak(benchmark::State& state)
{
    char pattern[] = "/tmp/librarian-list-soak-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::mt19937 random(27);
    long long recorded = 0;
    long long acknowledged = 0;
    for (auto _ : state) {
        const auto result = librarian::testing::runListCrashCycle(folder, LIST_CRASH_WRITER, random, recorded);
        if (!result.ok) {
            state.SkipWithError(result.failure.c_str());
            break;
        }
        acknowledged += result.acknowledged;
    }
    state.counters["recorded"] = static_cast<double>(recorded);
    state.counters["acknowledged"] = static_cast<double>(acknowledged);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
} // namespace

BENCHMARK(BM_ListCrashSoak)->Iterations(1000)->Unit(benchmark::kMillisecond);
