// Saved loops: stored from the deck's loop into the bound track's loop data,
// recalled, switched off, deleted and moved; indexes outside the eight slots
// are refused with one line.
#include "Rovuve/Transport/LoopRegionsControl.h"

#include "Rovuve/Transport/tests/PerformanceFixture.h"
#include "Rovuve/Transport/tests/PlayCueDeckFixture.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/StringTranslator.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace playcue_test {

// The deck's loop control as saved loops see it: a current loop and a log of
// what it was asked to do.
class FakeLoop final : public LoopControlLink, public kiv::refcounted
{
public:
    kivDj::LoopRegion currentLoop() override { return loop; }
    bool createLoop(bool activate, double start, double end) override
    {
        calls.push_back("create(" + num(start) + "," + num(end) + ")");
        if (refuse)
            return false;
        loop = kivDj::LoopRegion(start, end, true, true, activate);
        return true;
    }
    void resetLoop() override
    {
        calls.push_back("reset");
        loop = {};
    }
    void deleteLoop() override { calls.push_back("delete"); }
    void disableLoop() override
    {
        calls.push_back("disable");
        loop.active = false;
    }
    double playPosition() override { return position; }
    bool reverse() override { return backwards; }
    void startNewLoop() override { calls.push_back("startNew"); }
    void setLoopOutAtPosition() override { calls.push_back("loopOut"); }

    kivDj::LoopRegion loop;
    bool refuse = false;
    double position = 0.0;
    bool backwards = false;
    std::vector<std::string> calls;
};

inline kivDj::LoopRegion playingLoop(double start, double end, bool active)
{
    return kivDj::LoopRegion(start, end, true, true, active);
}

struct RegionsRig
{
    RegionsRig()
    {
        rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        deckNode = kiv::makeRef<StateNode>(rovuve.get(), "Deck1", map);
        trackNode = kiv::makeRef<StateNode>(deckNode.get(), "Track", map);
        regions = kiv::makeRef<LoopRegionsControl>(trackNode.get(), map, 0, deck);
        regions->setLoopControl(loop);
        track = kiv::makeRef<PerformanceTrack>();
        regions->setTrackData(track);
    }
    std::string path(const std::string& name) { return "/Rovuve/Deck1/Track/" + name; }
    bool is(const std::string& name) { return map->getProperty(path(name))->getTranslator<TwoStateTranslator>()->state(); }
    void press(const std::string& name) { map->getProperty(path(name))->getTranslator<TwoStateTranslator>()->setIndex(1); }
    int integer(const std::string& name)
    {
        return map->getProperty(path(name))->getTranslator<IntegerTranslator>()->getUnnormalizedInt();
    }
    void setInteger(const std::string& name, int v)
    {
        map->getProperty(path(name))->getTranslator<IntegerTranslator>()->setUnnormalized(v);
    }
    QString text(const std::string& name) { return map->getProperty(path(name))->getTranslator<StringTranslator>()->text(); }
    // Saved loop n (1-based) in beats, as a stored track brings it.
    void save(int n, double in, double out, const std::string& name)
    {
        LoopData& loops = *track->loopData();
        loops.setLoopRegion(uint32_t(n - 1), in * kBeatFrames, out * kBeatFrames, true);
        loops.setName(uint32_t(n - 1), name);
    }
    void playLoop(double in, double out) { loop->loop = kivDj::LoopRegion(in, out, true, true, true); }

    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<FakeDeck> deck = kiv::makeRef<FakeDeck>();
    kiv::refptr<FakeLoop> loop = kiv::makeRef<FakeLoop>();
    kiv::refptr<StateNode> rovuve, deckNode, trackNode;
    kiv::refptr<LoopRegionsControl> regions;
    kiv::refptr<PerformanceTrack> track;
};

TEST(LoopRegionsControl, PressingAPadStoresRecallsOrSwitchesOff)
{
    struct Case
    {
        const char* name;
        std::function<void(RegionsRig&)> setUp;
        int pad;
        std::vector<std::string> calls;
        bool filled3;
        int selected;
    };
    const Case cases[] = {
        {"an empty pad while a loop plays stores it", [](RegionsRig& r) { r.playLoop(8.0, 12.0); }, 3, {}, true, 2},
        {"an empty pad with no loop records a new one", [](RegionsRig&) {}, 3, {"startNew"}, false, -1},
        {"a loop saved already is not saved twice: a new one is recorded",
         [](RegionsRig& r) {
             r.save(1, 8.0, 12.0, "Verse");
             r.playLoop(8.0, 12.0);
         },
         3, {"startNew"}, false, -1},
        {"a loop in set by hand: the pad closes the loop",
         [](RegionsRig& r) { r.loop->loop = kivDj::LoopRegion(8.0, 0.0, true, false, false); }, 3, {"loopOut"},
         false, -1},
        {"a saved loop is recalled",
         [](RegionsRig& r) { r.save(3, 16.0, 20.0, "Drop"); }, 3, {"reset", "create(16,20)"}, true, 2},
        {"a refused loop leaves the marks",
         [](RegionsRig& r) {
             r.save(3, 16.0, 20.0, "Drop");
             r.loop->refuse = true;
         },
         3, {"reset", "create(16,20)"}, true, -1},
        {"the selected, playing loop switches off",
         [](RegionsRig& r) {
             r.save(3, 16.0, 20.0, "Drop");
             r.regions->recallSavedLoop(2);
             r.loop->calls.clear();
         },
         3, {"disable"}, true, 2},
        {"without a track nothing happens",
         [](RegionsRig& r) {
             r.regions->detachTrackData();
             r.playLoop(8.0, 12.0);
         },
         3, {}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionsRig rig;
        c.setUp(rig);
        rig.press("LoopRegionActivate" + std::to_string(c.pad));
        EXPECT_FALSE(rig.is("LoopRegionActivate" + std::to_string(c.pad))) << "the action resets";
        EXPECT_EQ(rig.loop->calls, c.calls);
        EXPECT_EQ(rig.is("LoopRegionFilled3"), c.filled3);
        EXPECT_EQ(rig.integer("LoopRegionSelectedIndex"), c.selected);
    }
}

TEST(LoopRegionsControl, AStoredLoopIsNamedAndKeptInFrames)
{
    RegionsRig rig;
    rig.playLoop(8.0, 12.0);
    rig.press("LoopRegionActivate3");
    LoopData& loops = *rig.track->loopData();
    EXPECT_EQ(loops.loopIn(2), 8.0 * kBeatFrames);
    EXPECT_EQ(loops.loopOut(2), 12.0 * kBeatFrames);
    EXPECT_EQ(loops.name(2), "Loop 3");
    EXPECT_EQ(rig.text("LoopRegionName3"), "Loop 3");
    EXPECT_EQ(rig.text("LoopRegion3Icon"), "");
    EXPECT_TRUE(rig.is("LoopRegion3BackgroundActive"));
    EXPECT_TRUE(rig.is("CurrentLoopRegionIsActive"));
    // The track's blob keeps it.
    LoopData reread;
    LoopData::fromBlob(reread, LoopData::toBlob(loops));
    EXPECT_TRUE(reread.isValidLoopRegion(2));
    EXPECT_EQ(reread.name(2), "Loop 3");
}

TEST(LoopRegionsControl, DeletingTheActiveSlotSwitchesTheLoopOffAndClearsTheSelection)
{
    RegionsRig rig;
    rig.save(2, 4.0, 8.0, "Intro");
    rig.regions->recallSavedLoop(1);
    ASSERT_EQ(rig.integer("LoopRegionSelectedIndex"), 1);
    rig.loop->calls.clear();
    rig.press("LoopRegionDelete2");
    EXPECT_EQ(rig.loop->calls, std::vector<std::string>{"disable"});
    EXPECT_EQ(rig.integer("LoopRegionSelectedIndex"), -1);
    EXPECT_FALSE(rig.is("LoopRegionFilled2"));
    EXPECT_FALSE(rig.track->loopData()->isFilled(1));
    EXPECT_EQ(rig.text("LoopRegionName2"), "");
}

TEST(LoopRegionsControl, MovesEmptyOrSwapAndOutOfRangeIndexesAreRefused)
{
    struct Case
    {
        const char* name;
        int source;
        int destination;
        bool destinationFilled;
        bool sourceFilledAfter;
        std::string destinationNameAfter;
        int logged;
    };
    const Case cases[] = {
        {"onto an empty slot", 0, 4, false, false, "One", 0},
        {"onto a filled slot: a swap", 0, 4, true, true, "One", 0},
        {"a destination past the last slot", 0, 8, true, true, "Five", 1},
        {"no source", -1, 4, true, true, "Five", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionsRig rig;
        rig.save(1, 4.0, 8.0, "One");
        if (c.destinationFilled)
            rig.save(5, 16.0, 24.0, "Five");
        rig.setInteger("LoopRegionMoveSource", c.source);
        rig.setInteger("LoopRegionMoveDestination", c.destination);
        kiv::testing::LogCapture log;
        rig.press("LoopRegionMove");
        EXPECT_FALSE(rig.is("LoopRegionMove"));
        EXPECT_EQ(log.count("refused a saved loop move"), c.logged);
        EXPECT_EQ(rig.is("LoopRegionFilled1"), c.sourceFilledAfter);
        EXPECT_EQ(rig.track->loopData()->isFilled(0), c.sourceFilledAfter);
        EXPECT_EQ(rig.text("LoopRegionName5"), QString::fromStdString(c.destinationNameAfter));
        if (c.name == std::string("onto a filled slot: a swap")) {
            EXPECT_EQ(rig.text("LoopRegionName1"), "Five");
            EXPECT_EQ(rig.track->loopData()->loopIn(0), 16.0 * kBeatFrames);
        }
    }
}

TEST(LoopRegionsControl, RecallRefusesIndexesOutsideTheSlotsWithOneLine)
{
    for (int index : {-1, 8, 1000}) {
        SCOPED_TRACE(index);
        RegionsRig rig;
        rig.save(1, 4.0, 8.0, "One");
        kiv::testing::LogCapture log;
        rig.regions->recallSavedLoop(index);
        EXPECT_EQ(log.count("refused saved loop index"), 1);
        EXPECT_TRUE(rig.loop->calls.empty());
    }
    RegionsRig rig;
    rig.regions->recallSavedLoop(4); // an empty slot
    EXPECT_TRUE(rig.loop->calls.empty());
}

TEST(LoopRegionsControl, TheCreationIconFollowsThePlayHead)
{
    struct Case
    {
        const char* name;
        bool reverse;
        double position;
        const char* icon;
    };
    const Case cases[] = {
        {"forward, before the loop in", false, 6.0, "loopregionin"},
        {"forward, past the loop in", false, 9.0, "loopregionout"},
        {"reverse, after the loop out", true, 13.0, "loopregionin"},
        {"reverse, inside", true, 11.0, "loopregionout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionsRig rig;
        rig.loop->loop = kivDj::LoopRegion(8.0, 12.0, true, true, false);
        rig.loop->backwards = c.reverse;
        rig.loop->position = c.position;
        rig.setInteger("LoopRegionCreationIndex", 2);
        rig.regions->updateCreationIcon();
        EXPECT_EQ(rig.text("LoopRegion3Icon"), c.icon);
    }
    RegionsRig idle;
    idle.regions->updateCreationIcon(); // nothing recorded: nothing written
    EXPECT_EQ(idle.text("LoopRegion3Icon"), "loopregionin");
}

// The loop events a deck's queue delivers, in order.
struct QueuedLoopEvents
{
    explicit QueuedLoopEvents(EventManager& e) : events(e)
    {
        events.addHandler(this, &QueuedLoopEvents::create);
        events.addHandler(this, &QueuedLoopEvents::remove);
        events.addHandler(this, &QueuedLoopEvents::in);
        events.addHandler(this, &QueuedLoopEvents::out);
        events.addHandler(this, &QueuedLoopEvents::disable);
    }
    ~QueuedLoopEvents()
    {
        events.removeHandler(this, &QueuedLoopEvents::create);
        events.removeHandler(this, &QueuedLoopEvents::remove);
        events.removeHandler(this, &QueuedLoopEvents::in);
        events.removeHandler(this, &QueuedLoopEvents::out);
        events.removeHandler(this, &QueuedLoopEvents::disable);
    }
    std::vector<std::string> take()
    {
        events.tryProcessEvents();
        events.processEvents();
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    void create(const LoopEvents::CreateLoopAt& e)
    {
        log.push_back("CreateLoopAt(" + num(e.loop.start) + "," + num(e.loop.end) + (e.value ? ",jump)" : ")"));
    }
    void remove(const LoopEvents::Delete&) { log.push_back("Delete"); }
    void in(const LoopEvents::SetLoopIn& e)
    {
        log.push_back(e.loop.inSet ? "SetLoopIn(" + num(e.loop.start) + ")" : "SetLoopIn()");
    }
    void out(const LoopEvents::SetLoopOut&) { log.push_back("SetLoopOut"); }
    void disable(const LoopEvents::Disable&) { log.push_back("Disable"); }

    EventManager& events;
    std::vector<std::string> log;
};

// Without a loop control the saved loops send the loop events themselves:
// each operation queues its events, in order, and a recall jumps into the
// loop it makes.
TEST(LoopRegionsControl, TheQueueLinkQueuesTheLoopEventsInOrder)
{
    const auto deck = kiv::makeRef<FakeDeck>();
    QueueLoopLink link(deck);
    QueuedLoopEvents queued(deck->queue);
    struct Case
    {
        const char* name;
        std::function<void(QueueLoopLink&)> call;
        std::vector<std::string> sent;
        bool loopAfter;
    };
    const Case cases[] = {
        {"create, jumping in", [](QueueLoopLink& l) { l.createLoop(true, 4.0, 8.0); }, {"CreateLoopAt(4,8,jump)"},
         true},
        {"create in place", [](QueueLoopLink& l) { l.createLoop(false, 4.0, 8.0); }, {"CreateLoopAt(4,8)"}, true},
        {"reset", [](QueueLoopLink& l) { l.resetLoop(); }, {"Delete", "SetLoopIn()"}, false},
        {"start a new loop", [](QueueLoopLink& l) { l.startNewLoop(); }, {"Delete", "SetLoopIn()"}, false},
        {"delete", [](QueueLoopLink& l) { l.deleteLoop(); }, {"Delete"}, false},
        {"disable", [](QueueLoopLink& l) { l.disableLoop(); }, {"Disable"}, true},
        {"loop out", [](QueueLoopLink& l) { l.setLoopOutAtPosition(); }, {"SetLoopOut"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.createLoop(true, 4.0, 8.0);
        queued.take();
        c.call(link);
        EXPECT_EQ(queued.take(), c.sent);
        EXPECT_EQ(link.currentLoop().isComplete(), c.loopAfter);
    }
}

TEST(LoopRegionsControl, TheQueueLinkSendsNoLoopForANonFiniteBound)
{
    const auto deck = kiv::makeRef<FakeDeck>();
    QueueLoopLink link(deck);
    kiv::testing::LogCapture log;
    EXPECT_FALSE(link.createLoop(true, std::nan(""), 4.0));
    EXPECT_FALSE(link.createLoop(true, 0.0, HUGE_VAL));
    EXPECT_EQ(log.count("loopIn or loopOut are invalid! Creating no loop."), 2);
    EXPECT_EQ(deck->queue.queued(), 0u);
    EXPECT_TRUE(link.createLoop(true, 4.0, 8.0));
    EXPECT_EQ(deck->queue.queued(), 1u);
}

} // namespace playcue_test

namespace playcue_test {

TEST(LoopRegionsControl, TheLoopControlSeesTheSavedLoopsAndShowsItsLoopOnThem)
{
    RegionsRig rig;
    rig.save(2, 4.0, 8.0, "Intro");
    rig.save(6, 32.0, 40.0, "Break");
    const std::vector<kivDj::LoopRegion> saved = rig.regions->savedLoops();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].start, 4.0);
    EXPECT_EQ(saved[0].end, 8.0);
    EXPECT_EQ(saved[1].start, 32.0);
    EXPECT_FALSE(saved[1].active);

    struct Case
    {
        const char* name;
        kivDj::LoopRegion loop;
        int selected;
        bool active;
        const char* emptyIcon;
    };
    const Case cases[] = {
        {"a saved loop plays", playingLoop(32.0, 40.0, true), 5, true, "loopregionin"},
        {"an unsaved loop plays", playingLoop(12.0, 16.0, true), -1, false, "loopregioncomplete"},
        {"an unsaved loop, off", playingLoop(12.0, 16.0, false), -1, false, "loopregionin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionsRig r;
        r.save(2, 4.0, 8.0, "Intro");
        r.save(6, 32.0, 40.0, "Break");
        r.regions->takeRegion(c.loop);
        EXPECT_EQ(r.integer("LoopRegionSelectedIndex"), c.selected);
        EXPECT_EQ(r.is("CurrentLoopRegionIsActive"), c.active);
        EXPECT_EQ(r.text("LoopRegion1Icon"), c.emptyIcon);
        EXPECT_EQ(r.text("LoopRegion2Icon"), "") << "a filled pad shows no icon";
    }

    rig.regions->setActivateEditable(false);
    EXPECT_FALSE(PropertyValues::editable(rig.map->getProperty(rig.path("LoopRegionActivate1")).get()));
}

// Saved loops live on the track's grid: until the track is analysed its pads
// cannot be pressed and nothing is read ahead; the analysis ending offers
// them and reads ahead at the saved loops' edges.
TEST(LoopRegionsControl, PadsActOnlyOnAnAnalysedTrack)
{
    struct Case
    {
        const char* name;
        bool analysedAtLoad;
        bool analysisEnds;
        bool offered;
    };
    const Case cases[] = {
        {"analysed when loaded", true, false, true},
        {"not analysed", false, false, false},
        {"analysed after the load", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionsRig rig;
        rig.regions->detachTrackData();
        rig.track->analysed = c.analysedAtLoad;
        rig.save(2, 4.0, 8.0, "Intro");
        rig.regions->setTrackData(rig.track);
        if (c.analysisEnds) {
            rig.track->analysed = true;
            emit rig.track->detectionFinished(120.0);
        }
        rig.regions->setActivateEditable(true);
        rig.regions->setEdgeAvailability(true);
        for (int pad : {1, 2})
            EXPECT_EQ(PropertyValues::editable(rig.map->getProperty(rig.path("LoopRegionActivate" + std::to_string(pad))).get()),
                      c.offered)
                << "pad " << pad;
        const std::vector<std::pair<double, int>> readAhead = {{4.0, LoopRegionsControl::kPrebufferInPurpose + 1},
                                                                {8.0, LoopRegionsControl::kPrebufferOutPurpose + 1}};
        const std::vector<std::pair<double, int>> none;
        EXPECT_EQ(rig.deck->prepared, c.offered ? readAhead : none);

        rig.press("LoopRegionActivate2");
        EXPECT_EQ(rig.loop->calls.empty(), !c.offered) << "the saved loop is recalled only when offered";
    }
}

} // namespace playcue_test
