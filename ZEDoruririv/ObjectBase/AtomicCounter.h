#pragma once
// A 32-bit counter whose every access is a sequentially consistent atomic
// operation. Any thread; never blocks, never allocates.

#include "Debug/Assert.h"

#include <atomic>
#include <cstdint>

namespace NX {

class AtomicCounter {
public:
    AtomicCounter() : mValue(0)
    {
        NX_JASSERT((reinterpret_cast<std::uintptr_t>(&mValue) & 3u) == 0);
    }
    AtomicCounter(const AtomicCounter&) = delete;
    AtomicCounter& operator=(const AtomicCounter&) = delete;

    // A read-modify-write that adds 0, so a read is ordered like a write.
    int32_t Get() const { return mValue.fetch_add(0, std::memory_order_seq_cst); }
    int32_t Increment() { return mValue.fetch_add(1, std::memory_order_seq_cst) + 1; }
    int32_t Decrement() { return mValue.fetch_sub(1, std::memory_order_seq_cst) - 1; }
    void Set(int32_t value)
    {
        int32_t current = mValue.load(std::memory_order_seq_cst);
        while (!mValue.compare_exchange_weak(current, value, std::memory_order_seq_cst)) {
        }
    }
    // Stores desired only when the current value equals expected; returns the
    // value found.
    int32_t CompareExchange(int32_t expected, int32_t desired)
    {
        mValue.compare_exchange_strong(expected, desired, std::memory_order_seq_cst);
        return expected;
    }
    int32_t Exchange(int32_t value) { return mValue.exchange(value, std::memory_order_seq_cst); }

private:
    mutable std::atomic<int32_t> mValue;
};

} // namespace NX
