#pragma once

// Reader-writer lock of the state map's path table. Lookups (any thread, the
// audio thread included, many times per period) take it shared; only the
// insertion or removal of a path takes it exclusively, for the few
// instructions of the table update. A waiting writer stops new readers so a
// steady stream of lookups cannot starve it. Waiters spin briefly, then
// yield: no thread ever sleeps on it in the kernel.
//
// Never: hold it around anything that calls out (observers, filters, the
// channel) or builds a Property.

#include <atomic>
#include <cstdint>

class PathTableLock
{
public:
    void lock_shared() noexcept
    {
        for (int attempt = 0;; ++attempt) {
            int32_t current = m_state.load(std::memory_order_relaxed);
            if ((current & (kWriter | kWriterWaiting)) == 0
                && m_state.compare_exchange_weak(current, current + 1, std::memory_order_acquire))
                return;
            backoff(attempt);
        }
    }
    void unlock_shared() noexcept { m_state.fetch_sub(1, std::memory_order_release); }

    void lock() noexcept
    {
        for (int attempt = 0;; ++attempt) {
            int32_t current = m_state.load(std::memory_order_relaxed);
            if ((current & ~kWriterWaiting) == 0) {
                if (m_state.compare_exchange_weak(current, kWriter, std::memory_order_acquire))
                    return;
            } else if ((current & kWriterWaiting) == 0) {
                m_state.fetch_or(kWriterWaiting, std::memory_order_relaxed);
            }
            backoff(attempt);
        }
    }
    // Other writers that were waiting set their flag again on their next try.
    void unlock() noexcept { m_state.store(0, std::memory_order_release); }

private:
    static constexpr int32_t kWriter = int32_t(1) << 30;
    static constexpr int32_t kWriterWaiting = int32_t(1) << 29;
    static constexpr int kSpinsBeforeYield = 64;

    static void backoff(int attempt) noexcept;

    std::atomic<int32_t> m_state{0}; // reader count, or the writer bit
};
