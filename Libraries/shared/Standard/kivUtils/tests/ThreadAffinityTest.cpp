// Thread-affinity checks: silent on the owning thread, and a call from
// another thread ends the program with a line naming the object.
#include "kivUtils/ThreadAffinity.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

namespace {

template <class Body>
void onOtherThread(Body body)
{
    std::thread other(body);
    other.join();
}

TEST(ThreadAffinity, TheOwningThreadPasses)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr) << "the test main makes the application object";
    EXPECT_TRUE(kiv::isMainThread());
    kiv::assertMainThread("Probe");
    kiv::assertThread(std::this_thread::get_id(), "Probe");
    // No owner known yet: nothing to check against.
    onOtherThread([] { kiv::assertThread(std::thread::id(), "Probe"); });
    bool otherIsMain = true;
    onOtherThread([&] { otherIsMain = kiv::isMainThread(); });
    EXPECT_FALSE(otherIsMain);
}

TEST(ThreadAffinityDeathTest, ACallFromAnotherThreadAborts)
{
    if (!kiv::kThreadAssertsEnabled)
        GTEST_SKIP() << "thread-affinity checks are off in this build (ORVANE_THREAD_ASSERTS)";
    const std::thread::id owner = std::this_thread::get_id();
    EXPECT_DEATH(onOtherThread([] { kiv::assertMainThread("kivHost::idle"); }),
                 "kivHost::idle called on thread .*, off the main thread");
    EXPECT_DEATH(onOtherThread([owner] { kiv::assertThread(owner, "StateNode"); }),
                 "StateNode called on thread .*, off the thread that owns it");
}

} // namespace
