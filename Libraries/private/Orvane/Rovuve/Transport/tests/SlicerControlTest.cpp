// The slicer of a deck: what its pads and switches push, what it mirrors of
// the slicer modifier, and that the pads play their slices.
#include "Rovuve/Transport/tests/LoopRigs.h"

#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

namespace looptest {
namespace {

const std::string kSlicer = "/Rovuve/Deck1/Track/Slicer/";

kiv::refptr<Property> slicerProperty(DeckRig& rig, const std::string& name)
{
    return rig.at(kSlicer + name);
}

TEST(SlicerControl, PadsPlayTheLastHeldSlice)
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
        bool active;
        std::vector<Step> steps;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"release the later pad", true, true, {{3, true}, {5, true}, {5, false}, {3, false}},
         {"PlaySlice(2)", "PlaySlice(4)", "PlaySlice(2)", "StopSlicing"}},
        {"release the earlier pad", true, true, {{3, true}, {5, true}, {3, false}, {5, false}},
         {"PlaySlice(2)", "PlaySlice(4)", "StopSlicing"}},
        {"a second press", true, true, {{1, true}, {1, true}}, {"PlaySlice(0)"}},
        {"slicer off: the filter rejects the pad", true, false, {{4, true}}, {}},
        {"empty deck: the slicer cannot go on", false, true, {{4, true}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        if (c.loaded)
            rig.loadTrack();
        rig.set(slicerProperty(rig, "Active"), c.active);
        rig.pump(0);
        EXPECT_EQ(rig.on(slicerProperty(rig, "Active")), c.active && c.loaded);
        rig.log.clear();
        for (const Step& s : c.steps) {
            rig.set(slicerProperty(rig, "Slice" + std::to_string(s.pad)), s.pressed);
            rig.pump(0);
        }
        EXPECT_EQ(rig.log.entries, c.sent);
        if (!(c.active && c.loaded)) {
            EXPECT_FALSE(rig.on(slicerProperty(rig, "Slice4"))) << "a rejected pad keeps its value";
        }
    }
}

TEST(SlicerControl, SwitchingOnLocksTheOtherTransportAndOffFreesItAndLeavesTheSlicerPages)
{
    struct Case
    {
        int view;
        int viewAfter;
    };
    // Pages: HOTCUE, LOOP, ROLL, SLICER, FIXED.
    for (const Case& c : {Case{4, 0}, Case{3, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.view);
        DeckRig rig;
        rig.loadTrack();
        rig.set(rig.track("SlipMode"), true);
        rig.set(rig.at("/GUI/TrackDeckEditBPM1"), true);
        rig.log.clear();
        rig.set(slicerProperty(rig, "Active"), true);
        rig.pump(0);
        EXPECT_EQ(rig.log.entries, std::vector<std::string>{"Activate"});
        EXPECT_FALSE(rig.on(rig.track("SlipMode")));
        EXPECT_FALSE(rig.on(rig.at("/GUI/TrackDeckEditBPM1")));
        for (const char* locked : {"SlipMode", "Direction", "Bleep"})
            EXPECT_FALSE(rig.editable(rig.track(locked))) << locked;
        EXPECT_TRUE(rig.editable(slicerProperty(rig, "Slice1")));

        rig.setListIndex("/Rovuve/Deck1/Pads/View", c.view);
        rig.log.clear();
        rig.set(slicerProperty(rig, "Active"), false);
        rig.pump(0);
        EXPECT_EQ(rig.log.entries, (std::vector<std::string>{"Deactivate", "StopSlicing"}));
        EXPECT_EQ(rig.listIndex("/Rovuve/Deck1/Pads/View"), c.viewAfter);
        for (const char* locked : {"SlipMode", "Direction", "Bleep"})
            EXPECT_TRUE(rig.editable(rig.track(locked))) << locked;
        EXPECT_FALSE(rig.editable(slicerProperty(rig, "Slice1")));
    }
}

TEST(SlicerControl, ReportsOfTheModifierLightTheSliceAndShowTheWindow)
{
    DeckRig rig;
    rig.loadTrack();
    EventManager& events = rig.stack->eventManager();
    SlicerEvents::ActiveSliceChanged five(5u);
    events.dispatchDeferred(five);
    SlicerEvents::ActiveSliceChanged three(3u);
    events.dispatchDeferred(three);
    EXPECT_FALSE(rig.on(slicerProperty(rig, "SliceActive5")));
    EXPECT_TRUE(rig.on(slicerProperty(rig, "SliceActive3")));
    EXPECT_EQ(rig.number(slicerProperty(rig, "CurrentSliceIndex")), 2);
    EXPECT_EQ(slicerProperty(rig, "SliceColor3")->getTranslator<ColorTranslator>()->color(), QColor("#FFFFFF"));
    SlicerEvents::ActiveSliceChanged none(0u);
    events.dispatchDeferred(none);
    EXPECT_FALSE(rig.on(slicerProperty(rig, "SliceActive3")));
    EXPECT_EQ(rig.number(slicerProperty(rig, "CurrentSliceIndex")), 2);
    EXPECT_TRUE(rig.on(slicerProperty(rig, "CurrentSliceActive")));

    // A slice number no modifier sends is refused, not looked up.
    kiv::testing::LogCapture logs;
    SlicerEvents::ActiveSliceChanged wild(9u);
    events.dispatchDeferred(wild);
    EXPECT_EQ(logs.count("refused slice number"), 1);

    struct Window
    {
        kivDj::LoopRegion region;
        bool shown;
        double start;
        double length;
    };
    const Window windows[] = {{{8.0, 16.0, true, true, true}, true, 8.0, 8.0},
                              {{24.0, 0.0, true, false, true}, true, 24.0, 0.0},
                              {{8.0, 16.0, true, true, false}, false, 24.0, 0.0}};
    for (const Window& w : windows) {
        SlicerEvents::LoopChanged changed;
        changed.loop = w.region;
        events.dispatchDeferred(changed);
        EXPECT_EQ(rig.on(rig.track("WaveformStaticViewActive")), w.shown);
        EXPECT_EQ(rig.number(rig.track("WaveformStaticViewStart")), w.start);
        EXPECT_EQ(rig.number(rig.track("WaveformStaticViewLength")), w.length);
    }
}

TEST(SlicerControl, JumpsSwitchItOffAndHalveDoubleAndAForcedFixedReachTheModifier)
{
    DeckRig rig;
    rig.loadTrack();
    rig.set(slicerProperty(rig, "Active"), true);
    rig.pump(0);
    rig.log.clear();
    // A jump while the window is not active leaves the slicer on.
    JumpEvents::Jump jump(4.0);
    rig.stack->eventManager().dispatchDeferred(jump);
    EXPECT_TRUE(rig.log.entries.empty());
    rig.stack->eventManager().push(JumpEvents::JumpByBeats(4.0));
    rig.pump(0);
    EXPECT_EQ(rig.log.entries, (std::vector<std::string>{"Deactivate", "StopSlicing"}));
    EXPECT_TRUE(rig.on(slicerProperty(rig, "Active")));

    rig.log.clear();
    for (const char* button : {"Halve", "Double"}) {
        rig.set(slicerProperty(rig, button), true);
        rig.pump(0);
        EXPECT_FALSE(rig.on(slicerProperty(rig, button))) << button;
    }
    EXPECT_EQ(rig.log.entries, (std::vector<std::string>{"Halve", "Double"}));

    SlicerEvents::ForceToFixed force;
    rig.stack->eventManager().dispatchImmediate(force);
    rig.log.clear();
    rig.slicer->applyForcedFixed();
    rig.pump(0);
    EXPECT_TRUE(rig.on(slicerProperty(rig, "Fixed")));
    EXPECT_EQ(rig.log.entries, std::vector<std::string>{"Fixed(1)"});
    rig.slicer->applyForcedFixed();
    rig.pump(0);
    EXPECT_EQ(rig.log.entries.size(), 1u);
}

// Near the track's end the modifier finds no two bars to slice and refuses:
// the switch goes off again and the transport is free, rather than showing a
// slicer that does not run. Only the answer to the latest press counts.
TEST(SlicerControl, ASwitchTheModifierRefusesGoesOffAgain)
{
    struct Case
    {
        const char* name;
        double at;
        bool playing;
        bool on;
        std::vector<std::string> sent;
    };
    const std::vector<std::string> refused = {"Activate", "Deactivate", "StopSlicing"};
    const Case cases[] = {
        {"at the start", 0.0, false, true, {"Activate"}},
        {"mid-track", 200.5, false, true, {"Activate"}},
        {"three bars before the end", 388.0, false, true, {"Activate"}},
        {"two bars before the end", 392.5, false, true, {"Activate"}},
        {"in the last bar", 397.0, false, false, refused},
        {"at the last beat", 399.0, false, false, refused},
        {"playing into the last bars", 395.5, true, false, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        rig.loadTrack();
        rig.jumpTo(c.at);
        if (c.playing)
            rig.play();
        rig.log.clear();
        kiv::testing::LogCapture logs;
        rig.set(slicerProperty(rig, "Active"), true);
        rig.pump(0);
        EXPECT_EQ(rig.on(slicerProperty(rig, "Active")), c.on);
        EXPECT_EQ(rig.log.entries, c.sent);
        EXPECT_EQ(rig.stack->slicerModifier()->isActive(), c.on);
        EXPECT_EQ(rig.editable(slicerProperty(rig, "Slice1")), c.on);
        EXPECT_EQ(rig.editable(rig.track("SlipMode")), !c.on);
        EXPECT_EQ(logs.count("no two bars left to slice"), c.on ? 0 : 1);
    }

    // The answer to an earlier press does not speak for the switch now.
    DeckRig rig;
    rig.loadTrack();
    rig.set(slicerProperty(rig, "Active"), true);
    rig.pump(0);
    SlicerEvents::Activate stale;
    rig.stack->eventManager().dispatchDeferred(stale);
    EXPECT_TRUE(rig.on(slicerProperty(rig, "Active")));
    EXPECT_TRUE(rig.stack->slicerModifier()->isActive());
}

// The eight pads of an active slicer play the eight one-beat slots of the
// two bars around the play head: holding pad n takes the play head into
// slot n - 1 of the window.
TEST(SlicerControl, PadsPlaySliceN)
{
    for (int n = 1; n <= SlicerControl::kSliceCount; ++n) {
        SCOPED_TRACE(n);
        DeckRig rig;
        rig.loadTrack();
        rig.jumpTo(32.5);
        rig.play();
        rig.set(slicerProperty(rig, "Active"), true);
        rig.pump(0);
        const kivDj::LoopRegion window = rig.stack->slicerModifier()->slicerLoop();
        ASSERT_TRUE(window.active);
        rig.set(slicerProperty(rig, "Slice" + std::to_string(n)), true);
        // The pad takes over at the end of the beat being played.
        rig.playBeats(1.5);
        const double slot = window.start + (n - 1);
        EXPECT_GE(rig.position(), slot);
        EXPECT_LT(rig.position(), slot + 1.0);
        rig.set(slicerProperty(rig, "Slice" + std::to_string(n)), false);
        rig.pump(0);
    }
}

} // namespace
} // namespace looptest
