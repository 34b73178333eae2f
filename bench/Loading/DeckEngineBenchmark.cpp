// The engine's audio block with track decks in the mixer channels, every
// deck playing a five-minute track key-locked at +8 %, four-deck console
// mixer with its channel workers. Blocks of 256 frames at 44.1 kHz are paced
// like a sound card's (one block per 5.8 ms), so decoding and stretching see
// real-time conditions.
// - EngineBlock/decks:N: the block's time as a fraction of its real-time
//   length, p50, p99, p99.9 and max. Goal: four decks under 0.25 at p99.9.
// - EngineBlockSoundTouch/decks:4: the same with the low-cost backing of
//   the stretch stage (SoundTouch) in place of the default (Rubber Band R3).
// - EngineBlockAfterJump: four decks; once a second one deck in turn
//   (allDecks:1 every deck at once) jumps back two beats, as a hot-cue press
//   does; "jump_max" is the largest fraction among the block that carries
//   out the jump and the block after it. Goal: 0.5.
// The blocks run on a thread scheduled as the card's output thread is
// (pinned to its CPU, SCHED_FIFO 49 where the machine grants it; "fifo" says
// whether it did), so that the figures are the engine's, not those of a
// benchmark thread that the machine's other work preempts. With
// ORVANE_BLOCK_TRACE=<prefix> each case writes its per-block trace to
// <prefix><case>.csv (see kiv::BlockTrace).
// - LoadLatency: from the load request (file opened, reader built, track
//   queued for the deck) to the deck having its track (the audio block put
//   it in force) and to its first audible block, for a five-minute MP3 made
//   with the ffmpeg command.
#include "Rovuve/Loading/tests/DeckEngineRig.h"

#include "Rovuve/Audio/Host/ALSACombinedDevice.h"
#include "Rovuve/TrackData/Reader/ElastiqueReader.h"
#include "kivUtils/BlockTrace.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using deckengine::kBlockSeconds;
using deckengine::percentile;
constexpr int kMeasuredBlocks = 5000; // 29 s of audio
constexpr int kBlocksPerSecond = int(deckengine::kRate) / deckengine::kBlockFrames;

const QString& fiveMinuteWav()
{
    static const QString path = deckengine::cachedToneWav("orvane-bench-deck-5min.wav", 300.0);
    return path;
}

const QString& fiveMinuteMp3()
{
    static const QString path = [] {
        const auto file = std::filesystem::temp_directory_path() / "orvane-bench-deck-5min.mp3";
        if (!std::filesystem::exists(file)) {
            const std::string cmd =
                "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                "\"aevalsrc=exprs='0.4*sin(2*PI*440*t)|0.4*sin(2*PI*440*t)':s=44100:d=300\" "
                "-c:a libmp3lame -b:a 192k '" + file.string() + "'";
            if (std::system(cmd.c_str()) != 0)
                return QString();
        }
        return QString::fromStdString(file.string());
    }();
    return path;
}

// Decks 1..n loaded with the five-minute track, key-locked at +8 % and
// playing; returns false when they never became audible.
bool startDecks(deckengine::Rig& rig, const QString& track)
{
    for (int d = 0; d < int(rig.decks.size()); ++d) {
        if (!rig.load(d, track))
            return false;
        rig.setSpeed(d, 1.08, true);
        rig.push(d, PlaybackEvents::Play{});
    }
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        rig.block();
        rig.idle();
        if (rig.peak() > 0.2f)
            return true;
        std::this_thread::sleep_for(std::chrono::duration<double>(kBlockSeconds));
    }
    return false;
}

// The calling thread takes the output thread's CPU and priority; returns
// whether it runs real-time.
bool scheduleAsOutputThread()
{
    ALSACombinedDevice::setupThread(ALSACombinedDevice::kOutputCpu, ALSACombinedDevice::kAudioPriority);
    int policy = 0;
    sched_param param{};
    return pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_FIFO;
}

void dumpTrace(const std::string& name)
{
    const char* prefix = std::getenv("ORVANE_BLOCK_TRACE");
    if (!prefix || !*prefix)
        return;
    const std::string file = std::string(prefix) + name + ".csv";
    if (std::FILE* out = std::fopen(file.c_str(), "w")) {
        kiv::BlockTrace::instance().writeCsv(out);
        std::fclose(out);
    }
}

// Runs paced blocks; before block i, control(i) may queue deck events.
template <class Control>
std::vector<double> pacedBlocks(deckengine::Rig& rig, int count, Control control)
{
    std::vector<double> fractions;
    fractions.reserve(std::size_t(count));
    kiv::BlockTrace::instance().arm(std::size_t(count));
    auto due = Clock::now();
    for (int i = 0; i < count; ++i) {
        control(i);
        deckengine::pacedBlock(rig, due, &fractions, i);
    }
    kiv::BlockTrace::instance().disarm();
    return fractions;
}

void reportFractions(benchmark::State& state, const std::vector<double>& fractions, const std::string& name)
{
    dumpTrace(name);
    // What the decks' kits did inside the blocks: with the kit running
    // ahead, a fallback is a kit block the audio path ran itself, a wait one
    // it waited for the worker to finish.
    double kitWork[kiv::BlockTrace::KitWorkCount] = {};
    for (const auto& r : kiv::BlockTrace::instance().records()) {
        for (int d = 0; d < kiv::BlockTrace::kMaxDecks; ++d) {
            for (int w = 0; w < kiv::BlockTrace::KitWorkCount; ++w)
                kitWork[w] += r.kitWork[d][w];
        }
    }
    state.counters["kit_steps_in_block"] = kitWork[kiv::BlockTrace::KitSteps];
    state.counters["kit_fallbacks"] = kitWork[kiv::BlockTrace::KitFallbacks];
    state.counters["kit_waits"] = kitWork[kiv::BlockTrace::KitWaits];
    state.counters["rt_p50"] = percentile(fractions, 0.5);
    state.counters["rt_p99"] = percentile(fractions, 0.99);
    state.counters["rt_p99.9"] = percentile(fractions, 0.999);
    state.counters["rt_max"] = percentile(fractions, 1.0);
}

void BM_EngineBlock(benchmark::State& state)
{
    deckengine::benchApplication("DeckEngine_bench");
    const QString& track = fiveMinuteWav();
    if (track.isEmpty()) {
        state.SkipWithError("the track could not be written");
        return;
    }
    deckengine::Rig rig(int(state.range(0)), true);
    state.counters["fifo"] = scheduleAsOutputThread() ? 1 : 0;
    if (!startDecks(rig, track)) {
        state.SkipWithError("the decks did not start");
        return;
    }
    std::vector<double> fractions;
    for (auto _ : state)
        fractions = pacedBlocks(rig, kMeasuredBlocks, [](int) {});
    reportFractions(state, fractions, "EngineBlock-decks" + std::to_string(state.range(0)));
}

void BM_EngineBlockSoundTouch(benchmark::State& state)
{
    ElastiqueReader::setDefaultBacking(TimeStretchKit::Backing::SoundTouch);
    BM_EngineBlock(state);
    ElastiqueReader::setDefaultBacking(TimeStretchKit::Backing::RubberBandR3ShortFast);
}

// The stretchers' kit blocks run ahead of the play head on their worker
// instead of inside the audio blocks: for comparison.
void BM_EngineBlockRunAheadStretch(benchmark::State& state)
{
    const bool before = ElastiqueReader::defaultRunAhead();
    ElastiqueReader::setDefaultRunAhead(true);
    BM_EngineBlock(state);
    ElastiqueReader::setDefaultRunAhead(before);
}

void BM_EngineBlockAfterJump(benchmark::State& state)
{
    deckengine::benchApplication("DeckEngine_bench");
    const QString& track = fiveMinuteWav();
    if (track.isEmpty()) {
        state.SkipWithError("the track could not be written");
        return;
    }
    const bool allDecks = state.range(0) != 0;
    deckengine::Rig rig(4, true);
    state.counters["fifo"] = scheduleAsOutputThread() ? 1 : 0;
    if (!startDecks(rig, track)) {
        state.SkipWithError("the decks did not start");
        return;
    }
    std::vector<double> fractions;
    std::vector<int> jumpBlocks;
    for (auto _ : state) {
        jumpBlocks.clear();
        fractions = pacedBlocks(rig, kMeasuredBlocks, [&](int i) {
            if (i % kBlocksPerSecond != kBlocksPerSecond / 2)
                return;
            // Two beats back: audio the deck played a moment ago, as a hot
            // cue's audio is kept decoded. One deck per press, in turn; with
            // allDecks every deck jumps in the same block.
            const int second = i / kBlocksPerSecond;
            for (int d = 0; d < 4; ++d) {
                if (allDecks || d == second % 4)
                    rig.push(d, JumpEvents::Jump(rig.decks[std::size_t(d)]->positionInfo().stackPosition - 2.0));
            }
            jumpBlocks.push_back(i);
        });
    }
    std::vector<double> afterJump;
    for (int i : jumpBlocks) {
        for (int k = i; k < i + 2 && k < int(fractions.size()); ++k)
            afterJump.push_back(fractions[std::size_t(k)]);
    }
    reportFractions(state, fractions, allDecks ? "EngineBlockAfterJump-allDecks1" : "EngineBlockAfterJump-allDecks0");
    state.counters["jumps"] = double(jumpBlocks.size());
    state.counters["jump_p50"] = percentile(afterJump, 0.5);
    state.counters["jump_max"] = percentile(afterJump, 1.0);
}

void BM_LoadLatency(benchmark::State& state)
{
    deckengine::benchApplication("DeckEngine_bench");
    const QString& track = fiveMinuteMp3();
    if (track.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the MP3");
        return;
    }
    deckengine::Rig rig(1, true);
    std::vector<double> requestSeconds, installedSeconds, audibleSeconds;
    for (auto _ : state) {
        rig.decks[0]->unloadTrack();
        rig.block();
        rig.idle();
        const auto start = Clock::now();
        if (!rig.load(0, track)) {
            state.SkipWithError("the MP3 did not open");
            return;
        }
        rig.setSpeed(0, 1.08, true);
        rig.push(0, PlaybackEvents::Play{});
        const auto requested = Clock::now();
        // Blocks at the card's pace until the deck has the track and is heard.
        auto installed = requested;
        bool haveTrack = false;
        auto due = Clock::now();
        for (int i = 0; i < 10 * kBlocksPerSecond; ++i) {
            rig.block();
            if (!haveTrack && rig.decks[0]->hasAudio()) {
                installed = Clock::now();
                haveTrack = true;
            }
            if (haveTrack && rig.peak() > 0.02f)
                break;
            due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kBlockSeconds));
            std::this_thread::sleep_until(due);
        }
        const auto audible = Clock::now();
        rig.idle();
        requestSeconds.push_back(std::chrono::duration<double>(requested - start).count());
        installedSeconds.push_back(std::chrono::duration<double>(installed - start).count());
        audibleSeconds.push_back(std::chrono::duration<double>(audible - start).count());
        state.SetIterationTime(audibleSeconds.back());
    }
    state.counters["request_ms_p50"] = 1000.0 * percentile(requestSeconds, 0.5);
    state.counters["installed_ms_p50"] = 1000.0 * percentile(installedSeconds, 0.5);
    state.counters["audible_ms_p50"] = 1000.0 * percentile(audibleSeconds, 0.5);
    state.counters["audible_ms_max"] = 1000.0 * percentile(audibleSeconds, 1.0);
}

} // namespace

BENCHMARK(BM_EngineBlock)->ArgName("decks")->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineBlockRunAheadStretch)->ArgName("decks")->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineBlockSoundTouch)->ArgName("decks")->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineBlockAfterJump)->ArgName("allDecks")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLatency)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
