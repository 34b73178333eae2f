#include "Rovuve/TrackData/Reader/BeatAudioReader.h"
#include "Rovuve/TrackData/Reader/ElastiqueFader.h"
#include "Rovuve/TrackData/Reader/ElastiqueReader.h"
#include "Rovuve/TrackData/Reader/tests/AudioMeasures.h"
#include "Rovuve/TrackData/Reader/tests/ToneSource.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace readertest;

// A deck's reader with its stage over a tone, playing at a tempo factor;
// between frames a script may act on the stage (as the time-stretching
// modifier does).
struct Deck {
    explicit Deck(ToneSource& source, TimeStretchKit::Backing backing = TimeStretchKit::Backing::Fake)
        : reader(&source, true, steadyGrid(), backing), stage(reader.stretcher())
    {
        reader.setSampleRate(kRate);
        reader.setMuted(false);
        for (int i = 0; i < 882; ++i)
            reader.skipFrame(0.0);
    }

    // Renders frames output frames; at[frame] runs before that frame.
    std::vector<float> play(int frames, const std::function<void(int)>& at = {})
    {
        std::vector<float> left(static_cast<std::size_t>(frames));
        playInto(left, at);
        return left;
    }
    void playInto(std::vector<float>& left, const std::function<void(int)>& at)
    {
        const int frames = static_cast<int>(left.size());
        float out[2];
        for (int i = 0; i < frames; ++i) {
            if (i % 256 == 0)
                reader.startBlock();
            if (at)
                at(i);
            reader.renderFrame(beat, 2, out);
            left[static_cast<std::size_t>(i)] = out[0];
            beat += speed / kFramesPerBeat;
        }
    }

    BeatAudioReader reader;
    std::shared_ptr<ElastiqueFader> stage;
    double beat = 1.0;
    double speed = 1.0;
};

ElastiqueReader& kitReader(Deck& deck)
{
    return *deck.stage->stage().reader;
}

FakeTimeStretchKit& fakeKit(Deck& deck)
{
    return dynamic_cast<FakeTimeStretchKit&>(*kitReader(deck).kit());
}

} // namespace

// The fake kit passes audio through unchanged at ratio 1, so direct and
// stretched audio agree and any click is the fader's own.
TEST(ElastiqueFader, ModeCrossfadesShowNoStep)
{
    ToneSource source = ToneSource::sine(kRate, 6.0, 40.0);
    struct Case {
        const char* name;
        std::function<void(ElastiqueFader&)> request;
        ElastiqueFader::Mode during;
        ElastiqueFader::Mode after;
    };
    const Case cases[] = {
        {"direct to stretched", [](ElastiqueFader& f) { f.toStretchedRequested = true; },
         ElastiqueFader::Mode::DirectToStretched, ElastiqueFader::Mode::Stretched},
        {"stretched to direct", [](ElastiqueFader& f) { f.toDirectRequested = true; },
         ElastiqueFader::Mode::StretchedToDirect, ElastiqueFader::Mode::Direct},
        {"stretched to direct, continuing", [](ElastiqueFader& f) { f.toDirectContinuingRequested = true; },
         ElastiqueFader::Mode::StretchedToDirectContinuing, ElastiqueFader::Mode::Direct},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Deck deck(source);
        // Stretched cases start from the steady stretched mode.
        if (c.during != ElastiqueFader::Mode::DirectToStretched) {
            deck.stage->toStretchedRequested = true;
            deck.play(2000);
            ASSERT_EQ(deck.stage->mode(), ElastiqueFader::Mode::Stretched);
        } else {
            deck.play(2000);
        }
        ElastiqueFader::Mode seen = ElastiqueFader::Mode::Direct;
        const auto left = deck.play(4000, [&](int i) {
            if (i == 1000)
                c.request(*deck.stage);
            if (i == 1050)
                seen = deck.stage->mode();
        });
        EXPECT_EQ(seen, c.during);
        EXPECT_EQ(deck.stage->mode(), c.after);
        const double step = audiomeasures::largestStep(left, 900, 1300);
        EXPECT_LT(audiomeasures::dbfs(step), -60.0) << "largest step " << step;
        EXPECT_GT(audiomeasures::quietestWindow(left, 900, 100), 0.01) << "no gap in the fade";
    }
}

TEST(ElastiqueFader, TheRequestedSpeedMapsToTheStretchersRatio)
{
    ToneSource source = ToneSource::sine(kRate, 2.0, 440.0);
    struct Case {
        double speed;
        bool pitchFollowsSpeed;
        double ratio;
    };
    const Case cases[] = {
        {1.08, false, 1.0 / 1.08},
        {1.08, true, 1.0},    // key lock off: the stretcher runs at 1.0
        {3.0, false, 0.45},   // limited
        {0.0005, false, 1000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        Deck deck(source);
        deck.stage->speed = c.speed;
        deck.stage->pitchFollowsSpeed = c.pitchFollowsSpeed;
        deck.stage->toStretchedRequested = true;
        deck.play(300);
        EXPECT_DOUBLE_EQ(kitReader(deck).ratio, c.ratio);
    }
}

TEST(ElastiqueFader, AStandingPositionRepeatsTheLastFrameAndAJumpResyncsTheReader)
{
    ToneSource source = ToneSource::sine(kRate, 4.0, 440.0);
    Deck deck(source);
    deck.stage->toStretchedRequested = true;
    deck.play(3000);
    ASSERT_EQ(deck.stage->mode(), ElastiqueFader::Mode::Stretched);

    // Standing still: the same frame again, and the stretcher does not move.
    deck.speed = 0.0;
    deck.play(1);
    const double standing = kitReader(deck).outputPosition;
    const float last = deck.stage->lastFrame()[0];
    const auto still = deck.play(50);
    EXPECT_EQ(still.front(), last);
    EXPECT_EQ(still.back(), last);
    EXPECT_EQ(kitReader(deck).outputPosition, standing);

    // 9.9 frames off where the reader stands: no reset; 10: reset there.
    struct Case {
        double frames;
        bool resync;
    };
    for (const Case c : {Case{9.9, false}, Case{10.0, true}}) {
        SCOPED_TRACE(c.frames);
        ElastiqueReader& r = kitReader(deck);
        const double before = deck.stage->stage().lastResyncPosition;
        const double t = (r.outputPosition + 1.0) / r.ratio + c.frames;
        float out[2];
        deck.stage->renderStretchedFrame(2, out, t);
        EXPECT_EQ(deck.stage->stage().lastResyncPosition != before, c.resync);
        if (c.resync) {
            EXPECT_EQ(deck.stage->stage().lastResyncPosition, t);
        }
    }
}

TEST(ElastiqueFader, ATurnWhileStretchedFadesFromTheStretchedHistory)
{
    ToneSource source = ToneSource::sine(kRate, 4.0, 40.0);
    Deck deck(source);
    deck.stage->toStretchedRequested = true;
    deck.play(3000);
    ASSERT_TRUE(deck.stage->stretchedActive);
    std::vector<ElastiqueFader::Mode> modes;
    deck.play(300, [&](int i) {
        if (i == 10) {
            // What the time-stretching modifier does on a direction change.
            deck.stage->fillHistoryStretched();
            deck.stage->fromHistoryRequested = true;
        }
        modes.push_back(deck.stage->mode());
    });
    EXPECT_EQ(deck.stage->historyFrames(), 0);
    EXPECT_EQ(modes[11], ElastiqueFader::Mode::HistoryToStretched);
    EXPECT_EQ(modes[110], ElastiqueFader::Mode::HistoryToStretched);
    EXPECT_EQ(modes[112], ElastiqueFader::Mode::Stretched);
    EXPECT_EQ(deck.stage->mode(), ElastiqueFader::Mode::Stretched);
}

TEST(ElastiqueReader, SizesItsBlocksForTheRateAndKeepsThePitchProduct)
{
    struct Case {
        double rate;
        int capacity;
    };
    for (const Case c : {Case{44100.0, 41060}, Case{48000.0, 41060}, Case{22050.0, 20580}, Case{96000.0, 82020}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(ElastiqueReader::blockCapacityFor(4096, c.rate), c.capacity);
    }

    ToneSource source = ToneSource::sine(kRate, 2.0, 440.0);
    ElastiqueReader reader(&source, 2, TimeStretchKit::Backing::Fake);
    reader.setSampleRate(22050.0);
    // The kit may return its whole capacity at once: the blocks take it.
    EXPECT_GE(reader.blockCapacity(), reader.kit()->outputCapacity());

    reader.setSampleRate(kRate);
    reader.requestedRatio = 0.45;
    reader.pitchFactor = 0.1f;
    reader.reset(100.0);
    EXPECT_FLOAT_EQ(reader.kitStretchValue(), 0.45f);
    EXPECT_NEAR(reader.kitPitchValue(), 0.11333f, 1e-4) << "raised so that the product is 0.051";
    EXPECT_EQ(dynamic_cast<FakeTimeStretchKit*>(reader.kit())->stretch(), 0.45f);

    // A ratio change moves both blocks and the output position together.
    const double current = reader.current().start;
    const double next = reader.next().start;
    const double position = reader.outputPosition;
    reader.requestedRatio = 0.9;
    reader.applyRatio();
    const double shift = reader.outputPosition - position;
    EXPECT_DOUBLE_EQ(reader.outputPosition, position * 2.0);
    EXPECT_NEAR(reader.current().start, current + shift, 1.0);
    EXPECT_NEAR(reader.next().start, next + shift, 1.0);
    const double fraction = reader.outputPosition - std::trunc(reader.outputPosition);
    EXPECT_DOUBLE_EQ(reader.current().start - std::trunc(reader.current().start), fraction);
}

TEST(ElastiqueReader, AFactorChangeWaitsForFourThousandFramesUnlessTheReaderResets)
{
    ToneSource source = ToneSource::sine(kRate, 4.0, 440.0);
    ElastiqueReader reader(&source, 2, TimeStretchKit::Backing::Fake);
    reader.setSampleRate(kRate);
    reader.pitchFactor = 1.5f;
    reader.updateFactors(false);
    EXPECT_EQ(reader.lastSentPitch(), 1.0f) << "too soon after the reset";
    for (int i = 0; i < ElastiqueReader::kFactorIntervalFrames; ++i)
        reader.frameRendered();
    reader.updateFactors(false);
    EXPECT_EQ(reader.lastSentPitch(), 1.5f);
    reader.pitchFactor = 0.5f;
    reader.reset(0.0);
    EXPECT_FLOAT_EQ(reader.kitPitchValue(), 0.5f) << "a reset sends at once";
}

TEST(BeatAudioReader, RenderFaultsSilenceTheBlockLogOnceAndTheStageRecovers)
{
    ToneSource source = ToneSource::sine(kRate, 6.0, 440.0);
    struct Case {
        const char* name;
        std::function<void(Deck&)> inject;
        bool silent;
        const char* line;
    };
    const Case cases[] = {
        {"kit step error", [](Deck& d) { fakeKit(d).failNextStep(7); }, true, "error during Elastique ProcessData!"},
        {"grid overflow", [](Deck& d) { d.beat = 1e300; }, true, "outside the grid's frame range"},
        {"not a number", [](Deck& d) { d.beat = std::numeric_limits<double>::quiet_NaN(); }, true,
         "outside the grid's frame range"},
        // An input error is retried with the next frame: sound goes on.
        {"kit input error", [](Deck& d) { fakeKit(d).failNextInput(3); }, false, "ProcessData(...) error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::testing::LogCapture log;
        Deck deck(source);
        // The kit's blocks in the audio thread's time, so that a step error
        // falls in the block that runs the step (a kit running ahead reports
        // it in the block that takes the kit block: see StretchAhead).
        kitReader(deck).setRunAhead(nullptr);
        deck.stage->speed = 1.08;
        deck.speed = 1.08;
        deck.stage->toStretchedRequested = true;
        deck.play(256 * 20);
        ASSERT_EQ(deck.stage->mode(), ElastiqueFader::Mode::Stretched);
        const double resume = deck.beat;

        // The fault comes mid-block; the block is 256 frames.
        std::vector<float> block = deck.play(256, [&](int i) {
            if (i == 100)
                c.inject(deck);
        });
        const bool quiet = audiomeasures::quietestWindow(block, 160, 96) == 0.0;
        EXPECT_EQ(quiet, c.silent);
        deck.beat = resume + 257 * 1.08 / kFramesPerBeat;

        // Sound returns in the next blocks (through a fade).
        const auto after = deck.play(256 * 8);
        EXPECT_GT(audiomeasures::quietestWindow(after, 256 * 4, 256), 0.2);
        deck.reader.idle();
        deck.reader.idle();
        EXPECT_EQ(log.count(QtWarningMsg, c.line), 1) << log.texts().join("\n").toStdString();
        EXPECT_EQ(log.count(QtWarningMsg), 1);
    }
}

TEST(BeatAudioReader, AStageWithoutKitIsRefusedOnTheLoadThread)
{
    ToneSource source = ToneSource::sine(kRate, 1.0, 440.0);
    kiv::testing::LogCapture log;
    BeatAudioReader reader(&source, true, steadyGrid(), TimeStretchKit::Backing::RubberBandR2);
    EXPECT_THROW(reader.setSampleRate(0.0), std::runtime_error);
    EXPECT_EQ(log.count(QtCriticalMsg, "Elastique creation failed with error:"), 1);
    // Stretched rendering through it gives silence and a log line, not a crash.
    reader.setMuted(false);
    reader.stretcher()->toStretchedRequested = true;
    float out[2] = {1.0f, 1.0f};
    for (int i = 0; i < 10; ++i) {
        reader.renderFrame(1.0 + i / kFramesPerBeat, 2, out);
        EXPECT_EQ(out[0], 0.0f);
    }
    reader.idle();
    EXPECT_EQ(log.count(QtWarningMsg, "no time-stretching kit"), 1);
}

// Everything a deck's audio thread does with its reader, for each backing:
// steady play, key lock on and off, a jump, a turn, a fault and its recovery,
// playing past the end, a new output rate whose kit was built off the audio
// thread, and a key shift.
TEST(BeatAudioReader, TheAudioThreadNeitherAllocatesNorLocks)
{
    ToneSource source = ToneSource::sine(kRate, 20.0, 440.0);
    const TimeStretchKit::Backing backings[] = {
        TimeStretchKit::Backing::Fake, TimeStretchKit::Backing::RubberBandR2, TimeStretchKit::Backing::RubberBandR3,
        TimeStretchKit::Backing::RubberBandR3ShortFast, TimeStretchKit::Backing::SoundTouch};
    for (const auto backing : backings) {
        SCOPED_TRACE(static_cast<int>(backing));
        Deck deck(source, backing);
        deck.stage->speed = 1.08;
        deck.speed = 1.08;
        deck.stage->toStretchedRequested = true;
        deck.play(44100); // warm up: the kit's first blocks
        ASSERT_TRUE(deck.reader.stretcher()->prepareSampleRate(48000.0));
        const TimeStretchKit* former = kitReader(deck).kit();

        kiv::testing::RealtimeCounts counts;
        std::vector<float> output(44100 * 3);
        std::function<void(int)> script = [&](int i) {
                ElastiqueFader& f = *deck.stage;
                switch (i) {
                case 20000: f.pitchFollowsSpeed = true; f.toDirectRequested = true; break;
                case 30000: f.pitchFollowsSpeed = false; f.toStretchedRequested = true; break;
                case 40000: deck.beat += 8.0; f.fromHistoryRequested = true; break;
                case 50000: f.fillHistoryStretched(); f.fromHistoryRequested = true;
                            f.setDirection(1, deck.reader.samplePosition()); break;
                case 60000: f.setDirection(0, 0.0); f.fromHistoryRequested = true; break;
                case 70000: deck.beat = 1e300; break;
                case 70001: deck.beat = 10.0; break;
                case 75000: deck.beat = 39.95; break; // runs past the end of the track
                case 80000: deck.reader.setSampleRate(48000.0); break;
                case 90000: f.setPitchFactor(1.2); break;
                default: break;
                }
            };
        std::thread audio([&] {
            kiv::testing::ScopedRealtimeWatch watch;
            deck.playInto(output, script);
            counts = watch.stop();
        });
        audio.join();
        EXPECT_EQ(counts.allocations, 0);
        EXPECT_EQ(counts.locks, 0);
        EXPECT_EQ(kitReader(deck).lastOutputRate(), 48000.0);
        EXPECT_NE(kitReader(deck).kit(), former) << "the prepared kit was taken over";
        deck.reader.idle(); // frees the former kit off the audio thread
    }
}

// After a jump the stretcher restarts with little or no output of its own
// (its latency): the reader makes the next blocks at once rather than pacing
// them, so the jump is followed by sound, not by a gap of a block's length.
// A float file may hold NaN and infinities; none reaches the kit (whose
// spectral history would keep it) nor the mix: the stretch stage plays them
// as silence, logs it, and the tone around them plays on.
TEST(ElastiqueReader, NonFiniteSourceSamplesNeverReachTheKitNorTheOutput)
{
    constexpr int64_t kBadFrom = 30000;
    ToneSource source(kRate, static_cast<int64_t>(4.0 * kRate), [](int64_t i, int) {
        if (i >= kBadFrom && i < kBadFrom + 100)
            return std::numeric_limits<float>::quiet_NaN();
        if (i >= kBadFrom + 100 && i < kBadFrom + 110)
            return i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        return 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / kRate));
    });
    const TimeStretchKit::Backing backings[] = {TimeStretchKit::Backing::Fake,
                                                TimeStretchKit::Backing::RubberBandR3ShortFast,
                                                TimeStretchKit::Backing::RubberBandR2Fast,
                                                TimeStretchKit::Backing::SoundTouch};
    for (const auto backing : backings) {
        SCOPED_TRACE(static_cast<int>(backing));
        kiv::testing::LogCapture log;
        Deck deck(source, backing);
        deck.stage->speed = 1.08;
        deck.speed = 1.08;
        deck.stage->toStretchedRequested = true;
        // Two seconds at +8 %: well past the bad samples (0.7 s in).
        const auto out = deck.play(88200);
        const auto bad = std::find_if(out.begin(), out.end(), [](float v) { return !std::isfinite(v); });
        EXPECT_EQ(bad, out.end()) << "at frame " << (bad - out.begin());
        if (backing == TimeStretchKit::Backing::Fake)
            EXPECT_FALSE(fakeKit(deck).tookNonFinite());
        // The tone plays on after them.
        EXPECT_GT(audiomeasures::quietestWindow(out, 60000, 256 * 40), 0.2) << audiomeasures::keep(out, "non-finite");
        deck.reader.idle();
        EXPECT_EQ(log.count(QtWarningMsg, "non-finite source samples played as silence"), 1)
            << log.texts().join("\n").toStdString();
    }
}

// A kit whose output turns non-finite (its state went bad) is not heard: the
// samples play as silence, the kit restarts where the play head is, and the
// sound comes back.
TEST(ElastiqueReader, AKitGivingNonFiniteOutputRestartsAndIsNotHeard)
{
    ToneSource source = ToneSource::sine(kRate, 6.0, 440.0);
    kiv::testing::LogCapture log;
    Deck deck(source);
    deck.stage->speed = 1.08;
    deck.speed = 1.08;
    deck.stage->toStretchedRequested = true;
    deck.play(256 * 20);
    ASSERT_EQ(deck.stage->mode(), ElastiqueFader::Mode::Stretched);
    const int resets = fakeKit(deck).resets();
    fakeKit(deck).poisonNextOutput();
    const auto out = deck.play(256 * 20);
    const auto bad = std::find_if(out.begin(), out.end(), [](float v) { return !std::isfinite(v); });
    EXPECT_EQ(bad, out.end()) << "at frame " << (bad - out.begin());
    EXPECT_EQ(fakeKit(deck).resets(), resets + 1);
    EXPECT_GT(audiomeasures::quietestWindow(out, 256 * 12, 256 * 8), 0.2) << audiomeasures::keep(out, "poisoned");
    deck.reader.idle();
    EXPECT_EQ(log.count(QtWarningMsg, "non-finite time-stretched samples played as silence"), 1)
        << log.texts().join("\n").toStdString();
}

TEST(ElastiqueReader, AJumpIsFollowedBySoundNotByAGap)
{
    ToneSource source = ToneSource::sine(kRate, 20.0, 440.0);
    const TimeStretchKit::Backing backings[] = {
        TimeStretchKit::Backing::RubberBandR2, TimeStretchKit::Backing::RubberBandR2Fast,
        TimeStretchKit::Backing::RubberBandR3ShortFast, TimeStretchKit::Backing::SoundTouch};
    for (const auto backing : backings) {
        SCOPED_TRACE(static_cast<int>(backing));
        Deck deck(source, backing);
        deck.stage->speed = 1.08;
        deck.speed = 1.08;
        deck.stage->toStretchedRequested = true;
        deck.play(44100);
        deck.beat += 8.0;
        deck.stage->fromHistoryRequested = true;
        const auto after = deck.play(2000);
        EXPECT_GT(audiomeasures::quietestWindow(after, 0, 200), 0.005)
            << audiomeasures::keep(after, "after-jump-" + std::to_string(static_cast<int>(backing)));
        EXPECT_GT(audiomeasures::quietestWindow(after, 1000, 200), 0.2);
    }
}
// The stretcher's latency is hidden: a key-locked deck plays a sound where
// the grid has it, not tens of milliseconds late. (The onset is found where
// the fade-in of the stretched sound passes a fifth of its level.)
TEST(ElastiqueReader, KeyLockedAudioIsInTimeWithThePlayHead)
{
    ToneSource source(kRate, 441000, [](int64_t i, int) {
        return i < 88200 ? 0.0f : 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / kRate));
    });
    struct Case {
        TimeStretchKit::Backing backing;
        double toleranceMs;
    };
    const Case cases[] = {{TimeStretchKit::Backing::RubberBandR2, 5.0},
                          {TimeStretchKit::Backing::RubberBandR2Fast, 5.0},
                          {TimeStretchKit::Backing::RubberBandR3ShortFast, 5.0},
                          {TimeStretchKit::Backing::RubberBandR3, 1.0},
                          {TimeStretchKit::Backing::SoundTouch, 12.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.backing));
        Deck deck(source, c.backing);
        deck.beat = 0.0;
        deck.stage->speed = 1.08;
        deck.speed = 1.08;
        deck.stage->toStretchedRequested = true;
        const auto out = deck.play(100000);
        const auto onset = std::find_if(out.begin(), out.end(), [](float v) { return std::fabs(v) > 0.1f; });
        ASSERT_NE(onset, out.end());
        const double lateMs = (static_cast<double>(onset - out.begin()) - 88200.0 / 1.08) / (kRate / 1000.0);
        EXPECT_GT(lateMs, -1.0);
        EXPECT_LT(lateMs, c.toleranceMs);
    }
}

// Key lock on two synced decks: each plays at one speed and then, a second
// later, at the speed sync gives it. Its bursts must stay where the play
// head has them, whatever the speeds: the stretcher still holds audio taken
// at the old speed when the speed changes, and starts off its reported delay
// when it starts away from speed 1. (A burst's time is the centre of its
// energy: the stretcher smears its edges over its window.)
TEST(ElastiqueReader, KeyLockedBurstsStayOnThePlayHeadThroughSpeedChanges)
{
    constexpr int64_t kBurstFrames = 2000;
    ToneSource source(kRate, 441000 * 2, [](int64_t i, int) {
        return i % 22050 < kBurstFrames ? 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / kRate)) : 0.0f;
    });
    struct Case {
        double first;
        double then;
    };
    const Case cases[] = {{1.0, 0.952}, {1.0, 1.05}, {0.952, 1.0}, {1.05, 1.0}, {0.952, 0.952}, {1.05, 1.05}};
    constexpr double kToleranceMs = 1.0;
    constexpr int kFrames = 44100 * 9;
    constexpr int kChangeAt = 44100;
    constexpr int kMeasureFrom = 44100 * 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.then));
        Deck deck(source, TimeStretchKit::Backing::RubberBandR2Fast);
        deck.beat = 0.5;
        deck.speed = deck.stage->speed = c.first;
        deck.stage->toStretchedRequested = true;
        std::vector<float> out(static_cast<std::size_t>(kFrames));
        std::vector<double> beats(static_cast<std::size_t>(kFrames));
        float frame[2];
        for (int i = 0; i < kFrames; ++i) {
            if (i == kChangeAt)
                deck.speed = deck.stage->speed = c.then;
            if (i % 256 == 0)
                deck.reader.startBlock();
            beats[std::size_t(i)] = deck.beat;
            deck.reader.renderFrame(deck.beat, 2, frame);
            out[std::size_t(i)] = frame[0];
            deck.beat += deck.speed / kFramesPerBeat;
        }
        const double centre = (kBurstFrames / 2.0) / kFramesPerBeat;
        int measured = 0;
        for (int k = 1; k < 40; ++k) {
            const double b = k + centre;
            const auto at = std::adjacent_find(beats.begin() + kMeasureFrom, beats.end(),
                                               [&](double x, double y) { return x <= b && y > b; });
            if (at == beats.end() || at - beats.begin() + 5000 >= kFrames)
                continue;
            const auto i = at - beats.begin();
            const double expected = double(i) + (b - *at) / (*(at + 1) - *at);
            double sum = 0.0;
            double weighted = 0.0;
            for (auto j = i - 5000; j < i + 5000; ++j) {
                const double e = double(out[std::size_t(j)]) * out[std::size_t(j)];
                sum += e;
                weighted += e * double(j);
            }
            ASSERT_GT(sum, 0.0);
            EXPECT_LT(std::fabs(weighted / sum - expected) / (kRate / 1000.0), kToleranceMs) << "burst " << k;
            ++measured;
        }
        EXPECT_GE(measured, 6);
    }
}

// The same on a click track (a 32-frame full-scale click cut into a 660 Hz
// tone on every beat), the material the decks are synced by. A click is
// timed by matching the unstretched click against what is left when the tone
// is taken away. R2 smears each click over its window, and no onset of its
// clicks is exact: they scatter by up to about 6 ms around where the play
// head has them, while their mean stays within 2 ms. R3 keeps each click
// sharp, within half a millisecond of its mean. A position error (the
// stretcher's latency, its start when slowed down, or old-speed audio
// counted wrong) moves the mean; the smear does not.
TEST(ElastiqueReader, KeyLockedClicksStayOnThePlayHeadOnAverage)
{
    constexpr int kClick = 32;
    constexpr double kTone = 660.0;
    ToneSource source(kRate, 441000 * 3, [](int64_t i, int) {
        return i % 22050 < kClick ? 0.98f : 0.5f * static_cast<float>(std::sin(2.0 * M_PI * kTone * i / kRate));
    });
    struct Case {
        TimeStretchKit::Backing backing;
        double first;
        double then;
        double meanMs;
        double smearMs;
    };
    constexpr auto kR2 = TimeStretchKit::Backing::RubberBandR2Fast;
    constexpr auto kR3 = TimeStretchKit::Backing::RubberBandR3;
    const Case cases[] = {{kR2, 1.0, 0.952, 2.0, 6.5},    {kR2, 1.0, 1.05, 2.0, 6.5},    {kR2, 0.952, 1.0, 2.0, 6.5},
                          {kR2, 1.05, 1.0, 2.0, 6.5},     {kR2, 0.952, 0.952, 2.0, 6.5}, {kR2, 1.05, 1.05, 2.0, 6.5},
                          {kR2, 0.952, 1.0286, 2.0, 6.5}, {kR2, 1.0, 1.08, 2.0, 6.5},
                          {kR3, 1.0, 0.952, 0.5, 1.0},    {kR3, 0.952, 0.952, 0.5, 1.0}, {kR3, 0.952, 1.0, 0.5, 1.0},
                          {kR3, 1.05, 1.0, 0.5, 1.0},     {kR3, 0.952, 1.0286, 0.5, 1.0}, {kR3, 1.0, 1.08, 0.5, 1.0}};
    constexpr int kFrames = 44100 * 26;
    constexpr int kChangeAt = 44100 * 3;
    constexpr int kMeasureFrom = kChangeAt + 44100;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.backing)) + ": " + std::to_string(c.first) + " then "
                     + std::to_string(c.then));
        Deck deck(source, c.backing);
        deck.beat = 0.5;
        deck.speed = deck.stage->speed = c.first;
        deck.stage->toStretchedRequested = true;
        std::vector<float> out(static_cast<std::size_t>(kFrames));
        std::vector<double> beats(static_cast<std::size_t>(kFrames));
        float frame[2];
        for (int i = 0; i < kFrames; ++i) {
            if (i == kChangeAt)
                deck.speed = deck.stage->speed = c.then;
            if (i % 256 == 0)
                deck.reader.startBlock();
            beats[std::size_t(i)] = deck.beat;
            deck.reader.renderFrame(deck.beat, 2, frame);
            out[std::size_t(i)] = frame[0];
            deck.beat += deck.speed / kFramesPerBeat;
        }
        double sum = 0.0;
        int measured = 0;
        for (int k = 1; k < 50; ++k) {
            const double b = k;
            const auto at = std::adjacent_find(beats.begin() + kMeasureFrom, beats.end(),
                                               [&](double x, double y) { return x <= b && y > b; });
            if (at == beats.end())
                continue;
            const auto i = at - beats.begin();
            const double expected = double(i) + (b - *at) / (*(at + 1) - *at);
            const double found = audiomeasures::clickStart(out, kRate, kTone, long(i), kClick);
            if (found < 0.0)
                continue;
            const double ms = (found - expected) / (kRate / 1000.0);
            EXPECT_LT(std::fabs(ms), c.smearMs) << "click " << k;
            sum += ms;
            ++measured;
        }
        ASSERT_GE(measured, 30);
        EXPECT_LT(std::fabs(sum / measured), c.meanMs);
    }
}
