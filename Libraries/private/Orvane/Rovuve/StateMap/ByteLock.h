#pragma once

// The one-byte lock that guards a State record (translators) or a translator
// pointer (properties): held only for a copy or a swap. Waiters retry a few
// times, then yield, then alternate yields with 1 µs sleeps, so that a holder
// preempted by a higher-priority (real-time) waiter on the same CPU still
// gets to run and release it.

#include <atomic>
#include <cstdint>

class ByteLock
{
public:
    void lock() const noexcept
    {
        if (m_flag.exchange(1, std::memory_order_acquire) != 0)
            lockSlow();
    }
    void unlock() const noexcept { m_flag.store(0, std::memory_order_release); }

private:
    void lockSlow() const noexcept;

    mutable std::atomic<uint8_t> m_flag{0};
};
