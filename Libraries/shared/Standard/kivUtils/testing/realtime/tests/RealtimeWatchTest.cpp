// The watch counts what it is meant to catch on the threads it watches, in
// every build the tests run in: a "no lock on the audio thread" check that
// cannot count would pass whatever the code did.
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

namespace {

TEST(RealtimeWatch, CountsTheWatchedThreadsAllocationsAndLocksOnly)
{
    std::mutex mutex;
    kiv::testing::ScopedRealtimeWatch watch(kiv::testing::ScopedRealtimeWatch::WatchedThreadsOnly);
    std::thread watched([&] {
        kiv::testing::watchThisThread(true);
        auto block = std::make_unique<int[]>(16);
        block[0] = 1;
        for (int i = 0; i < 3; ++i) {
            std::lock_guard<std::mutex> lock(mutex);
            block[1] += i;
        }
        kiv::testing::watchThisThread(false);
    });
    watched.join();
    std::thread unwatched([&] {
        auto block = std::make_unique<int[]>(16);
        std::lock_guard<std::mutex> lock(mutex);
        block[0] = 2;
    });
    unwatched.join();
    const auto counts = watch.stop();
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.locks, 3);
}

TEST(RealtimeWatch, CountsNothingWhileDisarmed)
{
    std::mutex mutex;
    kiv::testing::ScopedRealtimeWatch watch;
    watch.stop();
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto block = std::make_unique<int>(3);
    }
    const auto counts = kiv::testing::realtimeCounts();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
}

} // namespace
