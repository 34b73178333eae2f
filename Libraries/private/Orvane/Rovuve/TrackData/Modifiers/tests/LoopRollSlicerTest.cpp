#include "Rovuve/TrackData/Modifiers/LoopRollModifier.h"
#include "Rovuve/TrackData/Modifiers/SlicerModifier.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"
#include "Rovuve/TrackData/Modifiers/tests/LoopsTestDeck.h"

#include <gtest/gtest.h>

#include <cmath>

using loopstest::Announcements;
using loopstest::TestDeck;
using loopstest::kFrame;

namespace {

LoopRollEvents::DividerChange roll(TestDeck& deck, int divider)
{
    LoopRollEvents::DividerChange change;
    change.divider = divider;
    return deck.send(std::move(change));
}

void scratchBackward(TestDeck& deck)
{
    deck.send(ScratchEvents::Start());
    ScratchEvents::DirectionChange backward;
    backward.value = 1;
    deck.send(backward);
}

} // namespace

TEST(LoopRollModifier, StartsOnAQuarterBeatAtThePlayHead)
{
    struct Case {
        const char* name;
        bool quantised;
        bool reverse;
        int divider;
        double position;
        double start;
        double end;
    };
    const Case cases[] = {
        {"1 beat at 10.1", true, false, 4, 10.1, 10.0, 11.0},
        {"1/8 beat at 10.2 starts ahead at 10.25", true, false, 32, 10.2, 10.25, 10.375},
        {"1/8 beat at 10.12", true, false, 32, 10.12, 10.0, 10.125},
        {"1/16 beat would end behind the head: a quarter later", true, false, 64, 10.1, 10.25, 10.3125},
        {"quantiser off: at the head", false, false, 4, 10.1, 10.1, 11.1},
        {"reverse: the beat before the quantised point", true, true, 4, 10.1, 9.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDeck deck;
        deck.quantize(c.quantised ? 8.0 : 0.0);
        deck.reverse(c.reverse);
        deck.jumpTo(c.position);
        Announcements seen(deck.stack().eventManager());
        auto request = roll(deck, c.divider);
        EXPECT_TRUE(request.accepted);
        EXPECT_TRUE(request.active);
        EXPECT_DOUBLE_EQ(request.start, c.start);
        EXPECT_DOUBLE_EQ(request.end, c.end);
        EXPECT_EQ(seen.rollActive, std::vector<bool>{true});
    }
}

TEST(LoopRollModifier, WrapsAtTheExactFrameAndKeepsThePhase)
{
    struct Case {
        const char* name;
        bool reverse;
        bool scratchBackward;
        double from;
        double landing;
    };
    // From a quarter beat before the far bound: 4096 frames to reach it.
    const Case cases[] = {
        {"forward: 11.0 continues at 10.0", false, false, 10.75, 10.0},
        {"reverse roll [9, 10]: 9.0 continues at 10.0", true, false, 9.25, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDeck deck;
        deck.quantize(8.0);
        deck.reverse(c.reverse);
        deck.jumpTo(10.1);
        roll(deck, 4);
        deck.jumpTo(c.from);
        deck.play();
        deck.steps(1); // the step after a jump stands
        deck.steps(4095);
        EXPECT_EQ(deck.position(), c.reverse ? 9.0 + kFrame : 11.0 - kFrame);
        deck.steps(1);
        EXPECT_EQ(deck.position(), c.landing);
        deck.steps(2);
        EXPECT_EQ(deck.position(), c.landing + (c.reverse ? -2 : 2) * kFrame);
    }
}

TEST(LoopRollModifier, AScratchWrapsOnTheSideItMovesTo)
{
    TestDeck deck;
    deck.jumpTo(10.0);
    roll(deck, 4); // [10, 11], forward
    LoopRollModifier* modifier = deck.stack().loopRollModifier();
    double position = deck.position();
    modifier->process(position);
    EXPECT_EQ(deck.position(), 10.0) << "forward, the start is inside";
    scratchBackward(deck);
    modifier->process(position);
    EXPECT_EQ(deck.position(), 11.0) << "scratching backward out of the start comes back at the end";
}

TEST(LoopRollModifier, ResizingKeepsTheBoundTheRollStartedFrom)
{
    {
        SCOPED_TRACE("forward keeps the start");
        TestDeck deck;
        deck.quantize(8.0);
        deck.jumpTo(10.1);
        roll(deck, 4);
        Announcements seen(deck.stack().eventManager());
        auto resized = roll(deck, 8);
        EXPECT_EQ(resized.start, 10.0);
        EXPECT_EQ(resized.end, 10.5);
        EXPECT_TRUE(seen.rollActive.empty()) << "a resize is not a start";
    }
    {
        SCOPED_TRACE("reverse keeps the end");
        TestDeck deck;
        deck.quantize(8.0);
        deck.reverse(true);
        deck.jumpTo(10.1);
        roll(deck, 4);
        auto resized = roll(deck, 8);
        EXPECT_EQ(resized.start, 9.5);
        EXPECT_EQ(resized.end, 10.0);
    }
}

TEST(LoopRollModifier, DividerZeroEndsTheRollAndAlwaysAnnounces)
{
    TestDeck deck;
    Announcements seen(deck.stack().eventManager());
    auto idle = roll(deck, 0);
    EXPECT_TRUE(idle.accepted);
    EXPECT_FALSE(idle.active);
    deck.jumpTo(10.1);
    roll(deck, 4);
    auto ended = roll(deck, 0);
    EXPECT_FALSE(ended.active);
    EXPECT_FALSE(deck.stack().loopRollModifier()->roll().active);
    EXPECT_EQ(seen.rollActive, (std::vector<bool>{false, true, false}));

    // No wrap once ended.
    deck.jumpTo(10.99);
    deck.play();
    deck.steps(400);
    EXPECT_GT(deck.position(), 11.0);
}

TEST(LoopRollModifier, ANegativeDividerIsRefused)
{
    TestDeck deck;
    deck.jumpTo(10.0);
    auto refused = roll(deck, -4);
    EXPECT_FALSE(refused.accepted);
    EXPECT_FALSE(deck.stack().loopRollModifier()->roll().active);
    EXPECT_EQ(deck.stack().loopRollModifier()->divider(), 0);
}

TEST(LoopRollModifier, ACueJumpCarriesTheRollAlong)
{
    TestDeck deck;
    deck.jumpTo(8.0);
    roll(deck, 2); // [8, 10]
    deck.send(CueEvents::TriggerCue(20.0));
    const auto& region = deck.stack().loopRollModifier()->roll();
    EXPECT_EQ(region.start, 20.0);
    EXPECT_EQ(region.end, 22.0);
}

namespace {

SlicerEvents::Activate activate(TestDeck& deck)
{
    return deck.send(SlicerEvents::Activate());
}

} // namespace

TEST(SlicerModifier, ActivationChoosesTheTwoBarsBeingHeard)
{
    struct Case {
        const char* name;
        bool reverse;
        bool playing;
        double position;
        double start;
    };
    const Case cases[] = {
        {"forward playing early in the bar", false, true, 34.5, 32.0},
        {"forward playing in the last beat of the bar", false, true, 35.2, 36.0},
        {"forward paused", false, false, 35.2, 32.0},
        {"reverse playing past the first beat", true, true, 33.5, 28.0},
        {"reverse playing in the first beat", true, true, 32.5, 24.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDeck deck;
        deck.reverse(c.reverse);
        deck.jumpTo(c.position);
        if (c.playing)
            deck.play();
        auto request = activate(deck);
        EXPECT_TRUE(request.accepted);
        const auto& loop = deck.stack().slicerModifier()->slicerLoop();
        EXPECT_EQ(loop.start, c.start);
        EXPECT_EQ(loop.end, c.start + 8.0);
        EXPECT_TRUE(loop.active);
    }
}

TEST(SlicerModifier, ActivationOutsideTheTrackIsRefused)
{
    TestDeck deck(0.0, 38.0);
    deck.jumpTo(34.5);
    auto request = activate(deck);
    EXPECT_FALSE(request.accepted);
    EXPECT_FALSE(deck.stack().slicerModifier()->isActive());
}

TEST(SlicerModifier, APadRepeatsItsSliceFromTheNextSliceEnd)
{
    TestDeck deck;
    deck.jumpTo(34.5);
    deck.play();
    activate(deck); // [32, 40]
    deck.jumpTo(37.4);
    Announcements seen(deck.stack().eventManager());
    deck.send(SlicerEvents::PlaySlice(3));
    ASSERT_EQ(seen.activeSlice.size(), 1u);
    EXPECT_EQ(seen.activeSlice[0].start, 37.0);
    EXPECT_EQ(seen.activeSlice[0].end, 38.0);

    deck.steps(1);
    // 0.6 beat to the slice end is not a whole number of frames: the frame
    // that passes 38 lands on slot 3, [35, 36], exactly.
    const long toEnd = static_cast<long>(std::ceil((38.0 - 37.4) / kFrame));
    deck.steps(toEnd - 1);
    EXPECT_LT(deck.position(), 38.0);
    deck.steps(1);
    EXPECT_EQ(deck.position(), 35.0);
    EXPECT_EQ(deck.stack().slicerModifier()->activeSlice().start, 35.0);

    deck.steps(16384);
    EXPECT_EQ(deck.position(), 35.0) << "one beat later it repeats";
}

TEST(SlicerModifier, HalvingWaitsForTheSliceEndAndStopsAtAnEighth)
{
    TestDeck deck;
    deck.jumpTo(32.0);
    deck.play();
    activate(deck);
    deck.send(SlicerEvents::PlaySlice(0));
    deck.send(SlicerEvents::Halve());
    deck.send(SlicerEvents::Halve());
    SlicerModifier* slicer = deck.stack().slicerModifier();
    EXPECT_EQ(slicer->sliceLength(), 1.0) << "not before the slice end";
    EXPECT_EQ(slicer->nextSliceLength(), 0.25);
    deck.steps(16385);
    EXPECT_EQ(slicer->sliceLength(), 0.25);
    EXPECT_EQ(slicer->activeSlice().length(), 0.25);
    for (int i = 0; i < 5; ++i)
        deck.send(SlicerEvents::Halve());
    EXPECT_EQ(slicer->nextSliceLength(), 0.125);
    for (int i = 0; i < 5; ++i)
        deck.send(SlicerEvents::Double());
    EXPECT_EQ(slicer->nextSliceLength(), 1.0);
}

TEST(SlicerModifier, ReleasedPadsEndTheSliceWithoutMovingTheHead)
{
    TestDeck deck;
    deck.jumpTo(32.0);
    deck.play();
    activate(deck);
    deck.jumpTo(33.5);
    deck.send(SlicerEvents::PlaySlice(1));
    deck.send(SlicerEvents::StopSlicing());
    Announcements seen(deck.stack().eventManager());
    deck.steps(1 + 8192);
    ASSERT_EQ(seen.activeSlice.size(), 1u);
    EXPECT_FALSE(seen.activeSlice[0].active);
    EXPECT_EQ(deck.position(), 34.0) << "the slicer did not move the head";
}

TEST(SlicerModifier, TheStretchFollowsTheMusicUnlessFixed)
{
    {
        SCOPED_TRACE("not fixed: the next 8 beats");
        TestDeck deck;
        deck.jumpTo(34.5);
        deck.play();
        activate(deck); // [32, 40]
        deck.jumpTo(39.5);
        deck.steps(1 + 8192);
        EXPECT_EQ(deck.position(), 40.0);
        EXPECT_EQ(deck.stack().slicerModifier()->slicerLoop().start, 40.0);
        EXPECT_EQ(deck.stack().slicerModifier()->slicerLoop().end, 48.0);
    }
    {
        SCOPED_TRACE("fixed: back by 8 beats");
        TestDeck deck;
        deck.jumpTo(34.5);
        deck.play();
        activate(deck);
        deck.send(SlicerEvents::Fixed(true));
        deck.jumpTo(39.5);
        deck.steps(1 + 8192);
        EXPECT_EQ(deck.position(), 32.0);
        EXPECT_EQ(deck.stack().slicerModifier()->slicerLoop().start, 32.0);
    }
    {
        SCOPED_TRACE("the last stretch of the track asks for fixed mode");
        TestDeck deck(0.0, 44.0);
        deck.jumpTo(33.0);
        Announcements seen(deck.stack().eventManager());
        activate(deck);
        EXPECT_GE(seen.forceToFixed, 1);
    }
}

TEST(SlicerModifier, PrefetchesTheSlotBeats)
{
    TestDeck deck;
    deck.jumpTo(32.0);
    deck.reader().clearPrefetches();
    activate(deck);
    auto fetched = deck.reader().prefetches();
    ASSERT_EQ(fetched.size(), 16u) << "the stretch and the next one";
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(fetched[i].head, SlicerModifier::kFirstSlotHead + i);
        EXPECT_EQ(fetched[i].beat, 32.0 + i);
    }
    deck.reader().clearPrefetches();
    deck.send(SlicerEvents::Fixed(true));
    EXPECT_EQ(deck.reader().prefetches().size(), 8u);
}

TEST(SlicerModifier, IdleReportsTheLoopAndTheSlotUnderTheHead)
{
    TestDeck deck;
    deck.jumpTo(32.0);
    Announcements seen(deck.stack().eventManager());
    activate(deck);
    deck.steps(1);
    deck.stack().slicerModifier()->idle();
    ASSERT_EQ(seen.reportedSlicerLoop.size(), 1u);
    EXPECT_EQ(seen.reportedSlicerLoop[0].start, 32.0);
    EXPECT_TRUE(seen.reportedSlot.empty()) << "paused: slot 0, unchanged";

    deck.jumpTo(34.5);
    deck.play();
    deck.steps(2);
    deck.stack().slicerModifier()->idle();
    EXPECT_EQ(seen.reportedSlot, std::vector<unsigned>{3});
    deck.stack().slicerModifier()->idle();
    EXPECT_EQ(seen.reportedSlicerLoop.size(), 1u) << "only changes are reported";
}

TEST(LoopRollModifier, EndingTheRollReturnsToWhereTheMusicWouldBe)
{
    TestDeck deck;
    deck.jumpTo(10.0);
    deck.play();
    deck.steps(1);
    roll(deck, 4); // [10, 11]
    deck.steps(2 * 16384 + 100);
    EXPECT_LT(deck.position(), 11.0) << "still rolling";
    const double music = deck.stack().slipModeModifier()->slipPosition();
    EXPECT_NEAR(music, 12.0 + 100 * kFrame, 1.5 * kFrame);
    roll(deck, 0);
    EXPECT_EQ(deck.position(), music);
}

TEST(SlicerModifier, ReleasedPadsReturnToWhereTheMusicWouldBe)
{
    TestDeck deck;
    deck.jumpTo(34.5);
    deck.play();
    activate(deck); // [32, 40]
    deck.steps(1);
    deck.send(SlicerEvents::PlaySlice(0));
    // [34, 35] plays to its end, then slot 0, [32, 33], repeats.
    deck.steps(3 * 16384);
    EXPECT_LT(deck.position(), 33.0);
    deck.send(SlicerEvents::StopSlicing());
    // The slice [32, 33] ends after another half beat at most.
    deck.steps(16384);
    const double music = deck.stack().slipModeModifier()->slipPosition();
    EXPECT_NEAR(music, 38.5, 1.5 * kFrame);
    EXPECT_EQ(deck.position(), music) << "the slice ended and the music went on";
}
