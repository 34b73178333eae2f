#include "ControlBase/Control.h"
#include "ControlBase/NotificationParams.h"
#include "Debug/Assert.h"
#include "Utilities/Storage/ReuseAllocator.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using NX::RCPtr;

struct Widget {
    double payload[3];
};
struct BiggerWidget : Widget {
    double more;
};
using Pool = NX::ReuseAllocator<Widget, 4>;

TEST(ReuseAllocator, ReusesTheLastReleasedStorageFirst)
{
    Pool pool;
    void* first = pool.Allocate(sizeof(Widget));
    EXPECT_EQ(pool.IndexOf(first), 0);
    pool.Release(first);
    EXPECT_EQ(pool.Allocate(sizeof(Widget)), first);
    EXPECT_EQ(pool.GetSlotCount(), 1u);

    void* a = first;
    void* b = pool.Allocate(sizeof(Widget));
    pool.Release(a);
    pool.Release(b);
    EXPECT_EQ(pool.Allocate(sizeof(Widget)), b);
    EXPECT_EQ(pool.Allocate(sizeof(Widget)), a);
    pool.Release(a);
    pool.Release(b);
}

TEST(ReuseAllocator, OtherSizesComeFromTheHeapAndLeaveThePoolAlone)
{
    Pool pool;
    void* own = pool.Allocate(sizeof(Widget));
    pool.Release(own);
    void* derived = pool.Allocate(sizeof(BiggerWidget));
    EXPECT_NE(derived, own);
    EXPECT_EQ(pool.GetSlotCount(), 1u);
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    const auto asserts = NX::GetAssertionCount();
    EXPECT_EQ(pool.IndexOf(derived), -1);
    EXPECT_GT(NX::GetAssertionCount(), asserts);
    pool.Release(derived); // back to the heap; the sanitizer build sees a leak or a bad free otherwise
    EXPECT_EQ(pool.GetSlotCount(), 1u);
    EXPECT_EQ(pool.GetFreeCount(), 1u);
}

TEST(ReuseAllocator, GrowsToTheHighWaterMarkInWholeSteps)
{
    Pool pool;
    std::vector<void*> live;
    for (int i = 0; i < 40; ++i)
        live.push_back(pool.Allocate(sizeof(Widget)));
    EXPECT_EQ(std::set<void*>(live.begin(), live.end()).size(), 40u);
    for (void* p : live)
        pool.Release(p);
    EXPECT_EQ(pool.GetSlotCount(), 40u);
    EXPECT_EQ(pool.GetFreeCount(), 40u);
    EXPECT_GE(pool.GetSlotCapacity(), 40u);
    EXPECT_EQ(pool.GetSlotCapacity() % 4, 0u);
    EXPECT_EQ(pool.GetFreeCapacity() % 4, 0u);

    std::set<void*> again;
    for (int i = 0; i < 40; ++i)
        again.insert(pool.Allocate(sizeof(Widget)));
    EXPECT_EQ(pool.GetSlotCount(), 40u);
    EXPECT_EQ(again, std::set<void*>(live.begin(), live.end()));
    for (void* p : again)
        pool.Release(p);
}

TEST(ReuseAllocator, ASecondReleaseNeverHandsStorageOutTwice)
{
    Pool pool;
    void* a = pool.Allocate(sizeof(Widget));
    void* b = pool.Allocate(sizeof(Widget));
    pool.Release(a);
    pool.Release(b);
    const auto asserts = NX::GetAssertionCount();
    pool.Release(b);
    EXPECT_GT(NX::GetAssertionCount(), asserts);
    void* x = pool.Allocate(sizeof(Widget));
    void* y = pool.Allocate(sizeof(Widget));
    void* z = pool.Allocate(sizeof(Widget));
    EXPECT_EQ(std::set<void*>({x, y, z}).size(), 3u);
    pool.Release(x);
    pool.Release(y);
    pool.Release(z);
}

TEST(ReuseAllocator, ALockedPoolServesSeveralThreads)
{
    Pool pool(true);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < kRounds; ++i) {
                auto* w = static_cast<Widget*>(pool.Allocate(sizeof(Widget)));
                w->payload[0] = t;
                w->payload[1] = i;
                // Another thread holding the same storage would overwrite it.
                std::this_thread::yield();
                EXPECT_EQ(w->payload[0], t);
                EXPECT_EQ(w->payload[1], i);
                pool.Release(w);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(pool.GetSlotCount(), static_cast<uint32_t>(kThreads));
    EXPECT_EQ(pool.GetFreeCount(), pool.GetSlotCount());
}

TEST(NotificationParams, TextForms)
{
    const struct { RCPtr<NX::LRefCountedObject> param; const char* text; } cases[] = {
        {new NX::LPointParam({3, -4}), "point(3, -4)"},
        {new NX::LPointWithModifiersParam({1, 2}, 0x48, 0), "point(1, 2)  modifiers: 0x00000048"},
        {new NX::LMouseButtonParam(1, {5, 6}, 1, false, 1, 2), "point(5, 6)  modifiers: 0x00000001"},
        {new NX::LMouseWheelParam({0, 0}, 0, 0), "point(0, 0)  modifiers: 0x00000000  direction: down"},
        {new NX::LMouseWheelParam({0, 0}, 0, 3), "point(0, 0)  modifiers: 0x00000000  direction: up"},
        {new NX::LConditionsParam(1, 2, {1.5, -2}), "(1.5, -2)"},
        {new NX::LValueParam(0.5, 10), "ValueParam = 0.500000"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.param->ToString().GetCStr(), c.text);
}

TEST(NotificationParams, PooledClassesRecycleTheirOwnStorage)
{
    auto& pool = NX::LMouseButtonParam::GetPool();
    void* address;
    {
        RCPtr<NX::LMouseButtonParam> p(new NX::LMouseButtonParam(1, {}, 0, false, 0, 0));
        address = p.Get();
        EXPECT_GE(pool.IndexOf(address), 0);
    }
    RCPtr<NX::LMouseButtonParam> again(new NX::LMouseButtonParam(4, {}, 0, true, 4, 0));
    EXPECT_EQ(static_cast<void*>(again.Get()), address);
    EXPECT_EQ(again->mButton, 4);
    EXPECT_TRUE(again->mDoubleClick);

    // The move parameter has its own pool; a button parameter is not its size.
    const uint32_t moveSlots = NX::LPointWithModifiersParam::GetPool().GetSlotCount();
    RCPtr<NX::LPointWithModifiersParam> move(new NX::LPointWithModifiersParam({}, 0, 0));
    EXPECT_GE(NX::LPointWithModifiersParam::GetPool().IndexOf(move.Get()), 0);
    EXPECT_LE(NX::LPointWithModifiersParam::GetPool().GetSlotCount(), moveSlots + 1);
}

TEST(NotificationParams, ADestroyedControlGivesItsConditionsBack)
{
    auto& pool = NX::LConditionsParam::GetPool();
    RCPtr<NX::LControl> control(new NX::LControl(RCPtr<NX::LControl>(), NX::String("c")));
    const int32_t slot = pool.IndexOf(control->GetConditionsParam().Get());
    ASSERT_GE(slot, 0);
    const uint32_t freeBefore = pool.GetFreeCount();
    control = nullptr;
    EXPECT_EQ(pool.GetFreeCount(), freeBefore + 1);
    RCPtr<NX::LConditionsParam> next(new NX::LConditionsParam(0, 0, {}));
    EXPECT_EQ(pool.IndexOf(next.Get()), slot);
}

} // namespace

#include "ControlBase/KeyParams.h"

namespace {

TEST(NotificationParams, ParametersAreSharedSoReceiversWriteBackToTheSender)
{
    // A control's conditions object is one long-lived object: a receiver that
    // kept it from one change sees the next.
    RCPtr<NX::LControl> control(new NX::LControl(RCPtr<NX::LControl>(), NX::String("c")));
    RCPtr<NX::LConditionsParam> kept = control->GetConditionsParam();
    EXPECT_STREQ(kept->ToString().GetCStr(), "(0, 0)");
    control->GetConditionsParam()->mConditions = 0x10;
    EXPECT_EQ(kept->mConditions, 0x10u);

    // A sibling key nobody takes keeps -1; a taker's 0 reaches the sender.
    RCPtr<NX::LSiblingKeyParam> key(new NX::LSiblingKeyParam(NX::KeyCode::Character('a'), control));
    RCPtr<NX::LRefCountedObject> asDelivered(key);
    EXPECT_EQ(key->mResult, -1);
    RCPtr<NX::LSiblingKeyParam> received(asDelivered);
    ASSERT_TRUE(received);
    received->mResult = 0;
    EXPECT_EQ(key->mResult, 0);
    // Another class yields null, never a different event.
    EXPECT_FALSE(RCPtr<NX::LKeyParam>(asDelivered));

    RCPtr<NX::LKeyParam> typed(new NX::LKeyParam(NX::KeyCode::Character('a', 0), true));
    EXPECT_STREQ(typed->ToString().GetCStr(), NX::KeyCodeToText(typed->mKey).GetCStr());
    EXPECT_EQ(typed->mVisitedControls.GetCount(), 0u);
}

TEST(NotificationParams, ValueChangesCarryTheScaledValue)
{
    RCPtr<NX::LControl> control(new NX::LControl(RCPtr<NX::LControl>(), NX::String("knob")));
    ASSERT_EQ(control->SetValueRange(1, 10.0, 1000.0), NX::NX_OK);
    control->SetValue(0.5);
    EXPECT_NEAR(control->GetScaledValue(), 100.0, 1e-9);
    ASSERT_EQ(control->SetValueRange(0, 10.0, 20.0), NX::NX_OK);
    EXPECT_NEAR(control->GetScaledValue(), 15.0, 1e-9);
    EXPECT_EQ(control->SetValueRange(2, 0.0, 1.0), NX::NX_E_INVALIDARG);
    EXPECT_EQ(control->SetValue(7.0), 1.0);
    EXPECT_EQ(control->SetValue(-1.0), 0.0);
}

TEST(MenuActivation, MenusNestByDottedKeysAndTheParameterHoldsItsMenu)
{
    const RCPtr<NX::LMenuDescriptor> menu = NX::LMenuDescriptor::FromPairs(
        {{"OPEN", "Open"}, {"View.ZOOM_IN", "Zoom in"}, {"View.ZOOM_OUT", "Zoom out"}, {"", "dropped"}, {"QUIT", "Quit"}});
    ASSERT_EQ(menu->GetItemCount(), 3u);
    EXPECT_EQ(menu->GetItem(0)->GetCommand().Narrow(), "OPEN");
    const RCPtr<NX::LMenuItem> view = menu->GetItem(1);
    ASSERT_TRUE(view->HasSubItems());
    EXPECT_EQ(view->mText.Narrow(), "View");
    ASSERT_EQ(view->mSubItems.size(), 2u);
    EXPECT_EQ(view->mSubItems[1]->mText.Narrow(), "Zoom out");
    EXPECT_EQ(menu->GetItem(2)->mText.Narrow(), "Quit");
    EXPECT_FALSE(menu->GetItem(3));

    const int32_t before = menu->GetRefCount();
    {
        RCPtr<NX::LMenuActivationParam> param(new NX::LMenuActivationParam(menu, 2));
        EXPECT_EQ(menu->GetRefCount(), before + 1);
        EXPECT_EQ(param->mIndex, 2);
    }
    EXPECT_EQ(menu->GetRefCount(), before);
}

} // namespace
