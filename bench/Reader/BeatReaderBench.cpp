// One deck's audio block through the beat reader and its stretching stage:
// 256 frames at +8 % tempo with key lock, for each kit backing, in three
// situations:
// - Steady: playing on.
// - AfterJump: every block starts with a jump of 16 beats, reported to the
//   stage as the time-stretching modifier does (restart from history), so
//   each block pays for the stretcher's reset, pre-roll and history refill.
// - Loop32: a 1/32-beat loop (15.6 ms at 120 BPM): the stage plays direct
//   audio (such loops are too short to stretch) and every wrap restarts it
//   from history.
// - FourDecks: four decks playing steadily, started a quarter of a kit block
//   apart; the time is that of all four blocks, the engine's goal being
//   under a quarter of the block at p99.9.
// Each block is timed on its own, in CPU time of the rendering thread (the
// machine's other load and preemption are not the reader's cost); the
// counters give the mean, p99, p99.9 and largest block time as fractions of
// the block's length in real time (256 / 44100 s). The source is a tone held
// in memory, so decoding is not part of the cost.
#include "Rovuve/TrackData/Reader/BeatAudioReader.h"
#include "Rovuve/TrackData/Reader/ElastiqueFader.h"
#include "Rovuve/TrackData/Reader/tests/ToneSource.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using readertest::kFramesPerBeat;
using readertest::kRate;

constexpr int kBlockFrames = 256;
constexpr double kSpeed = 1.08;
constexpr double kBlockSeconds = kBlockFrames / kRate;

enum Situation { Steady = 0, AfterJump = 1, Loop32 = 2, FourDecks = 3 };

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

const ToneSource& tone()
{
    // Ten minutes: the jumps and the steady run never leave it.
    static const ToneSource source = ToneSource::sine(kRate, 600.0, 440.0);
    return source;
}

// One deck: the reader, its stage and its play head.
struct Deck {
    Deck(ToneSource& source, TimeStretchKit::Backing backing, Situation situation, double startBeat)
        : reader(&source, true, readertest::steadyGrid(), backing)
        , stage(*reader.stretcher())
        , situation(situation)
        , beat(startBeat)
        , loopStart(startBeat)
    {
        reader.setSampleRate(kRate);
        reader.setMuted(false);
        stage.speed = kSpeed;
        if (situation == Loop32) {
            stage.pitchFollowsSpeed = false;
            stage.toDirectRequested = true;
        } else {
            stage.toStretchedRequested = true;
        }
    }

    void block()
    {
        const double step = kSpeed / kFramesPerBeat;
        reader.startBlock();
        for (int i = 0; i < kBlockFrames; ++i) {
            reader.renderFrame(beat, 2, out);
            beat += step;
            if (situation == Loop32 && beat >= loopStart + 1.0 / 32.0) {
                beat -= 1.0 / 32.0;
                stage.fromHistoryRequested = true;
            }
        }
        benchmark::DoNotOptimize(out);
    }

    void jump()
    {
        beat += 16.0;
        if (beat > 900.0)
            beat = 4.0;
        stage.fromHistoryRequested = true;
    }

    BeatAudioReader reader;
    ElastiqueFader& stage;
    Situation situation;
    double beat;
    double loopStart;
    float out[2] = {};
};

void BM_DeckBlock(benchmark::State& state)
{
    const auto backing = static_cast<TimeStretchKit::Backing>(state.range(0));
    const auto situation = static_cast<Situation>(state.range(1));
    ToneSource source = tone();
    const int count = situation == FourDecks ? 4 : 1;
    std::vector<std::unique_ptr<Deck>> decks;
    for (int d = 0; d < count; ++d)
        decks.push_back(std::make_unique<Deck>(source, backing, situation == FourDecks ? Steady : situation,
                                               4.0 + 100.0 * d));
    // Settle: the kits' first blocks and the fade to the steady mode; the
    // decks of a group start a quarter of a kit block (about one audio
    // block) apart, so that their heavy blocks do not always coincide.
    for (int d = 0; d < count; ++d)
        for (int i = 0; i < 200 + d; ++i)
            decks[static_cast<std::size_t>(d)]->block();

    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        if (situation == AfterJump)
            decks.front()->jump();
        const double start = threadSeconds();
        for (auto& deck : decks)
            deck->block();
        times.push_back(threadSeconds() - start);
    }
    std::sort(times.begin(), times.end());
    auto at = [&](double q) {
        return times[std::min(times.size() - 1, static_cast<std::size_t>(q * static_cast<double>(times.size())))];
    };
    double sum = 0.0;
    for (double t : times)
        sum += t;
    long faults = 0;
    for (auto& deck : decks)
        faults += deck->reader.faultLog().total();
    state.counters["mean"] = sum / static_cast<double>(times.size()) / kBlockSeconds;
    state.counters["p99"] = at(0.99) / kBlockSeconds;
    state.counters["p99.9"] = at(0.999) / kBlockSeconds;
    state.counters["max"] = times.back() / kBlockSeconds;
    state.counters["faults"] = static_cast<double>(faults);
}

void backingsAndSituations(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"backing", "situation"});
    using B = TimeStretchKit::Backing;
    for (const auto backing : {B::RubberBandR2, B::RubberBandR3, B::RubberBandR3Short, B::SoundTouch,
                               B::RubberBandR2Fast, B::RubberBandR3ShortFast})
        for (const int situation : {Steady, AfterJump, Loop32, FourDecks})
            b->Args({static_cast<int64_t>(backing), situation});
}

} // namespace

// 4000 blocks: 23 s of audio per case, so p99.9 rests on four blocks.
BENCHMARK(BM_DeckBlock)->Apply(backingsAndSituations)->Iterations(4000)->Unit(benchmark::kMicrosecond);
