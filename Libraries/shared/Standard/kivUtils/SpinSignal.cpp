#include "kivUtils/SpinSignal.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <time.h>

namespace kiv {

std::int64_t monotonicNs() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {

// Pauses between two looks before the first yield: short enough that a post
// is seen within a microsecond, long enough not to flood the bus.
constexpr int kPausesBeforeYield = 64;

} // namespace

void SpinSignal::post() noexcept
{
    // Sequentially consistent on both sides: the waiter registers as a
    // sleeper and then reads the count, the poster adds to the count and
    // then reads the sleepers; one of them sees the other's store.
    m_count.fetch_add(1);
    if (m_sleepers.load() > 0)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_count), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool SpinSignal::tryWait() noexcept
{
    uint32_t n = m_count.load();
    while (n > 0) {
        if (m_count.compare_exchange_weak(n, n - 1))
            return true;
    }
    return false;
}

void SpinSignal::wait(std::chrono::nanoseconds spinFor) noexcept
{
    if (tryWait())
        return;
    const int64_t spinUntil = monotonicNs() + spinFor.count();
    int pauses = 0;
    while (monotonicNs() < spinUntil) {
        if (tryWait())
            return;
        // Back-off: pauses first; then a yield, which lets a thread of the
        // same priority on this CPU (the one that will post, perhaps) run.
        if (++pauses < kPausesBeforeYield)
            cpuRelax();
        else
            sched_yield();
    }
    for (;;) {
        if (tryWait())
            return;
        m_sleepers.fetch_add(1);
        if (m_count.load() == 0) {
            m_sleeps.fetch_add(1, std::memory_order_relaxed);
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_count), FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
        }
        m_sleepers.fetch_sub(1);
    }
}

} // namespace kiv
