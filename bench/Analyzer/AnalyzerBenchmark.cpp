// The analyzer's cost: one whole analysis (decoding, beats and tempo, key,
// loudness, both waveforms) of a generated five-minute drum track with a
// chord pad, read from a WAV file through the application's readers.
// - "cpu_fraction": CPU time of the analysing thread over the track's length
//   (one core; the goal is below 0.01). "wall_fraction" is the same in wall
//   time, which other load on the machine inflates.
// - "aubio_cpu_s" / "x_aubio": the CPU time of `aubio tempo` (beats only) on
//   the same file in the same run, and how many times faster the whole
//   analysis is than that. Without the aubio command (package aubio-tools)
//   the comparison is skipped and the label says so.
// The WAV is written once to a temporary folder.
//
// The twenty-minute track (a 60-second loop of 128 BPM, 128 whole beats,
// played twenty times): the CPU fraction again (the goal is below 0.01 per
// core), "peak_rss_mb" the process's peak resident memory after the first
// analysis of it, and "rss_growth_mb" how far the analysis raised it: the
// analysis streams the audio and keeps only its envelopes (a few kB a
// second), so the growth stays a small fraction of the decoded audio
// ("audio_mb").
#include "Analyzer/Analysis.h"
#include "Analyzer/testing/TestSignals.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

constexpr double kTrackSeconds = 300.0;

// A generated drum track written once to the temporary folder, the pattern
// played `repeats` times; empty when it cannot be written.
std::string generatedWav(const char* name, double bpm, double seconds, int repeats)
{
    const auto file = std::filesystem::temp_directory_path() / name;
    if (!std::filesystem::exists(file)) {
        kestrune::testing::DrumPattern pattern;
        pattern.bpm = bpm;
        pattern.seconds = seconds;
        if (!kestrune::testing::writeWav(file.string(), kestrune::testing::drumTrack(pattern), repeats))
            return std::string();
    }
    return file.string();
}

const std::string& fiveMinuteWav()
{
    static const std::string path = generatedWav("kestrune-bench-5min.wav", 126.0, kTrackSeconds, 1);
    return path;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

bool haveAubio()
{
    return std::system("command -v aubio >/dev/null 2>&1") == 0;
}

// CPU seconds of `aubio tempo` on the file; negative when it fails.
double aubioTempoCpuSeconds(const std::string& file)
{
    const double before = childrenCpuSeconds();
    const std::string cmd = "aubio tempo '" + file + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return -1.0;
    return childrenCpuSeconds() - before;
}

// Analyses the file once per iteration: CPU and wall seconds in total, and
// the tempo found. False (and the benchmark skipped) when it cannot.
bool analyseEachIteration(benchmark::State& state, const std::string& file, double& cpu, double& wall, double& bpm)
{
    if (file.empty()) {
        state.SkipWithError("could not write the generated track");
        return false;
    }
    const QString path = QString::fromStdString(file);
    for (auto _ : state) {
        kestrune::AnalysisResult result;
        const double cpuStart = threadCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        const auto outcome = kestrune::analyzeFile(path, kestrune::AnalysisSettings(), result);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        cpu += threadCpuSeconds() - cpuStart;
        if (outcome != kestrune::AnalysisOutcome::Finished) {
            state.SkipWithError("the analysis failed");
            return false;
        }
        bpm = result.bpm;
        benchmark::DoNotOptimize(result);
    }
    return true;
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

constexpr double kLongTrackSeconds = 1200.0;

const std::string& twentyMinuteWav()
{
    static const std::string path = generatedWav("kestrune-bench-20min.wav", 128.0, 60.0, int(kLongTrackSeconds / 60.0));
    return path;
}

void BM_AnalyseTwentyMinuteTrack(benchmark::State& state)
{
    const double rssBefore = peakRssMb();
    double cpu = 0.0, wall = 0.0, bpm = 0.0;
    if (!analyseEachIteration(state, twentyMinuteWav(), cpu, wall, bpm))
        return;
    state.counters["cpu_fraction"] = cpu / double(state.iterations()) / kLongTrackSeconds;
    state.counters["bpm"] = bpm;
    state.counters["peak_rss_mb"] = peakRssMb();
    state.counters["rss_growth_mb"] = peakRssMb() - rssBefore;
    state.counters["audio_mb"] = kLongTrackSeconds * 44100.0 * 2.0 * sizeof(float) / (1024.0 * 1024.0);
}
// First, so that the peak memory before it is the program's own.
BENCHMARK(BM_AnalyseTwentyMinuteTrack)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_AnalyseFiveMinuteTrack(benchmark::State& state)
{
    double cpu = 0.0, wall = 0.0, bpm = 0.0;
    if (!analyseEachIteration(state, fiveMinuteWav(), cpu, wall, bpm))
        return;
    const double runs = double(state.iterations());
    state.counters["cpu_fraction"] = cpu / runs / kTrackSeconds;
    state.counters["wall_fraction"] = wall / runs / kTrackSeconds;
    state.counters["bpm"] = bpm;
    if (!haveAubio()) {
        std::fprintf(stderr, "aubio tempo is not installed (package aubio-tools): comparison skipped\n");
        state.SetLabel("aubio comparison skipped: no aubio command");
        return;
    }
    const double aubio = aubioTempoCpuSeconds(fiveMinuteWav());
    if (aubio < 0.0) {
        state.SetLabel("aubio comparison skipped: aubio tempo failed");
        return;
    }
    state.counters["aubio_cpu_s"] = aubio;
    state.counters["aubio_fraction"] = aubio / kTrackSeconds;
    state.counters["x_aubio"] = cpu > 0.0 ? aubio / (cpu / runs) : 0.0;
}
BENCHMARK(BM_AnalyseFiveMinuteTrack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
