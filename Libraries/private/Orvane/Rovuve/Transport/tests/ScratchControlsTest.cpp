// The deck's scratch controls behind its dispatcher, against a deck that
// records what reaches it: the audio side's blocks are run by hand (or on
// a thread of their own), the inputs arrive through the controls'
// properties as the controller's fast path writes them.
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/EventManager.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/Transport/JogWheelScratchControl.h"
#include "Rovuve/Transport/MotorizedPlatterScratchControl.h"
#include "Rovuve/Transport/MouseScratchControl.h"
#include "Rovuve/Transport/ScratchDispatcher.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include "kivUtils/testing/WaitFor.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace scratch_controls_test {

constexpr unsigned kBlock = 256;
constexpr double kRate = 44100.0;

// The deck as the scratch controls see it: the steps they send, the
// platter movement they hand over (summed), the nudge factors.
class Deck : public ScratchReceiver, public kiv::refcounted
{
public:
    std::vector<std::string> calls;
    double moved = 0.0;
    std::vector<double> nudges;
    double phaseMoves = 0.0;
    ScratchControlAudioInterface* audio = nullptr;

    // The steps arrive on the audio thread: recording them must not
    // allocate there.
    Deck() { calls.reserve(256), nudges.reserve(4096); }

    void startScratch() override { calls.push_back("startScratch"); }
    int32_t setScratchSource(const void*, int32_t) override { return 0; }
    void stopScratch() override { calls.push_back("stopScratch"); }
    void startRampUp() override { calls.push_back("startRampUp"); }
    void stopRampUp() override { calls.push_back("stopRampUp"); }
    void startRampDown() override { calls.push_back("startRampDown"); }
    void stopRampDown() override { calls.push_back("stopRampDown"); }
    void startNudge() override { calls.push_back("startNudge"); }
    void stopNudge() override { calls.push_back("stopNudge"); }
    void nudge(double factor) override { nudges.push_back(factor); }
    void stopMovePaused() override { calls.push_back("stopMovePaused"); }
    void startMovePaused() override { calls.push_back("startMovePaused"); }
    void endPhaseMove() override { calls.push_back("endPhaseMove"); }
    void beginPhaseMove() override { calls.push_back("beginPhaseMove"); }
    void addPhaseMove(double delta) override { phaseMoves += delta; }
    void endLoopInMove() override {}
    void beginLoopInMove() override {}
    void addLoopInMove(double) override {}
    void endLoopOutMove() override {}
    void beginLoopOutMove() override {}
    void addLoopOutMove(double) override {}
    void setScratchParameter(int32_t, double) override {}
    void setScratchControlAudioInterface(ScratchControlAudioInterface* audioInterface) override
    {
        audio = audioInterface;
    }
    // AUDIO THREAD: no allocation here either.
    void setScratchBuffer(const double* values, int count) override
    {
        for (int i = 0; i < count; ++i)
            moved += values[i];
    }
    bool called(const std::string& name) const
    {
        for (const std::string& call : calls)
            if (call == name)
                return true;
        return false;
    }
};

struct Rig
{
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<StateNode> rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    kiv::refptr<StateNode> deckNode = kiv::makeRef<StateNode>(rovuve.get(), "Deck1", map);
    kiv::refptr<Deck> deck = kiv::makeRef<Deck>();
    kiv::refptr<ScratchDispatcher> dispatcher;
    kiv::refptr<JogWheelScratchControl> jog;
    kiv::refptr<MouseScratchControl> mouse;
    kiv::refptr<MotorizedPlatterScratchControl> platter;
    double clock = 1.0;

    explicit Rig(bool withPlatter = false, const char* product = "TB36", EventManager* deckEvents = nullptr)
    {
        map->getProperty("/Configuration/Name")->set(State::makeStringLiteral(product), true);
        preference("/Client/Preferences/Scratching/NudgeStartWaitTime", 0.4f, 0.001f, 0.5f);
        preference("/Client/Preferences/Scratching/NudgeScaling", 1.0f, 10.0f, 360.0f);
        preference("/Client/Preferences/Scratching/MouseAnglePerMillimeter", 0.25f, 0.01f, 10.0f);
        preference("/Client/Preferences/Scratching/MouseAngleDecayPerSecond", 0.8f, 8.0f, 10.0f);
        preference("/Client/Preferences/Scratching/MouseAngleTillLinearDecay", 0.1f, 100.0f, 200.0f);
        map->getProperty("/Client/Preferences/NudgeSensitivity")
            ->set(State::fromQStringListWithIndex({"Low", "Mid", "High", "Max"}, 2, 2, 0), true);
        dispatcher = kiv::makeRef<ScratchDispatcher>(deckNode.get(), map);
        jog = kiv::makeRef<JogWheelScratchControl>(dispatcher.get(), map, "/Rovuve/Deck1", deckEvents);
        mouse = kiv::makeRef<MouseScratchControl>(dispatcher.get(), map, "/Rovuve/Deck1");
        dispatcher->addControl(jog);
        dispatcher->addControl(mouse);
        if (withPlatter) {
            platter = kiv::makeRef<MotorizedPlatterScratchControl>(dispatcher.get(), map, "/Rovuve/Deck1");
            dispatcher->addControl(platter, true);
        }
        dispatcher->setSampleRate(kRate);
        dispatcher->attach(deck);
    }
    ~Rig() { dispatcher->attach({}); }
    void preference(const std::string& path, float normalized, float minimum, float maximum)
    {
        uint8_t* payload = nullptr;
        map->getProperty(path)->set(
            State::makeContinuousValue("%.2f %%", 0, &payload, normalized, normalized, minimum, maximum, -1.0f), true);
    }
    kiv::refptr<Property> at(const std::string& name) { return map->getProperty("/Rovuve/Deck1/" + name); }
    void setOn(const std::string& name, bool on) { at(name)->getTranslator<TwoStateTranslator>()->setIndex(on); }
    void step(const std::string& name, double value, double time)
    {
        auto* delta = dynamic_cast<ExternalControllerTranslator*>(at(name)->getTranslator().get());
        ASSERT_TRUE(delta) << name;
        delta->incValue(float(value), 0.0f, 0.0f, false, false, time);
    }
    void jogMove(double hundredths) { step("ExternalScratchWheelMove", hundredths, clock); }
    void blocks(int count)
    {
        for (int i = 0; i < count; ++i) {
            dispatcher->process(kBlock, 1.0);
            clock += kBlock / kRate;
        }
    }
};

// The audio side of every control never allocates nor waits for a lock,
// and a writer that sends steps far faster than blocks loses none: the
// platter movement handed to the deck adds up to their sum.
TEST(ScratchControls, TheAudioSideNeitherAllocatesNorWaitsAndLosesNoStep)
{
    Rig rig(true);
    rig.dispatcher->onPlayStateChanged(2); // paused: turns move the paused deck
    rig.blocks(4);
    constexpr int kSteps = 2000;
    std::atomic<bool> stop{false};
    kiv::testing::RealtimeCounts counts;
    std::thread audio([&] {
        kiv::testing::watchThisThread(true);
        while (!stop.load()) {
            rig.dispatcher->process(kBlock, 1.0);
            std::this_thread::yield();
        }
        // The platter follows the last step within its history.
        for (int i = 0; i < 20; ++i)
            rig.dispatcher->process(kBlock, 1.0);
        kiv::testing::watchThisThread(false);
    });
    {
        kiv::testing::ScopedRealtimeWatch watch(kiv::testing::ScopedRealtimeWatch::WatchedThreadsOnly);
        double time = 10.0;
        for (int i = 0; i < kSteps; ++i) {
            rig.step("ExternalScratchWheelMove", (i % 3 == 0) ? -70.0 : 50.0, time);
            time += 0.0002; // five steps per millisecond
        }
        EXPECT_TRUE(kiv::testing::waitFor([&] { return rig.jog->pendingInputs() == 0; }));
        stop.store(true);
        audio.join();
        counts = watch.stop();
    }
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    double sum = 0.0;
    for (int i = 0; i < kSteps; ++i)
        sum += (i % 3 == 0) ? -70.0 : 50.0;
    EXPECT_NEAR(rig.deck->moved, sum / 100.0, 1e-6);
    EXPECT_TRUE(rig.deck->called("startMovePaused"));

    // The mouse's and the platter's audio sides, with their inputs waiting.
    rig.blocks(200); // the jog gives the deck back after 300 ms without input
    rig.setOn("MouseScratchTouch", true);
    for (int i = 0; i < 50; ++i)
        rig.step("MouseScratchOrNudge", 0.5, 0.0);
    const auto move = rig.at("MotorizedPlatterMove")->getTranslator();
    for (int i = 0; i < 50; ++i)
        QMetaObject::invokeMethod(move.get(), "setValue", Q_ARG(double, 0.5), Q_ARG(double, 1000.0 * i),
                                  Q_ARG(double, 1.0));
    kiv::testing::ScopedRealtimeWatch watch;
    rig.blocks(50);
    const kiv::testing::RealtimeCounts more = watch.stop();
    EXPECT_EQ(more.allocations, 0);
    EXPECT_EQ(more.locks, 0);
    EXPECT_TRUE(rig.deck->called("startScratch"));
}

// The dispatcher: process reaches the platter control and the control that
// holds the deck, each once; update reaches the platter; a second control
// cannot take the deck from the first.
TEST(ScratchControls, TheDispatcherForwardsToThePlatterAndTheHolder)
{
    Rig plain;
    EXPECT_EQ(plain.deck->audio, plain.dispatcher.get());
    EXPECT_EQ(plain.dispatcher->platterControl(), nullptr);
    plain.dispatcher->update();
    plain.jogMove(100.0);
    EXPECT_EQ(plain.dispatcher->activeControl(), plain.jog.get());
    plain.blocks(10);
    EXPECT_NEAR(plain.deck->moved, 1.0, 1e-9) << "the holder's movement reached the deck";
    plain.step("MouseScratchOrNudge", 10.0, 0.0);
    EXPECT_EQ(plain.mouse->pendingInputs(), 0u) << "the mouse's drag is dropped while the jog holds the deck";
    plain.blocks(60);
    EXPECT_EQ(plain.dispatcher->activeControl(), nullptr) << "released after 300 ms without input";
    plain.step("MouseScratchOrNudge", 10.0, 0.0);
    EXPECT_EQ(plain.dispatcher->activeControl(), plain.mouse.get()) << "the next drag takes the deck";

    Rig withPlatter(true);
    ASSERT_TRUE(withPlatter.platter->acquireReceiver());
    withPlatter.platter->handlePlatterState(ScratchControlBase::Scratching);
    const auto move = withPlatter.at("MotorizedPlatterMove")->getTranslator();
    QMetaObject::invokeMethod(move.get(), "setValue", Q_ARG(double, 1.0), Q_ARG(double, 0.0), Q_ARG(double, 1.0));
    withPlatter.blocks(1);
    const double once = withPlatter.deck->moved;
    withPlatter.blocks(1);
    EXPECT_NEAR(withPlatter.platter->platterAngle(), withPlatter.deck->moved, 1e-12)
        << "the platter, being the holder as well, ran once per block";
    EXPECT_GT(once, 0.0);
}

// Nudging with the wheel's edge while the deck plays: nothing until the
// wheel has turned for "NudgeStartWaitTime" (0.2006 s by default), then the
// speed follows the wheel: 1 + min(|rpm| / NudgeScaling * sensitivity, 1),
// never outside 0 to 2. "High" sensitivity is 1.0, on TF31 0.75.
TEST(ScratchControls, TheWheelsEdgeNudgesAfterTheWaitTime)
{
    for (const char* product : {"TB36", "TF31"}) {
        SCOPED_TRACE(product);
        Rig rig(false, product);
        EXPECT_NEAR(rig.jog->nudgeWaitTime(), 0.001 + 0.4 * 0.499, 1e-6);
        EXPECT_DOUBLE_EQ(rig.jog->nudgeSensitivity(), std::string(product) == "TF31" ? 0.75 : 1.0);
        rig.dispatcher->onPlayStateChanged(4);
        int blocksToNudge = 0;
        for (int i = 0; i < 100 && !rig.deck->called("startNudge"); ++i) {
            rig.jogMove(400.0); // 4 degrees a block: about 116 rpm
            rig.blocks(1);
            ++blocksToNudge;
        }
        // The first move starts the wait; the move that comes 0.2006 s
        // (35 blocks) later starts the nudge.
        EXPECT_EQ(blocksToNudge, 36);
        for (int i = 0; i < 20; ++i) {
            rig.jogMove(400.0);
            rig.blocks(1);
        }
        ASSERT_FALSE(rig.deck->nudges.empty());
        const double rpm = 4.0 / kBlock * kRate * 60.0 / 360.0;
        const double expected = 1.0 + std::min(rpm / 360.0 * rig.jog->nudgeSensitivity(), 1.0);
        EXPECT_NEAR(rig.deck->nudges.back(), expected, 1e-6);
        for (int i = 0; i < 20; ++i) {
            rig.jogMove(-40000.0); // far beyond the scaling: the factor stops at 0
            rig.blocks(1);
        }
        for (double factor : rig.deck->nudges) {
            EXPECT_GE(factor, 0.0);
            EXPECT_LE(factor, 2.0);
        }
        EXPECT_DOUBLE_EQ(rig.deck->nudges.back(), 0.0);
    }
}

// "ExternalScratchWheelScratchEnable" off: touching the wheel of a playing
// deck does not scratch and its release sends nothing; on a paused deck the
// touch scratches.
TEST(ScratchControls, TouchingAPlayingDecksWheelNeedsScratchingEnabled)
{
    Rig rig;
    rig.dispatcher->onPlayStateChanged(4);
    rig.setOn("ExternalScratchWheelTouch", true);
    rig.blocks(2);
    rig.setOn("ExternalScratchWheelTouch", false);
    rig.blocks(2);
    EXPECT_TRUE(rig.deck->calls.empty());

    rig.setOn("ExternalScratchWheelScratchEnable", true);
    rig.setOn("ExternalScratchWheelTouch", true);
    rig.blocks(2);
    EXPECT_EQ(rig.deck->calls, (std::vector<std::string>{"startScratch"}));
    EXPECT_EQ(rig.jog->platterState(), ScratchControlBase::Scratching);
    // Let go of a wheel standing still on a playing deck: play on.
    rig.setOn("ExternalScratchWheelTouch", false);
    rig.blocks(2);
    EXPECT_EQ(rig.deck->calls, (std::vector<std::string>{"startScratch", "stopScratch"}));

    Rig paused;
    paused.dispatcher->onPlayStateChanged(2);
    paused.setOn("ExternalScratchWheelTouch", true);
    paused.blocks(2);
    EXPECT_EQ(paused.deck->calls, (std::vector<std::string>{"startScratch"}));
}

// Letting go of a spinning wheel on a playing deck: the scratch spins on
// (state 8) until the wheel turns no faster than 33 1/3 rpm, scaled by the
// deck's speed while key lock is off, then joins play (state 12, the
// scratch ends) and is done once the wheel is nearly still. On a paused
// deck the spin ends when the wheel nearly stands.
TEST(ScratchControls, ASpinJoinsPlayAtTheScaledNominalSpeed)
{
    struct Case
    {
        const char* name;
        bool playing;
        bool keyLock;
        double rpm;
        int afterRelease;
    };
    const Case cases[] = {
        {"35 rpm, key lock off at +8 %: joins play", true, false, 35.0, ScratchControlBase::CoastingAlt},
        {"35 rpm, key lock on: spins on", true, true, 35.0, ScratchControlBase::ScratchHeldAlt},
        {"32 rpm, key lock on: joins play", true, true, 32.0, ScratchControlBase::CoastingAlt},
        {"paused, 32 rpm: spins on", false, true, 32.0, ScratchControlBase::ScratchHeldAlt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.setOn("ExternalScratchWheelScratchEnable", true);
        rig.dispatcher->onPlayStateChanged(c.playing ? 4 : 2);
        rig.dispatcher->setKeyLockActive(c.keyLock);
        rig.dispatcher->process(kBlock, 1.08);
        rig.setOn("ExternalScratchWheelTouch", true);
        const double perBlock = c.rpm * 6.0 * kBlock / kRate * 100.0;
        for (int i = 0; i < 20; ++i) {
            rig.jogMove(perBlock);
            rig.dispatcher->process(kBlock, 1.08);
            rig.clock += kBlock / kRate;
        }
        EXPECT_NEAR(rig.jog->platterSpeed(), c.rpm, 1e-6);
        rig.setOn("ExternalScratchWheelTouch", false);
        for (int i = 0; i < 2; ++i) {
            rig.jogMove(perBlock);
            rig.dispatcher->process(kBlock, 1.08);
            rig.clock += kBlock / kRate;
        }
        EXPECT_EQ(rig.jog->platterState(), c.afterRelease);
        // The wheel stops: the spin is over.
        rig.blocks(20);
        EXPECT_EQ(rig.jog->platterState(), ScratchControlBase::Idle);
        EXPECT_TRUE(rig.deck->called("stopScratch"));
    }
}

// A new track loads while the wheel is held: the scratch starts over on
// it; with the wheel let go a load changes nothing.
TEST(ScratchControls, AHeldWheelScratchesTheNewTrack)
{
    EventManager deckEvents;
    Rig rig(false, "TB36", &deckEvents);
    rig.dispatcher->onPlayStateChanged(2);
    rig.setOn("ExternalScratchWheelTouch", true);
    rig.blocks(2);
    ASSERT_EQ(rig.deck->calls, (std::vector<std::string>{"startScratch"}));
    StackEvents::Start start;
    deckEvents.dispatchImmediate(start);
    EXPECT_EQ(rig.deck->calls, (std::vector<std::string>{"startScratch", "stopScratch", "startScratch"}));
    EXPECT_EQ(rig.jog->platterState(), ScratchControlBase::Scratching);
    rig.setOn("ExternalScratchWheelTouch", false);
    rig.blocks(2);
    const std::size_t calls = rig.deck->calls.size();
    deckEvents.dispatchImmediate(start);
    EXPECT_EQ(rig.deck->calls.size(), calls);
}

// The mouse's movement model: the ramp adapts to how often drags arrive
// (two in a quarter second: the full 4600 frames; forty: 964), the goal
// stays within 0.3 degree of the asked angle, and a record that asks for no
// new angle only moves the time of the last record.
TEST(ScratchControls, TheMouseRampAdaptsToTheDragRate)
{
    struct Case
    {
        int records;
        int rampLength;
    };
    for (const Case& c : {Case{2, 4600}, Case{40, 964}}) {
        Rig rig;
        MouseScratchControl& mouse = *rig.mouse;
        const unsigned quarter = unsigned(kRate * 0.25) + 1;
        const unsigned spacing = quarter / unsigned(c.records);
        unsigned rendered = 0;
        for (int r = 0; r < c.records; ++r) {
            TouchMoveScratchControl::TouchInput record;
            record.value = 100.0f;
            record.time = double(rendered) / kRate;
            mouse.applyMoveRecord(record);
            EXPECT_LE(std::fabs(mouse.goal() - mouse.lastTarget()), 0.3 + 1e-12);
            for (unsigned done = 0; done < spacing;) {
                const unsigned n = std::min(spacing - done, 2048u);
                mouse.renderFrames(0, n);
                done += n;
            }
            rendered += spacing;
        }
        while (rendered <= quarter) {
            mouse.renderFrames(0, 1);
            ++rendered;
        }
        EXPECT_EQ(mouse.targetRampLength(), c.rampLength) << c.records;
    }
    Rig rig;
    TouchMoveScratchControl::TouchInput record;
    record.value = 0.0f;
    record.time = 2.5;
    rig.mouse->applyMoveRecord(record);
    EXPECT_DOUBLE_EQ(rig.mouse->lastRecordTime(), 2.5);
    EXPECT_DOUBLE_EQ(rig.mouse->goal(), 0.0);
}

// The platter's outputs: tempo 0.49 is out of the motor's range, 0.5 is
// not; the motor speed is half the motor factor (1.0 gives 0.5, 2.4 gives
// 1); play state 1 stops the motor at once; a ramp-up reaches the deck as
// ramp-up only without "PlatterMode", "ExternalPlatterIgnoreNextRamp" and
// sync.
TEST(ScratchControls, ThePlattersOutputsFollowTheMotor)
{
    Rig rig(true);
    MotorizedPlatterScratchControl& platter = *rig.platter;
    const auto speed = rig.at("ExternalPlatterMotorSpeed")->getTranslator<NormalizedFloatTranslator>();
    const auto outOfRange = rig.at("ExternalPlatterSpeedOutOfRange")->getTranslator<TwoStateTranslator>();
    ASSERT_TRUE(speed && outOfRange);
    struct Case
    {
        double factor;
        bool outside;
        float motorSpeed;
    };
    for (const Case& c : {Case{1.0, false, 0.5f}, Case{0.49, true, 0.245f}, Case{0.5, false, 0.25f},
                          Case{1.5, false, 0.75f}, Case{1.51, true, 0.755f}}) {
        platter.setSpeedFactor(c.factor);
        EXPECT_EQ(outOfRange->state(), c.outside) << c.factor;
        EXPECT_NEAR(speed->value(), c.motorSpeed, 1e-6) << c.factor;
    }
    platter.setSpeedFactor(2.4);
    EXPECT_FLOAT_EQ(speed->value(), 1.0f);
    platter.setSpeedFactor(1.0);

    int stops = 0;
    struct Observer : Property::Observer, kiv::refcounted
    {
        int* count;
        explicit Observer(int* c) : count(c) {}
        void stateChanged(Property*) override { ++*count; }
        void translatorChanged(Property*, kiv::refptr<Translator>) override {}
    };
    const auto observer = kiv::makeRef<Observer>(&stops);
    rig.at("ExternalPlatterStopImmediately")->addObserver(observer.get());
    rig.dispatcher->onPlayStateChanged(1);
    EXPECT_GE(stops, 1);
    rig.at("ExternalPlatterStopImmediately")->removeObserver(observer.get());

    // Motor and layer on, then play: the tracker ramps up (kind 6), and the
    // deck follows into ramp-up unless the ramp is to be ignored.
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        Rig r(true);
        r.setOn("ExternalPlatterLayerActive", true);
        r.setOn("ExternalPlatterMotorOn", true);
        r.blocks(2);
        if (ignore)
            r.setOn("ExternalPlatterIgnoreNextRamp", true);
        r.dispatcher->onPlayStateChanged(4);
        r.blocks(2);
        EXPECT_EQ(r.platter->tracker().kind(), 6);
        EXPECT_EQ(r.deck->called("startRampUp"), !ignore);
    }
}

// The platter held while the beat grid is edited moves the grid, not the
// track (the deck's phase move); letting go ends the edit move. Without an
// edit a held platter scratches and a release plays on.
TEST(ScratchControls, AHeldPlatterEditsTheGridWhileTheGridIsEdited)
{
    Rig rig(true);
    MotorizedPlatterScratchControl& platter = *rig.platter;
    const kiv::refptr<Property> editBpm = rig.map->getProperty("/GUI/TrackDeckEditBPM1");
    editBpm->set(State::makeTwoState("", "", 0), true);
    editBpm->getTranslator<TwoStateTranslator>()->setIndex(1);

    platter.tracker().forceState(PlatterMotorTracker::PlayScratch);
    platter.stateChanged(platter.tracker());
    EXPECT_EQ(platter.platterState(), ScratchControlBase::PhaseMove);

    platter.tracker().forceState(PlatterMotorTracker::Play);
    platter.stateChanged(platter.tracker());
    EXPECT_EQ(platter.platterState(), ScratchControlBase::Idle);
    EXPECT_EQ(rig.deck->calls, (std::vector<std::string>{"beginPhaseMove", "endPhaseMove"}));

    editBpm->getTranslator<TwoStateTranslator>()->setIndex(0);
    rig.deck->calls.clear();
    platter.tracker().forceState(PlatterMotorTracker::PlayScratch);
    platter.stateChanged(platter.tracker());
    platter.tracker().forceState(PlatterMotorTracker::Play);
    platter.stateChanged(platter.tracker());
    EXPECT_EQ(rig.deck->calls, (std::vector<std::string>{"startScratch", "stopScratch"}));
    EXPECT_EQ(platter.publishedKind(), 1);
}


// The deck changes hands while inputs keep coming: the audio side gives
// the jog's hold back after 300 ms without input while the writer's next
// bursts arrive at every distance from that moment, some just before it,
// some just after. Every move still reaches the deck, the jog holds the
// deck exactly while it is the dispatcher's active control, and nothing
// else drives it.
TEST(ScratchControls, EveryJogMoveReachesTheDeckAcrossHandOvers)
{
    Rig rig;
    rig.dispatcher->onPlayStateChanged(2);
    rig.blocks(2);
    std::atomic<int> processed{0};
    std::atomic<bool> stop{false};
    std::atomic<int> foreign{0};
    std::thread audio([&] {
        while (!stop.load()) {
            rig.dispatcher->process(kBlock, 1.0);
            ScratchControlBase* active = rig.dispatcher->activeControl();
            if (active && active != rig.jog.get())
                foreign.fetch_add(1);
            processed.fetch_add(1);
        }
    });
    // 300 ms is 52 blocks of 256 frames; the bursts come 46 to 58 blocks
    // apart, each after the audio side's count proves the wait.
    constexpr int kReleaseBlocks = int(0.3 * kRate / kBlock);
    double sum = 0.0;
    double time = 10.0;
    int releases = 0;
    bool wasHeld = false;
    for (int burst = 0; burst < 26; ++burst) {
        const int wait = kReleaseBlocks - 6 + burst % 13;
        const int from = processed.load();
        ASSERT_TRUE(kiv::testing::waitFor([&] { return processed.load() >= from + wait; }));
        if (wasHeld && !rig.jog->holdsReceiver())
            ++releases;
        for (int i = 0; i < 3; ++i) {
            const double step = (burst + i) % 2 ? 40.0 : -25.0;
            rig.step("ExternalScratchWheelMove", step, time);
            sum += step;
            time += 0.0005;
        }
        wasHeld = true;
        EXPECT_TRUE(rig.jog->holdsReceiver());
        EXPECT_EQ(rig.dispatcher->activeControl(), rig.jog.get());
        time += wait * kBlock / kRate;
    }
    ASSERT_TRUE(kiv::testing::waitFor([&] { return rig.dispatcher->activeControl() == nullptr; }));
    stop.store(true);
    audio.join();
    EXPECT_GT(releases, 0) << "the bursts straddle the release";
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_FALSE(rig.jog->holdsReceiver());
    EXPECT_NEAR(rig.deck->moved, sum / 100.0, 1e-6);
}

// The jog's platter reaches the angle of a move one history length (1300
// frames at 44.1 kHz) after it arrives, held within the preferences'
// minimum and maximum interpolation time; a move further ahead than the
// maximum interpolation angle is caught up with in proportionally less
// time. Without the preferences in the map the history length stands.
TEST(ScratchControls, TheJogFollowsItsInterpolationPreferences)
{
    struct Case
    {
        const char* name;
        float minimum, maximum, angle; // normalised; negative: not in the map
        double degrees;
        int frames;
    };
    const auto seconds = [](float normalized) { return 0.001f + normalized * (0.5f - 0.001f); };
    const auto degrees = [](float normalized) { return 0.1f + normalized * (100.0f - 0.1f); };
    const Case cases[] = {
        {"no preferences", -1.0f, -1.0f, -1.0f, 1.0, 1300},
        {"the defaults hold the history length", 0.05f, 0.12f, 0.17f, 1.0, 1300},
        {"a minimum time above the history", 0.1f, 0.12f, 0.17f, 1.0, int(double(seconds(0.1f)) * kRate)},
        {"a maximum time below the history", 0.0f, 0.02f, 0.17f, 1.0, int(double(seconds(0.02f)) * kRate)},
        {"four times the maximum angle ahead", 0.05f, 0.12f, 0.17f, -4.0 * double(degrees(0.17f)), 1300 / 4},
        {"just within the maximum angle", 0.05f, 0.12f, 0.17f, 0.99 * double(degrees(0.17f)), 1300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const char* const paths[3] = {"/Client/Preferences/Scratching/ScratchMinimumInterpolationTime",
                                      "/Client/Preferences/Scratching/ScratchMaximumInterpolationTime",
                                      "/Client/Preferences/Scratching/MaximumInterpolationAngle"};
        const float values[3] = {c.minimum, c.maximum, c.angle};
        for (int i = 0; i < 3; ++i) {
            if (values[i] >= 0.0f)
                rig.preference(paths[i], values[i], i == 2 ? 0.1f : 0.001f, i == 2 ? 100.0f : 0.5f);
        }
        rig.dispatcher->onPlayStateChanged(2);
        rig.blocks(2);
        const double start = rig.jog->platterAngle();
        rig.jogMove(c.degrees * 100.0);
        // The move travels as a float of hundredths.
        const double asked = double(float(c.degrees * 100.0)) / 100.0;
        int frames = 0;
        while (frames < 10000 && std::fabs(rig.jog->platterAngle() - (start + asked)) > 1e-9) {
            rig.dispatcher->process(1, 1.0);
            ++frames;
        }
        EXPECT_NEAR(frames, c.frames, 1) << "frames until the platter stands at the move's angle";
        EXPECT_NEAR(rig.deck->moved, asked, 1e-9) << "the deck was handed the whole move";
    }
}

// "/GUI/Scripted/PowerFail" takes the layer off the platter as if the
// layer had left it, whatever "ExternalPlatterLayerActive" says; once the
// power is back the layer counts as returned, and the motor restarts only
// more than 450 ticks later. The power coming back while the layer is off
// leaves it off.
TEST(ScratchControls, APowerFailTakesTheLayerOffThePlatter)
{
    Rig rig(true);
    const kiv::refptr<Property> powerFail = rig.map->getProperty("/GUI/Scripted/PowerFail");
    powerFail->set(State::makeTwoState("", "", 0), true);
    MotorizedPlatterScratchControl& platter = *rig.platter;
    PlatterMotorTracker& tracker = platter.tracker();
    rig.setOn("ExternalPlatterLayerActive", true);
    rig.setOn("ExternalPlatterMotorOn", true);
    rig.dispatcher->onPlayStateChanged(4);
    rig.blocks(2);
    ASSERT_EQ(tracker.layerFlag, 1.0);
    ASSERT_EQ(tracker.kind(), 6) << "ramping up";

    powerFail->getTranslator<TwoStateTranslator>()->setIndex(1);
    rig.blocks(1);
    EXPECT_EQ(tracker.layerFlag, 0.0);
    EXPECT_EQ(tracker.state(), PlatterMotorTracker::PlayLayerOff);
    rig.setOn("ExternalPlatterLayerActive", false);
    rig.setOn("ExternalPlatterLayerActive", true);
    rig.blocks(1);
    EXPECT_EQ(tracker.layerFlag, 0.0) << "the layer stays off while the power is out";

    powerFail->getTranslator<TwoStateTranslator>()->setIndex(0);
    rig.blocks(1);
    EXPECT_EQ(tracker.layerFlag, 1.0);
    EXPECT_EQ(tracker.state(), PlatterMotorTracker::PlayLayerOff) << "the motor waits after the layer's return";
    // A block is 8 ticks; the return counted in the whole block it arrived
    // in: 408 ticks after 50 more blocks, 472 after 8 more.
    rig.blocks(50);
    EXPECT_EQ(tracker.state(), PlatterMotorTracker::PlayLayerOff);
    rig.blocks(8);
    EXPECT_EQ(tracker.state(), PlatterMotorTracker::RampUpMotorIgnore);

    Rig off(true);
    const kiv::refptr<Property> fail = off.map->getProperty("/GUI/Scripted/PowerFail");
    fail->set(State::makeTwoState("", "", 0), true);
    off.setOn("ExternalPlatterMotorOn", true);
    fail->getTranslator<TwoStateTranslator>()->setIndex(1);
    fail->getTranslator<TwoStateTranslator>()->setIndex(0);
    off.blocks(2);
    EXPECT_EQ(off.platter->tracker().layerFlag, 0.0);
}

// "/Rovuve/Deck%1/SyncMode" in beat mode (index 2) raises the platter's
// nudge threshold: a push of 1.5 % that nudges otherwise stays play; any
// sync mode keeps a ramp-up from reaching the deck as ramp-up.
TEST(ScratchControls, BeatSyncRaisesThePlattersNudgeThreshold)
{
    struct Case
    {
        int syncMode;
        double push;
        bool nudging;
    };
    const Case cases[] = {
        {0, 1.015, true}, {1, 1.015, true}, {2, 1.015, false}, {2, 1.025, true}, {2, 0.975, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sync mode " << c.syncMode << ", push " << c.push);
        Rig rig(true);
        const kiv::refptr<Property> sync = rig.map->getProperty("/Rovuve/Deck1/SyncMode");
        sync->set(State::fromQStringListWithIndex({"Off", "Tempo", "Beat"}, 0, 0, 0), true);
        sync->getTranslator<StringListTranslator>()->setIndex(c.syncMode);
        rig.setOn("ExternalPlatterLayerActive", true);
        rig.setOn("ExternalPlatterMotorOn", true);
        rig.dispatcher->onPlayStateChanged(4);
        rig.blocks(2);
        PlatterMotorTracker& tracker = rig.platter->tracker();
        EXPECT_EQ(tracker.highNudgeThreshold, c.syncMode == 2);
        EXPECT_EQ(rig.deck->called("startRampUp"), c.syncMode == 0);
        // The platter pushed steadily off the target.
        tracker.forceState(PlatterMotorTracker::Play);
        const double v = c.push * tracker.targetSpeed;
        tracker.tick(v, v, v);
        EXPECT_EQ(tracker.input(PlatterMotorTracker::InNudging), c.nudging);
        EXPECT_FALSE(tracker.input(PlatterMotorTracker::InFarFromTarget));
    }
}

// The platter's report of one turn: angle (degrees), time stamp and the
// motor's time since its previous report (milliseconds).
void reportTurn(Rig& rig, double degrees, double motorMs)
{
    const auto move = rig.at("MotorizedPlatterMove")->getTranslator();
    QMetaObject::invokeMethod(move.get(), "setValue", Q_ARG(double, degrees), Q_ARG(double, 0.0),
                              Q_ARG(double, motorMs));
}

// The motor keeps the platter in phase with the deck: while the deck plays
// on the motor, the motor speed asked for is the tempo less 1 % of the phase
// error (degrees the platter is ahead), never more than 1.5 % off the tempo
// either way. A platter held back asks for more speed, one pushed ahead for
// less.
TEST(ScratchControls, ThePlattersPhaseCorrectionStaysWithinOneAndAHalfPercent)
{
    struct Case
    {
        const char* name;
        double tempo;
        int blocks;
        double turn; // degrees the platter reports each block (0: it stands)
        double limit; // the bound the correction stops at, relative to the tempo; 0: within them
    };
    const Case cases[] = {
        {"held back one block: about +1 %, as asked", 1.0, 1, 0.0, 0.0},
        {"held back three blocks: +3 % asked, +1.5 % given", 1.0, 3, 0.0, 1.015},
        {"at +8 % tempo the bound scales with it", 1.08, 3, 0.0, 1.015},
        {"pushed well ahead: -10 % asked, -1.5 % given", 1.0, 1, 30.0, 0.985},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(true);
        MotorizedPlatterScratchControl& platter = *rig.platter;
        rig.setOn("ExternalPlatterLayerActive", true);
        rig.setOn("ExternalPlatterMotorOn", true);
        platter.setSpeedFactor(c.tempo);
        rig.dispatcher->onPlayStateChanged(4);
        for (int i = 0; i < c.blocks; ++i) {
            if (c.turn != 0.0)
                reportTurn(rig, c.turn, 10.0);
            rig.blocks(1);
        }
        // The motor runs the deck: its speed is the one published.
        platter.tracker().forceState(PlatterMotorTracker::Play);
        platter.stateChanged(platter.tracker());
        ASSERT_EQ(platter.publishedKind(), 1);
        platter.updateTargetSpeed();

        const double asked = c.tempo - 0.01 * platter.phaseError();
        const double expected = c.limit == 0.0 ? asked : c.limit * c.tempo;
        if (c.limit == 0.0) {
            ASSERT_LT(std::fabs(asked / c.tempo - 1.0), 0.015) << "the case must stay within the bounds";
            ASSERT_GT(std::fabs(asked / c.tempo - 1.0), 0.005) << "the case must correct noticeably";
        } else {
            ASSERT_GT(std::fabs(asked / c.tempo - 1.0), 0.02) << "the case must ask for more than the bound";
            ASSERT_EQ(asked > c.tempo, c.limit > 1.0);
        }
        EXPECT_NEAR(platter.heldMotorFactor(), expected, 1e-12);
        const auto speed = rig.at("ExternalPlatterMotorSpeed")->getTranslator<NormalizedFloatTranslator>();
        ASSERT_TRUE(speed);
        EXPECT_FLOAT_EQ(speed->value(), float(expected / 2.0));
    }
}

// A platter report holds for 34 ms: until then the platter turns on at the
// reported speed; the first frame after that it stands, at once rather than
// slowing down, whatever the sample rate.
TEST(ScratchControls, APlatterReportOlderThan34MsStopsThePlatterAtOnce)
{
    struct Case
    {
        double rate;
        int lastMovingFrame; // the last frame no more than 34 ms after the report
    };
    const Case cases[] = {{44100.0, 1499}, {48000.0, 1632}, {96000.0, 3264}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Rig rig(true);
        rig.dispatcher->setSampleRate(c.rate);
        MotorizedPlatterScratchControl& platter = *rig.platter;
        const double reported = 1.0 / (c.rate * 0.001); // one degree in one millisecond
        reportTurn(rig, 1.0, 1.0);
        double lastStep = 0.0;
        int frame = 0;
        for (; frame < 2 * c.lastMovingFrame; ++frame) {
            const double before = platter.platterAngle();
            rig.dispatcher->process(1, 1.0);
            const double step = platter.platterAngle() - before;
            if (step == 0.0)
                break;
            lastStep = step;
        }
        EXPECT_EQ(frame, c.lastMovingFrame) << "frames the report moved the platter";
        EXPECT_NEAR(lastStep, reported, reported * 1e-4) << "at full speed up to the last frame";
        const double stopped = platter.platterAngle();
        for (int i = 0; i < 200; ++i)
            rig.dispatcher->process(1, 1.0);
        EXPECT_EQ(platter.platterAngle(), stopped) << "and no further";
    }
}

// A mouse whose drag turns the platter by an exact angle each block, so a
// release meets the spin thresholds exactly.
class SteadyMouse : public MouseScratchControl
{
public:
    using MouseScratchControl::MouseScratchControl;
    double turnPerBlock = 0.0;

protected:
    void interpolate(unsigned from, unsigned to) override
    {
        if (from == 0)
            m_blockStart = m_platterPosition;
        for (unsigned i = from; i < to; ++i)
            m_displacement[i] = turnPerBlock / double(m_blockFrames);
        m_platterPosition = m_blockStart + turnPerBlock * double(to) / double(m_blockFrames);
    }

private:
    double m_blockStart = 0.0;
};

// Letting go of the mouse while the record turns: any forward turn spins on
// forward (state 8), 33 1/3 rpm exactly included; any backward turn spins
// on backward (7). A record standing still stops (0), except when the deck
// plays in reverse: then the standing record joins the reverse play
// spinning backward.
TEST(ScratchControls, AMouseReleaseAtThirtyThreeAndAThirdRpmSpinsOn)
{
    // 2 degrees in 441 frames at 44.1 kHz is 33 1/3 rpm to the last bit.
    constexpr unsigned kFrames = 441;
    const double nominal = 100.0 / 3.0;
    struct Case
    {
        const char* name;
        bool reverse;
        bool playing;
        double turn; // degrees per block
        int after;
    };
    const Case cases[] = {
        {"forward, playing, 33 1/3 rpm", false, true, 2.0, ScratchControlBase::ScratchHeldAlt},
        {"forward, paused, 33 1/3 rpm", false, false, 2.0, ScratchControlBase::ScratchHeldAlt},
        {"forward, playing, standing", false, true, 0.0, ScratchControlBase::Idle},
        {"forward, playing, -33 1/3 rpm", false, true, -2.0, ScratchControlBase::ScratchHeld},
        {"reverse, playing, 33 1/3 rpm", true, true, 2.0, ScratchControlBase::ScratchHeldAlt},
        {"reverse, playing, -33 1/3 rpm", true, true, -2.0, ScratchControlBase::ScratchHeld},
        {"reverse, playing, standing", true, true, 0.0, ScratchControlBase::ScratchHeld},
        {"reverse, paused, standing", true, false, 0.0, ScratchControlBase::Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
        const auto rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        const auto deckNode = kiv::makeRef<StateNode>(rovuve.get(), "Deck1", map);
        const auto deck = kiv::makeRef<Deck>();
        const auto dispatcher = kiv::makeRef<ScratchDispatcher>(deckNode.get(), map);
        const auto mouse = kiv::makeRef<SteadyMouse>(dispatcher.get(), map, "/Rovuve/Deck1");
        dispatcher->addControl(mouse);
        dispatcher->setSampleRate(kRate);
        dispatcher->attach(deck);
        const kiv::refptr<Property> direction = map->getProperty("/Rovuve/Deck1/Track/Direction");
        direction->set(State::makeTwoState("Forward", "Reverse", 0), true);
        direction->getTranslator<TwoStateTranslator>()->setIndex(c.reverse ? 1 : 0);
        dispatcher->onPlayStateChanged(c.playing ? 4 : 2);
        const auto touch = map->getProperty("/Rovuve/Deck1/MouseScratchTouch")->getTranslator<TwoStateTranslator>();
        ASSERT_TRUE(touch);

        touch->setIndex(1);
        mouse->turnPerBlock = c.turn;
        dispatcher->process(kFrames, 1.0);
        ASSERT_EQ(mouse->platterState(), ScratchControlBase::Scratching);
        dispatcher->process(kFrames, 1.0);
        touch->setIndex(0);
        dispatcher->process(kFrames, 1.0);
        ASSERT_EQ(mouse->platterSpeed(), c.turn / 2.0 * nominal) << "the speed the release met";
        EXPECT_EQ(mouse->platterState(), c.after);
        dispatcher->attach({});
    }
}

} // namespace scratch_controls_test
