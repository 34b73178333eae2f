#include "Rovuve/TrackData/EventManager.h"
#include "Rovuve/TrackData/Events.h"

#include "kivUtils/testing/WaitFor.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_liveEvents{0};

// Counts its instances, so a test sees that the queue deleted it.
class Counted : public TemplateEvent<int>
{
public:
    explicit Counted(int v = 0) : TemplateEvent<int>(v) { ++g_liveEvents; }
    Counted(const Counted& o) : TemplateEvent<int>(o.value) { ++g_liveEvents; }
    ~Counted() override { --g_liveEvents; }
};

struct Recorder {
    std::vector<std::string> seen;
    void immediate(const Counted& e) { seen.push_back("imm" + std::to_string(e.value)); }
    void deferred(const Counted& e) { seen.push_back("def" + std::to_string(e.value)); }
    void second(const Counted& e) { seen.push_back("second" + std::to_string(e.value)); }
    void onBool(const TemplateEvent<bool>&) { seen.push_back("bool"); }
    void onPlay(const PlaybackEvents::Play& e) { seen.push_back(e.accepted ? "play+" : "play"); }
    void acceptPlay(const PlaybackEvents::Play& e) { e.accepted = true; }
    void fail(const Counted&) { throw std::runtime_error("handler failed"); }
};

} // namespace

TEST(EventManager, EventsPassTheAudioSideThenTheIdleSideAndAreDeleted)
{
    {
        EventManager events;
        Recorder r;
        events.addHandler(&r, &Recorder::immediate);
        events.addDeferredHandler(&r, &Recorder::deferred);
        for (int i = 1; i <= 3; ++i)
            events.push(Counted(i));
        EXPECT_EQ(g_liveEvents.load(), 3);

        events.processEvents();
        EXPECT_TRUE(r.seen.empty()) << "an idle pass before any audio pass leaves the events in place";
        EXPECT_EQ(events.queued(), 3u);

        events.tryProcessEvents();
        EXPECT_EQ(r.seen, (std::vector<std::string>{"imm1", "imm2", "imm3"}));
        EXPECT_EQ(events.queued(), 3u) << "delivered events stay queued for the idle side";
        events.tryProcessEvents();
        EXPECT_EQ(r.seen.size(), 3u) << "each event reaches the audio side once";

        events.push(Counted(4));
        events.processEvents();
        EXPECT_EQ(r.seen, (std::vector<std::string>{"imm1", "imm2", "imm3", "def1", "def2", "def3"}));
        EXPECT_EQ(events.queued(), 1u) << "the undelivered event waits";
        EXPECT_EQ(g_liveEvents.load(), 1);

        events.push(Counted(5));
        EXPECT_EQ(g_liveEvents.load(), 2);
    }
    EXPECT_EQ(g_liveEvents.load(), 0) << "events queued at destruction are freed, never delivered";
}

TEST(EventManager, LookupUsesTheExactClassAndSubscriptionOrder)
{
    EventManager events;
    Recorder r;
    events.addHandler(&r, &Recorder::onBool);
    events.addHandler(&r, &Recorder::acceptPlay);
    events.addDeferredHandler(&r, &Recorder::onPlay);
    events.addHandler(&r, &Recorder::immediate);
    events.addHandler(&r, &Recorder::immediate);
    events.addHandler(&r, &Recorder::second);

    events.push(SlipModeEvents::SlipModeEnd(true));
    events.push(TemplateEvent<bool>(true));
    events.push(PlaybackEvents::Stop());
    events.push(PlaybackEvents::Play());
    events.push(Counted(7));
    events.tryProcessEvents();
    events.processEvents();
    EXPECT_EQ(r.seen, (std::vector<std::string>{"bool", "imm7", "second7", "play+"}))
        << "derived classes, other siblings and a twice-made subscription each stay apart; accepted survives";

    r.seen.clear();
    events.removeHandler(&r, &Recorder::immediate);
    Counted direct(8);
    events.dispatchImmediate(direct);
    EXPECT_TRUE(direct.delivered);
    EXPECT_EQ(r.seen, std::vector<std::string>{"second8"}) << "one removal removes the one subscription";

    PlaybackEvents::Stop nobody;
    events.dispatchDeferred(nobody);
    EXPECT_TRUE(nobody.delivered) << "delivery marks the event even without handlers";
}

TEST(EventManager, AudioPassSkipsWhileTheQueueIsBusy)
{
    EventManager events;
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    struct Blocker {
        std::atomic<bool>* inside;
        std::atomic<bool>* release;
        void on(const Counted&)
        {
            *inside = true;
            while (!*release)
                std::this_thread::yield();
        }
    } blocker{&inside, &release};
    events.addHandler(&blocker, &Blocker::on);
    events.push(Counted(1));
    std::thread holder([&] { events.tryProcessEvents(); });
    while (!inside)
        std::this_thread::yield();
    // A second pass while the first holds the queue returns at once.
    std::thread second([&] { events.tryProcessEvents(); });
    second.join();
    release = true;
    holder.join();
    events.processEvents();
    EXPECT_EQ(events.queued(), 0u);
}

TEST(EventManager, FourProducersAreDeliveredCompletelyAndInPushOrder)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 3000; // more than the ring holds, so producers meet a full ring
    EventManager events;
    struct Order {
        std::vector<int> immediate;
        std::vector<int> deferred;
        void imm(const Counted& e) { immediate.push_back(e.value); }
        void def(const Counted& e) { deferred.push_back(e.value); }
    } order;
    order.immediate.reserve(kProducers * kPerProducer);
    events.addHandler(&order, &Order::imm);
    events.addDeferredHandler(&order, &Order::def);

    std::atomic<int> dropped{0};
    std::atomic<int> producing{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                if (!events.pushEvent(new Counted(p * kPerProducer + i)))
                    ++dropped;
            }
            --producing;
        });
    }
    std::thread audio([&] {
        while (producing.load() > 0 || events.queued() > 0)
            events.tryProcessEvents();
    });
    while (producing.load() > 0 || events.queued() > 0)
        events.processEvents();
    for (auto& t : producers)
        t.join();
    audio.join();
    events.tryProcessEvents();
    events.processEvents();

    EXPECT_EQ(dropped.load(), 0);
    ASSERT_EQ(order.immediate.size(), static_cast<std::size_t>(kProducers * kPerProducer));
    EXPECT_EQ(order.deferred, order.immediate) << "the idle side sees the audio side's order";
    std::vector<int> last(kProducers, -1);
    for (int v : order.immediate) {
        const int p = v / kPerProducer;
        EXPECT_GT(v, last[p]) << "producer " << p << " out of order";
        last[p] = v;
    }
}

TEST(EventManager, AFullRingDropsAfterABoundedWaitInsteadOfHanging)
{
    EventManager events;
    for (std::size_t i = 0; i < EventManager::kCapacity; ++i)
        ASSERT_TRUE(events.pushEvent(new Counted(1)));
    const int live = g_liveEvents.load();
    // The idle thread itself is the producer: nobody else frees a slot.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(events.pushEvent(new Counted(2)));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("EventManager queue is full"), std::string::npos);
    EXPECT_EQ(g_liveEvents.load(), live) << "the dropped event is deleted";

    // A producer on another thread gets its slot once the idle pass retires one.
    std::atomic<bool> pushed{false}, done{false};
    std::thread producer([&] {
        pushed = events.pushEvent(new Counted(3));
        done = true;
    });
    // The audio side only tries the lock, which the producer may hold at that
    // moment: like the audio thread, it tries again on its next pass.
    while (!done) {
        events.tryProcessEvents();
        events.processEvents();
        std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(pushed.load());
}

TEST(EventManager, AThrowingHandlerEndsItsDispatchSoTheTableCanStillChange)
{
    EventManager events;
    Recorder own;
    events.addHandler(&own, &Recorder::fail);
    Counted event(1);
    EXPECT_THROW(events.dispatchImmediate(event), std::runtime_error);
    // Would wait for the unfinished dispatch for ever.
    events.removeHandler(&own, &Recorder::fail);
    events.addHandler(&own, &Recorder::immediate);
    events.dispatchImmediate(event);
    EXPECT_EQ(own.seen, (std::vector<std::string>{"imm1"}));
}

TEST(EventManager, SubscriptionsFromAnotherThreadDoNotRaceTheAudioSide)
{
    EventManager events;
    Recorder own;
    events.addHandler(&own, &Recorder::second);
    std::atomic<bool> stop{false};
    std::atomic<long> passes{0};
    std::thread audio([&] {
        Counted direct(0);
        while (!stop) {
            events.tryProcessEvents();
            events.dispatchImmediate(direct);
            ++passes;
        }
    });
    // Another deck starting and stopping to listen to this one.
    Recorder follower;
    for (int i = 0; i < 2000; ++i) {
        events.addHandler(&follower, &Recorder::immediate);
        events.push(Counted(i));
        events.removeHandler(&follower, &Recorder::immediate);
        events.processEvents();
    }
    while (passes.load() < 10)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_GE(own.seen.size(), 10u);
}

// A subscription change that stalls in the allocator (here held on
// purpose) must not hold up the audio side's dispatch: the audio thread
// keeps delivering with the table in use, and the change takes effect once
// it is done.
TEST(EventManager, TheAudioSideNeverWaitsForATableChangeThatAllocates)
{
    EventManager events;
    Recorder own;
    events.addHandler(&own, &Recorder::immediate);
    Recorder follower;
    std::thread changer([&] {
        kiv::testing::holdNextAllocationOfThisThread();
        events.addHandler(&follower, &Recorder::onBool);
    });
    ASSERT_TRUE(kiv::testing::waitFor([] { return kiv::testing::allocationHeld(); }));
    std::atomic<bool> delivered{false};
    std::thread audio([&] {
        Counted direct(7);
        events.dispatchImmediate(direct);
        delivered.store(true);
    });
    const bool deliveredWhileHeld = kiv::testing::waitFor([&] { return delivered.load(); }, 2000);
    kiv::testing::releaseHeldAllocation();
    audio.join();
    changer.join();
    EXPECT_TRUE(deliveredWhileHeld);
    EXPECT_EQ(own.seen, (std::vector<std::string>{"imm7"}));
    TemplateEvent<bool> flag(true);
    events.dispatchImmediate(flag);
    EXPECT_EQ(follower.seen, (std::vector<std::string>{"bool"}));
}

TEST(EventManager, TheAudioPassNeitherAllocatesNorFrees)
{
    EventManager events;
    Recorder r;
    r.seen.reserve(64);
    events.addHandler(&r, &Recorder::acceptPlay);
    for (int i = 0; i < 16; ++i)
        events.push(PlaybackEvents::Play());
    kiv::testing::RealtimeCounts counts;
    std::thread audio([&] {
        kiv::testing::ScopedRealtimeWatch watch;
        events.tryProcessEvents();
        PlaybackEvents::Stop direct;
        events.dispatchImmediate(direct);
        counts = watch.stop();
    });
    audio.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_LE(counts.locks, 1) << "one try-lock at most";
    events.processEvents();
}
