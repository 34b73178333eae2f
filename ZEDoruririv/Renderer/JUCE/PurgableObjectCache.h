#pragma once
// A fixed cache of 256 slots from a key (derived from a source object) to an
// object that is expensive to build. A lookup hands back the slot's object
// pointer, empty on a miss, and the caller builds and stores the object. When
// all slots are keyed a new key takes the first slot without an object, else
// the slot unused for longest (then the least used, then the lowest). Purge
// drops the objects of slots not used since the previous purge; their keys
// stay, so looking them up again finds the slot empty. UI thread only.

#include "Debug/Assert.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Pair.h"
#include "Utilities/Storage/RCPtrArray.h"

#include <array>
#include <cstdint>
#include <memory>

namespace NX {

template <class ObjectT, class KeyT>
struct PurgableCacheEntry {
    virtual ~PurgableCacheEntry() = default;
    virtual bool IsEmpty() const { return !object; }

    void Clear()
    {
        lastUse = 0;
        useCount = 0;
        object = nullptr;
    }

    KeyT key{};
    RCPtr<ObjectT> object;
    uint32_t lastUse = 0;
    uint32_t useCount = 0;
};

// Traits: static KeyT GetKey(const SourceT&) and static uint32_t
// GetBucket(const KeyT&) (any value; the low Bits bits are used).
template <class ObjectT, class SourceT, class KeyT, class Traits, unsigned Bits = 8u>
class PurgableObjectCache {
public:
    static constexpr int kCapacity = 1 << Bits;
    using Entry = PurgableCacheEntry<ObjectT, KeyT>;
    // One key of a hash bucket and the slot it names.
    using BucketEntry = LPair<KeyT, Entry*>;
    using Bucket = RCPtrArray<BucketEntry, 1u, 0u>;

    PurgableObjectCache() : mSlots(std::make_unique<Entry[]>(kCapacity)) {}
    virtual ~PurgableObjectCache()
    {
        for (int i = 0; i < kCapacity; ++i)
            if (!mSlots[i].IsEmpty())
                mSlots[i].Clear();
    }
    PurgableObjectCache(const PurgableObjectCache&) = delete;
    PurgableObjectCache& operator=(const PurgableObjectCache&) = delete;

    RCPtr<ObjectT>& Get(const SourceT& source, bool discard = false)
    {
        KeyT key = Traits::GetKey(source);
        Entry* slot = Find(key);
        if (slot) {
            if (discard)
                slot->Clear();
        } else {
            if (mKeyCount < kCapacity) {
                slot = &mSlots[mKeyCount];
            } else {
                slot = ChooseVictim();
                if (!Remove(slot->key, slot))
                    NX_JASSERTFALSE;
            }
            slot->key = key;
            slot->Clear();
            Add(slot);
        }
        if (!(slot->key == key) || Find(key) != slot)
            NX_JASSERTFALSE;
        if (slot->useCount != 0xFFFFFFFFu)
            ++slot->useCount;
        ++mUseClock;
        slot->lastUse = mUseClock;
        return slot->object;
    }

    void Purge()
    {
        for (int i = 0; i < kCapacity; ++i)
            if (static_cast<int32_t>(mSlots[i].lastUse - mPurgeMark) < 0)
                mSlots[i].Clear();
        mPurgeMark = mUseClock;
    }

    // Empties every slot and forgets every key.
    void Clear()
    {
        for (int i = 0; i < kCapacity; ++i) {
            mSlots[i].Clear();
            mSlots[i].key = KeyT{};
        }
        for (auto& bucket : mBuckets)
            bucket.SetCount(0);
        mKeyCount = 0;
    }

    int GetKeyCount() const { return mKeyCount; }
    int SlotIndexOf(const KeyT& key) const
    {
        const Entry* slot = const_cast<PurgableObjectCache*>(this)->Find(key);
        return slot ? static_cast<int>(slot - mSlots.get()) : -1;
    }
    const Entry& GetSlot(int index) const { return mSlots[index]; }
    uint32_t GetUseClock() const { return mUseClock; }

private:
    Bucket& BucketOf(const KeyT& key) { return mBuckets[Traits::GetBucket(key) & (kCapacity - 1)]; }

    // Newest keys are at the end of a bucket and found first.
    Entry* Find(const KeyT& key)
    {
        Bucket& bucket = BucketOf(key);
        for (uint32_t i = bucket.GetCount(); i-- > 0;) {
            const RCPtr<BucketEntry>& pair = *bucket.GetAt(i);
            if (pair->first == key)
                return pair->second;
        }
        return nullptr;
    }

    void Add(Entry* slot)
    {
        Bucket& bucket = BucketOf(slot->key);
        for (uint32_t i = bucket.GetCount(); i-- > 0;) {
            const RCPtr<BucketEntry>& pair = *bucket.GetAt(i);
            if (pair->first == slot->key) {
                pair->second = slot;
                return;
            }
        }
        bucket.Add(RCPtr<BucketEntry>(new BucketEntry(slot->key, slot)));
        ++mKeyCount;
    }

    bool Remove(const KeyT& key, Entry* expected)
    {
        Bucket& bucket = BucketOf(key);
        for (uint32_t i = bucket.GetCount(); i-- > 0;) {
            const RCPtr<BucketEntry>& pair = *bucket.GetAt(i);
            if (pair->first == key) {
                const bool atSlot = pair->second == expected;
                bucket.RemoveRange(i, 1);
                --mKeyCount;
                return atSlot;
            }
        }
        return false;
    }

    Entry* ChooseVictim()
    {
        Entry* victim = nullptr;
        uint32_t victimAge = 0;
        for (int i = 0; i < kCapacity; ++i) {
            Entry& slot = mSlots[i];
            if (slot.IsEmpty())
                return &slot;
            const uint32_t age = mUseClock - slot.lastUse;
            if (!victim || age > victimAge || (age == victimAge && slot.useCount < victim->useCount)) {
                victim = &slot;
                victimAge = age;
            }
        }
        return victim;
    }

    uint32_t mUseClock = 0;
    uint32_t mPurgeMark = 0;
    std::unique_ptr<Entry[]> mSlots;
    std::array<Bucket, kCapacity> mBuckets;
    int mKeyCount = 0;
};

} // namespace NX
