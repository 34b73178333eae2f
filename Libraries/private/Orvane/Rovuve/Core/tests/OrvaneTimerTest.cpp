// The engine clock: delivery to receivers, queued registration, tasks, the
// fallback timer, beat flashes and the press-and-hold repeater.
#include "Rovuve/Core/OrvaneTimer.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Recorder : OrvaneTimer::TimeReceiver
{
    explicit Recorder(OrvaneTimer* timer, std::vector<int>* log = nullptr, int id = 0)
        : TimeReceiver(timer), log(log), id(id)
    {}
    void timeUpdated(OrvaneTimer*, double time, double delta) override
    {
        times.push_back(time);
        deltas.push_back(delta);
        if (log)
            log->push_back(id);
        if (onUpdate)
            onUpdate();
    }
    std::vector<double> times, deltas;
    std::vector<int>* log;
    int id;
    std::function<void()> onUpdate;
};

struct TimerFixture : ::testing::Test
{
    kiv::refptr<StateMap> map = coretest::makeMap({{"NumberOfDecks", "2"}});
    kiv::refptr<OrvaneTimer> timer = kiv::makeRef<OrvaneTimer>(map);
    kiv::refptr<StateNode> engine = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    void SetUp() override { timer->initialize(engine.get()); }
};

TEST_F(TimerFixture, DeliversTimeAndDeltaToReceiversInOrder)
{
    std::vector<int> order;
    Recorder a(timer.get(), &order, 1), b(timer.get(), &order, 2);
    timer->addReceiver(&a);
    timer->addReceiver(&b);
    timer->addReceiver(&a); // listed once
    timer->deliver();
    timer->advanceTime(0.25);
    timer->deliver();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(a.times, (std::vector<double>{0.0, 0.25}));
    EXPECT_EQ(a.deltas, (std::vector<double>{0.0, 0.25}));
    timer->removeReceiver(&a);
    timer->deliver();
    EXPECT_EQ(a.times.size(), 2u);
    EXPECT_EQ(b.times.size(), 3u);
}

TEST_F(TimerFixture, RegistrationFromInsideAPassTakesEffectAtTheNextPass)
{
    Recorder added(timer.get()), adder(timer.get()), removed(timer.get());
    timer->addReceiver(&adder);
    timer->addReceiver(&removed);
    adder.onUpdate = [&] {
        timer->addReceiver(&added);
        timer->removeReceiver(&removed);
        timer->removeReceiver(&added);
        timer->addReceiver(&added);
        adder.onUpdate = nullptr;
    };
    timer->deliver();
    EXPECT_TRUE(added.times.empty());
    EXPECT_EQ(removed.times.size(), 1u); // its removal was queued behind this pass
    timer->deliver();
    EXPECT_EQ(added.times.size(), 1u);
    EXPECT_EQ(removed.times.size(), 1u);
    EXPECT_EQ(timer->receiverCountForTesting(), 2u); // adder and added, once each
}

TEST_F(TimerFixture, AReceiverDestroyedDuringAPassIsNeverCalledAgain)
{
    auto doomed = std::make_unique<Recorder>(timer.get());
    Recorder killer(timer.get());
    timer->addReceiver(&killer);
    timer->addReceiver(doomed.get());
    killer.onUpdate = [&] { doomed.reset(); };
    timer->deliver(); // doomed is after killer: must not be called
    timer->deliver();
    EXPECT_EQ(timer->receiverCountForTesting(), 1u);
}

TEST_F(TimerFixture, PostedTasksWaitForTheEngineAndRunInPostingOrder)
{
    std::vector<int> ran;
    for (int i = 0; i < 5; ++i)
        timer->postTask([&ran, i] { ran.push_back(i); });
    timer->deliver();
    EXPECT_TRUE(ran.empty());
    timer->setRunTasksEnabled(true);
    timer->deliver();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    timer->postTask([&] { timer->postTask([&] { ran.push_back(99); }); });
    timer->deliver();
    EXPECT_EQ(ran.size(), 5u); // posted while running: next pass
    timer->deliver();
    EXPECT_EQ(ran.back(), 99);
}

TEST_F(TimerFixture, LongAudioBlocksHandTheClockToTheFallbackTimer)
{
    timer->audioBlockDone(4096, 44100.0);
    EXPECT_NEAR(timer->total(), 4096.0 / 44100.0, 1e-12);
    timer->audioBlockDone(8192, 44100.0);
    EXPECT_NEAR(timer->total(), 12288.0 / 44100.0, 1e-12);
    timer->deliver();
    ASSERT_TRUE(timer->fallbackRunning());
    const double before = timer->total();
    timer->audioBlockDone(8192, 44100.0); // the fallback is the clock now
    EXPECT_EQ(timer->total(), before);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return timer->total() > before; }));
    EXPECT_NEAR(timer->total() - before, double(0.1f), 1e-9);
    timer->audioBlockDone(512, 44100.0);
    timer->deliver();
    EXPECT_FALSE(timer->fallbackRunning());
}

// The audio thread reads whether the fallback runs at every block while the
// idle pass starts and stops it (a data race for the thread checker when the
// flag is a plain bool); the hand-over still settles where the last block
// length puts it.
TEST_F(TimerFixture, TheAudioThreadReadsTheFallbackStateWhileTheIdlePassChangesIt)
{
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 4000; ++i)
            timer->audioBlockDone(i % 2 ? 8192 : 512, 44100.0);
        done.store(true);
    });
    int passes = 0;
    while (!done.load() || passes < 10) {
        timer->deliver();
        ++passes;
    }
    audio.join();
    // A request left by the last long block starts the fallback once; the
    // short blocks after it withdraw it.
    for (int i = 0; i < 2; ++i) {
        timer->audioBlockDone(512, 44100.0);
        timer->deliver();
    }
    EXPECT_FALSE(timer->fallbackRunning());
}

TEST_F(TimerFixture, BeatFlashesFollowTheTempoAndTheMasterPhaseOverride)
{
    uint8_t* payload = nullptr;
    map->getProperty("/Rovuve/Master/MasterTempo")
        ->set(State::makeContinuousValue("%.2f", 0, &payload, 0.12f, 0.12f, 0.0f, 1000.0f, 0.0f), true);
    auto phase = map->getProperty("/Rovuve/Master/MasterPhase");
    phase->set(State::fromQStringListWithIndex({"Off", "1", "2", "3", "4"}, 0, 0, 0), true);
    struct Step { double advance; bool master; bool fast; };
    // 120 BPM: a beat every 0.5 s. Master on in the second half of each beat,
    // the fast flash in the second half of each half beat.
    const Step steps[] = {{0.1, false, false}, {0.1, false, true}, {0.1, true, false}, {0.1, true, true}};
    for (const Step& s : steps) {
        timer->advanceTime(s.advance);
        EXPECT_EQ(timer->flashState(timer->deckCount()), s.master);
        EXPECT_EQ(timer->flashState(timer->deckCount() + 1), s.fast);
    }
    phase->getTranslator<StringListTranslator>()->setIndex(3);
    EXPECT_TRUE(timer->flashState(timer->deckCount()));
    phase->getTranslator<StringListTranslator>()->setIndex(2);
    EXPECT_FALSE(timer->flashState(timer->deckCount()));
    // A deck without an analysed song blinks with the master.
    timer->advanceTime(0.0);
    timer->publishFlashStates();
    EXPECT_FALSE(map->getProperty("/Rovuve/Master/GlobalButtonFlashState")->getTranslator<TwoStateTranslator>()->state());
}

TEST_F(TimerFixture, RepeaterCallsAtOnceAfterTheFirstDelayAndThenEveryInterval)
{
    int calls = 0;
    Orvane::Utils::TimedRepeater repeater(timer.get(), [&] { ++calls; });
    repeater.start();
    EXPECT_EQ(calls, 1);
    std::vector<int> callsAtTick;
    for (int tick = 1; tick <= 40; ++tick) { // 35 ms idle passes: 1.4 s
        timer->advanceTime(0.035);
        timer->deliver();
        callsAtTick.push_back(calls);
    }
    // The first repeat at the first tick at or after 1.0 s (tick 29 at 1.015 s),
    // then every second tick (70 ms >= 50 ms).
    EXPECT_EQ(callsAtTick[27], 1);
    EXPECT_EQ(callsAtTick[28], 2);
    EXPECT_EQ(callsAtTick[29], 2);
    EXPECT_EQ(callsAtTick[30], 3);
    EXPECT_EQ(callsAtTick[32], 4);
    repeater.stop();
    timer->advanceTime(1.0);
    timer->deliver();
    EXPECT_EQ(calls, callsAtTick.back());
}

} // namespace
