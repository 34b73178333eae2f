// The whole scratch path of a deck on a watched audio thread: the deck's
// block hands over to its scratch dispatcher, the jog wheel takes its
// queued touch and turns, the track deck control turns the scratch start
// into the deck's events and the movement reaches the scratch modifier.
// None of it may allocate or wait for a lock.
#include "Rovuve/Loading/TrackDeckControl.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/TrackData/Modifiers/ScratchModifier.h"
#include "Rovuve/Transport/JogWheelScratchControl.h"
#include "Rovuve/Transport/ScratchDispatcher.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace deck_scratch_realtime {

// A sync control that, like the real one, allocates when told of an
// interruption, and notes the thread that told it.
class ThreadNotingSync : public DeckSyncControlInjection
{
public:
    void requestSwitchToTempoSync() override {}
    void requestDisableMaster(bool) override {}
    void onPlaybackInterrupted() override { threads.push_back(std::this_thread::get_id()); }
    std::vector<std::thread::id> threads;
};

TEST(DeckScratchRealtime, AJogScratchReachesTheDeckWithoutAllocatingOrLocking)
{
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<StateNode> rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    kiv::refptr<StateNode> deckNode = kiv::makeRef<StateNode>(rovuve.get(), "Deck1", map);
    kiv::refptr<TrackDeckControl> control = kiv::makeRef<TrackDeckControl>(deckNode.get(), "Track", map);
    const kiv::refptr<TrackDeck> deck = control->trackDeck();
    auto dispatcher = kiv::makeRef<ScratchDispatcher>(deckNode.get(), map);
    auto jog = kiv::makeRef<JogWheelScratchControl>(dispatcher.get(), map, "/Rovuve/Deck1", &deck->events());
    dispatcher->addControl(jog);
    dispatcher->setSampleRate(44100.0);
    dispatcher->attach(control);
    ASSERT_EQ(deck->scratchInterface().get(), static_cast<ScratchControlAudioInterface*>(dispatcher.get()));
    ThreadNotingSync sync;
    deck->setSyncControl(&sync);

    map->getProperty("/Rovuve/Deck1/ExternalScratchWheelTouch")->getTranslator<TwoStateTranslator>()->setIndex(1);
    auto* move = dynamic_cast<ExternalControllerTranslator*>(
        map->getProperty("/Rovuve/Deck1/ExternalScratchWheelMove")->getTranslator().get());
    ASSERT_TRUE(move);
    for (int i = 0; i < 20; ++i)
        move->incValue(150.0f, 0.0f, 0.0f, false, false, 1.0 + i * 0.001);

    constexpr int32_t kFrames = 256;
    std::array<float, kFrames> left{};
    std::array<float, kFrames> right{};
    float* output[2] = {left.data(), right.data()};
    kiv::testing::RealtimeCounts counts;
    std::thread audio([&] {
        kiv::testing::ScopedRealtimeWatch watch;
        for (int block = 0; block < 12; ++block)
            deck->process(0, nullptr, 2, output, kFrames, nullptr, nullptr);
        counts = watch.stop();
    });
    audio.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);

    EXPECT_EQ(jog->platterState(), ScratchControlBase::Scratching);
    const ScratchModifier* scratch = deck->positionModifiers().scratchModifier();
    EXPECT_TRUE(scratch->scratchActive());
    EXPECT_EQ(scratch->bufferLength(), unsigned(kFrames));
    EXPECT_EQ(jog->pendingInputs(), 0u);
    EXPECT_NEAR(jog->targetAngle(), 30.0, 1e-9);

    // The scratch began on the audio thread; its sync report waits for the
    // deck's idle pass on this thread.
    EXPECT_TRUE(sync.threads.empty());
    deck->update();
    EXPECT_EQ(sync.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    deck->setSyncControl(nullptr);

    dispatcher->attach({});
    EXPECT_FALSE(deck->scratchInterface());
}

} // namespace deck_scratch_realtime
