// The scratch controls' common state handling against a recording deck:
// which steps each movement-state change sends, and one driver at a time.
#include "Rovuve/Transport/ScratchControlBase.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Transport/ScratchControlAudioInterface.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace scratch_test {

using Calls = std::vector<std::string>;

class RecordingReceiver : public ScratchReceiver, public kiv::refcounted
{
public:
    Calls calls;
    void startScratch() override { calls.push_back("startScratch"); }
    int32_t setScratchSource(const void*, int32_t) override { return 0; }
    void stopScratch() override { calls.push_back("stopScratch"); }
    void startRampUp() override { calls.push_back("startRampUp"); }
    void stopRampUp() override { calls.push_back("stopRampUp"); }
    void startRampDown() override { calls.push_back("startRampDown"); }
    void stopRampDown() override { calls.push_back("stopRampDown"); }
    void startNudge() override { calls.push_back("startNudge"); }
    void stopNudge() override { calls.push_back("stopNudge"); }
    void nudge(double) override { calls.push_back("nudge"); }
    void stopMovePaused() override { calls.push_back("stopMovePaused"); }
    void startMovePaused() override { calls.push_back("startMovePaused"); }
    void endPhaseMove() override { calls.push_back("endPhaseMove"); }
    void beginPhaseMove() override { calls.push_back("beginPhaseMove"); }
    void addPhaseMove(double) override {}
    void endLoopInMove() override { calls.push_back("endLoopInMove"); }
    void beginLoopInMove() override { calls.push_back("beginLoopInMove"); }
    void addLoopInMove(double) override {}
    void endLoopOutMove() override { calls.push_back("endLoopOutMove"); }
    void beginLoopOutMove() override { calls.push_back("beginLoopOutMove"); }
    void addLoopOutMove(double) override {}
    void setScratchParameter(int32_t, double) override {}
    void setScratchControlAudioInterface(ScratchControlAudioInterface*) override {}
};

class CountingControl : public ScratchControlBase
{
public:
    using ScratchControlBase::ScratchControlBase;
    int idles = 0;

protected:
    void onIdle() override { ++idles; }
};

struct Rig
{
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<RecordingReceiver> receiver = kiv::makeRef<RecordingReceiver>();
    ScratchControl owner{receiver};
    kiv::refptr<CountingControl> jog = kiv::makeRef<CountingControl>(nullptr, "Jog", map, &owner);
    kiv::refptr<CountingControl> platter = kiv::makeRef<CountingControl>(nullptr, "Platter", map, &owner);
};

struct PathCase
{
    const char* name;
    std::vector<int> states;
    Calls calls;
    int finalState;
};

TEST(ScratchControlBase, StateChangesSendTheirStepsToTheDeck)
{
    const PathCase cases[] = {
        {"scratch and let go", {6, 0}, {"startScratch", "stopScratch"}, 0},
        {"a nudge is refused while scratching", {6, 1}, {"startScratch"}, 6},
        {"holding a scratch sends nothing", {6, 7, 6, 8, 6}, {"startScratch"}, 6},
        {"leaving a held scratch elsewhere stops it", {6, 7, 9}, {"startScratch", "stopScratch", "startRampUp"}, 9},
        {"a nudge after coasting continues", {11, 1, 0}, {"stopNudge"}, 0},
        {"a nudge from idle", {1, 0}, {"startNudge", "stopNudge"}, 0},
        {"moving while paused", {2, 0}, {"startMovePaused", "stopMovePaused"}, 0},
        {"ramps", {9, 10, 0}, {"startRampUp", "stopRampUp", "startRampDown", "stopRampDown"}, 0},
        {"receiver-defined moves",
         {3, 4, 5, 0},
         {"beginPhaseMove", "endPhaseMove", "beginLoopInMove", "endLoopInMove", "beginLoopOutMove",
          "endLoopOutMove"},
         0},
        {"the same state twice", {2, 2}, {"startMovePaused"}, 2},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.jog->acquireReceiver());
        for (int state : c.states)
            rig.jog->handlePlatterState(state);
        EXPECT_EQ(rig.receiver->calls, c.calls);
        EXPECT_EQ(rig.jog->platterState(), c.finalState);
    }
}

TEST(ScratchControlBase, OneControlDrivesADeckUntilItIsIdleAgain)
{
    Rig rig;
    ASSERT_TRUE(rig.jog->acquireReceiver());
    rig.jog->handlePlatterState(6);
    EXPECT_FALSE(rig.platter->acquireReceiver());
    rig.platter->handlePlatterState(1);
    EXPECT_EQ(rig.platter->platterState(), 0) << "no receiver, no effect";
    EXPECT_EQ(rig.receiver->calls, (Calls{"startScratch"}));

    rig.jog->handlePlatterState(0);
    EXPECT_EQ(rig.jog->idles, 1);
    EXPECT_FALSE(rig.jog->holdsReceiver());
    EXPECT_EQ(rig.owner.activeControl(), nullptr);
    EXPECT_TRUE(rig.platter->acquireReceiver()) << "the deck is free again";
    EXPECT_EQ(rig.owner.activeControl(), rig.platter.get());
}

TEST(ScratchControlBase, TheDeckIsNotGivenBackInTheMiddleOfAMove)
{
    for (int busy : {1, 2, 6}) {
        SCOPED_TRACE(busy);
        Rig rig;
        ASSERT_TRUE(rig.jog->acquireReceiver());
        rig.jog->handlePlatterState(busy);
        EXPECT_THROW(rig.owner.releaseReceiver(rig.jog.get()), std::logic_error);
        EXPECT_TRUE(rig.jog->holdsReceiver());
        EXPECT_EQ(rig.owner.activeControl(), rig.jog.get());
    }
    Rig rig;
    ASSERT_TRUE(rig.jog->acquireReceiver());
    rig.jog->handlePlatterState(9);
    rig.owner.releaseReceiver(rig.platter.get());
    EXPECT_EQ(rig.owner.activeControl(), rig.jog.get()) << "only the active control is released";
    rig.owner.releaseReceiver(rig.jog.get());
    EXPECT_FALSE(rig.jog->holdsReceiver());
    EXPECT_EQ(rig.owner.activeControl(), nullptr);
}

TEST(ScratchControlBase, ResetLeavesTheCurrentStateThroughItsSteps)
{
    Rig rig;
    ASSERT_TRUE(rig.jog->acquireReceiver());
    rig.jog->handlePlatterState(10);
    rig.jog->reset();
    EXPECT_EQ(rig.receiver->calls, (Calls{"startRampDown", "stopRampDown"}));
    EXPECT_EQ(rig.jog->platterState(), 0);
    EXPECT_EQ(rig.owner.activeControl(), nullptr);
}

TEST(ScratchControlBase, TheStandInAudioInterfaceKeepsOnlyItsDouble)
{
    DummyScratchControlAudioInterface dummy;
    EXPECT_EQ(dummy.deckTempo(), 0.0);
    dummy.setDeckTempo(1.25);
    dummy.setPlayState(4);
    EXPECT_EQ(dummy.deckTempo(), 1.25);
}

} // namespace scratch_test
