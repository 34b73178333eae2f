// The manual loop of a deck: the buttons' requests, what the loop modifier
// accepted of them as the control publishes it, which buttons can act, and
// that edits never cross a track change.
#include "Rovuve/Transport/tests/LoopRigs.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace looptest {
namespace {

struct Published
{
    int status;
    double in;
    double out;
    bool active;
};

Published published(DeckRig& rig)
{
    return {int(rig.number(rig.track("CurrentLoopStatus"))), rig.number(rig.track("CurrentLoopInPosition")),
            rig.number(rig.track("CurrentLoopOutPosition")), rig.on(rig.track("LoopEnableState"))};
}

// Loop in at one beat, loop out at another, on a stopped deck.
TEST(LoopControl, LoopInAndOutMakeTheLoopTheModifierAccepts)
{
    struct Case
    {
        const char* name;
        bool loaded;
        double quantise;
        double in;  // play position at LoopIn; NaN: LoopIn not pressed
        double out; // play position at LoopOut
        std::vector<std::string> sent;
        Published shown;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"empty deck", false, 0.0, 10.25, 12.25, {}, {0, -1.0, -1.0, false}},
        {"quantise off", true, 0.0, 10.25, 12.25, {"Delete", "SetLoopIn", "SetLoopOut"},
         {3, 10.25 * kFramesPerBeat, 12.25 * kFramesPerBeat, true}},
        {"quantise on", true, 8.0, 10.25, 12.25, {"Delete", "SetLoopIn", "SetLoopOut"},
         {3, 10.0 * kFramesPerBeat, 12.0 * kFramesPerBeat, true}},
        {"loop out alone starts at the cue point", true, 0.0, nan, 3.0, {"SetLoopIn", "SetLoopOut"},
         {3, 0.0, 3.0 * kFramesPerBeat, true}},
        {"loop out at the track end", true, 0.0, 396.0, 400.0, {"Delete", "SetLoopIn", "SetLoopOut"},
         {3, 396.0 * kFramesPerBeat, 400.0 * kFramesPerBeat, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        if (c.loaded)
            rig.loadTrack();
        rig.quantize(c.quantise);
        rig.log.clear();
        if (!std::isnan(c.in)) {
            rig.jumpTo(c.in);
            rig.set(rig.track("LoopIn"), true);
            rig.pump(0);
        }
        rig.jumpTo(c.out);
        rig.set(rig.track("LoopOut"), true);
        rig.pump(0);
        EXPECT_EQ(rig.log.entries, c.sent);
        const Published p = published(rig);
        EXPECT_EQ(p.status, c.shown.status);
        EXPECT_DOUBLE_EQ(p.in, c.shown.in);
        EXPECT_DOUBLE_EQ(p.out, c.shown.out);
        EXPECT_EQ(p.active, c.shown.active);
        EXPECT_FALSE(rig.on(rig.track("LoopOut"))) << "the trigger is reset";
    }
}

TEST(LoopControl, ButtonsAreAvailableOnlyWhereTheirLoopFitsTheTrack)
{
    struct Case
    {
        double in;
        double out;
        bool halve;
        bool doubled;
        bool left;
        bool right;
    };
    // A track of 20 beats.
    const Case cases[] = {
        {8.0, 12.0, true, true, true, true},
        {16.0, 20.0, true, false, true, false},   // a double or shift would run past the end
        {0.0, 4.0, true, true, false, true},      // a shift left would start before the track
        {8.0, 8.0625, false, true, true, true},   // the half would not be longer than 1/32 beat
        {8.0, 8.125, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " .. " + std::to_string(c.out));
        DeckRig rig(20.0);
        rig.loadTrack();
        ASSERT_TRUE(rig.loop->createLoop(c.in, c.out, false));
        rig.pump(0);
        ASSERT_EQ(rig.number(rig.track("CurrentLoopSizeInBeats")), c.out - c.in);
        EXPECT_EQ(rig.editable(rig.track("HalveLoop")), c.halve);
        EXPECT_EQ(rig.editable(rig.track("DoubleLoop")), c.doubled);
        EXPECT_EQ(rig.editable(rig.track("ShiftLoopLeft")), c.left);
        EXPECT_EQ(rig.editable(rig.track("ShiftLoopRight")), c.right);
        EXPECT_TRUE(rig.editable(rig.track("Reloop")));
    }
}

TEST(LoopControl, HalveDoubleAndShiftMoveTheLoop)
{
    DeckRig rig;
    rig.loadTrack();
    rig.jumpTo(9.0);
    rig.loop->createLoop(8.0, 12.0, false);
    rig.pump(0);
    struct Step
    {
        const char* button;
        double in;
        double out;
    };
    const Step steps[] = {{"HalveLoop", 8.0, 10.0}, {"DoubleLoop", 8.0, 12.0}, {"ShiftLoopRight", 12.0, 16.0},
                          {"ShiftLoopLeft", 8.0, 12.0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        rig.press(s.button);
        EXPECT_DOUBLE_EQ(rig.number(rig.track("CurrentLoopInPosition")), s.in * kFramesPerBeat);
        EXPECT_DOUBLE_EQ(rig.number(rig.track("CurrentLoopOutPosition")), s.out * kFramesPerBeat);
    }
    // Loop enable switches the loop off and on again.
    rig.press("LoopEnable");
    EXPECT_FALSE(rig.on(rig.track("LoopEnableState")));
    rig.jumpTo(9.0);
    rig.press("LoopEnable");
    EXPECT_TRUE(rig.on(rig.track("LoopEnableState")));
}

TEST(LoopControl, TheSlicerPagesSwitchManualLoopsOff)
{
    DeckRig rig;
    rig.loadTrack();
    rig.jumpTo(9.0);
    rig.loop->createLoop(8.0, 12.0, false);
    rig.pump(0);
    ASSERT_TRUE(rig.on(rig.track("LoopEnableState")));
    rig.setListIndex("/Rovuve/Deck1/Pads/View", 3); // SLICER
    rig.pump(0);
    EXPECT_FALSE(rig.stack->loopModifier()->loop().active);
    EXPECT_EQ(rig.number(rig.track("CurrentLoopStatus")), 0);
    for (const char* button : {"LoopEnable", "LoopEnableState", "LoopIn", "LoopOut"})
        EXPECT_FALSE(rig.editable(rig.track(button))) << button;
    rig.setListIndex("/Rovuve/Deck1/Pads/View", 1); // LOOP
    rig.pump(0);
    for (const char* button : {"LoopIn", "LoopOut"})
        EXPECT_TRUE(rig.editable(rig.track(button))) << button;
}

TEST(LoopControl, RefusedRequestsSendNothing)
{
    DeckRig rig;
    rig.loadTrack();
    rig.log.clear();
    const double inf = std::numeric_limits<double>::infinity();
    {
        kiv::testing::LogCapture logs;
        EXPECT_FALSE(rig.loop->createLoop(std::nan(""), 4.0, true));
        EXPECT_FALSE(rig.loop->createLoop(1.0, inf, false));
        EXPECT_EQ(logs.count("loopIn or loopOut are invalid! Creating no loop."), 2);
    }
    // A channel that carries another source ignores every loop button.
    rig.setListIndex("/Rovuve/Mixer/Channel1/DSPType", 1);
    for (const char* button : {"LoopIn", "LoopOut", "LoopEnable", "Reloop"})
        rig.press(button);
    rig.pump(0);
    EXPECT_TRUE(rig.log.entries.empty());
}

// The deck gives up its track while a loop edit is still queued for it and
// the next track's load is queued behind: the edit is carried out on the
// track it was made on and not shown for the next one, and what is pressed
// in between goes nowhere.
TEST(LoopControl, EditsNeverCrossATrackChange)
{
    DeckRig rig;
    rig.loadTrack();
    rig.jumpTo(9.0);
    rig.loop->createLoop(8.0, 12.0, false);
    rig.pump(0);
    rig.log.clear();

    rig.set(rig.track("ShiftLoopRight"), true); // queued, not yet delivered
    rig.unloadTrack();
    rig.set(rig.track("LoopIn"), true);
    EXPECT_FALSE(rig.loop->createLoop(2.0, 4.0, true));
    rig.loadTrack();

    EXPECT_EQ(rig.log.entries, std::vector<std::string>{"ShiftRight"});
    const Published p = published(rig);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.in, -1.0);
    EXPECT_FALSE(p.active);
    EXPECT_FALSE(rig.stack->loopModifier()->loop().inSet);

    // The next track takes edits again.
    rig.jumpTo(5.0);
    rig.press("LoopIn");
    EXPECT_EQ(rig.number(rig.track("CurrentLoopStatus")), 1);
    EXPECT_TRUE(rig.on(rig.track("LoopInState")));
}

} // namespace
} // namespace looptest
