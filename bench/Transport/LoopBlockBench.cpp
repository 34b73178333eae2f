// The audio block of one track deck in the engine while it loops hard, next
// to the same deck playing plainly. The deck plays a five-minute track on a
// 120 BPM grid, key-locked at +8 %, in a one-deck console; blocks of 256
// frames at 44.1 kHz are paced like a sound card's.
// - LoopBlock/mode:0: plain play, for reference.
// - LoopBlock/mode:1: a 1/32-beat loop roll (divider 128, shorter than any
//   roll pad offers: the roll modifier wraps the play head every 345 frames
//   at this tempo, more than once per block).
// - LoopBlock/mode:2: slicer mode with a slice pad held, the slicer window
//   following the music.
// Counters: the block's time as a fraction of its real-time length, p50,
// p99, p99.9 and max. Compare a mode with mode 0 of the same run: the
// machine's other load moves all three alike.
#include "Rovuve/Loading/tests/DeckEngineRig.h"
#include "Rovuve/TrackData/Modifiers/LoopRollModifier.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/SlicerModifier.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using deckengine::percentile;
constexpr int kMeasuredBlocks = 2000; // 11.6 s of audio
constexpr int kRollDivider = 128;     // 4 / 128 = 1/32 beat
constexpr unsigned int kHeldSlice = 2;

const QString& fiveMinuteWav()
{
    static const QString path = deckengine::cachedToneWav("orvane-bench-loop-5min.wav", 300.0);
    return path;
}

// Null when the mode is in force: the roll wraps the play head inside its
// 1/32-beat region, the slicer plays the held slice. Otherwise the numbers
// would measure plain play under the mode's name. Read between blocks, on the
// thread that runs them.
const char* modeNotInForce(deckengine::Rig& rig, int64_t mode, Clock::time_point& due)
{
    PositionModifierStack& stack = rig.decks[0]->positionModifiers();
    const auto inside = [&stack](const kivDj::LoopRegion& region) {
        const double p = stack.position();
        return region.isValid() && p >= region.start && p <= region.end;
    };
    for (int i = 0; i < 20; ++i) {
        deckengine::pacedBlock(rig, due, nullptr, i);
        if (mode == 1) {
            const LoopRollModifier& roll = *stack.loopRollModifier();
            if (roll.divider() != kRollDivider || !inside(roll.roll()))
                return "the loop roll did not take the play head";
        } else if (mode == 2) {
            const SlicerModifier& slicer = *stack.slicerModifier();
            if (!slicer.isActive() || !slicer.isSlicePlaying() || !inside(slicer.activeSlice()))
                return "the slicer is not playing the held slice";
        }
    }
    return nullptr;
}

void BM_LoopBlock(benchmark::State& state)
{
    deckengine::benchApplication("LoopBlock_bench");
    const QString& track = fiveMinuteWav();
    if (track.isEmpty()) {
        state.SkipWithError("the track could not be written");
        return;
    }
    deckengine::Rig rig(1, true);
    if (!rig.load(0, track)) {
        state.SkipWithError("the track did not load");
        return;
    }
    rig.setSpeed(0, 1.08, true);
    PlaybackEvents::Play play;
    play.forced = true;
    rig.push(0, play);
    auto due = Clock::now();
    // Into the track and audible before anything loops.
    bool audible = false;
    for (int i = 0; i < 2000 && !audible; ++i) {
        deckengine::pacedBlock(rig, due, nullptr, i);
        audible = rig.peak() > 0.2f;
    }
    if (!audible) {
        state.SkipWithError("the deck did not start");
        return;
    }
    for (int i = 0; i < 400; ++i)
        deckengine::pacedBlock(rig, due, nullptr, i);

    switch (state.range(0)) {
    case 1: {
        LoopRollEvents::DividerChange roll;
        roll.divider = kRollDivider;
        rig.push(0, roll);
        break;
    }
    case 2:
        rig.push(0, SlicerEvents::Activate{});
        rig.push(0, SlicerEvents::PlaySlice(kHeldSlice));
        break;
    default:
        break;
    }
    for (int i = 0; i < 200; ++i)
        deckengine::pacedBlock(rig, due, nullptr, i);
    if (const char* error = modeNotInForce(rig, state.range(0), due)) {
        state.SkipWithError(error);
        return;
    }

    std::vector<double> fractions;
    for (auto _ : state) {
        fractions.clear();
        fractions.reserve(kMeasuredBlocks);
        for (int i = 0; i < kMeasuredBlocks; ++i)
            deckengine::pacedBlock(rig, due, &fractions, i);
    }
    state.counters["rt_p50"] = percentile(fractions, 0.5);
    state.counters["rt_p99"] = percentile(fractions, 0.99);
    state.counters["rt_p99.9"] = percentile(fractions, 0.999);
    state.counters["rt_max"] = percentile(fractions, 1.0);
}

} // namespace

BENCHMARK(BM_LoopBlock)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
