// Recursive per-thread busy-wait lock for very short critical sections (the
// observer and filter lists of properties). It never sleeps and never yields,
// so it must not be held around anything that can block or call out.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class SpinLock
{
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    // Returns true when this call took the lock (the caller must unlock) and
    // false when the calling thread already held it (the caller must not).
    bool lock() noexcept
    {
        const std::thread::id self = std::this_thread::get_id();
        for (;;) {
            int32_t expected = kFree;
            if (m_word.compare_exchange_weak(expected, kHeld)) {
                m_owner.store(self);
                return true;
            }
            if (m_owner.load() == self)
                return false;
            cpuRelax();
        }
    }
    // Throws std::runtime_error "testAndSetOrdered failed in SpinLock::unlock"
    // when the lock was not held.
    void unlock();

    bool isHeld() const noexcept { return m_word.load() == kHeld; }
    bool isHeldByCurrentThread() const noexcept
    {
        return isHeld() && m_owner.load() == std::this_thread::get_id();
    }

    // Scoped lock; only the outermost holder unlocks.
    class Locker
    {
    public:
        explicit Locker(SpinLock& lock) noexcept
            : m_lock(lock)
            , m_owns(lock.lock())
        {}
        ~Locker()
        {
            if (m_owns)
                m_lock.unlock();
        }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;

    private:
        SpinLock& m_lock;
        bool m_owns;
    };

private:
    static constexpr int32_t kFree = 1;
    static constexpr int32_t kHeld = 0;

    static void cpuRelax() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__arm__) || defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::atomic<int32_t> m_word{kFree};
    std::atomic<std::thread::id> m_owner{};
};
