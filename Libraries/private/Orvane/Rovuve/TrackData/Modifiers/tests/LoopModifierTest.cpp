#include "Rovuve/TrackData/Modifiers/LoopModifier.h"
#include "Rovuve/TrackData/Modifiers/tests/LoopsTestDeck.h"

#include <gtest/gtest.h>

using loopstest::Announcements;
using loopstest::TestDeck;
using loopstest::kFrame;
using State = kivDj::LoopRegion::State;

namespace {

// An engaged loop made the way a saved loop is engaged, without a jump.
void engage(TestDeck& deck, double start, double end)
{
    LoopEvents::CreateLoopAt create;
    create.loop.start = start;
    create.loop.end = end;
    deck.send(create);
}

const kivDj::LoopRegion& loopOf(TestDeck& deck)
{
    return deck.stack().loopModifier()->loop();
}

} // namespace

TEST(LoopModifier, WrapsAtTheExactFrameThatReachesTheLoopEnd)
{
    struct Case {
        const char* name;
        bool reverse;
        double from;
        long framesToBound; // the frame that reaches the far bound
        double landing;
    };
    const Case cases[] = {
        {"forward: 20.0 continues at 16.0", false, 19.5, 8192, 16.0},
        {"reverse: 16.0 continues at 20.0", true, 16.5, 8192, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDeck deck;
        deck.jumpTo(c.from);
        engage(deck, 16.0, 20.0);
        deck.reverse(c.reverse);
        deck.play();
        // The step after the jump does not advance.
        deck.steps(1);
        ASSERT_EQ(deck.position(), c.from);

        deck.steps(c.framesToBound - 1);
        const double justBefore = c.reverse ? 16.0 + kFrame : 20.0 - kFrame;
        EXPECT_EQ(deck.position(), justBefore);
        deck.steps(1);
        EXPECT_EQ(deck.position(), c.landing);
        deck.steps(3);
        EXPECT_EQ(deck.position(), c.landing + (c.reverse ? -3 : 3) * kFrame);
        EXPECT_EQ(loopOf(deck).state(), State::Inside);
    }
}

TEST(LoopModifier, KeepsThePhaseOfAnOvershoot)
{
    // 0.0007 beats past the end at 120 BPM and 32768 Hz is not a whole
    // number of frames; a play head set just before the end overshoots by a
    // part of a frame and keeps it.
    TestDeck deck;
    deck.jumpTo(20.0 - 0.3 * kFrame);
    engage(deck, 16.0, 20.0);
    deck.play();
    deck.steps(2);
    EXPECT_DOUBLE_EQ(deck.position(), 16.0 + 0.7 * kFrame);
    EXPECT_EQ(loopOf(deck).state(), State::Inside);
}

TEST(LoopModifier, LoopInAndOutPoints)
{
    {
        SCOPED_TRACE("quantiser off: in at 10, out at 14 shifts the head back to 10");
        TestDeck deck;
        deck.jumpTo(10.0);
        auto in = deck.send(LoopEvents::SetLoopIn());
        EXPECT_TRUE(in.accepted);
        EXPECT_TRUE(in.loop.inSet);
        EXPECT_FALSE(in.loop.outSet);
        deck.jumpTo(14.0);
        auto out = deck.send(LoopEvents::SetLoopOut());
        EXPECT_TRUE(out.accepted);
        EXPECT_EQ(out.loop.start, 10.0);
        EXPECT_EQ(out.loop.end, 14.0);
        EXPECT_TRUE(out.loop.active);
        EXPECT_TRUE(deck.stack().loopModifier()->isEnabled());
        EXPECT_EQ(deck.position(), 10.0);
    }
    {
        SCOPED_TRACE("one-beat step: out at 13.6 becomes 14, the head stays");
        TestDeck deck;
        deck.quantize(8.0);
        deck.jumpTo(10.0);
        deck.send(LoopEvents::SetLoopIn());
        deck.jumpTo(13.6);
        auto out = deck.send(LoopEvents::SetLoopOut());
        EXPECT_TRUE(out.accepted);
        EXPECT_EQ(out.loop.end, 14.0);
        EXPECT_EQ(deck.position(), 13.6);
        EXPECT_EQ(loopOf(deck).state(), State::Inside);
    }
}

TEST(LoopModifier, LoopInCloserThanTheShortestLoopToTheOutPointIsIgnored)
{
    struct Case {
        const char* name;
        double beforeEnd;
        bool accepted;
        double start;
    };
    const Case cases[] = {
        {"1/64 beat before the out point", 1.0 / 64, false, 8.0},
        {"exactly 1/32 beat before", 1.0 / 32, true, 12.0 - 1.0 / 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDeck deck;
        engage(deck, 8.0, 12.0);
        deck.jumpTo(12.0 - c.beforeEnd);
        Announcements seen(deck.stack().eventManager());
        auto in = deck.send(LoopEvents::SetLoopIn());
        EXPECT_EQ(in.accepted, c.accepted);
        EXPECT_EQ(in.loop.start, c.start) << "published either way";
        EXPECT_EQ(seen.loopChanged.size(), 1u);
    }
}

TEST(LoopModifier, SmartLoopOutRoundsToAPowerOfTwoOfASixteenth)
{
    struct Case {
        double behind;
        double length;
    };
    const Case cases[] = {{3.3, 4.0}, {0.05, 1.0 / 16}, {1.4, 1.0}, {1.6, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behind);
        TestDeck deck;
        deck.jumpTo(10.0);
        deck.send(LoopEvents::SetLoopIn());
        deck.jumpTo(10.0 + c.behind);
        LoopEvents::SetLoopOut out;
        static_cast<LoopEvents::SmartModeAspect&>(out).value = true;
        deck.send(out);
        EXPECT_TRUE(out.accepted);
        EXPECT_EQ(loopOf(deck).start, 10.0);
        EXPECT_DOUBLE_EQ(loopOf(deck).length(), c.length);
        EXPECT_TRUE(loopOf(deck).active);
    }
}

TEST(LoopModifier, AutoLoopsTryShorterLengthsUntilOneFits)
{
    {
        SCOPED_TRACE("4 and 2 beats pass the last beat, 1 beat fits");
        TestDeck deck(0.0, 100.0);
        deck.jumpTo(98.5);
        LoopEvents::CreateAutoLoop create;
        static_cast<LoopEvents::IndexAspect&>(create).value = 7;
        static_cast<LoopEvents::FromStartAspect&>(create).value = true;
        deck.send(create);
        EXPECT_TRUE(create.accepted);
        EXPECT_EQ(create.loop.start, 98.5);
        EXPECT_EQ(create.loop.end, 99.5);
        EXPECT_TRUE(create.loop.active);
    }
    {
        SCOPED_TRACE("nothing fits: not accepted, still published");
        TestDeck deck(0.0, 100.0);
        deck.jumpTo(100.0);
        Announcements seen(deck.stack().eventManager());
        LoopEvents::CreateAutoLoop create;
        static_cast<LoopEvents::IndexAspect&>(create).value = 7;
        static_cast<LoopEvents::FromStartAspect&>(create).value = true;
        deck.send(create);
        EXPECT_FALSE(create.accepted);
        EXPECT_FALSE(create.loop.inSet);
        EXPECT_EQ(seen.loopChanged.size(), 1u);
    }
    {
        SCOPED_TRACE("not from the start: the last 2 beats, the head moves back into them");
        TestDeck deck;
        deck.quantize(8.0);
        deck.jumpTo(12.0);
        LoopEvents::CreateAutoLoop create;
        static_cast<LoopEvents::IndexAspect&>(create).value = 6;
        deck.send(create);
        EXPECT_TRUE(create.accepted);
        EXPECT_EQ(loopOf(deck).start, 10.0);
        EXPECT_EQ(loopOf(deck).end, 12.0);
        EXPECT_EQ(deck.position(), 10.0);
    }
}

TEST(LoopModifier, HalvingAndDoubling)
{
    struct Case {
        const char* name;
        bool analysed;
        double length;
        bool halve;
        bool autoLoop;
        bool accepted;
        double result;
    };
    const Case cases[] = {
        {"auto double of 3 on an analysed grid", true, 3.0, false, true, true, 4.0},
        {"auto halve of 3 on an analysed grid", true, 3.0, true, true, true, 2.0},
        {"auto double of 3 without", false, 3.0, false, true, true, 6.0},
        {"auto halve of 3 without", false, 3.0, true, true, true, 1.5},
        {"auto double of 64 stays 64", true, 64.0, false, true, true, 64.0},
        {"halve of 1/32 is refused", false, 1.0 / 32, true, false, false, 1.0 / 32},
        {"halve of 1/16 gives 1/32", false, 1.0 / 16, true, false, true, 1.0 / 32},
        {"double past the last beat is refused", false, 600.0, false, false, false, 600.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDeck deck;
        if (c.analysed)
            deck.send(BeatGridEvents::Analyzed());
        engage(deck, 8.0, 8.0 + c.length);
        Acceptable* accepted = nullptr;
        LoopEvents::HalveAutoLoop halveAuto;
        LoopEvents::DoubleAutoLoop doubleAuto;
        LoopEvents::HalveLoop halve;
        LoopEvents::DoubleLoop twice;
        if (c.autoLoop && c.halve)
            accepted = &deck.send(halveAuto);
        else if (c.autoLoop)
            accepted = &deck.send(doubleAuto);
        else if (c.halve)
            accepted = &deck.send(halve);
        else
            accepted = &deck.send(twice);
        EXPECT_EQ(accepted->accepted, c.accepted);
        EXPECT_EQ(loopOf(deck).start, 8.0);
        EXPECT_DOUBLE_EQ(loopOf(deck).length(), c.result);
    }
}

TEST(LoopModifier, ShiftingWhilePlayingInsideTheLoop)
{
    {
        SCOPED_TRACE("right: the loop moves ahead, the head stays");
        TestDeck deck;
        deck.jumpTo(11.0);
        engage(deck, 8.0, 12.0);
        deck.play();
        auto shifted = deck.send(LoopEvents::ShiftRight());
        EXPECT_TRUE(shifted.accepted);
        EXPECT_EQ(loopOf(deck).start, 12.0);
        EXPECT_EQ(loopOf(deck).end, 16.0);
        EXPECT_EQ(deck.position(), 11.0);
        EXPECT_EQ(loopOf(deck).state(), State::Approaching);
    }
    {
        SCOPED_TRACE("left: the head moves along into the loop");
        TestDeck deck;
        deck.jumpTo(11.0);
        engage(deck, 8.0, 12.0);
        deck.play();
        auto shifted = deck.send(LoopEvents::ShiftLeft());
        EXPECT_TRUE(shifted.accepted);
        EXPECT_EQ(loopOf(deck).start, 4.0);
        EXPECT_EQ(loopOf(deck).end, 8.0);
        EXPECT_EQ(deck.position(), 7.0);
        EXPECT_EQ(loopOf(deck).state(), State::Inside);
    }
}

TEST(LoopModifier, AJumpOutsideAnEnabledLoopDisablesIt)
{
    struct Case {
        const char* name;
        double target;
        bool stillActive;
    };
    const Case cases[] = {
        {"cue jump outside", 30.0, false},
        {"cue jump inside", 9.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDeck deck;
        deck.jumpTo(10.0);
        engage(deck, 8.0, 12.0);
        Announcements seen(deck.stack().eventManager());
        deck.send(CueEvents::TriggerCue(c.target));
        EXPECT_EQ(deck.position(), c.target);
        EXPECT_EQ(loopOf(deck).active, c.stillActive);
        EXPECT_EQ(deck.stack().loopModifier()->isEnabled(), c.stillActive);
        if (c.stillActive)
            EXPECT_TRUE(seen.loopActive.empty());
        else
            EXPECT_EQ(seen.loopActive, std::vector<bool>{false});
    }
}

TEST(LoopModifier, EnableClosestPicksTheSavedLoopAhead)
{
    auto saved = [](double start, double end) {
        kivDj::LoopRegion r;
        r.setRange(start, end);
        return r;
    };
    struct Case {
        const char* name;
        bool reverse;
        double position;
        bool withCurrent;
        double start;
        double end;
    };
    const Case cases[] = {
        {"forward between two", false, 10.0, false, 16.0, 20.0},
        {"reverse between two", true, 10.0, false, 4.0, 8.0},
        {"inside the current loop", false, 17.0, true, 17.0, 18.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDeck deck;
        deck.jumpTo(c.position);
        deck.reverse(c.reverse);
        if (c.withCurrent) {
            engage(deck, 17.0, 18.0);
            deck.send(LoopEvents::Disable());
        }
        LoopEvents::EnableClosest enable;
        enable.savedLoops = {saved(4.0, 8.0), saved(16.0, 20.0)};
        deck.send(enable);
        EXPECT_TRUE(enable.accepted);
        EXPECT_EQ(loopOf(deck).start, c.start);
        EXPECT_EQ(loopOf(deck).end, c.end);
        EXPECT_TRUE(loopOf(deck).active);
    }
}

TEST(LoopModifier, TheSlicerSuspendsTheLoopWithoutDisablingIt)
{
    TestDeck deck;
    deck.jumpTo(10.0);
    engage(deck, 8.0, 12.0);
    Announcements seen(deck.stack().eventManager());
    deck.send(SlicerEvents::Activate());
    EXPECT_FALSE(loopOf(deck).active);
    EXPECT_TRUE(deck.stack().loopModifier()->isEnabled());
    deck.send(SlicerEvents::Deactivate());
    EXPECT_TRUE(loopOf(deck).active);
    EXPECT_EQ(seen.loopActive, (std::vector<bool>{false, true}));
}

TEST(LoopModifier, APendingQuantisedJumpIntoANewLoopHoldsTheWrap)
{
    TestDeck deck;
    deck.quantize(8.0);
    deck.jumpTo(30.75);
    deck.play();
    deck.steps(1);
    // Loop [8, 12] behind the head; the jump into it waits for the next beat.
    LoopEvents::CreateLoopAt create;
    create.loop.start = 8.0;
    create.loop.end = 12.0;
    static_cast<LoopEvents::JumpAspect&>(create).value = true;
    deck.send(create);
    LoopModifier* loop = deck.stack().loopModifier();
    ASSERT_TRUE(loop->isPending());
    EXPECT_TRUE(loopOf(deck).active);
    const double trigger = loop->triggerPosition();
    EXPECT_EQ(trigger, 31.0) << "the next beat: the target's phase";

    {
        SCOPED_TRACE("fires at the trigger with the overshoot carried over");
        const long frames = static_cast<long>((trigger - deck.position()) / kFrame);
        deck.steps(frames - 1);
        EXPECT_TRUE(loop->isPending());
        EXPECT_GT(deck.position(), 12.0) << "no wrap while the jump waits";
        deck.steps(1);
        EXPECT_FALSE(loop->isPending());
        EXPECT_TRUE(loopOf(deck).isInLoop(deck.position(), 0));
    }

    {
        SCOPED_TRACE("a jump by someone else cancels the wait and the loop");
        TestDeck other;
        other.quantize(8.0);
        other.jumpTo(30.75);
        other.play();
        other.steps(1);
        other.send(create);
        ASSERT_TRUE(other.stack().loopModifier()->isPending());
        other.send(CueEvents::PlayStutter(40.0));
        EXPECT_FALSE(other.stack().loopModifier()->isPending());
        EXPECT_FALSE(other.stack().loopModifier()->loop().active);
        EXPECT_FALSE(other.stack().loopModifier()->isEnabled());
    }
}

TEST(LoopModifier, ReloopDeleteAndLengthChanges)
{
    {
        SCOPED_TRACE("reloop re-enables and goes to the loop start");
        TestDeck deck;
        deck.jumpTo(10.0);
        engage(deck, 8.0, 12.0);
        deck.send(LoopEvents::Disable());
        deck.jumpTo(20.0);
        auto reloop = deck.send(LoopEvents::Reloop());
        EXPECT_TRUE(reloop.accepted);
        EXPECT_TRUE(reloop.loop.active);
        EXPECT_EQ(deck.position(), 8.0);
    }
    {
        SCOPED_TRACE("reloop without a loop is dropped");
        TestDeck deck;
        auto reloop = deck.send(LoopEvents::Reloop());
        EXPECT_FALSE(reloop.accepted);
    }
    {
        SCOPED_TRACE("deleting the loop-out point leaves the loop-in");
        TestDeck deck;
        deck.jumpTo(10.0);
        engage(deck, 8.0, 12.0);
        auto cut = deck.send(LoopEvents::DeleteLoopOut());
        EXPECT_TRUE(cut.accepted);
        EXPECT_TRUE(cut.loop.inSet);
        EXPECT_FALSE(cut.loop.outSet);
        EXPECT_FALSE(cut.loop.active);
        EXPECT_EQ(loopOf(deck).state(), State::Idle);
    }
    {
        SCOPED_TRACE("delete publishes the old bounds, inactive, then forgets them");
        TestDeck deck;
        deck.jumpTo(10.0);
        engage(deck, 8.0, 12.0);
        auto gone = deck.send(LoopEvents::Delete());
        EXPECT_EQ(gone.loop.start, 8.0);
        EXPECT_EQ(gone.loop.end, 12.0);
        EXPECT_FALSE(gone.loop.active);
        EXPECT_FALSE(loopOf(deck).inSet);
        EXPECT_FALSE(loopOf(deck).outSet);
    }
    {
        SCOPED_TRACE("a shorter auto length moves the head into the loop at its phase");
        TestDeck deck;
        deck.jumpTo(11.25);
        engage(deck, 8.0, 12.0);
        deck.play();
        LoopEvents::ChangeAutoLoopLength change;
        static_cast<LoopEvents::IndexAspect&>(change).value = 5; // 1 beat
        static_cast<LoopEvents::FromStartAspect&>(change).value = true;
        deck.send(change);
        EXPECT_TRUE(change.accepted);
        EXPECT_EQ(change.loop.start, 8.0);
        EXPECT_EQ(change.loop.end, 9.0);
        EXPECT_EQ(deck.position(), 8.25);
    }
    {
        SCOPED_TRACE("changing an auto loop needs an engaged loop");
        TestDeck deck;
        deck.jumpTo(10.0);
        LoopEvents::ChangeAutoLoop change;
        change.loop.setRange(8.0, 9.0);
        deck.send(change);
        EXPECT_FALSE(loopOf(deck).inSet);
        EXPECT_EQ(deck.position(), 10.0);
    }
}

TEST(LoopModifier, ANewGridMovesTheLoopWithItsAudio)
{
    {
        SCOPED_TRACE("a loop on whole beats of the empty grid stays on its samples");
        TestDeck deck;
        deck.jumpTo(10.0);
        engage(deck, 8.0, 12.0);
        const kiv::refptr<BeatGrid> former = deck.stack().beatGrid();
        const double startSample = former->beatToSample(8.0);
        const double endSample = former->beatToSample(12.0);
        const kiv::refptr<BeatGrid> grid = BeatGrid::create();
        deck.stack().setBeatGrid(grid);
        EXPECT_DOUBLE_EQ(grid->beatToSample(loopOf(deck).start), startSample);
        EXPECT_DOUBLE_EQ(grid->beatToSample(loopOf(deck).end), endSample);
        EXPECT_TRUE(loopOf(deck).active);
    }
    {
        SCOPED_TRACE("a bound the grids cannot convert drops the loop instead of throwing");
        TestDeck deck;
        engage(deck, 8.0, 1e20);
        Announcements seen(deck.stack().eventManager());
        EXPECT_NO_THROW(deck.stack().setBeatGrid(BeatGrid::create()));
        EXPECT_FALSE(loopOf(deck).inSet);
        EXPECT_FALSE(deck.stack().loopModifier()->isEnabled());
        EXPECT_EQ(seen.loopActive, std::vector<bool>{false});
    }
}
