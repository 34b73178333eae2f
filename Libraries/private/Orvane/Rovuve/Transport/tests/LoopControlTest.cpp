// The manual loop of a deck: the buttons' requests, what the loop modifier
// accepted of them as the control publishes it, which buttons can act, and
// that edits never cross a track change.
#include "Rovuve/Transport/tests/LoopRigs.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

// LoopIn on a running loop: before the loop's start it starts a new loop,
// from the start on it moves the loop's in point to the play head.
TEST(LoopControl, LoopInOnARunningLoop)
{
    struct Case
    {
        double at;
        std::vector<std::string> sent;
        int status;
        double in;
    };
    const Case cases[] = {{6.0, {"Delete", "SetLoopIn"}, 1, 6.0}, {9.0, {"SetLoopIn"}, 3, 9.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        DeckRig rig;
        rig.loadTrack();
        // The loop engages ahead of the play head or around it.
        rig.jumpTo(c.at);
        rig.loop->createLoop(8.0, 12.0, false);
        rig.pump(0);
        ASSERT_TRUE(rig.on(rig.track("LoopEnableState")));
        rig.log.clear();
        rig.press("LoopIn");
        EXPECT_EQ(rig.log.entries, c.sent);
        EXPECT_EQ(rig.number(rig.track("CurrentLoopStatus")), c.status);
        EXPECT_DOUBLE_EQ(rig.number(rig.track("CurrentLoopInPosition")), c.in * kFramesPerBeat);
    }
}

TEST(LoopControl, CueToLoopInMovesTheCuePointToAnAcceptedLoopIn)
{
    for (const bool preference : {false, true}) {
        SCOPED_TRACE(preference);
        DeckRig rig;
        rig.loadTrack();
        std::vector<double> cues;
        rig.loop->setCuePointSetter([&cues](double frames) { cues.push_back(frames); });
        rig.set(rig.at("/Client/Preferences/Profile/Application/CueToLoopIn"), preference);
        rig.jumpTo(10.5);
        rig.press("LoopIn");
        EXPECT_EQ(cues, preference ? std::vector<double>{10.5 * kFramesPerBeat} : std::vector<double>{});
    }
}

class FixedSavedLoops final : public SavedLoops, public kiv::refcounted
{
public:
    std::vector<kivDj::LoopRegion> loops;
    std::vector<kivDj::LoopRegion> shown;
    std::vector<kivDj::LoopRegion> savedLoops() override { return loops; }
    void takeRegion(const kivDj::LoopRegion& region) override { shown.push_back(region); }
};

// Loop enable without a loop of its own engages the saved loop ahead of the
// play head; the saved loops see the loop that runs. Through the saved
// loops' link, a recall makes the loop the buttons then work on.
TEST(LoopControl, LoopEnableEngagesTheNearestSavedLoopAndRecallsMakeLoops)
{
    DeckRig rig;
    rig.loadTrack();
    auto saved = kiv::makeRef<FixedSavedLoops>();
    saved->loops = {{40.0, 44.0, true, true, false}, {20.0, 24.0, true, true, false}};
    rig.loop->setSavedLoops(saved);
    rig.jumpTo(18.0);
    rig.press("LoopEnable");
    EXPECT_EQ(rig.log.entries, std::vector<std::string>{"EnableClosest"});
    EXPECT_DOUBLE_EQ(rig.number(rig.track("CurrentLoopInPosition")), 20.0 * kFramesPerBeat);
    EXPECT_TRUE(rig.on(rig.track("LoopEnableState")));
    ASSERT_FALSE(saved->shown.empty());
    EXPECT_EQ(saved->shown.back().start, 20.0);

    LoopControlLink& link = *rig.loop;
    EXPECT_TRUE(link.createLoop(true, 40.0, 44.0));
    rig.pump(0);
    EXPECT_EQ(link.currentLoop().start, 40.0);
    EXPECT_DOUBLE_EQ(rig.position(), 40.0) << "recalled with a jump into the loop";
    link.deleteLoop();
    rig.pump(0);
    EXPECT_EQ(rig.number(rig.track("CurrentLoopStatus")), 0);
    rig.unloadTrack();
    EXPECT_FALSE(link.createLoop(true, 40.0, 44.0)) << "nothing is recalled while no track is in hand";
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
        {8.0, 8.05, false, true, true, true},     // nor under 1/16 beat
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
    // A loop in alone has no length to halve, double, shift or loop again.
    DeckRig rig(20.0);
    rig.loadTrack();
    rig.jumpTo(8.0);
    rig.press("LoopIn");
    ASSERT_EQ(rig.number(rig.track("CurrentLoopStatus")), 1);
    for (const char* button : {"HalveLoop", "DoubleLoop", "ShiftLoopLeft", "ShiftLoopRight", "Reloop"})
        EXPECT_FALSE(rig.editable(rig.track(button))) << button;
}

// LoopOut while no loop runs: playing forward without a pending loop in, the
// loop in goes to the cue point first; with a loop in pending, or in reverse
// play, the loop out goes alone. The loop-out preference's second entry asks
// for the smart loop out.
TEST(LoopControl, LoopOutSetsTheLoopInAtTheCueOnlyWhereNoneIsPending)
{
    struct Case
    {
        const char* name;
        bool pending;
        bool reverse;
        bool smart;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"forward, nothing pending: the cue point first", false, false, false, {"SetLoopIn", "SetLoopOut"}},
        {"a loop in pending, smart", true, false, true, {"SetLoopOut(smart)"}},
        {"reverse", false, true, false, {"SetLoopOut"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        rig.loadTrack();
        rig.setListIndex("/Client/Preferences/Profile/Application/LoopOutMode", c.smart ? 1 : 0);
        rig.reverse(c.reverse);
        rig.jumpTo(10.0);
        if (c.pending) {
            rig.press("LoopIn");
            ASSERT_TRUE(rig.on(rig.track("LoopInState")));
        }
        rig.jumpTo(c.reverse ? 8.0 : 12.0);
        rig.log.clear();
        rig.press("LoopOut");
        EXPECT_EQ(rig.log.entries, c.sent);
    }
}

// A lone loop in stays armed (LoopInState) while the play head is past it,
// and is dropped once the head is more than an eighth of the beat setting
// (4 here: half a beat) before it. LoopOut can act while a loop in is armed,
// inside a running loop, or, playing forward, past the cue point.
TEST(LoopControl, TheLoopInStaysArmedWhileThePlayHeadIsPastIt)
{
    const auto loopInAt = [](double beat) {
        return [beat](DeckRig& rig) {
            rig.jumpTo(beat);
            rig.press("LoopIn");
        };
    };
    // Playing in reverse, the loop's start in the play direction is its out
    // point: a loop whose in point was taken away leaves a lone loop out.
    const auto loopOutAt = [](double beat) {
        return [beat](DeckRig& rig) {
            rig.jumpTo(beat - 2.0);
            ASSERT_TRUE(rig.loop->createLoop(beat - 4.0, beat, false));
            rig.pump(0);
            rig.stack->eventManager().push(LoopEvents::DeleteLoopOut{});
            rig.pump(0);
            ASSERT_EQ(rig.number(rig.track("CurrentLoopStatus")), 2);
        };
    };
    const auto cueAt = [](double beat) {
        return [beat](DeckRig& rig) {
            rig.track("CuePosition")->getTranslator<DoubleTranslator>()->setValue(beat * kFramesPerBeat);
        };
    };
    struct Case
    {
        const char* name;
        bool reverse;
        std::function<void(DeckRig&)> setUp;
        double at;
        bool armed;
        bool loopOut;
    };
    const Case cases[] = {
        {"past a lone loop in", false, loopInAt(8.0), 9.0, true, true},
        {"a beat before it: dropped", false, loopInAt(8.0), 7.0, false, false},
        {"a tenth of a beat before it: kept", false, loopInAt(8.0), 7.9, true, true},
        {"reverse, past a lone loop out", true, loopOutAt(12.0), 11.0, true, true},
        {"reverse, a beat before it: dropped", true, loopOutAt(12.0), 13.0, false, false},
        {"inside a running loop", false,
         [](DeckRig& rig) {
             rig.jumpTo(9.0);
             rig.loop->createLoop(8.0, 12.0, false);
             rig.pump(0);
         },
         10.0, false, true},
        {"no loop, before the cue point", false, cueAt(10.0), 5.0, false, false},
        {"no loop, past the cue point", false, cueAt(10.0), 12.0, false, true},
        {"no loop, reverse, past the cue point", true, cueAt(10.0), 5.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        rig.loadTrack();
        rig.reverse(c.reverse);
        c.setUp(rig);
        rig.jumpTo(c.at);
        EXPECT_EQ(rig.on(rig.track("LoopInState")), c.armed);
        EXPECT_EQ(rig.editable(rig.track("LoopOut")), c.loopOut);
    }
}

// LoopEnable is offered where pressing it acts: to end the running loop, or
// to engage the deck's loop ahead of the play head or around it, else a
// saved loop ahead of it or around it. A loop the play head has left behind
// is not engaged by the deck, so LoopEnable is not offered for it; nor for a
// loop in still waiting for its loop out.
TEST(LoopControl, LoopEnableIsOfferedOnlyForALoopAheadOrAroundThePlayHead)
{
    // A loop from in to out at the play head `at`, engaged by the deck and,
    // unless it is to run, switched off again.
    const auto loopAt = [](double at, double in, double out, bool running) {
        return [=](DeckRig& rig) {
            rig.jumpTo(at);
            ASSERT_TRUE(rig.loop->createLoop(in, out, false));
            rig.pump(0);
            if (!running && rig.on(rig.track("LoopEnableState")))
                rig.press("LoopEnable");
            ASSERT_EQ(rig.on(rig.track("LoopEnableState")), running);
        };
    };
    struct Case
    {
        const char* name;
        bool reverse;
        std::function<void(DeckRig&)> setUp;
        std::vector<kivDj::LoopRegion> saved;
        bool offered;
    };
    const Case cases[] = {
        {"a running loop", false, loopAt(9.0, 8.0, 12.0, true), {}, true},
        {"a loop ahead", false, loopAt(20.0, 30.0, 34.0, false), {}, true},
        {"a loop around the play head", false, loopAt(20.0, 18.0, 22.0, false), {}, true},
        {"a loop behind", false, loopAt(20.0, 8.0, 12.0, false), {}, false},
        {"a loop behind, a saved loop ahead", false, loopAt(20.0, 8.0, 12.0, false),
         {{24.0, 28.0, true, true, false}}, true},
        {"a loop behind, a saved loop around the play head", false, loopAt(20.0, 8.0, 12.0, false),
         {{16.0, 24.0, true, true, false}}, true},
        {"a loop behind, a saved loop behind too", false, loopAt(20.0, 8.0, 12.0, false),
         {{2.0, 6.0, true, true, false}}, false},
        {"reverse: the loop behind lies ahead", true, loopAt(20.0, 8.0, 12.0, false), {}, true},
        {"reverse: the loop ahead lies behind", true, loopAt(20.0, 30.0, 34.0, false), {}, false},
        {"a loop in waiting for its loop out", false,
         [](DeckRig& rig) {
             rig.jumpTo(20.0);
             rig.press("LoopIn");
         },
         {{24.0, 28.0, true, true, false}}, false},
        {"the loop ahead deleted on a stopped deck", false,
         [&loopAt](DeckRig& rig) {
             loopAt(20.0, 30.0, 34.0, false)(rig);
             static_cast<LoopControlLink&>(*rig.loop).deleteLoop();
             rig.pump(0);
             ASSERT_EQ(rig.number(rig.track("CurrentLoopStatus")), 0);
         },
         {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        rig.loadTrack();
        auto saved = kiv::makeRef<FixedSavedLoops>();
        saved->loops = c.saved;
        rig.loop->setSavedLoops(saved);
        rig.reverse(c.reverse);
        c.setUp(rig);
        EXPECT_EQ(rig.editable(rig.track("LoopEnable")), c.offered);
        EXPECT_EQ(rig.editable(rig.track("LoopEnableState")), c.offered);
        if (!c.offered)
            continue;
        // Offered means it acts: the loop it ends or engages reaches the deck.
        const bool wasRunning = rig.on(rig.track("LoopEnableState"));
        rig.press("LoopEnable");
        EXPECT_NE(rig.on(rig.track("LoopEnableState")), wasRunning);
    }
}

// Near the edge the play head moves towards (within 0.375 of the beat
// setting, 4 here: 1.5 beats) no new loop can start.
TEST(LoopControl, LoopInIsUnavailableNearTheEdgeAhead)
{
    struct Case
    {
        bool reverse;
        double at;
        bool available;
    };
    const Case cases[] = {{false, 398.6, false}, {false, 398.4, true}, {true, 1.4, false}, {true, 1.6, true},
                          {true, 398.6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.reverse ? "reverse at " : "forward at ") << c.at);
        DeckRig rig;
        rig.loadTrack();
        rig.reverse(c.reverse);
        rig.jumpTo(200.0);
        rig.jumpTo(c.at);
        EXPECT_EQ(rig.editable(rig.track("LoopIn")), c.available);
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
    // A quarter through the loop.
    rig.jumpTo(9.0);
    EXPECT_TRUE(rig.editable(rig.track("LoopProgress")));
    EXPECT_FLOAT_EQ(rig.track("LoopProgress")->getTranslator<ExternalControllerTranslator>()->getUnnormalized(), 0.25f);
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
