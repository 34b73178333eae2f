#include "Rovuve/StateMap/GracePeriod.h"

#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace {

// One cache line per thread, so readers never contend.
struct alignas(64) Slot
{
    std::atomic<uint64_t> sequence{0}; // odd while the owner is in a section
    std::atomic<bool> owned{false};
};

struct alignas(64) Overflow
{
    std::atomic<int32_t> count[2] = {0, 0};
    std::atomic<uint32_t> epoch{0};
};

Slot g_slots[GracePeriod::kSlots];
Overflow g_overflow;
std::atomic<int> g_waiting{0};
std::atomic<uint64_t> g_completed{0};
// Waits begun (numbered from 1) and the number of the last one completed.
std::atomic<uint64_t> g_started{0};
std::atomic<uint64_t> g_passed{0};
std::mutex g_waitLock;

// Marks a thread whose slot went back to the pool while it is ending: its
// remaining sections (from later thread-exit code) use the overflow.
Slot* const kSlotGivenBack = reinterpret_cast<Slot*>(alignof(Slot));

// Constant-initialised, so reading them needs no per-thread set-up call;
// initial-exec, so reaching them is one load off the thread pointer even
// when this file is built as position-independent code.
#define ORVANE_FAST_TLS __attribute__((tls_model("initial-exec")))
ORVANE_FAST_TLS thread_local Slot* t_slot = nullptr;
ORVANE_FAST_TLS thread_local uint32_t t_depth = 0;
ORVANE_FAST_TLS thread_local std::atomic<int32_t>* t_overflowCount = nullptr;

long membarrier(int command) noexcept
{
    return syscall(__NR_membarrier, command, 0);
}

void giveBack(void* slot) noexcept
{
    static_cast<Slot*>(slot)->owned.store(false, std::memory_order_release);
    t_slot = kSlotGivenBack;
}

// Set up before main, so that no reader's first section has to: the key
// that gives a thread's slot back when it ends (a low key's value lives in
// the thread descriptor, so setting it allocates nothing), and the
// membarrier registration.
struct Setup
{
    Setup() noexcept
    {
        haveKey = pthread_key_create(&key, giveBack) == 0;
        const long commands = membarrier(MEMBARRIER_CMD_QUERY);
        if (commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0
            && membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0)
            asymmetric.store(true, std::memory_order_release);
    }

    pthread_key_t key{};
    bool haveKey = false;
    std::atomic<bool> asymmetric{false};
} g_setup;

Slot* claimSlot() noexcept
{
    if (g_setup.haveKey) {
        for (Slot& slot : g_slots) {
            bool expected = false;
            if (!slot.owned.load(std::memory_order_relaxed)
                && slot.owned.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
                pthread_setspecific(g_setup.key, &slot);
                return &slot;
            }
        }
    }
    return kSlotGivenBack;
}

// The waiter's half of the ordering: after it, a section whose entry the
// waiter does not see cannot see what was unlinked before.
void orderAgainstReaders() noexcept
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (g_setup.asymmetric.load(std::memory_order_acquire))
        membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
}

void drainOverflow(unsigned parity) noexcept
{
    while (g_overflow.count[parity].load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

} // namespace

void GracePeriod::enter() noexcept
{
    if (t_depth++ != 0)
        return;
    Slot* slot = t_slot;
    if (!slot)
        t_slot = slot = claimSlot();
    if (slot != kSlotGivenBack) {
        const uint64_t odd = slot->sequence.load(std::memory_order_relaxed) + 1;
        if (g_setup.asymmetric.load(std::memory_order_relaxed)) {
            slot->sequence.store(odd, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
        } else {
            // Together with the waiter's fence and the readers' sequentially
            // consistent loads of the table: either the waiter sees this
            // entry or the section sees every unlink made before the wait.
            slot->sequence.store(odd, std::memory_order_seq_cst);
        }
        return;
    }
    const uint32_t epoch = g_overflow.epoch.load(std::memory_order_relaxed);
    t_overflowCount = &g_overflow.count[epoch & 1];
    t_overflowCount->fetch_add(1, std::memory_order_seq_cst);
}

void GracePeriod::leave() noexcept
{
    if (--t_depth != 0)
        return;
    Slot* slot = t_slot;
    if (slot != kSlotGivenBack) {
        slot->sequence.store(slot->sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        return;
    }
    t_overflowCount->fetch_sub(1, std::memory_order_release);
}

void GracePeriod::wait() noexcept
{
    g_waiting.fetch_add(1);
    {
        std::lock_guard<std::mutex> guard(g_waitLock);
        const uint64_t number = g_started.fetch_add(1, std::memory_order_seq_cst) + 1;
        orderAgainstReaders();
        for (Slot& slot : g_slots) {
            const uint64_t seen = slot.sequence.load(std::memory_order_acquire);
            if ((seen & 1) == 0)
                continue;
            // A section is a handful of loads; one still open was preempted,
            // so give its thread the processor instead of spinning against it.
            while (slot.sequence.load(std::memory_order_acquire) == seen)
                std::this_thread::yield();
        }
        // Overflow sections count in the parity they read; flipping twice
        // drains both, and new sections move to the other parity meanwhile.
        const uint32_t first = g_overflow.epoch.load(std::memory_order_relaxed);
        g_overflow.epoch.store(first + 1, std::memory_order_seq_cst);
        drainOverflow(first & 1);
        g_overflow.epoch.store(first + 2, std::memory_order_seq_cst);
        drainOverflow((first + 1) & 1);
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
    // ticket was read, so its ordering step follows the unlinking.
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

bool GracePeriod::asymmetric() noexcept
{
    return g_setup.asymmetric.load(std::memory_order_relaxed);
}

unsigned GracePeriod::ownedSlots() noexcept
{
    unsigned owned = 0;
    for (const Slot& slot : g_slots)
        owned += slot.owned.load(std::memory_order_relaxed) ? 1 : 0;
    return owned;
}
