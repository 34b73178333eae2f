// The loop-roll pads of a deck: which dividers reach the roll modifier as
// pads are held and let go, and that a roll plays the track back to where it
// would have been.
#include "Rovuve/Transport/tests/LoopRigs.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

namespace looptest {
namespace {

std::string pad(int n)
{
    return "/Rovuve/Deck1/Track/Loop/QuickLoop" + std::to_string(n);
}

TEST(LoopRollControl, HeldPadsSelectTheRollThatPlays)
{
    struct Step
    {
        int pad;
        bool pressed;
    };
    struct Case
    {
        const char* name;
        bool loaded;
        int dspType;
        std::vector<Step> steps;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"release the later pad: back to the first", true, 0, {{3, true}, {5, true}, {5, false}, {3, false}},
         {"Divider(16)", "Divider(8)", "Divider(16)", "Divider(0)"}},
        {"release the earlier pad: the later plays on", true, 0, {{3, true}, {5, true}, {3, false}, {5, false}},
         {"Divider(16)", "Divider(8)", "Divider(0)"}},
        {"a second press of a held pad", true, 0, {{1, true}, {1, true}, {1, false}}, {"Divider(32)", "Divider(0)"}},
        {"a release of a pad never pressed", true, 0, {{8, false}}, {}},
        {"empty deck", false, 0, {{7, true}, {7, false}}, {}},
        {"channel carries another source", true, 1, {{2, true}, {2, false}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        if (c.loaded)
            rig.loadTrack();
        rig.setListIndex("/Rovuve/Mixer/Channel1/DSPType", c.dspType);
        rig.log.clear();
        for (const Step& s : c.steps) {
            // The pad's translator is locked without a track; a controller
            // write still arrives, and the control must refuse it itself.
            rig.at(pad(s.pad))->getTranslator<TwoStateTranslator>()->setEditable(true);
            rig.set(rig.at(pad(s.pad)), s.pressed);
            rig.pump(0);
        }
        EXPECT_EQ(rig.log.entries, c.sent);
    }
}

TEST(LoopRollControl, PadsFollowTheLoadedTrackAndDividersOutsideThePadsAreRefused)
{
    DeckRig rig;
    for (int n = 1; n <= LoopRollControl::kPadCount; ++n)
        EXPECT_FALSE(rig.editable(rig.at(pad(n)))) << n;
    rig.loadTrack();
    for (int n = 1; n <= LoopRollControl::kPadCount; ++n)
        EXPECT_TRUE(rig.editable(rig.at(pad(n)))) << n;
    EXPECT_EQ(StateMap::getPropertyString(rig.map.get(), "/Rovuve/Deck1/Track/Loop/QuickLoop2Label").toString(),
              "1/4T");

    kiv::testing::LogCapture logs;
    EXPECT_FALSE(rig.roll->sendDividerChange(5));
    EXPECT_FALSE(rig.roll->sendDividerChange(-4));
    EXPECT_EQ(logs.count("refused divider"), 2);
    rig.pump(0);
    EXPECT_TRUE(rig.log.entries.empty());

    rig.unloadTrack();
    for (int n = 1; n <= LoopRollControl::kPadCount; ++n)
        EXPECT_FALSE(rig.editable(rig.at(pad(n)))) << n;
}

// A 1/8-beat roll held for three beats: the play head circles in the roll
// and, once let go, plays on where the track would have been had it never
// rolled (the slip-mode modifier keeps that place).
TEST(LoopRollControl, ARollReturnsToWhereTheTrackWouldHaveBeen)
{
    DeckRig rig;
    rig.loadTrack();
    rig.jumpTo(16.0);
    rig.play();
    rig.playBeats(1.0);
    const double before = rig.position();
    rig.set(rig.at(pad(1)), true);
    rig.pump(0);
    ASSERT_TRUE(rig.stack->loopRollModifier()->roll().active);
    const double rollStart = rig.stack->loopRollModifier()->roll().start;
    EXPECT_DOUBLE_EQ(rig.stack->loopRollModifier()->roll().end - rollStart, 0.125);
    double lowest = 1e9, highest = -1e9;
    for (int block = 0; block < 3 * 22050 / 256; ++block) {
        rig.pump(256);
        lowest = std::min(lowest, rig.position());
        highest = std::max(highest, rig.position());
    }
    EXPECT_GE(lowest, rollStart);
    EXPECT_LE(highest, rollStart + 0.125);
    const double heldBeats = (3 * 22050 / 256) * 256 / kFramesPerBeat;
    rig.set(rig.at(pad(1)), false);
    rig.pump(0);
    EXPECT_FALSE(rig.stack->loopRollModifier()->roll().active);
    // Within a frame or so: the slip position and the roll hand over on
    // frame boundaries.
    EXPECT_NEAR(rig.position(), before + heldBeats, 1.5 / kFramesPerBeat);
}

} // namespace
} // namespace looptest

namespace looptest {
namespace {

// A 1/8-beat roll taken while playing: quantised it starts on the quarter
// beat at or before the play head, otherwise at the play head; a roll that
// reaches past the track's end leaves the play head at the end, both while
// it is held and after.
TEST(LoopRollControl, WhereARollStartsAndWhereItLeavesThePlayHead)
{
    struct Case
    {
        const char* name;
        double from;
        bool quantise;
        double start, end;
        double lowest, highest; // where the play head went while the roll was held
        double after;           // NaN: where the track would have been
    };
    const double nan = std::nan("");
    constexpr int kBlocks = 200;
    const Case cases[] = {
        {"quantise off", 16.3, false, 16.3, 16.425, 16.3, 16.425, nan},
        {"quantise on", 16.3, true, 16.25, 16.375, 16.25, 16.375, nan},
        {"at the track end, quantise off", 399.95, false, 399.95, 400.075, 399.95, 400.0, 400.0},
        {"at the track end, quantise on: the roll lies past the end", 399.95, true, 400.0, 400.125, 399.95, 400.0,
         400.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        rig.loadTrack();
        rig.quantize(c.quantise ? 8.0 : 0.0);
        rig.jumpTo(c.from);
        rig.play();
        rig.set(rig.at(pad(1)), true);
        rig.pump(0);
        const kivDj::LoopRegion& roll = rig.stack->loopRollModifier()->roll();
        EXPECT_NEAR(roll.start, c.start, 1e-9);
        EXPECT_NEAR(roll.end, c.end, 1e-9);
        double lowest = 1e9, highest = -1e9;
        for (int block = 0; block < kBlocks; ++block) {
            rig.pump(256);
            lowest = std::min(lowest, rig.position());
            highest = std::max(highest, rig.position());
        }
        EXPECT_GE(lowest, c.lowest - 1e-9);
        EXPECT_LE(highest, c.highest + 1e-9);
        rig.set(rig.at(pad(1)), false);
        rig.pump(0);
        const double after = std::isnan(c.after) ? c.from + kBlocks * 256 / kFramesPerBeat : c.after;
        EXPECT_NEAR(rig.position(), after, 1.5 / kFramesPerBeat);
    }
}

} // namespace
} // namespace looptest
