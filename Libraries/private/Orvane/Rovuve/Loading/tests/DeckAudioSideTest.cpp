// The deck's audio side under a scripted run: the control thread queues every
// event the deck and its control handle, and a stand-in audio thread drains
// them through process(). Allocations and mutex locks of that thread are
// counted while armed (kiv::testing's real-time watch), so the run shows that the handlers
// neither allocate nor lock beyond the queue's own (non-blocking) use of its
// mutex, which is measured on an event manager without deck handlers.
#include "Rovuve/Loading/TrackDeckControl.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

namespace {

using Counts = kiv::testing::RealtimeCounts;

// Runs body on a fresh thread with the counters armed around it only.
template <class Body>
Counts onArmedAudioThread(Body body)
{
    Counts counts;
    std::thread audio([&] {
        kiv::testing::ScopedRealtimeWatch watch;
        body();
        counts = watch.stop();
    });
    audio.join();
    return counts;
}

class QuietScratch : public ScratchControlAudioInterface, public kiv::refcounted
{
public:
    void setDeckTempo(double tempo) override { m_tempo = tempo; }
    double deckTempo() const override { return m_tempo; }
    void setScratchParameter(int32_t, double) override {}
    void setKeyLockActive(bool active) override { keyLock.store(active); }
    std::atomic<bool> keyLock{false};

private:
    double m_tempo = 0.0;
};

class QuietSync : public DeckSyncControlInjection
{
public:
    void requestSwitchToTempoSync() override { ++switches; }
    void requestDisableMaster(bool) override { ++disables; }
    std::atomic<int> switches{0};
    std::atomic<int> disables{0};
};

// One of every event the deck and its control handle on the audio side.
template <class Push>
int pushEveryDeckEvent(Push&& push)
{
    kivDj::LoopRegion loop(1.0, 2.0, true, true, true);
    push(SyncEvents::RequestSwitchToTempoSync{});
    push(SyncEvents::RequestDisableMaster(true));
    push(SyncEvents::RequestPhaseReset(2.0));
    push(TrackDeckEvents::Load{});
    push(StackEvents::Jump{});
    push(SyncEvents::ResetMasterPhase{});
    push(SyncEvents::TransportRunningChanged(true));
    push(SlicerEvents::ActiveSliceLoopChanged(loop));
    push(SlicerEvents::Deactivate{});
    push(TimeStretchingEvents::KeyLockActive(true));
    push(TrackDeckEvents::UnLoad{});
    push(SlipModeEvents::SlipModePause(true));
    return 12;
}

} // namespace

TEST(DeckAudioSide, CountersSeeAllocationsAndLocksOnTheArmedThread)
{
    std::mutex probe;
    const Counts counts = onArmedAudioThread([&] {
        // volatile: a new/delete pair the compiler can see through may be elided.
        int* volatile p = new int(3);
        delete p;
        probe.lock();
        probe.unlock();
    });
    if (counts.locks == 0)
        GTEST_SKIP()
            << "pthread_mutex_lock is not interposed in this build; the lock count would prove nothing";
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.locks, 1);
}

TEST(DeckAudioSide, HandlersAndProcessNeitherAllocateNorLock)
{
    // The audio pass of the queue try-locks and never waits: a watched run
    // of a bare queue shows no blocking lock (when locks are counted at all).
    EventManager bare;
    pushEveryDeckEvent([&](const auto& e) { bare.push(e); });
    const Counts baseline = onArmedAudioThread([&] { bare.tryProcessEvents(); });
    EXPECT_EQ(baseline.locks, 0);
    EXPECT_EQ(baseline.allocations, 0);

    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<TrackDeckControl> control = kiv::makeRef<TrackDeckControl>(nullptr, "Track", map);
    const kiv::refptr<TrackDeck> deck = control->trackDeck();
    const kiv::refptr<QuietScratch> scratch = kiv::makeRef<QuietScratch>();
    QuietSync sync;
    control->setScratchControlAudioInterface(scratch.get());
    deck->setSyncControl(&sync);
    deck->setSyncGroup(std::make_shared<kiv::SyncGroup>());
    deck->setAnyOtherSyncedDeckPlaying(true);
    deck->positionModifiers().syncInfo()->tempo = 124.0;

    pushEveryDeckEvent([&](const auto& e) { deck->events().push(e); });
    constexpr int32_t kFrames = 256;
    std::array<float, kFrames> left;
    std::array<float, kFrames> right;
    left.fill(0.5f);
    right.fill(0.5f);
    float* output[2] = {left.data(), right.data()};
    const Counts counts = onArmedAudioThread([&] {
        deck->process(0, nullptr, 2, output, kFrames, nullptr, nullptr);
        deck->process(0, nullptr, 2, output, kFrames, nullptr, nullptr);
    });

    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0) << "the queue's try-lock is not a wait";
    deck->update();
    EXPECT_EQ(deck->events().queued(), 0u);
    // The run reached the handlers and the scratch hand-over.
    EXPECT_EQ(sync.switches.load(), 1);
    EXPECT_EQ(sync.disables.load(), 2);
    EXPECT_TRUE(scratch->keyLock.load());
    EXPECT_TRUE(control->isSlipModePaused());
    EXPECT_FALSE(deck->participationMode());
    EXPECT_DOUBLE_EQ(scratch->deckTempo(), 124.0);
    EXPECT_FALSE(deck->jumpPending()) << "process consumes the jump";
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(right[kFrames - 1], 0.0f);
}
