#include "kivUtils/SpinSignal.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(SpinSignal, CountsPostsAndTakesOnePerWait)
{
    kiv::SpinSignal signal;
    EXPECT_FALSE(signal.tryWait());
    signal.post();
    signal.post();
    EXPECT_EQ(signal.available(), 2u);
    signal.wait(0ns);
    EXPECT_TRUE(signal.tryWait());
    EXPECT_FALSE(signal.tryWait());
}

// A waiter past its spin sleeps on the futex and a later post wakes it; a
// post made while it spins is taken without sleeping.
TEST(SpinSignal, AWaiterSleepsAfterItsSpinAndAPostWakesIt)
{
    kiv::SpinSignal signal;
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        signal.wait(1ms);
        woke.store(true);
    });
    ASSERT_TRUE(kiv::testing::waitFor([&] { return signal.sleeps() > 0; }));
    EXPECT_FALSE(woke.load());
    signal.post();
    waiter.join();
    EXPECT_TRUE(woke.load());

    const uint64_t sleptBefore = signal.sleeps();
    std::thread spinner([&] { signal.wait(10s); });
    std::this_thread::sleep_for(5ms);
    signal.post();
    spinner.join();
    EXPECT_EQ(signal.sleeps(), sleptBefore);
}

// Many hand-overs in both directions: no post is lost and none is taken twice.
TEST(SpinSignal, PingPongLosesNoPost)
{
    kiv::SpinSignal ping, pong;
    constexpr int kRounds = 20000;
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            ping.wait(i % 2 ? 0ns : 50us);
            pong.post();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ping.post();
        pong.wait(i % 3 ? 0ns : 50us);
    }
    other.join();
    EXPECT_EQ(ping.available(), 0u);
    EXPECT_EQ(pong.available(), 0u);
}

} // namespace
