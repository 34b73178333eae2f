#include "Rovuve/TrackData/Reader/BeatAudioReader.h"
#include "Rovuve/TrackData/Reader/ElastiqueFader.h"
#include "Rovuve/TrackData/Reader/ElastiqueReader.h"
#include "Rovuve/TrackData/Reader/StretchAheadWorker.h"
#include "Rovuve/TrackData/Reader/tests/AudioMeasures.h"
#include "Rovuve/TrackData/Reader/tests/ToneSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace aheadtest {

using namespace readertest;

constexpr int kBlockFrames = 256;

// Music-like material: two tones, a slow sweep and short bursts, so that a
// block played twice, left out or played at another speed or key shows.
ToneSource material()
{
    return ToneSource(kRate, static_cast<int64_t>(30.0 * kRate), [](int64_t i, int c) {
        const double t = static_cast<double>(i) / kRate;
        const double sweep = std::sin(2.0 * M_PI * (200.0 * t + 40.0 * t * t));
        const double burst = (i % 11025) < 600 ? std::sin(2.0 * M_PI * 1500.0 * t) : 0.0;
        return static_cast<float>(0.2 * std::sin(2.0 * M_PI * (330.0 + 20.0 * c) * t) + 0.2 * sweep + 0.3 * burst);
    });
}

// A key-locked deck at +8 % whose stretcher runs in the block (worker null)
// or ahead on worker.
struct AheadDeck {
    AheadDeck(ToneSource& source, TimeStretchKit::Backing backing, StretchAheadWorker* worker)
        : reader(&source, true, steadyGrid(), backing), stage(reader.stretcher())
    {
        kit().setRunAhead(worker);
        reader.setSampleRate(kRate);
        reader.setMuted(false);
        for (int i = 0; i < 882; ++i)
            reader.skipFrame(0.0);
        stage->speed = speed;
        stage->toStretchedRequested = true;
    }
    ElastiqueReader& kit() { return *stage->stage().reader; }

    void setSpeed(double s)
    {
        speed = s;
        stage->speed = s;
    }
    // What the jump modifiers do: a new beat, and the fader covers the seam.
    void jump(double to)
    {
        beat = to;
        stage->fromHistoryRequested = true;
    }

    // One block of frames; at(frame) runs before each frame, frame counted
    // from the deck's first rendered frame.
    void playBlock(std::vector<float>& out, const std::function<void(AheadDeck&, int)>& at)
    {
        reader.startBlock();
        float frame[2];
        for (int i = 0; i < kBlockFrames; ++i) {
            if (at)
                at(*this, rendered);
            reader.renderFrame(beat, 2, frame);
            out.push_back(frame[0]);
            out.push_back(frame[1]);
            beat += speed / kFramesPerBeat;
            ++rendered;
        }
    }

    BeatAudioReader reader;
    std::shared_ptr<ElastiqueFader> stage;
    double beat = 1.0;
    double speed = 1.08;
    int rendered = 0;
};

struct AheadScript {
    const char* name;
    std::function<void(AheadDeck&, int)> at;
    // The first frame at which the stretcher restarts (a jump, key lock
    // turned back on); -1 when it plays on.
    int firstReset;
};

const AheadScript kScripts[] = {
    {"steady", {}, -1},
    {"tempo change", [](AheadDeck& d, int i) { if (i == 30011) d.setSpeed(0.95); }, -1},
    {"key change", [](AheadDeck& d, int i) { if (i == 30011) d.stage->setPitchFactor(1.12); }, -1},
    {"hot-cue jump", [](AheadDeck& d, int i) { if (i == 30011) d.jump(d.beat + 16.0); }, 30011},
    {"jump back, then tempo and key", [](AheadDeck& d, int i) {
         if (i == 25000) d.jump(d.beat - 1.0);
         if (i == 25100) d.setSpeed(1.02);
         if (i == 40000) d.stage->setPitchFactor(0.94);
     }, 25000},
    {"beat loop", [](AheadDeck& d, int i) { if (i > 10000 && i % 11025 == 0) d.jump(d.beat - 0.5); }, 11025},
    {"key lock off and on", [](AheadDeck& d, int i) {
         if (i == 20000) { d.stage->pitchFollowsSpeed = true; d.stage->toDirectRequested = true; }
         if (i == 35000) { d.stage->pitchFollowsSpeed = false; d.stage->toStretchedRequested = true; }
     }, 35000},
};

struct AheadBacking {
    TimeStretchKit::Backing backing;
    // Whether the engine's reset leaves it as new. Rubber Band's does not:
    // after a reset R2 plays differently depending on how far it had got
    // with the input before it, and R3 depending on the ratios it had
    // before; an in-block render then differs from itself by how far the
    // paced steps had got at the jump. Past a restart such a kit is held to
    // the level of the in-block render, window by window.
    bool cleanReset;
};
const AheadBacking kBackings[] = {{TimeStretchKit::Backing::Fake, true},
                                  {TimeStretchKit::Backing::RubberBandR3ShortFast, false},
                                  {TimeStretchKit::Backing::RubberBandR2Fast, false},
                                  {TimeStretchKit::Backing::SoundTouch, true}};

constexpr int kScriptBlocks = 70000 / kBlockFrames;

// Index of the first sample where a and b differ, -1 when none.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i])
            return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// The largest level difference in dB between a and b over windows of
// `window` interleaved samples from `from` on.
double largestLevelDifferenceDb(const std::vector<float>& a, const std::vector<float>& b, std::size_t from,
                                std::size_t window)
{
    double worst = 0.0;
    for (std::size_t start = from; start + window <= std::min(a.size(), b.size()); start += window) {
        double ea = 0.0, eb = 0.0;
        for (std::size_t i = start; i < start + window; ++i) {
            ea += static_cast<double>(a[i]) * a[i];
            eb += static_cast<double>(b[i]) * b[i];
        }
        worst = std::max(worst, std::fabs(10.0 * std::log10((ea + 1e-12) / (eb + 1e-12))));
    }
    return worst;
}

std::string label(TimeStretchKit::Backing backing, const char* script)
{
    return "ahead-" + std::to_string(static_cast<int>(backing)) + "-" + script;
}

// The kit sees the same calls with the same values whether its blocks run
// in the audio block or ahead of it, so the audio must be the same sample for
// sample, through tempo and key changes, jumps and loops: a block played
// twice or left out at a seam, a factor change applied a block late, or a
// jump that kept a block made for the old position would all show here.
// The worker is driven between blocks, as a worker that keeps up does.
TEST(StretchAhead, PlaysWhatTheBlockWouldHavePlayed)
{
    ToneSource source = material();
    for (const auto& [backing, cleanReset] : kBackings) {
        for (const AheadScript& script : kScripts) {
            SCOPED_TRACE(label(backing, script.name));
            StretchAheadWorker worker; // never started: the test runs its jobs
            AheadDeck inBlock(source, backing, nullptr);
            AheadDeck ahead(source, backing, &worker);
            ASSERT_TRUE(ahead.kit().runsAhead());
            std::vector<float> expected, actual;
            for (int b = 0; b < kScriptBlocks; ++b) {
                inBlock.playBlock(expected, script.at);
                ahead.playBlock(actual, script.at);
                std::thread([&] { worker.runPosted(); }).join();
            }
            const long at = firstDifference(expected, actual);
            auto kept = [&] {
                return audiomeasures::keep(expected, label(backing, script.name) + "-expected") + " " +
                       audiomeasures::keep(actual, label(backing, script.name) + "-actual");
            };
            if (cleanReset || script.firstReset < 0) {
                EXPECT_EQ(at, -1) << "frame " << at / 2 << ": " << kept();
            } else {
                EXPECT_TRUE(at == -1 || at / 2 >= script.firstReset) << "frame " << at / 2 << ": " << kept();
                // Windows of a quarter second (one burst each), past the
                // restart's own fade: R2 restarts a few milliseconds off
                // where it would have from another history.
                EXPECT_LT(largestLevelDifferenceDb(expected, actual, 2 * (script.firstReset + 4410), 2 * 11025), 1.5)
                    << kept();
            }
            EXPECT_GT(ahead.kit().blocksAhead(), 20u);
            EXPECT_GT(audiomeasures::quietestWindow(actual, 2 * 40000, 2 * 4410), 0.05) << "the deck plays";
        }
    }
}

// How ahead-of-time blocks are taken, by who ran them: a worker that keeps
// up leaves the audio thread only the block right after a reset (the kit's
// pre-roll gives too little to play on); a worker that never runs leaves
// every block to the audio thread, and a busy one makes it wait; the audio
// is the same in every case.
TEST(StretchAhead, TheAudioThreadDoesOnlyWhatTheWorkerHasNot)
{
    ToneSource source = material();
    const AheadScript& script = kScripts[3]; // one hot-cue jump
    struct Case {
        const char* name;
        bool drive;        // the test runs the worker's jobs between blocks
        bool start;        // the worker runs as a thread
        bool allInBlock;   // every block on the audio thread
    };
    const Case cases[] = {
        {"worker keeps up", true, false, false},
        {"worker never runs", false, false, true},
        {"worker thread", false, true, false},
    };
    for (const auto backing : {TimeStretchKit::Backing::Fake, TimeStretchKit::Backing::RubberBandR3ShortFast}) {
        std::vector<float> reference;
        {
            AheadDeck inBlock(source, backing, nullptr);
            for (int b = 0; b < kScriptBlocks; ++b)
                inBlock.playBlock(reference, script.at);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(label(backing, c.name));
            StretchAheadWorker worker;
            if (c.start)
                worker.start(StretchAheadWorker::kPriorityLevel);
            std::vector<float> actual;
            {
                AheadDeck deck(source, backing, &worker);
                for (int b = 0; b < kScriptBlocks; ++b) {
                    deck.playBlock(actual, script.at);
                    if (c.drive)
                        std::thread([&] { worker.runPosted(); }).join();
                }
                const ElastiqueReader& kit = deck.kit();
                const uint32_t total = kit.blocksAhead() + kit.blocksInBlock() + kit.blocksWaited();
                EXPECT_GT(total, 20u);
                if (c.allInBlock) {
                    EXPECT_EQ(kit.blocksInBlock(), total);
                } else if (c.drive) {
                    // The start, the jump, and what a reset's first blocks need.
                    EXPECT_LE(kit.blocksInBlock() + kit.blocksWaited(), 8u) << kit.blocksInBlock();
                    EXPECT_GE(kit.blocksAhead(), total - 8u);
                }
            } // destroyed with a job possibly in flight on the thread
            EXPECT_EQ(firstDifference(reference, actual), -1);
            worker.finish();
        }
    }
}

// A kit error in a block run ahead is reported on the audio thread as one in
// the block is: silence, one log line, and the stage recovers.
TEST(StretchAhead, AKitErrorOnTheWorkerFaultsTheStageLikeOneInTheBlock)
{
    ToneSource source = ToneSource::sine(kRate, 6.0, 440.0);
    StretchAheadWorker worker;
    AheadDeck deck(source, TimeStretchKit::Backing::Fake, &worker);
    std::vector<float> out;
    auto drive = [&] { std::thread([&] { worker.runPosted(); }).join(); };
    for (int b = 0; b < 20; ++b) {
        deck.playBlock(out, {});
        drive();
    }
    ASSERT_FALSE(deck.kit().faulted());
    dynamic_cast<FakeTimeStretchKit&>(*deck.kit().kit()).failNextStep(7);
    bool faulted = false;
    for (int b = 0; b < 10 && !faulted; ++b) {
        deck.playBlock(out, {});
        faulted = deck.reader.isFaulted();
        drive();
    }
    EXPECT_TRUE(faulted);
    out.clear();
    for (int b = 0; b < 40; ++b) {
        deck.playBlock(out, {});
        drive();
    }
    EXPECT_FALSE(deck.kit().faulted());
    EXPECT_GT(audiomeasures::quietestWindow(out, out.size() - 2 * 4410, 2 * 2205), 0.2) << "sound is back";
}

// A worker serves a fixed number of readers; one more stays in the audio
// thread's own time and plays all the same, and a slot a reader gave back
// serves the next one.
TEST(StretchAhead, AReaderBeyondTheWorkersSlotsPlaysInTheBlock)
{
    ToneSource source = material();
    StretchAheadWorker worker;
    std::vector<std::unique_ptr<AheadDeck>> decks;
    for (int i = 0; i < StretchAheadWorker::kMaxJobs; ++i) {
        decks.push_back(std::make_unique<AheadDeck>(source, TimeStretchKit::Backing::Fake, &worker));
        ASSERT_TRUE(decks.back()->kit().runsAhead()) << i;
    }
    AheadDeck extra(source, TimeStretchKit::Backing::Fake, &worker);
    EXPECT_FALSE(extra.kit().runsAhead());
    AheadDeck reference(source, TimeStretchKit::Backing::Fake, nullptr);
    std::vector<float> expected, actual;
    for (int b = 0; b < 40; ++b) {
        reference.playBlock(expected, {});
        extra.playBlock(actual, {});
    }
    EXPECT_EQ(firstDifference(expected, actual), -1);
    decks.pop_back();
    EXPECT_TRUE(extra.kit().setRunAhead(&worker));
    EXPECT_TRUE(extra.kit().runsAhead());
}

} // namespace aheadtest
