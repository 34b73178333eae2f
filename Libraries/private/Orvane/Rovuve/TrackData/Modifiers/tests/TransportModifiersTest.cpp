#include "Rovuve/TrackData/Modifiers/tests/ModifierTestSupport.h"

#include "Rovuve/TrackData/Modifiers/MuteFadeOutModifier.h"
#include "Rovuve/TrackData/Modifiers/MuteGuard.h"
#include "Rovuve/TrackData/Modifiers/PlayDirectionObserver.h"
#include "Rovuve/TrackData/Modifiers/PlayStateGuard.h"
#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"
#include "Rovuve/TrackData/Modifiers/SeekModifier.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"

#include <cmath>
#include <vector>

using namespace modifiers_test;

namespace {
// Positions after many frames of additions agree with the product to this.
constexpr double kSumTolerance = 1e-9;
} // namespace

using PlaybackModifierTest = StackFixture;

TEST_F(PlaybackModifierTest, PlayingAdvancesTheBeatPositionByTheTempoEveryFrame)
{
    struct Case {
        double bpm;
        int direction;
        double beatsPerFrame;
    };
    const Case cases[] = {
        {120.0, 0, 120.0 / 60.0 / kRate},
        {174.0, 0, 174.0 / 60.0 / kRate},
        {120.0, 1, -120.0 / 60.0 / kRate},
        {120.0, 2, 120.0 / 60.0 / kRate}, // only 1 plays in reverse
    };
    for (const Case& c : cases) {
        startTrack();
        send(JumpEvents::Jump(10.0));
        tempo(c.bpm);
        direction(c.direction);
        ASSERT_TRUE(play());
        reader->renderedBeats.clear();
        frames(4800);
        ASSERT_EQ(reader->renderedBeats.size(), 4800u);
        EXPECT_EQ(reader->renderedBeats[0], 10.0) << "the frame after a jump renders the jump target";
        EXPECT_NEAR(reader->renderedBeats[1] - reader->renderedBeats[0], c.beatsPerFrame, 1e-15);
        EXPECT_NEAR(stack->position(), 10.0 + 4799 * c.beatsPerFrame, kSumTolerance)
            << c.bpm << " bpm, direction " << c.direction;
        send(PlaybackEvents::StopImmediately());
        send(StackEvents::Stop());
    }
}

TEST_F(PlaybackModifierTest, APlayRequestWaitsForTheReaderUnlessForced)
{
    startTrack();
    reader->wakes = false;
    EXPECT_FALSE(play()) << "the reader cannot deliver yet";
    frames(100);
    EXPECT_EQ(stack->position(), 0.0);
    EXPECT_TRUE(stack->playbackModifier()->isPlayPending());

    reader->wakes = true;
    frames(100);
    EXPECT_FALSE(stack->playbackModifier()->isPlayPending());
    EXPECT_NEAR(stack->position(), 100 * kSpeed, kSumTolerance) << "started in the first frame without a new request";

    send(PlaybackEvents::StopImmediately());
    send(MuteFadeOutEvents::Stop());
    reader->wakes = false;
    EXPECT_TRUE(play(true)) << "a forced request starts at once";
    EXPECT_TRUE(stack->playbackModifier()->isPlaying());
}

TEST_F(PlaybackModifierTest, StopRunsOnToTheEndOfTheMuteFadeUnlessSomethingElseStopsTheRecord)
{
    constexpr unsigned kFadeFrames = 200;
    struct Case {
        const char* name;
        bool immediately;
        bool motorOn;
        bool ramp;
        int framesMoving; // frames that still advance after the stop
    };
    const Case cases[] = {
        {"stop", false, false, false, kFadeFrames - 1},
        {"stop with the motor on", false, true, false, 0},
        {"stop with a ramp time", false, false, true, 0},
        {"immediate stop with the motor on", true, true, false, kFadeFrames - 1},
    };
    for (const Case& c : cases) {
        startTrack();
        reader->fadeFrames = kFadeFrames;
        send(MotorStateChangeEvent(c.motorOn));
        RampDownEvents::ChangeRampTime rampTime;
        rampTime.rampTime = c.ramp ? 1.5 : 0.0;
        stack->eventManager().push(rampTime);
        stack->eventManager().tryProcessEvents();
        stack->eventManager().processEvents();
        ASSERT_TRUE(play());
        frames(100);
        const double stoppedAt = stack->position();
        reports.fadeOutStops = 0;
        if (c.immediately)
            EXPECT_TRUE(send(PlaybackEvents::StopImmediately()).accepted);
        else
            EXPECT_TRUE(send(PlaybackEvents::Stop()).accepted);
        if (c.ramp) {
            // The play head stops at once; the motion the ramp-down carries
            // on afterwards is its own (tested with it).
            EXPECT_EQ(stack->playbackModifier()->speed(), 0.0) << c.name;
            EXPECT_FALSE(stack->playbackModifier()->isRunningOn()) << c.name;
        }
        frames(1000);
        EXPECT_EQ(reports.fadeOutStops, 1) << c.name;
        if (!c.ramp) {
            EXPECT_NEAR(stack->position(), stoppedAt + c.framesMoving * kSpeed, kSumTolerance) << c.name;
        }
        send(StackEvents::Stop());
    }
}

TEST_F(PlaybackModifierTest, AHeldPlayHeadStandsAndAnyReleaseRecomputesTheSpeed)
{
    startTrack();
    ASSERT_TRUE(play());
    send(ScratchEvents::RampUpStart());
    EXPECT_EQ(stack->playbackModifier()->speed(), 0.0);
    frames(50);
    EXPECT_EQ(stack->position(), 0.0);
    send(ScratchEvents::Stop()); // the hold is one flag
    EXPECT_DOUBLE_EQ(stack->playbackModifier()->speed(), kSpeed);
}

TEST_F(PlaybackModifierTest, NudgeStartAloneKeepsTheSpeedAndStopRestoresIt)
{
    startTrack();
    ASSERT_TRUE(play());
    send(NudgeEvents::Nudge(1.5));
    EXPECT_DOUBLE_EQ(stack->playbackModifier()->speed(), 1.5 * kSpeed);
    send(NudgeEvents::Start());
    EXPECT_DOUBLE_EQ(stack->playbackModifier()->speed(), 1.5 * kSpeed);
    send(NudgeEvents::Stop());
    EXPECT_DOUBLE_EQ(stack->playbackModifier()->speed(), kSpeed);
}

TEST_F(PlaybackModifierTest, NonFiniteTempoNudgeCorrectionAndRateAreIgnored)
{
    startTrack();
    ASSERT_TRUE(play());
    const double nan = std::nan("");
    tempo(nan);
    send(NudgeEvents::Nudge(INFINITY));
    PlaybackEvents::TempoCorrection correction;
    correction.value = nan;
    send(correction);
    BeatGridEvents::OriginalTempoChanged original;
    original.originalTempo = nan;
    send(original);
    stack->setSampleRate(0.0);
    stack->setSampleRate(nan);
    EXPECT_DOUBLE_EQ(stack->playbackModifier()->speed(), kSpeed);
    frames(10);
    EXPECT_NEAR(stack->position(), 10 * kSpeed, kSumTolerance);
}

TEST_F(PlaybackModifierTest, AnOriginalTempoChangeScalesThePlaybackTempoAndZeroLeavesItAlone)
{
    startTrack();
    BeatGridEvents::OriginalTempoChanged original;
    original.originalTempo = 0.0;
    send(original);
    EXPECT_EQ(stack->playbackModifier()->playbackTempo(), 0.0) << "120 * 0 / 120";
    original.originalTempo = 128.0;
    send(original);
    EXPECT_EQ(stack->playbackModifier()->playbackTempo(), 0.0) << "no ratio from a zero original tempo";
    EXPECT_EQ(stack->playbackModifier()->originalTempo(), 128.0);
    tempo(128.0);
    original.originalTempo = 64.0;
    send(original);
    EXPECT_EQ(stack->playbackModifier()->playbackTempo(), 64.0);
}

// A new grid reaches the deck twice: the grid control's tempo, naming the
// track tempo it plays over, and the grid modifier's announcement of that
// track tempo. Either order plays the named tempo; a tempo that names no
// track tempo keeps its ratio to the track's as the track tempo changes.
TEST_F(PlaybackModifierTest, ATempoNamingItsTrackTempoIsNotScaledAgainByThatTracksAnnouncement)
{
    struct Case
    {
        const char* name;
        bool announcementFirst;
        double namedTrackTempo; // 0: none
        double playbackTempo;
    };
    const Case cases[] = {
        {"tempo, then announcement", false, 124.0, 124.0},
        {"announcement, then tempo", true, 124.0, 124.0},
        {"a tempo naming no track tempo", false, 0.0, 124.0 * 124.0 / 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startTrack();
        BeatGridEvents::OriginalTempoChanged original;
        original.originalTempo = 120.0;
        send(original);
        tempo(120.0);
        ASSERT_EQ(stack->playbackModifier()->playbackTempo(), 120.0);

        original.originalTempo = 124.0;
        PlaybackEvents::PlaybackTempoChange change;
        change.tempo = 124.0;
        change.originalTempo = c.namedTrackTempo;
        if (c.announcementFirst)
            send(original);
        send(change);
        if (!c.announcementFirst)
            send(original);
        EXPECT_DOUBLE_EQ(stack->playbackModifier()->playbackTempo(), c.playbackTempo);
        EXPECT_EQ(stack->playbackModifier()->originalTempo(), 124.0);
    }
}

using MuteFadeOutTest = StackFixture;

TEST_F(MuteFadeOutTest, TheFadeOutStopComesInTheFrameTheReaderNeedsToFade)
{
    struct Case {
        unsigned fadeFrames;
        int expectedFrame; // 1-based frame after the stop
    };
    const Case cases[] = {{881, 881}, {1, 1}, {0, 1}};
    for (const Case& c : cases) {
        startTrack();
        ASSERT_TRUE(play());
        reader->fadeFrames = c.fadeFrames;
        send(PlaybackEvents::Stop());
        reports.fadeOutStops = 0;
        int frame = 0;
        while (reports.fadeOutStops == 0 && frame < 2000) {
            stack->step();
            ++frame;
        }
        EXPECT_EQ(frame, c.expectedFrame) << c.fadeFrames << " fade frames";
        for (int i = 0; i < 2000; ++i)
            stack->step();
        EXPECT_EQ(reports.fadeOutStops, 1);
    }
}

TEST_F(MuteFadeOutTest, PlayWithinTheFadeCancelsItAndASecondStopRestartsIt)
{
    startTrack();
    reader->fadeFrames = 100;
    ASSERT_TRUE(play());
    send(PlaybackEvents::Stop());
    for (int i = 0; i < 50; ++i)
        stack->step();
    ASSERT_TRUE(play());
    for (int i = 0; i < 500; ++i)
        stack->step();
    EXPECT_EQ(reports.fadeOutStops, 0);

    send(PlaybackEvents::Stop());
    for (int i = 0; i < 60; ++i)
        stack->step();
    send(PlaybackEvents::Stop());
    for (int i = 0; i < 99; ++i)
        stack->step();
    EXPECT_EQ(reports.fadeOutStops, 0) << "the second stop restarted the count";
    stack->step();
    EXPECT_EQ(reports.fadeOutStops, 1);
}

using GuardTest = StackFixture;

TEST_F(GuardTest, PlayStateIsAnnouncedOncePerRealChange)
{
    startTrack();
    play();
    play();
    send(PlaybackEvents::Stop());
    send(PlaybackEvents::StopImmediately());
    play();
    EXPECT_EQ(reports.playStates, (std::vector<bool>{true, false, true}));
}

TEST_F(GuardTest, TheReaderIsAudibleOnlyWhileTheDeckMovesForAReason)
{
    startTrack();
    ASSERT_TRUE(reader->mutedValue) << "a new track starts muted";
    ASSERT_TRUE(play());
    frames(2);
    EXPECT_FALSE(reader->mutedValue) << "playing and moving";

    tempo(0.0);
    frames(2);
    EXPECT_TRUE(reader->mutedValue) << "playing but standing still";
    tempo(120.0);
    frames(2);
    EXPECT_FALSE(reader->mutedValue);

    send(TimeStretchingEvents::BelowSpeedThresholdChanged(true));
    EXPECT_TRUE(reader->mutedValue) << "below the threshold playing alone is muted";
    send(ScratchEvents::Start());
    send(ScratchEvents::Stop());
    send(RampDownEvents::InRampDown(true));
    frames(2);
    EXPECT_FALSE(reader->mutedValue) << "a ramp-down keeps the sound below the threshold";
}

using SeekModifierTest = StackFixture;

TEST_F(SeekModifierTest, ASearchWhilePlayingAddsOneBeatPerIntervalOnTopOfPlay)
{
    startTrack();
    ASSERT_TRUE(play());
    send(SeekEvents::ForwardStart());
    const int interval = static_cast<int>(kRate * SeekModifier::kJumpIntervalSeconds) + 1; // 2401
    frames(3 * interval);
    EXPECT_EQ(stack->seekModifier()->speed(), 0.0);
    // Three jumps, and the main head plays in every frame: a shift, unlike a
    // jump, does not skip its next step.
    EXPECT_NEAR(stack->position(), 3.0 + 3 * interval * kSpeed, kSumTolerance);
}

TEST_F(SeekModifierTest, ASearchWhilePausedIsHeardAtTheTempoBetweenTheJumps)
{
    startTrack();
    send(JumpEvents::Jump(50.0));
    send(SeekEvents::BackwardStart());
    const int interval = static_cast<int>(kRate * SeekModifier::kJumpIntervalSeconds) + 1;
    frames(interval);
    // One jump back, then forward motion in the play direction.
    EXPECT_NEAR(stack->position(), 49.0 + interval * kSpeed, kSumTolerance);

    send(SeekEvents::ForwardStart());
    send(SeekEvents::ForwardStop());
    const double before = stack->position();
    frames(1);
    EXPECT_NEAR(stack->position(), before - 1.0 + kSpeed, kSumTolerance)
        << "releasing forward restarts the countdown: the next frame jumps back";
}

using SlipModeModifierTest = StackFixture;

TEST_F(SlipModeModifierTest, AfterAScratchTheDeckReturnsToWhereTheTrackWouldBe)
{
    startTrack();
    ASSERT_TRUE(play());
    send(SlipModeEvents::ActiveChangeEvent(true));
    frames(480);
    send(ScratchEvents::Start());
    EXPECT_TRUE(stack->slipModeModifier()->isInAction());
    const double held = stack->position();
    frames(4800);
    EXPECT_EQ(stack->position(), held) << "the platter holds the audible head";
    EXPECT_NEAR(stack->slipModeModifier()->slipPosition(), 5280 * kSpeed, kSumTolerance);
    send(ScratchEvents::Stop());
    EXPECT_FALSE(stack->slipModeModifier()->isInAction());
    EXPECT_NEAR(stack->position(), 5280 * kSpeed, kSumTolerance);
}

TEST_F(SlipModeModifierTest, APauseInSlipModeKeepsTheTrackRunning)
{
    startTrack();
    send(SlipModeEvents::ActiveChangeEvent(true));
    ASSERT_TRUE(play());
    frames(480);
    send(PlaybackEvents::StopImmediately());
    send(MuteFadeOutEvents::Stop());
    EXPECT_EQ(reports.pauses, (std::vector<bool>{true}));
    const double pausedAt = stack->position();
    frames(4800);
    EXPECT_EQ(stack->position(), pausedAt);
    ASSERT_TRUE(play());
    EXPECT_EQ(reports.pauses, (std::vector<bool>{true, false}));
    EXPECT_NEAR(stack->position(), 5280 * kSpeed, kSumTolerance) << "resumes where the track would have been";
}

TEST_F(SlipModeModifierTest, ABleepPlaysBackwardWhileTheSlipHeadGoesOn)
{
    startTrack();
    send(JumpEvents::Jump(10.0));
    ASSERT_TRUE(play());
    frames(1);
    direction(1, true);
    EXPECT_TRUE(stack->slipModeModifier()->isInAction());
    frames(2400);
    EXPECT_LT(stack->position(), 10.0) << "the audible head plays backward";
    direction(0, true);
    // The beat jump's skip of the slip head waits for its first frame in
    // action.
    EXPECT_NEAR(stack->position(), 10.0 + 2399 * kSpeed, kSumTolerance);
}

TEST_F(SlipModeModifierTest, WhichShiftsAndJumpsMoveTheSlipPosition)
{
    startTrack();
    ASSERT_TRUE(play());
    send(SlipModeEvents::ActiveChangeEvent(true));
    send(JumpEvents::Jump(10.0));
    EXPECT_EQ(stack->slipModeModifier()->slipPosition(), 10.0) << "a beat jump moves the slip head";

    PositionModifierBase* loop = stack->modifier(8);
    PositionModifierBase* sync = stack->modifier(10);
    stack->shift(2.0, loop);
    EXPECT_EQ(stack->slipModeModifier()->slipPosition(), 12.0) << "a loop wrap while following";

    send(CueEvents::StateChanged(true));
    ASSERT_TRUE(stack->slipModeModifier()->isInAction());
    stack->shift(2.0, loop);
    EXPECT_EQ(stack->slipModeModifier()->slipPosition(), 12.0) << "a loop wrap while in action";
    stack->shift(0.5, sync);
    EXPECT_EQ(stack->slipModeModifier()->slipPosition(), 12.5) << "a sync correction always";

    stack->jump(30.0 - stack->position(), stack->modifier(5));
    EXPECT_EQ(stack->slipModeModifier()->slipPosition(), 12.5) << "a hot-cue jump while playing does not";
}

TEST_F(SlipModeModifierTest, TheSlipHeadIsClampedToTheTrackAndSlipOffFollowsAtOnce)
{
    startTrack();
    ASSERT_TRUE(play());
    send(SlipModeEvents::ActiveChangeEvent(true));
    send(CueEvents::StateChanged(true));
    send(SlipModeEvents::OffsetSlipModePosition(5000.0));
    frames(1);
    EXPECT_EQ(stack->slipModeModifier()->slipPosition(), 1000.0);
    send(CueEvents::StateChanged(false));
    EXPECT_EQ(stack->position(), 1000.0) << "returning goes to the clamped slip head";

    send(JumpEvents::Jump(10.0));
    send(CueEvents::StateChanged(true));
    send(SlipModeEvents::OffsetSlipModePosition(3.0));
    send(SlipModeEvents::ActiveChangeEvent(false));
    EXPECT_EQ(stack->slipModeModifier()->slipPosition(), stack->position());
}

TEST_F(SlipModeModifierTest, InActionTheSlipHeadWrapsInTheDecksLoop)
{
    startTrack();
    ASSERT_TRUE(play());
    send(SlipModeEvents::ActiveChangeEvent(true));
    send(JumpEvents::Jump(9.99));
    LoopEvents::LoopChanged changed;
    changed.loop = kivDj::LoopRegion(8.0, 10.0, true, true, true);
    send(changed);
    send(CueEvents::StateChanged(true));
    frames(2400);
    const double slip = stack->slipModeModifier()->slipPosition();
    EXPECT_GE(slip, 8.0);
    EXPECT_LT(slip, 10.0);
}

TEST(PlayDirectionObserverTest, WhileScratchingTheDirectionIsTheScratchDirection)
{
    EventManager events;
    const kiv::refptr<PlayDirectionObserver> observer = kiv::makeRef<PlayDirectionObserver>(events);
    PlaybackEvents::DirectionChange reverse;
    reverse.direction = 1;
    events.dispatchImmediate(reverse);
    EXPECT_EQ(observer->direction(), 1);

    ScratchEvents::Start start;
    events.dispatchImmediate(start);
    ScratchEvents::DirectionChange scratchForward;
    scratchForward.value = 0;
    events.dispatchImmediate(scratchForward);
    EXPECT_EQ(observer->direction(), 0);

    ScratchEvents::Stop stop;
    events.dispatchImmediate(stop);
    EXPECT_EQ(observer->direction(), 1);

    observer->detach();
    events.dispatchImmediate(start);
    EXPECT_FALSE(observer->isScratching()) << "a detached observer hears nothing";
}
