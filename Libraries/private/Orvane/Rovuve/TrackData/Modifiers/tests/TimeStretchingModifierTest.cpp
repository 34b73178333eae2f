#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PlayDirectionObserver.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/TimeStretchingModifier.h"
#include "Rovuve/TrackData/Modifiers/tests/StretchTestSupport.h"

#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using stretchtest::RangeReader;
using stretchtest::ToneProvider;
using stretchtest::kBeatGridSlot;
using stretchtest::kJumpSlot;

namespace {

constexpr double kRate = 44100.0;
constexpr double kSamplesPerBeat = kRate / 2.0; // 120 BPM

PlaybackEvents::PlayStateChanged playState(bool playing)
{
    PlaybackEvents::PlayStateChanged event;
    event.playing = playing;
    return event;
}
PlaybackEvents::PlaybackTempoChange tempoChange(double tempo)
{
    PlaybackEvents::PlaybackTempoChange event;
    event.tempo = tempo;
    event.originalTempo = 120.0;
    return event;
}
PlaybackEvents::DirectionChange playDirection(int direction)
{
    PlaybackEvents::DirectionChange event;
    event.direction = direction;
    return event;
}
ScratchEvents::DirectionChange scratchDirection(int value)
{
    ScratchEvents::DirectionChange event;
    event.value = value;
    return event;
}

// A running deck on a 120 BPM grid whose reader hands out a real stretch
// stage over a tone. Each dispatch goes to the audio side at once, as the
// deck's own queue pass would deliver it.
class StretchDeck
{
public:
    StretchDeck()
        : stage(std::make_shared<ElastiqueFader>(&provider, TimeStretchKit::Backing::Fake))
        , reader(std::make_shared<RangeReader>(-600.0, 120.0, stage))
        , stack(kiv::makeRef<PositionModifierStack>(0, 2))
    {
        provider.directions.reserve(16);
        stage->updateForSampleRate(kRate);
        StackEvents::Start start;
        start.beatGrid = BeatGrid::create(kRate, ToneProvider::kLength, 0.0, true, 0.0);
        start.reader = reader;
        stack->eventManager().dispatchImmediate(start);
        modifier = stack->timeStretchingModifier();
        clearRequests();
    }

    template <class E>
    void send(E event)
    {
        stack->eventManager().dispatchImmediate(event);
    }
    void play() { send(playState(true)); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            stack->step();
    }
    void loop(double start, double end, bool active)
    {
        LoopEvents::LoopChanged changed;
        changed.loop = kivDj::LoopRegion(start, end, true, true, active);
        send(changed);
    }

    // What the modifier asked of the stage since the last call; the flags
    // are cleared, as the stage does when it takes them.
    std::vector<std::string> takeRequests()
    {
        std::vector<std::string> seen;
        if (stage->toStretchedRequested)
            seen.push_back("stretched");
        if (stage->toDirectRequested)
            seen.push_back("direct");
        if (stage->toDirectContinuingRequested)
            seen.push_back("direct, continuing");
        if (stage->fromHistoryRequested)
            seen.push_back("from history");
        clearRequests();
        return seen;
    }
    void clearRequests()
    {
        stage->toStretchedRequested = false;
        stage->toDirectRequested = false;
        stage->toDirectContinuingRequested = false;
        stage->fromHistoryRequested = false;
    }

    ToneProvider provider;
    std::shared_ptr<ElastiqueFader> stage;
    std::shared_ptr<RangeReader> reader;
    kiv::refptr<PositionModifierStack> stack;
    TimeStretchingModifier* modifier = nullptr;
};

PositionModifierBase* gridEditor(StretchDeck& deck)
{
    return deck.stack->modifier(kBeatGridSlot);
}

} // namespace

// Every situation in which the modifier asks the stage to change mode or
// restart, and the ones in which it must not.
TEST(TimeStretchingModifier, RequestTable)
{
    enum PitchFollows { Either, Follows, Kept };
    struct Case {
        const char* name;
        std::function<void(StretchDeck&)> setup;
        std::function<void(StretchDeck&)> action;
        std::vector<std::string> requests;
        PitchFollows pitch;
    };
    using D = StretchDeck;
    const std::vector<Case> cases = {
        {"play starts with key lock on", [](D&) {}, [](D& d) { d.play(); }, {"stretched"}, Either},
        {"cue starts with key lock on", [](D&) {}, [](D& d) { d.send(CueEvents::StateChanged(true)); },
         {"stretched"}, Either},
        {"play starts with key lock off", [](D& d) { d.send(TimeStretchingEvents::KeyLockActive(false)); },
         [](D& d) { d.play(); }, {}, Follows},
        {"the same play state again", [](D& d) { d.play(); }, [](D& d) { d.play(); }, {}, Either},
        {"key lock switched off", [](D& d) { d.play(); },
         [](D& d) { d.send(TimeStretchingEvents::KeyLockActive(false)); }, {"direct"}, Follows},
        {"key lock switched on", [](D& d) { d.send(TimeStretchingEvents::KeyLockActive(false)); },
         [](D& d) { d.send(TimeStretchingEvents::KeyLockActive(true)); }, {"stretched"}, Kept},
        {"key lock on again while on", [](D& d) { d.play(); },
         [](D& d) { d.send(TimeStretchingEvents::KeyLockActive(true)); }, {}, Kept},
        {"scratch starts", [](D& d) { d.play(); }, [](D& d) { d.send(ScratchEvents::Start()); },
         {"direct, continuing"}, Follows},
        {"scratch ends while playing", [](D& d) { d.play(); d.send(ScratchEvents::Start()); },
         [](D& d) { d.send(ScratchEvents::Stop()); }, {"stretched"}, Kept},
        {"scratch ends while stopped", [](D& d) { d.send(ScratchEvents::Start()); },
         [](D& d) { d.send(ScratchEvents::Stop()); }, {}, Kept},
        {"scratch ends with key lock off",
         [](D& d) { d.send(TimeStretchingEvents::KeyLockActive(false)); d.play(); d.send(ScratchEvents::Start()); },
         [](D& d) { d.send(ScratchEvents::Stop()); }, {}, Follows},
        {"key lock switched on while scratching", [](D& d) {
             d.send(TimeStretchingEvents::KeyLockActive(false)); d.play(); d.send(ScratchEvents::Start()); },
         [](D& d) { d.send(TimeStretchingEvents::KeyLockActive(true)); }, {"direct"}, Kept},
        {"platter moved while paused", [](D&) {}, [](D& d) { d.send(ScratchEvents::StartMovePaused()); },
         {"direct, continuing"}, Either},
        {"a 1/32-beat loop starts to hold the play head", [](D& d) { d.play(); },
         [](D& d) { d.loop(0.0, 1.0 / 32.0, true); }, {"direct"}, Kept},
        {"a 1-beat loop", [](D& d) { d.play(); }, [](D& d) { d.loop(0.0, 1.0, true); }, {}, Either},
        {"a short loop that does not hold the play head", [](D& d) { d.play(); },
         [](D& d) { d.loop(2.0, 2.0 + 1.0 / 32.0, true); }, {}, Either},
        {"a short loop while stopped", [](D&) {}, [](D& d) { d.loop(0.0, 1.0 / 32.0, true); }, {}, Either},
        {"the short loop ends", [](D& d) { d.play(); d.loop(0.0, 1.0 / 32.0, true); },
         [](D& d) { d.loop(0.0, 1.0 / 32.0, false); }, {"stretched"}, Kept},
        {"a 1/16-beat loop plays exactly as long as the limit", [](D& d) { d.play(); },
         [](D& d) { d.loop(0.0, 1.0 / 16.0, true); }, {"direct"}, Kept},
        {"the short loop grows", [](D& d) { d.play(); d.loop(0.0, 1.0 / 32.0, true); },
         [](D& d) { d.loop(0.0, 1.0 / 8.0, true); }, {"stretched"}, Kept},
        {"the short loop is long enough at half speed", [](D& d) { d.play(); d.loop(0.0, 1.0 / 16.0, true); },
         [](D& d) { d.send(tempoChange(60.0)); d.frames(1); }, {"stretched"}, Kept},
        {"play starts inside a short loop", [](D& d) { d.loop(0.0, 1.0 / 32.0, true); },
         [](D& d) { d.play(); }, {}, Either},
        {"a jump of several beats", [](D& d) { d.play(); d.frames(1); },
         [](D& d) { d.send(JumpEvents::Jump(4.0)); }, {"from history"}, Either},
        {"a jump of two source frames", [](D& d) { d.play(); d.frames(1); },
         [](D& d) { d.send(JumpEvents::Jump(2.0 / kSamplesPerBeat)); }, {}, Either},
        {"a stack jump of several beats", [](D& d) { d.play(); d.frames(1); },
         [](D& d) { d.stack->jump(8.0, d.stack->modifier(kJumpSlot)); }, {"from history"}, Either},
        {"a grid edit that renames the position", [](D& d) { d.play(); d.frames(1); },
         [](D& d) { d.stack->shift(8.0, gridEditor(d)); }, {}, Either},
        {"the movement turns backward while playing", [](D& d) { d.play(); },
         [](D& d) { d.send(scratchDirection(1)); }, {"direct"}, Kept},
        {"the movement turns forward again", [](D& d) { d.play(); d.send(scratchDirection(1)); },
         [](D& d) { d.send(scratchDirection(0)); }, {"stretched"}, Kept},
        {"forward again after a move while paused",
         [](D& d) { d.send(ScratchEvents::StartMovePaused()); d.play(); d.send(scratchDirection(1)); },
         [](D& d) { d.send(scratchDirection(0)); }, {}, Either},
        {"the movement turns with key lock off",
         [](D& d) { d.send(TimeStretchingEvents::KeyLockActive(false)); d.play(); },
         [](D& d) { d.send(scratchDirection(1)); }, {}, Follows},
        {"reverse play", [](D& d) { d.play(); d.frames(1); },
         [](D& d) { d.send(playDirection(1)); }, {"from history"}, Either},
        {"reverse play again", [](D& d) { d.send(playDirection(1)); },
         [](D& d) { d.send(playDirection(1)); }, {}, Either},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StretchDeck deck;
        c.setup(deck);
        deck.clearRequests();
        c.action(deck);
        EXPECT_EQ(deck.takeRequests(), c.requests);
        if (c.pitch != Either) {
            EXPECT_EQ(deck.stage->pitchFollowsSpeed, c.pitch == Follows);
        }
    }
}

namespace {
struct ThresholdRecorder {
    std::vector<bool> seen;
    void on(const TimeStretchingEvents::BelowSpeedThresholdChanged& e) { seen.push_back(e.value); }
};
} // namespace

TEST(TimeStretchingModifier, SpeedFollowsTempoNudgeAndCorrectionAndStopsAtTheFloor)
{
    StretchDeck deck;
    ThresholdRecorder below;
    deck.stack->eventManager().addHandler(&below, &ThresholdRecorder::on);

    struct Step {
        const char* name;
        std::function<void(StretchDeck&)> action;
        double speed;
    };
    const std::vector<Step> steps = {
        {"tempo +8 %", [](StretchDeck& d) { d.send(tempoChange(129.6)); }, 1.08},
        {"a nudge multiplies it", [](StretchDeck& d) { d.send(NudgeEvents::Nudge(1.1)); }, 1.08 * 1.1},
        {"sync correction on top", [](StretchDeck& d) {
             PlaybackEvents::TempoCorrection c;
             c.value = 0.99;
             d.send(c);
         }, 1.08 * 1.1 * 0.99},
        {"the nudge ends", [](StretchDeck& d) { d.send(NudgeEvents::Stop()); }, 1.08 * 0.99},
        {"stopped by speed", [](StretchDeck& d) { d.send(tempoChange(0.0)); }, 0.001},
        {"still stopped", [](StretchDeck& d) { d.send(tempoChange(0.0)); }, 0.001},
        {"running again", [](StretchDeck& d) { d.send(tempoChange(120.0)); }, 0.99},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.action(deck);
        deck.frames(1);
        EXPECT_NEAR(deck.stage->speed, s.speed, 1e-12);
    }
    EXPECT_EQ(below.seen, (std::vector<bool>{true, false})) << "each crossing is announced once";
    deck.stack->eventManager().removeHandler(&below, &ThresholdRecorder::on);
}

// A tempo that names a new track tempo (a new grid's) stretches by the ratio
// of the two, before the grid's own announcement of the track tempo arrives;
// one that names none goes over the last announced.
TEST(TimeStretchingModifier, ATempoNamingANewTrackTempoStretchesByTheirRatio)
{
    StretchDeck deck;
    PlaybackEvents::PlaybackTempoChange change;
    change.tempo = 124.0;
    change.originalTempo = 124.0;
    deck.send(change);
    deck.frames(1);
    EXPECT_NEAR(deck.stage->speed, 1.0, 1e-12) << "not 124 / 120";
    BeatGridEvents::OriginalTempoChanged announced;
    announced.originalTempo = 124.0;
    deck.send(announced);
    change.tempo = 124.0 * 1.08;
    change.originalTempo = 0.0;
    deck.send(change);
    deck.frames(1);
    EXPECT_NEAR(deck.stage->speed, 1.08, 1e-12) << "a tempo naming none goes over the announced one";
}

TEST(TimeStretchingModifier, PitchReachesTheStageInTheNextFrame)
{
    StretchDeck deck;
    deck.send(TimeStretchingEvents::PitchChanged(1.5));
    EXPECT_EQ(deck.stage->stage().pitchFactor, 1.0) << "not before the frame";
    deck.frames(1);
    EXPECT_EQ(deck.stage->stage().pitchFactor, 1.5);
    EXPECT_EQ(deck.stage->stage().reader->pitchFactor, 1.5f);
}

TEST(TimeStretchingModifier, ReversePlayMirrorsAroundThePlayHeadAndRefillsTheHistory)
{
    StretchDeck deck;
    deck.play();
    deck.stack->jump(2.0, deck.stack->modifier(kJumpSlot));
    deck.frames(1);
    deck.provider.directions.clear();

    deck.send(playDirection(1));
    ASSERT_EQ(deck.provider.directions.size(), 1u);
    EXPECT_EQ(deck.provider.directions[0].mode, 1);
    EXPECT_DOUBLE_EQ(deck.provider.directions[0].pivot, deck.stack->position() * kSamplesPerBeat);
    EXPECT_EQ(deck.stage->historyFrames(), ElastiqueFader::kCrossfadeFrames);
    EXPECT_TRUE(deck.stage->fromHistoryRequested);
    EXPECT_EQ(deck.modifier->appliedReverse(), 1);

    deck.send(playDirection(0));
    ASSERT_EQ(deck.provider.directions.size(), 2u);
    EXPECT_EQ(deck.provider.directions[1].mode, 0);
}

TEST(TimeStretchingModifier, ADirectionChangeDuringAScratchKeepsTheHistory)
{
    StretchDeck deck;
    deck.play();
    deck.send(ScratchEvents::Start());
    deck.clearRequests();
    deck.provider.directions.clear();

    deck.send(scratchDirection(1));
    ASSERT_EQ(deck.provider.directions.size(), 1u);
    EXPECT_EQ(deck.provider.directions[0].mode, 1);
    EXPECT_EQ(deck.stage->historyFrames(), 0) << "the scratch plays on from where it is";
    EXPECT_TRUE(deck.takeRequests().empty());
    EXPECT_EQ(deck.modifier->directionObserver().direction(), 1);

    deck.send(ScratchEvents::Stop());
    EXPECT_EQ(deck.modifier->appliedReverse(), 0) << "back to the play direction";
    EXPECT_EQ(deck.modifier->directionObserver().direction(), 0);
}

TEST(TimeStretchingModifier, ANewTrackHandsTheSpeedToItsStageAndForgetsTheOldState)
{
    StretchDeck deck;
    deck.send(tempoChange(132.0));
    deck.send(ScratchEvents::StartMovePaused());
    deck.send(playDirection(1));
    deck.frames(1);
    ASSERT_NEAR(deck.stage->speed, 1.1, 1e-12);

    ToneProvider provider;
    provider.directions.reserve(4);
    auto stage = std::make_shared<ElastiqueFader>(&provider, TimeStretchKit::Backing::Fake);
    stage->updateForSampleRate(kRate);
    StackEvents::Start start;
    start.beatGrid = BeatGrid::create(kRate, ToneProvider::kLength, 0.0, true, 0.0);
    start.reader = std::make_shared<RangeReader>(-600.0, 120.0, stage);
    deck.send(start);

    EXPECT_EQ(deck.modifier->stretcher(), stage);
    EXPECT_EQ(deck.modifier->appliedReverse(), 0);
    EXPECT_EQ(deck.modifier->directionObserver().direction(), 0);
    EXPECT_EQ(stage->speed, 1.0);
    deck.frames(1);
    EXPECT_NEAR(stage->speed, 1.1, 1e-12) << "the target outlives the track";
    // Moving while paused was forgotten: turning forward asks for stretched
    // audio again.
    deck.play();
    stage->toStretchedRequested = false;
    deck.send(scratchDirection(1));
    deck.send(scratchDirection(0));
    EXPECT_TRUE(stage->toStretchedRequested);
}

TEST(TimeStretchingModifier, WithoutAStageSettingsWaitAndKeyLockIsIgnored)
{
    StretchDeck deck;
    deck.stack->setReader(std::make_shared<RangeReader>(-600.0, 120.0, nullptr));
    ASSERT_FALSE(deck.modifier->stretcher());
    deck.send(TimeStretchingEvents::KeyLockActive(false));
    EXPECT_TRUE(deck.modifier->keyLock()) << "there is no stage to follow it";
    deck.send(tempoChange(90.0));
    deck.play();
    deck.send(ScratchEvents::Start());
    deck.send(playDirection(1));
    deck.frames(4);
    EXPECT_EQ(deck.modifier->appliedStretchFactor(), 1.0) << "the factor waits for a stage";

    deck.stack->setReader(deck.reader);
    deck.frames(1);
    EXPECT_NEAR(deck.stage->speed, 0.75, 1e-12);
}

TEST(TimeStretchingModifier, PreBufferRequestsReachTheReaderOnTheIdleSide)
{
    StretchDeck deck;
    TimeStretchingEvents::CreatePreBufferAt request;
    request.purpose = 3;
    request.beatPosition = 17.5;
    deck.stack->eventManager().push(request);
    deck.stack->eventManager().tryProcessEvents();
    EXPECT_TRUE(deck.reader->prefetches.empty()) << "not on the audio side";
    deck.stack->eventManager().processEvents();
    ASSERT_EQ(deck.reader->prefetches.size(), 1u);
    EXPECT_EQ(deck.reader->prefetches[0].first, 3);
    EXPECT_EQ(deck.reader->prefetches[0].second, 17.5);
}

// A scripted run of the three modifiers on the audio thread: scratching,
// a ramp-down, key lock and mode changes, a short loop, jumps and a turn of
// the play direction. Nothing may allocate or lock.
TEST(TimeStretchingModifier, TheAudioSideNeitherAllocatesNorLocks)
{
    StretchDeck deck;
    RampDownEvents::ChangeRampTime rampTime;
    rampTime.rampTime = 0.01;
    deck.stack->eventManager().push(rampTime);
    deck.stack->eventManager().tryProcessEvents();
    deck.stack->eventManager().processEvents();
    std::vector<double> platter(256, 3.0);
    for (std::size_t i = 128; i < platter.size(); ++i)
        platter[i] = -1.0;
    LoopEvents::LoopChanged shortLoop;
    shortLoop.loop = kivDj::LoopRegion(0.0, 1.0 / 32.0, true, true, true);
    LoopEvents::LoopChanged noLoop;

    kiv::testing::RealtimeCounts counts;
    std::thread audio([&] {
        kiv::testing::ScopedRealtimeWatch watch;
        deck.send(tempoChange(129.6));
        deck.send(TimeStretchingEvents::PitchChanged(0.9));
        deck.send(PlaybackEvents::Play());
        deck.frames(64);
        deck.send(ScratchEvents::Start());
        deck.stack->scratchModifier()->setBuffer(platter.data(), static_cast<unsigned>(platter.size()));
        deck.frames(256);
        deck.send(ScratchEvents::Stop());
        deck.send(PlaybackEvents::Stop());
        deck.send(ScratchEvents::StartMovePaused());
        deck.stack->scratchModifier()->setBuffer(platter.data(), 128);
        deck.frames(128);
        deck.send(ScratchEvents::StopMovePaused());
        deck.frames(1024);
        deck.send(PlaybackEvents::Play());
        deck.send(TimeStretchingEvents::KeyLockActive(false));
        deck.send(TimeStretchingEvents::KeyLockActive(true));
        deck.send(shortLoop);
        deck.frames(16);
        deck.send(noLoop);
        deck.send(JumpEvents::Jump(12.0));
        deck.stack->jump(-4.0, deck.stack->modifier(kJumpSlot));
        deck.send(playDirection(1));
        deck.frames(64);
        deck.send(playDirection(0));
        deck.send(NudgeEvents::Nudge(1.02));
        deck.send(NudgeEvents::Stop());
        deck.frames(64);
        counts = watch.stop();
    });
    audio.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
}
