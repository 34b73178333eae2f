#include "Rovuve/StateMap/GracePeriod.h"

#include <mutex>
#include <thread>

namespace {

// One cache line per stripe, so two readers on different stripes never
// contend.
struct alignas(64) Stripe
{
    std::atomic<int32_t> count[2] = {0, 0};
};

Stripe g_stripes[GracePeriod::kStripes];
std::atomic<uint32_t> g_epoch{0};
std::atomic<uint32_t> g_nextStripe{0};
std::atomic<int> g_waiting{0};
std::atomic<uint64_t> g_completed{0};
// Waits begun (numbered from 1) and the number of the last one completed.
std::atomic<uint64_t> g_started{0};
std::atomic<uint64_t> g_passed{0};
std::mutex g_waitLock;

// Constant-initialised, so reading it needs no per-thread set-up call.
thread_local int t_stripe = -1;

void drain(unsigned parity) noexcept
{
    for (Stripe& stripe : g_stripes) {
        // A section is a handful of loads; one still open was preempted, so
        // give its thread the processor instead of spinning against it.
        while (stripe.count[parity].load(std::memory_order_acquire) != 0)
            std::this_thread::yield();
    }
}

} // namespace

std::atomic<int32_t>* GracePeriod::enter() noexcept
{
    if (t_stripe < 0)
        t_stripe = int(g_nextStripe.fetch_add(1, std::memory_order_relaxed) % kStripes);
    const uint32_t epoch = g_epoch.load(std::memory_order_relaxed);
    std::atomic<int32_t>* count = &g_stripes[t_stripe].count[epoch & 1];
    // Sequentially consistent, and so are the readers' loads of the table:
    // either wait()'s fence comes first and the section sees every unlink
    // made before it, or the section's count is visible to the drain.
    count->fetch_add(1, std::memory_order_seq_cst);
    return count;
}

void GracePeriod::wait() noexcept
{
    g_waiting.fetch_add(1);
    {
        std::lock_guard<std::mutex> guard(g_waitLock);
        const uint64_t number = g_started.fetch_add(1, std::memory_order_seq_cst) + 1;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const uint32_t first = g_epoch.load(std::memory_order_relaxed);
        g_epoch.store(first + 1, std::memory_order_seq_cst);
        drain(first & 1);
        g_epoch.store(first + 2, std::memory_order_seq_cst);
        drain((first + 1) & 1);
        g_passed.store(number, std::memory_order_release);
        g_completed.fetch_add(1);
    }
    g_waiting.fetch_sub(1);
}

uint64_t GracePeriod::ticket() noexcept
{
    return g_started.load(std::memory_order_seq_cst);
}

void GracePeriod::waitFor(uint64_t ticket) noexcept
{
    // A wait numbered above the ticket incremented the counter after the
    // ticket was read, so its fence follows the unlinking.
    if (g_passed.load(std::memory_order_acquire) > ticket)
        return;
    wait();
}

int GracePeriod::waiting() noexcept
{
    return g_waiting.load();
}

uint64_t GracePeriod::completed() noexcept
{
    return g_completed.load();
}
