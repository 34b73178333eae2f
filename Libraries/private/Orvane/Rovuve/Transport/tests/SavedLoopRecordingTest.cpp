// Recording a new saved loop from an empty pad, through the deck's loop
// control and its loop modifier: the first press sets the loop in at the play
// head, the pad follows the pending loop in, the second press closes the loop
// and the pad keeps it in the track's loop data.
#include "Rovuve/Transport/tests/LoopRigs.h"
#include "Rovuve/Transport/tests/PerformanceFixture.h"

#include "Rovuve/TrackData/LoopData.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Transport/LoopRegionsControl.h"
#include "Rovuve/Transport/RegionsSavedLoops.h"

#include <gtest/gtest.h>

#include <functional>

namespace looptest {
namespace {

struct RecordingRig
{
    RecordingRig()
    {
        rig.loadTrack();
        regions = kiv::makeRef<LoopRegionsControl>(rig.trackNode.get(), rig.map, 0, nullptr);
        regions->setLoopControl(kiv::refptr<LoopControlLink>(rig.loop.get()));
        rig.loop->setSavedLoops(kiv::makeRef<RegionsSavedLoops>(regions, rig.deck));
        regions->setTrackData(track);
    }
    ~RecordingRig() { rig.loop->setSavedLoops(nullptr); }
    QString text(const std::string& name) { return rig.track(name)->getTranslator<StringTranslator>()->text(); }
    LoopData& loops() { return *track->loopData(); }

    DeckRig rig;
    kiv::refptr<playcue_test::PerformanceTrack> track =
        kiv::makeRef<playcue_test::PerformanceTrack>(400.0 * kFramesPerBeat);
    kiv::refptr<LoopRegionsControl> regions;
};

TEST(SavedLoopRecording, AnEmptyPadRecordsANewLoopAndKeepsIt)
{
    struct Case
    {
        const char* name;
        std::function<void(RecordingRig&)> after; // after the first press at beat 10
        std::vector<std::string> sent;
        int recording;
        bool filled;
        double in, out; // beats of slot 3's loop when filled
    };
    const Case cases[] = {
        {"pressed again at beat 14: the loop closes and the pad keeps it",
         [](RecordingRig& r) {
             r.rig.jumpTo(14.0);
             r.rig.press("LoopRegionActivate3");
         },
         {"Delete", "SetLoopIn", "SetLoopOut"}, -1, true, 10.0, 14.0},
        {"pressed again before the loop in: it starts over there",
         [](RecordingRig& r) {
             r.rig.jumpTo(6.0);
             r.rig.press("LoopRegionActivate3");
         },
         {"Delete", "SetLoopIn", "Delete", "SetLoopIn"}, 2, false, 0.0, 0.0},
        {"closed with loop out: the pad keeps it as well",
         [](RecordingRig& r) {
             r.rig.jumpTo(12.0);
             r.rig.press("LoopOut");
         },
         {"Delete", "SetLoopIn", "SetLoopOut"}, -1, true, 10.0, 12.0},
        {"cancelled: the loop in goes", [](RecordingRig& r) { r.rig.press("LoopRegionCancel"); },
         {"Delete", "SetLoopIn", "Delete"}, -1, false, 0.0, 0.0},
        {"the loop in deleted: the recording ends", [](RecordingRig& r) { r.rig.press("DeleteLoopIn"); },
         {"Delete", "SetLoopIn", "Delete", "Delete"}, -1, false, 0.0, 0.0},
        {"moved to pad 6, then closed: pad 6 keeps the loop",
         [](RecordingRig& r) {
             r.rig.track("LoopRegionMoveSource")->getTranslator<IntegerTranslator>()->setUnnormalized(2);
             r.rig.track("LoopRegionMoveDestination")->getTranslator<IntegerTranslator>()->setUnnormalized(5);
             r.rig.press("LoopRegionMove");
             EXPECT_EQ(r.rig.number(r.rig.track("LoopRegionCreationIndex")), 5);
             EXPECT_EQ(r.text("LoopRegionStatePath6"), "/Rovuve/Deck1/Track/LoopInState");
             EXPECT_FALSE(r.loops().isLoopLocked(2));
             r.rig.jumpTo(14.0);
             r.rig.press("LoopRegionActivate6");
             EXPECT_TRUE(r.loops().isValidLoopRegion(5));
         },
         {"Delete", "SetLoopIn", "SetLoopOut"}, -1, false, 0.0, 0.0},
        {"the track leaves: the recording ends", [](RecordingRig& r) { r.regions->detachTrackData(); },
         {"Delete", "SetLoopIn"}, -1, false, 0.0, 0.0},
        {"a new loop in by hand ends the recording",
         [](RecordingRig& r) {
             r.rig.jumpTo(20.0);
             r.rig.press("LoopIn");
         },
         {"Delete", "SetLoopIn", "Delete", "SetLoopIn"}, -1, false, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRig r;
        r.rig.jumpTo(10.0);
        r.rig.log.clear();
        r.rig.press("LoopRegionActivate3");
        ASSERT_EQ(r.rig.number(r.rig.track("LoopRegionCreationIndex")), 2);
        EXPECT_TRUE(r.rig.on(r.rig.track("LoopInState")));
        EXPECT_EQ(r.text("LoopRegionStatePath3"), "/Rovuve/Deck1/Track/LoopInState")
            << "the pad follows the pending loop in";
        EXPECT_TRUE(r.loops().isLoopLocked(2));

        c.after(r);
        EXPECT_EQ(r.rig.log.entries, c.sent);
        EXPECT_EQ(r.rig.number(r.rig.track("LoopRegionCreationIndex")), c.recording);
        EXPECT_EQ(r.rig.on(r.rig.track("LoopRegionFilled3")), c.filled);
        EXPECT_EQ(r.loops().isValidLoopRegion(2), c.filled);
        if (c.filled) {
            EXPECT_DOUBLE_EQ(r.loops().loopIn(2), c.in * kFramesPerBeat);
            EXPECT_DOUBLE_EQ(r.loops().loopOut(2), c.out * kFramesPerBeat);
            EXPECT_EQ(r.rig.number(r.rig.track("LoopRegionSelectedIndex")), 2);
            EXPECT_TRUE(r.rig.on(r.rig.track("CurrentLoopRegionIsActive")));
            EXPECT_EQ(r.text("LoopRegion3Icon"), "");
            EXPECT_EQ(r.text("LoopRegion4Icon"), "loopregionin");
        }
        if (c.recording == -1) {
            EXPECT_EQ(r.text("LoopRegionStatePath3"), "/Rovuve/Deck1/Track/LoopRegionFilled3");
            EXPECT_FALSE(r.loops().isLoopLocked(2)) << "the slot is free again";
        }
    }
}

// While a loop plays, an empty pad stores it; a second empty pad cannot store
// it again and records a new loop instead. The pads show what a press does.
TEST(SavedLoopRecording, APlayingLoopIsStoredOnceAndThePadsShowWhatAPressDoes)
{
    RecordingRig r;
    r.rig.jumpTo(10.0);
    r.rig.press("LoopIn");
    EXPECT_EQ(r.text("LoopRegion1Icon"), "loopregionout") << "an empty pad would close the pending loop";
    r.rig.jumpTo(14.0);
    r.rig.press("LoopOut");
    EXPECT_EQ(r.text("LoopRegion1Icon"), "loopregioncomplete") << "an empty pad would store the playing loop";

    r.rig.press("LoopRegionActivate2");
    EXPECT_TRUE(r.rig.on(r.rig.track("LoopRegionFilled2")));
    EXPECT_EQ(r.text("LoopRegion1Icon"), "loopregionin");
    r.rig.log.clear();
    r.rig.press("LoopRegionActivate5");
    EXPECT_FALSE(r.rig.on(r.rig.track("LoopRegionFilled5")));
    EXPECT_EQ(r.rig.number(r.rig.track("LoopRegionCreationIndex")), 4);
    EXPECT_EQ(r.rig.log.entries, (std::vector<std::string>{"Delete", "SetLoopIn"}));
}

} // namespace
} // namespace looptest
