// A counting signal between two real-time threads that hand work to each
// other inside one audio block: the waiter spins (with a pause, then a yield
// back-off) for as long as the caller's budget allows and only then sleeps
// on a futex. A post never blocks and makes a system call only when the
// waiter is already asleep.
//
// Why not a semaphore: a sleeping waiter costs a wake-up (tens of
// microseconds, and on a busy machine a whole scheduler slice when the
// waiter is not real-time), which is paid twice per worker per block; a
// waiter that is about to be posted wastes less by spinning.
//
// Threads: any number of posters, one waiter at a time. post and tryWait
// never allocate, lock or block; wait blocks by design (on the futex, never
// on a mutex).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kiv {

// One pause of a spin-wait: lets the sibling hardware thread run and keeps the
// loop from flooding the memory bus.
inline void cpuRelax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__arm__) || defined(__aarch64__)
    asm volatile("yield");
#endif
}

// CLOCK_MONOTONIC in nanoseconds, for spin budgets.
std::int64_t monotonicNs() noexcept;

class SpinSignal
{
public:
    SpinSignal() = default;
    SpinSignal(const SpinSignal&) = delete;
    SpinSignal& operator=(const SpinSignal&) = delete;

    // One count; wakes a sleeping waiter.
    void post() noexcept;
    // Takes one count when there is one.
    bool tryWait() noexcept;
    // Takes one count: spins while the time since the call is below spinFor,
    // then sleeps until a post.
    void wait(std::chrono::nanoseconds spinFor) noexcept;

    uint32_t available() const noexcept { return m_count.load(); }
    // Times a waiter had to sleep since construction (for traces and tests).
    uint64_t sleeps() const noexcept { return m_sleeps.load(std::memory_order_relaxed); }

private:
    // A futex word: posts not yet taken.
    std::atomic<uint32_t> m_count{0};
    std::atomic<uint32_t> m_sleepers{0};
    std::atomic<uint64_t> m_sleeps{0};
};

} // namespace kiv
