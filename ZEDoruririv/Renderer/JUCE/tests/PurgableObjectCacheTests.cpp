#include "Renderer/JUCE/PurgableObjectCache.h"

#include <gtest/gtest.h>

namespace {

struct Value : public virtual NX::LRefCountedObject {
    explicit Value(int v) : value(v) {}
    int value;
};

struct IntTraits {
    static int GetKey(const int& source) { return source; }
    static uint32_t GetBucket(int key) { return static_cast<uint32_t>(key) >> 4; }
};

using Cache = NX::PurgableObjectCache<Value, int, int, IntTraits>;

void Fill(Cache& cache, int key)
{
    auto& entry = cache.Get(key);
    if (!entry)
        entry = new Value(key);
}

TEST(NXPurgableObjectCache, SlotsFillInOrderThenEvictTheOldest)
{
    Cache cache;
    for (int key = 0; key < 256; ++key)
        Fill(cache, key * 16); // many keys share buckets
    for (int key = 0; key < 256; ++key)
        ASSERT_EQ(cache.SlotIndexOf(key * 16), key);
    EXPECT_EQ(cache.GetKeyCount(), 256);

    Fill(cache, 0); // slot 0 is now the newest
    Fill(cache, 99999);
    EXPECT_EQ(cache.SlotIndexOf(99999), 1);
    EXPECT_EQ(cache.SlotIndexOf(16), -1);
    EXPECT_EQ(cache.SlotIndexOf(0), 0);
    EXPECT_EQ(cache.GetKeyCount(), 256);
}

TEST(NXPurgableObjectCache, AnEmptySlotIsTakenBeforeAnyEviction)
{
    Cache cache;
    for (int key = 0; key < 256; ++key)
        Fill(cache, key);
    cache.Get(200) = nullptr; // the caller dropped that object
    Fill(cache, 1000);
    EXPECT_EQ(cache.SlotIndexOf(1000), 200);
    EXPECT_EQ(cache.SlotIndexOf(200), -1);
}

TEST(NXPurgableObjectCache, PurgeDropsWhatWasNotUsedSinceThePreviousPurge)
{
    Cache cache;
    Fill(cache, 1);
    Fill(cache, 2);
    cache.Purge(); // nothing older than the first purge mark yet
    EXPECT_TRUE(cache.GetSlot(0).object);
    Fill(cache, 3);
    Fill(cache, 2); // used again after the first purge
    cache.Purge();
    EXPECT_FALSE(cache.GetSlot(0).object); // key 1: last used before the previous purge
    EXPECT_TRUE(cache.GetSlot(1).object);
    EXPECT_TRUE(cache.GetSlot(2).object);

    const uint32_t clock = cache.GetUseClock();
    auto& again = cache.Get(1);
    EXPECT_FALSE(again); // same slot, object gone, key kept
    EXPECT_EQ(cache.SlotIndexOf(1), 0);
    EXPECT_EQ(cache.GetUseClock(), clock + 1);
    EXPECT_EQ(cache.GetSlot(0).useCount, 1u);
}

} // namespace
