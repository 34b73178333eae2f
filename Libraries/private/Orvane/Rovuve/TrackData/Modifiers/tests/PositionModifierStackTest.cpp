#include "Rovuve/TrackData/Modifiers/tests/ModifierTestSupport.h"

#include "Rovuve/TrackData/Modifiers/CueModifier.h"
#include "Rovuve/TrackData/Modifiers/LoopRollModifier.h"
#include "Rovuve/TrackData/Modifiers/MuteGuard.h"
#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"
#include "Rovuve/TrackData/Modifiers/SeekModifier.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"
#include "Rovuve/TrackData/Reader/DummyBeatAudioReader.h"

#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <limits>
#include <vector>

using namespace modifiers_test;

using PositionModifierStackTest = StackFixture;

TEST_F(PositionModifierStackTest, ANewStackStandsAtZeroWithTheEmptyDecksReaderAndSixteenModifiersInSlotOrder)
{
    const kiv::refptr<PositionModifierStack> fresh = kiv::makeRef<PositionModifierStack>(2, 4);
    EXPECT_EQ(fresh->position(), 0.0);
    EXPECT_EQ(fresh->minPosition(), 0.0);
    EXPECT_EQ(fresh->maxPosition(), 0.0);
    EXPECT_FALSE(fresh->isRunning());
    EXPECT_EQ(fresh->deckIndex(), 2);
    ASSERT_NE(fresh->reader(), nullptr) << "an empty deck never hands the audio thread a null reader";
    EXPECT_EQ(fresh->reader().get(), DummyBeatAudioReader::instance().get());
    EXPECT_TRUE(fresh->hasDefaultBeatGrid());

    std::vector<int> ids;
    for (int slot = 0; slot < PositionModifierStack::kModifierCount; ++slot) {
        ASSERT_NE(fresh->modifier(slot), nullptr) << "slot " << slot;
        EXPECT_EQ(fresh->modifier(slot)->stack(), fresh.get());
        ids.push_back(fresh->modifier(slot)->id());
    }
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 2, 14, 15}));

    fresh->step();
    EXPECT_EQ(fresh->position(), 0.0) << "the stopped step does nothing";
}

TEST_F(PositionModifierStackTest, StartWithoutGridInstallsTheEmptyGridAndResetsEveryModifierBeforeTheFirstStep)
{
    direction(1);
    ASSERT_EQ(stack->playbackModifier()->direction(), 1);

    StackEvents::Start start;
    start.reader = reader;
    start = send(start);

    EXPECT_TRUE(stack->isRunning());
    EXPECT_TRUE(stack->hasDefaultBeatGrid());
    EXPECT_EQ(stack->position(), 0.0);
    EXPECT_EQ(stack->playbackModifier()->direction(), 0) << "reset ran on the playback modifier";
    EXPECT_EQ(stack->minPosition(), -100.0);
    EXPECT_EQ(stack->maxPosition(), 1000.0);
    EXPECT_EQ(reader->rateValue, kRate) << "the new reader runs at the stack's rate";
    EXPECT_EQ(reader->gridValue, stack->beatGrid());
    EXPECT_EQ(start.reader.get(), DummyBeatAudioReader::instance().get())
        << "the former reader travels back in the event, to be released off the audio thread";
}

TEST_F(PositionModifierStackTest, AfterStopFurtherStepsLeaveThePositionWhereItWas)
{
    startTrack();
    ASSERT_TRUE(play());
    frames(100);
    const double where = stack->position();
    ASSERT_GT(where, 0.0);
    send(StackEvents::Stop());
    EXPECT_FALSE(stack->isRunning());
    frames(100);
    EXPECT_EQ(stack->position(), where);
}

TEST_F(PositionModifierStackTest, JumpsAndShiftsStayInsideTheReadersRange)
{
    startTrack();
    struct Case {
        double target;
        double expected;
    };
    const Case cases[] = {{40.0, 40.0}, {1500.0, 1000.0}, {-400.0, -100.0}, {1000.0, 1000.0}, {-100.0, -100.0}};
    for (const Case& c : cases) {
        send(JumpEvents::Jump(c.target));
        EXPECT_EQ(stack->position(), c.expected) << "jump to " << c.target;
        EXPECT_EQ(reader->lastSkip, c.target) << "the reader learns of the skip before the clamp";
    }
    for (const Case& c : cases) {
        stack->shift(c.target - stack->position(), stack->seekModifier());
        EXPECT_EQ(stack->position(), c.expected) << "shift to " << c.target;
    }
    EXPECT_EQ(reports.jumps, 10) << "every jump and shift is announced";

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double target : {nan, inf, -inf}) {
        send(JumpEvents::Jump(target));
        stack->shift(target, stack->seekModifier());
        send(JumpEvents::JumpByBeats(target));
        frames(1);
        EXPECT_EQ(stack->position(), -100.0) << "a jump to " << target << " moves nothing";
    }
    EXPECT_EQ(reports.jumps, 10);
}

TEST_F(PositionModifierStackTest, WithoutATrackEveryJumpEndsAtZero)
{
    stack->updateBounds();
    EXPECT_EQ(stack->minPosition(), 0.0);
    EXPECT_EQ(stack->maxPosition(), 0.0);
    for (double target : {12.0, -3.0}) {
        send(JumpEvents::Jump(target));
        EXPECT_EQ(stack->position(), 0.0);
    }
}

TEST_F(PositionModifierStackTest, ACueJumpTakesAnActiveLoopRollAlongKeepingItsLength)
{
    startTrack();
    kivDj::LoopRollRegion& roll = stack->loopRollModifier()->roll();
    roll.setRange(8.0, 10.0);
    roll.inSet = roll.outSet = roll.active = true;
    send(JumpEvents::Jump(9.0));

    stack->jump(20.0 - stack->position(), stack->cueModifier());
    EXPECT_EQ(roll.start, 20.0);
    EXPECT_EQ(roll.end, 22.0);

    // Any other origin leaves the bounds and only re-evaluates the state.
    send(JumpEvents::Jump(50.0));
    EXPECT_EQ(roll.start, 20.0);
    EXPECT_EQ(roll.end, 22.0);
}

TEST_F(PositionModifierStackTest, TheEndIsReportedOnlyOnceTheSlipPositionHasReachedItToo)
{
    startTrack();
    ASSERT_TRUE(play());
    // Slip mode with the cue held lets the slip position run separately.
    send(SlipModeEvents::ActiveChangeEvent(true));
    send(CueEvents::StateChanged(true));
    ASSERT_TRUE(stack->slipModeModifier()->isInAction());

    stack->shift(1000.0 - stack->position(), stack->seekModifier());
    stack->idle();
    EXPECT_EQ(reports.reachedEnd, 0) << "the slip position is still before the end";
    EXPECT_FALSE(stack->atEnd());

    send(SlipModeEvents::OffsetSlipModePosition(2000.0));
    stack->idle();
    EXPECT_EQ(reports.reachedEnd, 1);
    EXPECT_TRUE(stack->atEnd());
    stack->idle();
    EXPECT_EQ(reports.reachedEnd, 1) << "reported on change only";
}

TEST_F(PositionModifierStackTest, WhileTheEmptyGridIsInForceTheEndIsRecordedButNotReported)
{
    StackEvents::Start start;
    start.reader = reader;
    send(start);
    send(JumpEvents::Jump(1000.0));
    stack->idle();
    EXPECT_TRUE(stack->atEnd());
    EXPECT_EQ(reports.reachedEnd, 0);
}

TEST_F(PositionModifierStackTest, StartingToPlayAtTheEndClearsItAndTheNextIdlePassReportsItAgain)
{
    startTrack();
    send(JumpEvents::Jump(1000.0));
    stack->idle();
    ASSERT_EQ(reports.reachedEnd, 1);

    ASSERT_TRUE(play());
    EXPECT_FALSE(stack->atEnd()) << "cleared on the audio side when playing starts";
    stack->idle();
    EXPECT_EQ(reports.reachedEnd, 2);
}

TEST_F(PositionModifierStackTest, TheIdlePassReportsPositionChangesAndSlipEnds)
{
    startTrack();
    stack->idle();
    const std::size_t before = reports.beats.size();
    send(JumpEvents::Jump(12.5));
    stack->idle();
    ASSERT_EQ(reports.beats.size(), before + 1);
    EXPECT_EQ(reports.beats.back(), 12.5);
    stack->idle();
    EXPECT_EQ(reports.beats.size(), before + 1) << "an unchanged position is not reported again";

    send(JumpEvents::Jump(1000.0));
    stack->idle();
    stack->eventManager().tryProcessEvents();
    EXPECT_EQ(reports.slipEnds, (std::vector<bool>{true})) << "the slip end goes through the queue";
    stack->eventManager().processEvents();
}

TEST_F(PositionModifierStackTest, ABeatJumpWaitsUntilItsTargetIsDecodedAndRequestsAddUp)
{
    startTrack();
    send(JumpEvents::Jump(10.0));
    reader->decodedUpTo = 11.0;
    send(JumpEvents::JumpByBeats(4.0));
    send(JumpEvents::JumpByBeats(-1.0));

    frames(64);
    EXPECT_EQ(stack->position(), 10.0) << "the target 13 is not decoded yet";
    EXPECT_EQ(reader->lastAvailabilityHead, PositionModifierStack::kJumpPrefetchHead);
    EXPECT_EQ(reader->prefetches, 1) << "the wait asks for the target's audio once";
    EXPECT_EQ(reader->lastPrefetchHead, PositionModifierStack::kJumpPrefetchHead);
    EXPECT_EQ(reader->lastPrefetch, 13.0);

    reader->decodedUpTo = 13.0;
    reader->renderedBeats.clear();
    frames(1);
    ASSERT_EQ(reader->renderedBeats.size(), 1u);
    EXPECT_EQ(reader->renderedBeats[0], 13.0) << "one jump by the sum, rendered from exactly the target";
    frames(64);
    EXPECT_EQ(stack->position(), 13.0) << "the request was used up";
}

TEST_F(PositionModifierStackTest, ReplacingTheGridOrReaderKeepsANonNullReaderAndTheEmptyGridForNull)
{
    startTrack();
    const std::shared_ptr<BeatAudioReaderBase> former = stack->setReader(nullptr);
    EXPECT_EQ(former.get(), reader.get()) << "the caller gets the former reader to release it off the audio thread";
    EXPECT_EQ(stack->reader().get(), DummyBeatAudioReader::instance().get());
    stack->setBeatGrid(nullptr);
    EXPECT_TRUE(stack->hasDefaultBeatGrid());
    EXPECT_EQ(stack->minPosition(), 0.0);
    EXPECT_EQ(stack->maxPosition(), 0.0);
    frames(16);
    EXPECT_EQ(stack->position(), 0.0);
}

TEST_F(PositionModifierStackTest, RenderingPlayingJumpingAndStoppingNeitherAllocateNorLock)
{
    startTrack();
    reader->fadeFrames = 64;
    std::array<float, 256> left{};
    std::array<float, 256> right{};
    float* planes[2] = {left.data(), right.data()};
    PlaybackEvents::Play playRequest;
    JumpEvents::Jump jumpRequest(20.0);
    JumpEvents::JumpByBeats beatJump(2.0);
    PlaybackEvents::Stop stopRequest;

    kiv::testing::ScopedRealtimeWatch watch;
    stack->eventManager().dispatchImmediate(playRequest);
    stack->renderBlock(planes, 2, 256);
    stack->eventManager().dispatchImmediate(jumpRequest);
    stack->eventManager().dispatchImmediate(beatJump);
    stack->renderBlock(planes, 2, 256);
    stack->eventManager().dispatchImmediate(stopRequest);
    stack->renderBlock(planes, 2, 256);
    const kiv::testing::RealtimeCounts counts = watch.stop();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_GT(stack->position(), 22.0);
}
