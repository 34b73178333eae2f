// The deck control's receivers: scratch operations reach the deck's handlers
// at once, platter moves accumulate, scratch interfaces are handed over with
// exact reference counts, and the slip-mode events reach the control and the
// state map.
#include "Rovuve/Loading/TrackDeckControl.h"
#include "Rovuve/Loading/tests/DeckTestSupport.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/TrackData/Modifiers/ScratchModifier.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace deckcontrol_test {

// Records, in order, every scratch and nudge event the deck receives.
struct DeckEventRecorder
{
    std::vector<std::string> seen;
    double nudgeAmount = 0.0;
    void start(const ScratchEvents::Start&) { seen.push_back("ScratchStart"); }
    void stop(const ScratchEvents::Stop&) { seen.push_back("ScratchStop"); }
    void rampUpStart(const ScratchEvents::RampUpStart&) { seen.push_back("RampUpStart"); }
    void rampUpStop(const ScratchEvents::RampUpStop&) { seen.push_back("RampUpStop"); }
    void rampDownStart(const ScratchEvents::RampDownStart&) { seen.push_back("RampDownStart"); }
    void rampDownStop(const ScratchEvents::RampDownStop&) { seen.push_back("RampDownStop"); }
    void stopMovePaused(const ScratchEvents::StopMovePaused&) { seen.push_back("StopMovePaused"); }
    void startMovePaused(const ScratchEvents::StartMovePaused&) { seen.push_back("StartMovePaused"); }
    void nudgeStart(const NudgeEvents::Start&) { seen.push_back("NudgeStart"); }
    void nudgeStop(const NudgeEvents::Stop&) { seen.push_back("NudgeStop"); }
    void nudge(const NudgeEvents::Nudge& e)
    {
        seen.push_back("Nudge");
        nudgeAmount = e.value;
    }

    void attach(EventManager& events)
    {
        events.addHandler(this, &DeckEventRecorder::start);
        events.addHandler(this, &DeckEventRecorder::stop);
        events.addHandler(this, &DeckEventRecorder::rampUpStart);
        events.addHandler(this, &DeckEventRecorder::rampUpStop);
        events.addHandler(this, &DeckEventRecorder::rampDownStart);
        events.addHandler(this, &DeckEventRecorder::rampDownStop);
        events.addHandler(this, &DeckEventRecorder::stopMovePaused);
        events.addHandler(this, &DeckEventRecorder::startMovePaused);
        events.addHandler(this, &DeckEventRecorder::nudgeStart);
        events.addHandler(this, &DeckEventRecorder::nudgeStop);
        events.addHandler(this, &DeckEventRecorder::nudge);
    }
};

using decktest::RecordingScratch;

class TrackDeckControlTest : public ::testing::Test
{
protected:
    bool slipModeActive()
    {
        const auto translator = control->slipModeActiveProperty()->getTranslator<TwoStateTranslator>();
        return translator && translator->state();
    }

    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<StateNode> rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    kiv::refptr<StateNode> deckNode = kiv::makeRef<StateNode>(rovuve.get(), "Deck1", map);
    kiv::refptr<TrackDeckControl> control = kiv::makeRef<TrackDeckControl>(deckNode.get(), "Track", map);
};

TEST_F(TrackDeckControlTest, ConstructionBuildsDeckPlayCueAndSlipProperty)
{
    ASSERT_TRUE(control->trackDeck());
    EXPECT_TRUE(control->playCueControl());
    ASSERT_TRUE(control->scratchInterface()) << "a stand-in until a scratch control attaches";
    EXPECT_FALSE(control->trackDeck()->scratchInterface());
    const kiv::refptr<Property> slip = map->getProperty("/Rovuve/Deck1/Track/SlipModeActive");
    EXPECT_EQ(slip, control->slipModeActiveProperty());
    const auto translator = slip->getTranslator<TwoStateTranslator>();
    ASSERT_TRUE(translator);
    EXPECT_FALSE(translator->state());
    EXPECT_EQ(translator->stringForState(false), "False");
    EXPECT_EQ(translator->stringForState(true), "True");
    EXPECT_FALSE(control->isSlipModePaused());
}

struct DispatchCase
{
    const char* name;
    std::function<void(ScratchReceiver&)> call;
    const char* event;
};

TEST_F(TrackDeckControlTest, ScratchOperationsReachTheDeckAtOnce)
{
    const DispatchCase cases[] = {
        {"startScratch", [](ScratchReceiver& r) { r.startScratch(); }, "ScratchStart"},
        {"stopScratch", [](ScratchReceiver& r) { r.stopScratch(); }, "ScratchStop"},
        {"startRampUp", [](ScratchReceiver& r) { r.startRampUp(); }, "RampUpStart"},
        {"stopRampUp", [](ScratchReceiver& r) { r.stopRampUp(); }, "RampUpStop"},
        {"startRampDown", [](ScratchReceiver& r) { r.startRampDown(); }, "RampDownStart"},
        {"stopRampDown", [](ScratchReceiver& r) { r.stopRampDown(); }, "RampDownStop"},
        {"startNudge", [](ScratchReceiver& r) { r.startNudge(); }, "NudgeStart"},
        {"stopNudge", [](ScratchReceiver& r) { r.stopNudge(); }, "NudgeStop"},
        {"nudge", [](ScratchReceiver& r) { r.nudge(-0.375); }, "Nudge"},
        {"stopMovePaused", [](ScratchReceiver& r) { r.stopMovePaused(); }, "StopMovePaused"},
        {"startMovePaused", [](ScratchReceiver& r) { r.startMovePaused(); }, "StartMovePaused"},
    };
    DeckEventRecorder recorder;
    recorder.attach(control->trackDeck()->events());
    ScratchReceiver& receiver = *control;
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.seen.clear();
        c.call(receiver);
        EXPECT_EQ(recorder.seen, std::vector<std::string>{c.event});
        EXPECT_EQ(control->trackDeck()->events().queued(), 0u) << "dispatched, not queued";
    }
    EXPECT_DOUBLE_EQ(recorder.nudgeAmount, -0.375);
}

struct MoveCase
{
    const char* name;
    std::function<void(ScratchReceiver&)> calls;
    double phase;
    double loopIn;
    double loopOut;
};

TEST_F(TrackDeckControlTest, PlatterMovesAccumulatePerTotal)
{
    const MoveCase cases[] = {
        {"begin and end change nothing",
         [](ScratchReceiver& r) {
             r.beginPhaseMove();
             r.endPhaseMove();
             r.beginLoopInMove();
             r.endLoopInMove();
             r.beginLoopOutMove();
             r.endLoopOutMove();
         },
         0.0, 0.0, 0.0},
        {"loop in 1.5 and -0.5",
         [](ScratchReceiver& r) {
             r.addLoopInMove(1.5);
             r.addLoopInMove(-0.5);
         },
         0.0, 1.0, 0.0},
        {"phase only",
         [](ScratchReceiver& r) {
             r.addPhaseMove(0.25);
             r.addPhaseMove(0.25);
         },
         0.5, 0.0, 0.0},
        {"loop out only", [](ScratchReceiver& r) { r.addLoopOutMove(-2.0); }, 0.0, 0.0, -2.0},
        {"all three, with begin and end around",
         [](ScratchReceiver& r) {
             r.beginPhaseMove();
             r.addPhaseMove(1.0);
             r.endPhaseMove();
             r.addLoopInMove(2.0);
             r.beginLoopOutMove();
             r.addLoopOutMove(3.0);
         },
         1.0, 2.0, 3.0},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.calls(*control);
        EXPECT_DOUBLE_EQ(control->phaseMoveTotal(), c.phase);
        EXPECT_DOUBLE_EQ(control->loopInMoveTotal(), c.loopIn);
        EXPECT_DOUBLE_EQ(control->loopOutMoveTotal(), c.loopOut);
        // The idle step's take resets each total.
        EXPECT_DOUBLE_EQ(control->takePhaseMoveTotal(), c.phase);
        EXPECT_DOUBLE_EQ(control->takeLoopInMoveTotal(), c.loopIn);
        EXPECT_DOUBLE_EQ(control->takeLoopOutMoveTotal(), c.loopOut);
        EXPECT_EQ(control->phaseMoveTotal(), 0.0);
        EXPECT_EQ(control->loopInMoveTotal(), 0.0);
        EXPECT_EQ(control->loopOutMoveTotal(), 0.0);
    }
}

TEST_F(TrackDeckControlTest, ScratchSourceIsHandedToTheDecksScratchInput)
{
    PositionModifierStack::ScratchInput& input = control->trackDeck()->positionModifiers().scratchInput();
    input.handOver.store(7);
    const int32_t platterCounter = 0;
    EXPECT_EQ(control->setScratchSource(&platterCounter, -1234), 0);
    EXPECT_EQ(input.handOver.load(), 0u);
    EXPECT_EQ(input.source.load(), &platterCounter);
    EXPECT_DOUBLE_EQ(input.position.load(), -1234.0);
}

TEST_F(TrackDeckControlTest, ThePlatterMovementReachesTheScratchModifier)
{
    const ScratchModifier* scratch = control->trackDeck()->positionModifiers().scratchModifier();
    const double movement[3] = {1.0, -2.0, 0.5};
    control->setScratchBuffer(movement, 3);
    EXPECT_EQ(scratch->buffer(), movement);
    EXPECT_EQ(scratch->bufferLength(), 3u);
    control->setScratchBuffer(movement, -1);
    EXPECT_EQ(scratch->bufferLength(), 0u) << "a negative count is no movement, not a huge one";
    control->stopScratch();
    EXPECT_EQ(scratch->buffer(), nullptr) << "a stop drops the block's values";
}

TEST_F(TrackDeckControlTest, InstallingAScratchInterfaceCountsOneReferencePerSide)
{
    const kiv::refptr<ScratchControlAudioInterface> dummy = control->scratchInterface();
    auto* dummyCount = dynamic_cast<kiv::refcounted*>(dummy.get());
    ASSERT_NE(dummyCount, nullptr);
    EXPECT_EQ(dummyCount->refCount(), 2);

    const kiv::refptr<RecordingScratch> platter = kiv::makeRef<RecordingScratch>();
    control->setScratchControlAudioInterface(platter.get());
    EXPECT_EQ(platter->refCount(), 3) << "ours, the deck's and the control's";
    EXPECT_EQ(control->scratchInterface(), platter);
    EXPECT_EQ(control->trackDeck()->scratchInterface(), platter);
    EXPECT_EQ(dummyCount->refCount(), 1) << "the stand-in is released once";

    // The audio side follows the new interface.
    control->trackDeck()->events().push(TimeStretchingEvents::KeyLockActive(true));
    control->trackDeck()->events().tryProcessEvents();
    EXPECT_EQ(platter->keyLocks, std::vector<bool>{true});
    control->setScratchParameter(3, 0.5);
    ASSERT_EQ(platter->parameters.size(), 1u);
    EXPECT_EQ(platter->parameters[0].first, 3);
    EXPECT_DOUBLE_EQ(platter->parameters[0].second, 0.5);

    // Installing the same interface again keeps the count.
    control->setScratchControlAudioInterface(platter.get());
    EXPECT_EQ(platter->refCount(), 3);

    control->setScratchControlAudioInterface(nullptr);
    EXPECT_EQ(platter->refCount(), 1) << "released exactly once on each side";
    EXPECT_FALSE(control->scratchInterface());
    EXPECT_FALSE(control->trackDeck()->scratchInterface());
    control->trackDeck()->events().push(TimeStretchingEvents::KeyLockActive(false));
    control->trackDeck()->events().tryProcessEvents();
    EXPECT_EQ(platter->keyLocks, std::vector<bool>{true}) << "a detached interface hears nothing";
    control->setScratchParameter(1, 1.0);
    EXPECT_EQ(platter->parameters.size(), 1u);
}

TEST_F(TrackDeckControlTest, SlipPauseFollowsTheDrainedQueue)
{
    EventManager& events = control->trackDeck()->events();
    events.push(SlipModeEvents::SlipModePause(true));
    EXPECT_FALSE(control->isSlipModePaused()) << "a main-map handler waits for the drain";
    events.tryProcessEvents();
    EXPECT_TRUE(control->isSlipModePaused());
    events.push(SlipModeEvents::SlipModePause(false));
    events.tryProcessEvents();
    EXPECT_FALSE(control->isSlipModePaused());
}

TEST_F(TrackDeckControlTest, SlipActionReachesTheStateMapInTheIdlePass)
{
    const std::vector<bool> sequence = {true, true, false, true, false, false};
    EventManager& events = control->trackDeck()->events();
    for (bool active : sequence) {
        const bool before = slipModeActive();
        events.push(SlipModeEvents::InActionChanged(active));
        events.tryProcessEvents();
        EXPECT_EQ(slipModeActive(), before) << "the audio pass leaves the state map alone";
        control->trackDeck()->update();
        EXPECT_EQ(slipModeActive(), active);
        EXPECT_EQ(map->getProperty("/Rovuve/Deck1/Track/SlipModeActive")->getState().type,
                  StateType::TwoState);
    }
    EXPECT_FALSE(slipModeActive());
}

TEST_F(TrackDeckControlTest, PlayCueControlIsNullAfterTeardown)
{
    const kiv::refptr<PlayCueControlInjection> playCue = control->playCueControl();
    ASSERT_TRUE(playCue);
    TrackDeckControlInjection& injection = *control;
    EXPECT_EQ(injection.playCueControl(), playCue);
    control->detach(false);
    EXPECT_FALSE(injection.playCueControl());
}

TEST_F(TrackDeckControlTest, ADeckOutlivingItsControlNoLongerCallsIt)
{
    const kiv::refptr<TrackDeck> deck = control->trackDeck();
    control->detach(false);
    control.reset();
    deck->events().push(SlipModeEvents::InActionChanged(true));
    deck->events().push(SlipModeEvents::SlipModePause(true));
    deck->events().tryProcessEvents();
    deck->update();
    EXPECT_EQ(deck->events().queued(), 0u);
}

} // namespace deckcontrol_test

namespace deckcontrol_test {

struct RampTimeRecorder
{
    std::vector<double> times;
    std::vector<bool> motor;
    void rampTime(const RampDownEvents::ChangeRampTime& e) { times.push_back(e.rampTime); }
    void motorState(const MotorStateChangeEvent& e) { motor.push_back(e.value); }
};

// The nudge buttons: held, the deck plays 7.5 % fast (forward) or slow
// (backward); pressing the other one while one is held turns the nudge
// round without a stop, letting go of it returns to the first; letting go
// of the last one stops the nudge and sends the neutral factor.
TEST_F(TrackDeckControlTest, NudgeButtonsSwitchDirectionWithoutAStop)
{
    DeckEventRecorder recorder;
    recorder.attach(control->trackDeck()->events());
    std::vector<double> factors;
    struct Factors
    {
        std::vector<double>* out;
        void nudge(const NudgeEvents::Nudge& e) { out->push_back(e.value); }
    } factorRecorder{&factors};
    control->trackDeck()->events().addHandler(&factorRecorder, &Factors::nudge);
    const auto press = [&](const char* name, bool on) {
        map->getProperty(std::string("/Rovuve/Deck1/Track/") + name)->getTranslator<TwoStateTranslator>()->setIndex(on);
    };
    control->setActive(true);
    press("NudgeBackward", true);
    press("NudgeForward", true);
    press("NudgeForward", false);
    press("NudgeBackward", false);
    control->trackDeck()->events().removeHandler(&factorRecorder, &Factors::nudge);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"NudgeStart", "Nudge", "NudgeStart", "Nudge", "Nudge",
                                                       "NudgeStop", "Nudge"}));
    EXPECT_EQ(factors, (std::vector<double>{0.925, 1.075, 0.925, 1.0}));
}

// The external platter's motor: its state reaches the deck at once, and
// while it turns the deck's ramp-down time is 0 whatever the preference.
TEST_F(TrackDeckControlTest, ThePlattersMotorSetsTheRampDownTime)
{
    uint8_t* payload = nullptr;
    map->getProperty("/Client/Preferences/RampDownTime")
        ->set(State::makeContinuousValue("%.1fs", 0, &payload, 0.5f, 0.5f, 0.0f, 4.0f, -1.0f), true);
    RampTimeRecorder recorder;
    EventManager& events = control->trackDeck()->events();
    events.addDeferredHandler(&recorder, &RampTimeRecorder::rampTime);
    events.addHandler(&recorder, &RampTimeRecorder::motorState);
    const kiv::refptr<Property> motor = map->getProperty("/Rovuve/Deck1/ExternalPlatterMotorOn");
    motor->set(State::makeTwoState("", "", 0), true);
    motor->getTranslator<TwoStateTranslator>()->setIndex(1);
    motor->getTranslator<TwoStateTranslator>()->setIndex(0);
    events.removeDeferredHandler(&recorder, &RampTimeRecorder::rampTime);
    events.removeHandler(&recorder, &RampTimeRecorder::motorState);
    ASSERT_GE(recorder.times.size(), 3u);
    EXPECT_DOUBLE_EQ(recorder.times[0], 2.0) << "the preference: half of 0 to 4 s";
    ASSERT_GE(recorder.motor.size(), 2u);
    EXPECT_EQ(recorder.motor[recorder.motor.size() - 2], true);
    EXPECT_DOUBLE_EQ(recorder.times[recorder.times.size() - 2], 0.0) << "motor on";
    EXPECT_EQ(recorder.motor.back(), false);
    EXPECT_DOUBLE_EQ(recorder.times.back(), 2.0) << "motor off again";
}

// The deck's sync control, as the scratch receiver tells it of a scratch,
// writing into the same log as the deck's handlers so that the order shows.
class InterruptLog : public DeckSyncControlInjection
{
public:
    explicit InterruptLog(std::vector<std::string>& log) : m_log(log) {}
    void requestSwitchToTempoSync() override { m_log.push_back("switchToTempoSync"); }
    void requestDisableMaster(bool) override { m_log.push_back("disableMaster"); }
    void onPlaybackInterrupted() override { m_log.push_back("SyncInterrupted"); }

private:
    std::vector<std::string>& m_log;
};

// The deck's idle pass, as it reports scratches to the handlers it defers.
struct IdleScratchRecorder
{
    std::vector<std::string>& seen;
    void start(const ScratchEvents::Start&) { seen.push_back("IdleScratchStart"); }
    void stop(const ScratchEvents::Stop&) { seen.push_back("IdleScratchStop"); }
};

// A scratch start or stop reaches the deck's handlers at once, on the
// scratch's own thread (the audio thread for platters and jogs); the sync
// hears of it only in the deck's idle pass, of a start before the deferred
// handlers and of a stop after them. A start under slip mode leaves the
// sync alone, as the deck returns to where it would have been.
TEST_F(TrackDeckControlTest, TheSyncHearsOfTheScratchesThatInterruptPlaybackInTheIdlePass)
{
    struct Case
    {
        const char* name;
        bool slipInAction;
        std::function<void(ScratchReceiver&)> call;
        std::vector<std::string> atOnce;
        std::vector<std::string> afterIdlePass;
    };
    const Case cases[] = {
        {"start", false, [](ScratchReceiver& r) { r.startScratch(); }, {"ScratchStart"},
         {"SyncInterrupted", "IdleScratchStart"}},
        {"stop", false, [](ScratchReceiver& r) { r.stopScratch(); }, {"ScratchStop"},
         {"IdleScratchStop", "SyncInterrupted"}},
        {"start under slip mode", true, [](ScratchReceiver& r) { r.startScratch(); }, {"ScratchStart"},
         {"IdleScratchStart"}},
        {"start and stop between two idle passes", false,
         [](ScratchReceiver& r) {
             r.startScratch();
             r.stopScratch();
         },
         {"ScratchStart", "ScratchStop"},
         {"SyncInterrupted", "IdleScratchStart", "IdleScratchStop", "SyncInterrupted"}},
        {"the other moves leave the sync alone", false,
         [](ScratchReceiver& r) {
             r.startMovePaused();
             r.stopMovePaused();
             r.startNudge();
             r.stopNudge();
         },
         {"StartMovePaused", "StopMovePaused", "NudgeStart", "NudgeStop"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kiv::refptr<StateMap> caseMap = kiv::testing::makeTestStateMap();
        const kiv::refptr<StateNode> root = kiv::makeRef<StateNode>(nullptr, "Rovuve", caseMap);
        const kiv::refptr<StateNode> deck1 = kiv::makeRef<StateNode>(root.get(), "Deck1", caseMap);
        const kiv::refptr<TrackDeckControl> deckControl = kiv::makeRef<TrackDeckControl>(deck1.get(), "Track", caseMap);
        const kiv::refptr<TrackDeck> deck = deckControl->trackDeck();
        DeckEventRecorder recorder;
        recorder.attach(deck->events());
        std::vector<std::string> idle;
        IdleScratchRecorder idleRecorder{idle};
        deck->events().addDeferredHandler(&idleRecorder, &IdleScratchRecorder::start);
        deck->events().addDeferredHandler(&idleRecorder, &IdleScratchRecorder::stop);
        InterruptLog sync(idle);
        deck->setSyncControl(&sync);
        if (c.slipInAction) {
            SlipModeModifier* slip = deck->positionModifiers().slipModeModifier();
            SlipModeEvents::ActiveChangeEvent on(true);
            deck->events().dispatchImmediate(on);
            slip->setPlaying(true);
            slip->setHeld(true);
            ASSERT_TRUE(slip->isInAction());
        }
        c.call(*deckControl);
        EXPECT_EQ(recorder.seen, c.atOnce);
        EXPECT_TRUE(idle.empty()) << "nothing before the idle pass";
        deck->update();
        EXPECT_EQ(idle, c.afterIdlePass);
        deck->update();
        EXPECT_EQ(idle, c.afterIdlePass) << "each report comes once";
        deck->events().removeDeferredHandler(&idleRecorder, &IdleScratchRecorder::start);
        deck->events().removeDeferredHandler(&idleRecorder, &IdleScratchRecorder::stop);
        deck->setSyncControl(nullptr);
        deckControl->detach(false);
    }
}

// The deck knows whether a scratch control moves it while paused: the flag
// is up before the deck's handlers hear of the move and down before they
// hear it ended.
TEST_F(TrackDeckControlTest, TheDeckKnowsWhileItIsMovedPaused)
{
    const kiv::refptr<TrackDeck> deck = control->trackDeck();
    struct FlagSeen
    {
        TrackDeck* deck;
        std::vector<bool> atStart, atStop;
        void start(const ScratchEvents::StartMovePaused&) { atStart.push_back(deck->isMovingWhilePaused()); }
        void stop(const ScratchEvents::StopMovePaused&) { atStop.push_back(deck->isMovingWhilePaused()); }
    } seen{deck.get(), {}, {}};
    deck->events().addHandler(&seen, &FlagSeen::start);
    deck->events().addHandler(&seen, &FlagSeen::stop);
    EXPECT_FALSE(deck->isMovingWhilePaused());
    ScratchReceiver& receiver = *control;
    receiver.startMovePaused();
    EXPECT_TRUE(deck->isMovingWhilePaused());
    receiver.startScratch();
    receiver.stopScratch();
    EXPECT_TRUE(deck->isMovingWhilePaused()) << "a scratch is not the end of the paused move";
    receiver.stopMovePaused();
    EXPECT_FALSE(deck->isMovingWhilePaused());
    receiver.stopMovePaused();
    EXPECT_FALSE(deck->isMovingWhilePaused());
    deck->events().removeHandler(&seen, &FlagSeen::start);
    deck->events().removeHandler(&seen, &FlagSeen::stop);
    EXPECT_EQ(seen.atStart, std::vector<bool>{true});
    EXPECT_EQ(seen.atStop, (std::vector<bool>{false, false}));
}

} // namespace deckcontrol_test
