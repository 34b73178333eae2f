// The audio thread may look paths up: a lookup takes no lock and allocates
// nothing, from a thread's very first one on, also while other threads
// retire entries and the collector reclaims them.
#include "Rovuve/StateMap/tests/TestSupport.h"

#include "Rovuve/StateMap/GracePeriod.h"
#include "Rovuve/StateMap/PathTable.h"
#include "Rovuve/StateMap/StateMap.h"

#include "kivUtils/GarbageCollection.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(PathTableRealtimeTest, LookupsNeitherLockNorAllocateWhileEntriesAreReclaimed)
{
    kiv::GarbageCollection collector(1);
    collector.start();
    const kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(statemaptest::makeTestFactory());
    PathTable table;
    std::vector<std::string> kept;
    std::vector<std::string> churned;
    for (int i = 0; i < 64; ++i) {
        kept.push_back("/Rovuve/Deck" + std::to_string(i % 4) + "/Control" + std::to_string(i));
        churned.push_back("/GUI/Browser/Row" + std::to_string(i) + "/Title");
    }
    bool inserted = false;
    for (const std::string& path : kept)
        table.insert(path, kiv::makeRef<Property>(path, map->factory(), map.get()), {}, inserted);

    kiv::testing::ScopedRealtimeWatch watch(kiv::testing::ScopedRealtimeWatch::WatchedThreadsOnly);
    std::atomic<bool> done{false};
    std::atomic<int64_t> lookups{0};
    std::atomic<int> misses{0};
    std::thread audio([&] {
        kiv::testing::watchThisThread(true);
        for (size_t i = 0; !done.load(); ++i) {
            const kiv::refptr<Property> property = table.find(kept[i % kept.size()]);
            if (!property || !table.contains(kept[(i + 1) % kept.size()]))
                misses.fetch_add(1);
            table.find(churned[i % churned.size()]);
            {
                const GracePeriod::Reader section;
                table.peek(churned[(i + 7) % churned.size()]);
            }
            lookups.fetch_add(1, std::memory_order_relaxed);
        }
        kiv::testing::watchThisThread(false);
    });
    const uint64_t waitsBefore = GracePeriod::completed();
    for (int round = 0; round < 20000; ++round) {
        const std::string& path = churned[size_t(round) % churned.size()];
        table.insert(path, kiv::makeRef<Property>(path, map->factory(), map.get()), {}, inserted);
        table.remove(path);
    }
    table.releaseRetired();
    while (GracePeriod::completed() == waitsBefore || lookups.load() == 0)
        std::this_thread::yield();
    done.store(true);
    audio.join();
    const kiv::testing::RealtimeCounts counts = watch.stop();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(misses.load(), 0);
}

} // namespace
