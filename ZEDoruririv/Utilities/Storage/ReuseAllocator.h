#pragma once
// A recycling allocator for one class: storage of released objects is handed
// out again, most recently released first, and only returned to the system
// when the pool itself goes away. The pool behind a class that is created and
// released on one thread has no lock; pools shared between threads take a
// small lock word whose waiters sleep on the word itself.
//
// Every block the pool hands out, its own slots and the blocks of other sizes
// alike, carries a 32-bit index word directly in front of the object, so
// Release and IndexOf never read outside a block that came from Allocate.
// Blocks of other sizes (derived classes) carry kForeignIndex there.

#include "Debug/Assert.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace NX {

template <class T, uint32_t N>
class ReuseAllocator {
public:
    static_assert(N > 0, "the growth step must be positive");
    static constexpr uint32_t kForeignIndex = 0xFFFFFFFFu;

    explicit ReuseAllocator(bool threadSafe = false)
    {
        mSlots.reserve(N);
        mFree.reserve(N);
        if (threadSafe)
            mLock = new std::atomic<uint32_t>(0);
    }
    virtual ~ReuseAllocator()
    {
        for (auto it = mSlots.rbegin(); it != mSlots.rend(); ++it)
            ::operator delete(*it);
        mSlots.clear();
        mFree.clear();
        delete mLock;
    }
    ReuseAllocator(const ReuseAllocator&) = delete;
    ReuseAllocator& operator=(const ReuseAllocator&) = delete;

    void* Allocate(std::size_t size)
    {
        if (size != sizeof(T))
            return MakeBlock(size, kForeignIndex);
        Guard guard(mLock);
        uint32_t index;
        if (!mFree.empty()) {
            index = mFree.back();
            mFree.pop_back();
        } else {
            index = static_cast<uint32_t>(mSlots.size());
            Grow(mSlots);
            // Nothing is appended until the slot exists, so a failing
            // operator new leaves the pool as it was.
            void* object = MakeBlock(sizeof(T), index);
            mSlots.push_back(BlockOf(object));
        }
        if (index >= mSlots.size()) {
            NX_JASSERTFALSE;
        }
        return ObjectOf(mSlots[index]);
    }

    void Release(void* object)
    {
        if (!object)
            return;
        const uint32_t index = IndexWord(object);
        if (index == kForeignIndex) {
            ::operator delete(BlockOf(object));
            return;
        }
        Guard guard(mLock);
        if (index >= mSlots.size() || ObjectOf(mSlots[index]) != object) {
            NX_JASSERTFALSE;
            return;
        }
        if (mFree.size() >= mSlots.size()) {
            // Only a second release of one object gets here; taking it again
            // would hand the same storage out twice.
            NX_JASSERTFALSE;
            return;
        }
        Grow(mFree);
        mFree.push_back(index);
    }

    int32_t IndexOf(const void* object) const
    {
        Guard guard(mLock);
        if (object) {
            const uint32_t index = IndexWord(object);
            if (index < mSlots.size() && ObjectOf(mSlots[index]) == object)
                return static_cast<int32_t>(index);
        }
        NX_JASSERTFALSE;
        return -1;
    }

    uint32_t GetSlotCount() const { return static_cast<uint32_t>(mSlots.size()); }
    uint32_t GetFreeCount() const { return static_cast<uint32_t>(mFree.size()); }
    uint32_t GetSlotCapacity() const { return static_cast<uint32_t>(mSlots.capacity()); }
    uint32_t GetFreeCapacity() const { return static_cast<uint32_t>(mFree.capacity()); }

private:
    // The object starts on the strictest fundamental alignment; the index
    // word takes the last four bytes of the header before it.
    static constexpr std::size_t kHeader = alignof(std::max_align_t);
    static_assert(alignof(T) <= kHeader, "the pool cannot align this class");

    static void* MakeBlock(std::size_t size, uint32_t index)
    {
        auto* block = static_cast<unsigned char*>(::operator new(kHeader + size));
        *reinterpret_cast<uint32_t*>(block + kHeader - sizeof(uint32_t)) = index;
        return block + kHeader;
    }
    static void* BlockOf(void* object) { return static_cast<unsigned char*>(object) - kHeader; }
    static void* ObjectOf(void* block) { return static_cast<unsigned char*>(block) + kHeader; }
    static uint32_t IndexWord(const void* object)
    {
        return *reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(object) - sizeof(uint32_t));
    }

    // Capacity moves in whole steps of N entries.
    template <class V>
    static void Grow(V& v)
    {
        if (v.size() == v.capacity())
            v.reserve(v.capacity() + N);
    }

    class Guard {
    public:
        explicit Guard(std::atomic<uint32_t>* word) : mWord(word)
        {
            if (!mWord)
                return;
            if (mWord->exchange(1, std::memory_order_acquire) == 0)
                return;
            while (mWord->exchange(2, std::memory_order_acquire) != 0)
                mWord->wait(2, std::memory_order_relaxed);
        }
        ~Guard()
        {
            if (mWord && mWord->exchange(0, std::memory_order_release) == 2)
                mWord->notify_one();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::atomic<uint32_t>* mWord;
    };

    std::vector<void*> mSlots;
    std::vector<uint32_t> mFree;
    std::atomic<uint32_t>* mLock = nullptr;
};

} // namespace NX
