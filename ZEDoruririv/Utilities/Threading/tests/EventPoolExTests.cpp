#include "Utilities/Threading/EventPoolEx.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using NX::LEvent;
using NX::LEventPoolEx;
using NX::RCPtr;

// What the pool's thread reported; the test waits on `fired` for each call.
struct Calls {
    std::mutex mutex;
    std::vector<const LEvent*> events;
    NX::Event fired{NX::kEventAutoReset};

    static void Record(void* self, const RCPtr<LEvent>& event)
    {
        auto* calls = static_cast<Calls*>(self);
        {
            std::lock_guard<std::mutex> lock(calls->mutex);
            calls->events.push_back(event.Get());
        }
        calls->fired.Set();
    }
};

TEST(EventPoolEx, EventsMoveDownWhenOneBelowThemGoes)
{
    Calls calls;
    RCPtr<LEventPoolEx> pool(new LEventPoolEx(&Calls::Record, &calls));
    const RCPtr<LEvent> one = pool->AddEvent();
    const RCPtr<LEvent> two = pool->AddEvent();
    const RCPtr<LEvent> three = pool->AddEvent();
    ASSERT_TRUE(one && two && three);
    EXPECT_EQ(pool->IndexOf(one), 1);
    EXPECT_EQ(pool->IndexOf(three), 3);

    ASSERT_EQ(pool->RemoveEvent(one), NX::NX_OK);
    EXPECT_EQ(pool->GetCount(), 3u);
    EXPECT_EQ(pool->IndexOf(two), 1);
    EXPECT_EQ(pool->IndexOf(three), 2);

    three->Set();
    ASSERT_EQ(calls.fired.Wait(10000), 0u);
    {
        std::lock_guard<std::mutex> lock(calls.mutex);
        ASSERT_EQ(calls.events.size(), 1u);
        EXPECT_EQ(calls.events[0], three.Get());
    }

    // The removed event still works on its own for whoever holds it.
    one->Set();
    EXPECT_EQ(one->Wait(0), 0u);

    EXPECT_NE(pool->Kill(), 0);
    EXPECT_EQ(pool->Kill(), 1);
    EXPECT_EQ(pool->GetState(), NX::ThreadOwnerBase::kStopped);
}

TEST(EventPoolEx, LimitsAndRefusals)
{
    Calls calls;
    RCPtr<LEventPoolEx> pool(new LEventPoolEx(&Calls::Record, &calls));
    for (int i = 1; i < 64; ++i)
        ASSERT_TRUE(pool->AddEvent()) << i;
    EXPECT_EQ(pool->GetCount(), 64u);
    EXPECT_FALSE(pool->AddEvent());

    const RCPtr<LEvent> foreign(new LEvent(true));
    EXPECT_EQ(pool->RemoveEvent(foreign), NX::NX_E_INVALIDARG);
    EXPECT_EQ(pool->RemoveEvent(RCPtr<LEvent>()), NX::NX_E_INVALIDARG);

    EXPECT_EQ(pool->RemoveEvent(pool->GetEvent(0)), NX::NX_E_INVALIDARG);

    // The top event keeps firing after a removal below it renumbered it.
    const RCPtr<LEvent> top = pool->GetEvent(63);
    ASSERT_EQ(pool->RemoveEvent(pool->GetEvent(1)), NX::NX_OK);
    EXPECT_EQ(pool->IndexOf(top), 62);
    top->Set();
    ASSERT_EQ(calls.fired.Wait(10000), 0u);
    std::lock_guard<std::mutex> lock(calls.mutex);
    ASSERT_EQ(calls.events.size(), 1u);
    EXPECT_EQ(calls.events[0], top.Get());
}

} // namespace
