// The auto loops of a deck: the selector's start, the lamps and the
// selector following the running loop, the size buttons' requests and the
// loops the modifier makes of them.
#include "Rovuve/Transport/tests/LoopRigs.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

namespace looptest {
namespace {

std::vector<int> litLamps(DeckRig& rig)
{
    std::vector<int> lit;
    for (int n = 1; n <= AutoLoopControl::kSizeCount; ++n)
        if (rig.on(rig.track("SetAutoLoopState" + std::to_string(n))))
            lit.push_back(n);
    return lit;
}

kivDj::LoopRegion activeLoop(double start, double end)
{
    return kivDj::LoopRegion(start, end, true, true, true);
}

void halveDouble(DeckRig& rig, float value)
{
    rig.track("LoopHalveDouble")->getTranslator<DeltaActionTranslator>()->setValue(value);
}

TEST(AutoLoopControl, TheSelectorStartsAtThePreferredSize)
{
    struct Case
    {
        const char* preference;
        int index;
    };
    for (const Case& c : {Case{"8", 8}, Case{"3", 7}, Case{"1/32", 0}, Case{"64", 11}}) {
        DeckRig rig(400.0, QString::fromLatin1(c.preference));
        EXPECT_EQ(rig.listIndex("/Rovuve/Deck1/Track/AutoLoopIndex"), c.index) << c.preference;
    }
}

TEST(AutoLoopControl, LampsAndSelectorFollowTheRunningLoop)
{
    struct Case
    {
        const char* name;
        bool quickLoop;
        kivDj::LoopRegion loop;
        std::vector<int> lit;
        bool selectorEditable;
        int index;
    };
    const Case cases[] = {
        {"4 beats", false, activeLoop(8, 12), {8}, true, 7},
        {"1/32 beat", false, activeLoop(8, 8.03125), {1}, true, 0},
        {"3 beats: between sizes", false, activeLoop(8, 11), {}, false, 7},
        {"100 beats: beyond the largest", false, activeLoop(8, 108), {}, false, 11},
        {"quick loop sizes: 1 beat", true, activeLoop(8, 9), {8}, true, 7},
        {"not active", false, kivDj::LoopRegion(8, 12, true, true, false), {}, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        rig.loadTrack();
        rig.set(rig.at("/Client/Preferences/QuickloopSize"), c.quickLoop);
        rig.autoLoops->updateFromLoop(c.loop);
        EXPECT_EQ(litLamps(rig), c.lit);
        EXPECT_EQ(rig.on(rig.track("AutoLoopEnableState")), !c.lit.empty());
        EXPECT_EQ(rig.editable(rig.track("AutoLoopIndex")), c.selectorEditable);
        EXPECT_EQ(rig.listIndex("/Rovuve/Deck1/Track/AutoLoopIndex"), c.index);
    }
}

TEST(AutoLoopControl, HalveAndDoubleMoveTheSelectorWithinItsSizes)
{
    struct Case
    {
        const char* name;
        kivDj::LoopRegion ended; // the loop that ran before
        int start;
        float value;
        int index;
    };
    const Case cases[] = {
        {"double after a 3-beat loop only unlocks", activeLoop(8, 11), 7, 1.0f, 7},
        {"halve after a 3-beat loop unlocks and halves", activeLoop(8, 11), 7, 2.0f, 6},
        {"double", activeLoop(8, 12), 3, 1.0f, 4},
        {"double at the largest", activeLoop(8, 12), 11, 1.0f, 11},
        {"halve at the smallest", activeLoop(8, 12), 0, 2.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        rig.loadTrack();
        rig.autoLoops->updateFromLoop(c.ended);
        if (rig.editable(rig.track("AutoLoopIndex")))
            rig.setListIndex("/Rovuve/Deck1/Track/AutoLoopIndex", c.start);
        halveDouble(rig, c.value);
        EXPECT_EQ(rig.listIndex("/Rovuve/Deck1/Track/AutoLoopIndex"), c.index);
        EXPECT_TRUE(rig.editable(rig.track("AutoLoopIndex")));
    }
}

// SetAutoLoop n on a playing deck: the loop the modifier makes, as the
// control publishes it.
TEST(AutoLoopControl, SizeButtonsMakeLoopsThatFitTheTrack)
{
    struct Case
    {
        const char* name;
        bool loaded;
        bool analysed;
        double trackBeats;
        double at;
        double quantise;
        int button;
        double in;
        double size;
        std::vector<int> lit;
    };
    const Case cases[] = {
        {"4 beats, quantise off", true, true, 400, 10.25, 0.0, 8, 10.25, 4.0, {8}},
        {"4 beats, quantise on", true, true, 400, 10.25, 8.0, 8, 10.0, 4.0, {8}},
        {"1/32 beat", true, true, 400, 10.25, 0.0, 1, 10.25, 1.0 / 32, {1}},
        {"past the end: the largest size that fits", true, true, 20, 18.5, 0.0, 8, 18.5, 1.0, {6}},
        {"empty deck", false, true, 400, 10.25, 0.0, 8, -1.0, 0.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig(c.trackBeats);
        if (c.loaded)
            rig.loadTrack(c.analysed);
        rig.quantize(c.quantise);
        rig.jumpTo(c.at);
        rig.play();
        // A write reaches the control even where the lamp says no.
        rig.track("SetAutoLoop" + std::to_string(c.button))->getTranslator<TwoStateTranslator>()->setEditable(true);
        rig.press("SetAutoLoop" + std::to_string(c.button));
        rig.pump(0);
        const double in = rig.number(rig.track("CurrentLoopInPosition"));
        EXPECT_DOUBLE_EQ(in, c.in < 0 ? -1.0 : c.in * kFramesPerBeat);
        EXPECT_DOUBLE_EQ(rig.number(rig.track("CurrentLoopSizeInBeats")), c.size);
        EXPECT_EQ(litLamps(rig), c.lit);
    }
}

// A 4-beat loop repeats every 88200 frames at 44.1 kHz and 120 BPM; the
// lit size button switches it off again.
TEST(AutoLoopControl, AFourBeatLoopRepeatsEvery88200FramesAndItsButtonEndsIt)
{
    DeckRig rig;
    rig.loadTrack();
    rig.quantize(8.0);
    rig.jumpTo(16.0);
    rig.play();
    rig.press("SetAutoLoop8");
    ASSERT_TRUE(rig.on(rig.track("SetAutoLoopState8")));
    rig.pump(1000);
    const double first = rig.position();
    for (int lap = 1; lap <= 3; ++lap) {
        rig.pump(88200);
        EXPECT_NEAR(rig.position(), first, 1e-9) << lap;
    }
    rig.pump(30000);
    EXPECT_GE(rig.position(), 16.0);
    EXPECT_LT(rig.position(), 20.0);

    rig.log.clear();
    rig.press("SetAutoLoop8");
    EXPECT_EQ(rig.log.entries, std::vector<std::string>{"Disable"});
    EXPECT_TRUE(litLamps(rig).empty());
    EXPECT_FALSE(rig.on(rig.track("LoopEnableState")));
}

TEST(AutoLoopControl, SizeIndicesOutsideTheTwelveSizesAreRefused)
{
    DeckRig rig;
    rig.loadTrack();
    rig.log.clear();
    kiv::testing::LogCapture logs;
    EXPECT_FALSE(rig.autoLoops->triggerAutoLoop(12));
    EXPECT_FALSE(rig.autoLoops->triggerAutoLoop(-1));
    EXPECT_FALSE(rig.autoLoops->setAutoLoopState(40, true));
    EXPECT_EQ(logs.count("refused"), 3);
    rig.pump(0);
    EXPECT_TRUE(rig.log.entries.empty());
    EXPECT_TRUE(litLamps(rig).empty());

    // A track whose grid is not analysed offers no size buttons, and loop
    // enable makes no loop on it.
    DeckRig raw;
    raw.loadTrack(false);
    for (int n = 1; n <= AutoLoopControl::kSizeCount; ++n)
        EXPECT_FALSE(raw.editable(raw.track("SetAutoLoop" + std::to_string(n)))) << n;
    raw.log.clear();
    raw.press("AutoLoopEnable");
    EXPECT_TRUE(raw.log.entries.empty());
    EXPECT_FALSE(raw.on(raw.track("AutoLoopEnable")));
}

} // namespace
} // namespace looptest
