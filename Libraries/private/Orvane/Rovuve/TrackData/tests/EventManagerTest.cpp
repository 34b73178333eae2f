#include "Rovuve/TrackData/EventManager.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/TrackData/PositionModifierStack.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Deck {
    std::vector<double> resets;
    std::vector<bool> running;
    int jumps = 0;
    kivDj::LoopRegion loop;
    void onReset(const SyncEvents::RequestPhaseReset& e) { resets.push_back(e.beat); }
    void onRunning(const SyncEvents::TransportRunningChanged& e) { running.push_back(e.value); }
    void onJump(const StackEvents::Jump&) { ++jumps; }
    void onLoop(const SlicerEvents::ActiveSliceLoopChanged& e) { loop = e.loop; }
};

} // namespace

TEST(EventManager, QueuedEventsReachTheirTypesHandlersOnlyWhenDrained)
{
    EventManager events;
    Deck deck;
    EXPECT_TRUE(events.addHandler(&deck, &Deck::onReset));
    EXPECT_FALSE(events.addHandler(&deck, &Deck::onReset)) << "same receiver and method twice";
    events.addHandler(&deck, &Deck::onRunning);
    events.addHandler(&deck, &Deck::onJump);
    events.addHandler(&deck, &Deck::onLoop);

    events.push(SyncEvents::RequestPhaseReset{2.5});
    events.push(StackEvents::Jump{});
    kivDj::LoopRegion region{1.0, 2.0, true, true, false};
    region.activateWhenComplete();
    events.push(SlicerEvents::ActiveSliceLoopChanged{region});
    events.push(SyncEvents::TransportRunningChanged{true});
    EXPECT_TRUE(deck.resets.empty());
    EXPECT_EQ(events.queued(), 4u);

    EXPECT_TRUE(events.drain());
    EXPECT_EQ(deck.resets, std::vector<double>{2.5});
    EXPECT_EQ(deck.jumps, 1);
    EXPECT_TRUE(deck.loop.active);
    EXPECT_DOUBLE_EQ(deck.loop.out, 2.0);
    EXPECT_EQ(deck.running, std::vector<bool>{true});
    EXPECT_EQ(events.queued(), 0u);

    events.dispatch(StackEvents::Jump{});
    EXPECT_EQ(deck.jumps, 2) << "a direct dispatch runs at once";
}

TEST(EventManager, DrainSkipsWhenAnotherThreadHoldsTheQueue)
{
    EventManager events;
    Deck deck;
    events.addHandler(&deck, &Deck::onJump);
    // A handler that blocks inside a dispatch holds the manager's lock.
    struct Blocker {
        std::atomic<bool> inside{false}, release{false};
        void on(const SyncEvents::RequestSwitchToTempoSync&)
        {
            inside = true;
            while (!release)
                std::this_thread::yield();
        }
    } blocker;
    events.addHandler(&blocker, &Blocker::on);
    std::thread holder([&] { events.dispatch(SyncEvents::RequestSwitchToTempoSync{}); });
    while (!blocker.inside)
        std::this_thread::yield();
    bool drained = true;
    std::thread audio([&] { drained = events.drain(); });
    audio.join();
    EXPECT_FALSE(drained);
    blocker.release = true;
    holder.join();
}

TEST(EventManager, AFullRingWaitsForTheDrain)
{
    EventManager events;
    Deck deck;
    events.addHandler(&deck, &Deck::onJump);
    for (std::size_t i = 0; i < EventManager::kCapacity; ++i)
        events.push(StackEvents::Jump{});
    EXPECT_EQ(events.fullRingWaits(), 0u);
    std::thread producer([&] { events.push(StackEvents::Jump{}); });
    // The producer has met the full ring: its event must not have replaced one.
    while (events.fullRingWaits() == 0)
        std::this_thread::yield();
    EXPECT_EQ(events.queued(), EventManager::kCapacity);
    while (deck.jumps < int(EventManager::kCapacity) + 1) {
        events.drain();
        std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(deck.jumps, int(EventManager::kCapacity) + 1);
}

TEST(PositionModifierStack, SharesTheDeckTempo)
{
    PositionModifierStack stack;
    stack.syncInfo()->tempo = 126.0;
    std::shared_ptr<kiv::SyncInfo> seen = stack.syncInfo();
    EXPECT_DOUBLE_EQ(seen->tempo, 126.0);
    stack.scratchInput().position = 3.0;
    EXPECT_DOUBLE_EQ(stack.scratchInput().position.load(), 3.0);
}

TEST(ITrackData, IsACountedQObject)
{
    struct Track : ITrackData {};
    kiv::refptr<ITrackData> track = kiv::makeRef<Track>();
    EXPECT_NE(track->metaObject(), nullptr);
    EXPECT_STREQ(ITrackData::staticMetaObject.className(), "ITrackData");
}

TEST(EventManager, RemovingAReceiverDropsItsHandlersFromBothMaps)
{
    EventManager events;
    Deck gone;
    Deck stays;
    events.addHandler(&gone, &Deck::onJump);
    events.addHandler(&gone, &Deck::onRunning, true);
    events.addHandler(&stays, &Deck::onJump);

    events.removeHandlersOf(&gone);
    events.push(SyncEvents::TransportRunningChanged{true});
    events.push(StackEvents::Jump{});
    events.drain();
    EXPECT_EQ(gone.jumps, 0);
    EXPECT_TRUE(gone.running.empty()) << "the immediate handler must go as well";
    EXPECT_EQ(stays.jumps, 1);
    EXPECT_TRUE(events.addHandler(&gone, &Deck::onJump)) << "a removed handler can be registered again";
}
