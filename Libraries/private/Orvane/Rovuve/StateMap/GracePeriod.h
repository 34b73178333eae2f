#pragma once

// Read sections and grace periods for the path table's lock-free readers.
//
// A lookup opens a Reader for the few loads that may touch memory a writer
// is retiring; freeing that memory waits (wait()) until every section that
// might have seen it has ended.
//
// Each thread owns a slot (one cache line) from a fixed pool, claimed at its
// first section and given back when the thread ends. A section bumps the
// slot's sequence to odd on entry and to even on exit; a waiter reads every
// slot and waits only for the slots that were odd, until their sequence
// moves on, so a stream of new sections never holds it up. Entry must be
// ordered before the section's loads: where the kernel offers a private
// expedited membarrier, the waiter forces that order on every running thread
// and entry is two plain stores; elsewhere entry is one sequentially
// consistent store. Threads beyond the pool share two counters selected by
// an epoch that the waiter flips (and drains) twice.
//
// Threads: Reader from any thread, the audio thread included (no lock, no
// allocation, no system call, also at a thread's first section). Sections
// nest. wait() from any thread that is not inside a section itself (it would
// wait for itself); waits are serialised.
// Ownership: process-wide, never destroyed, so memory handed to the
// collector may outlive the table that retired it.
// Never: hold a Reader across anything that can block or call wait().

#include <atomic>
#include <cstdint>

class GracePeriod
{
public:
    static constexpr unsigned kSlots = 256;

    class Reader
    {
    public:
        Reader() noexcept { enter(); }
        ~Reader() { leave(); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
    };

    // Returns once every Reader section that began before the call has
    // ended. The caller must have unlinked what it frees afterwards before
    // calling (with sequentially consistent stores), so that sections begun
    // later cannot reach it.
    static void wait() noexcept;

    // Taken right after unlinking (with sequentially consistent stores, or
    // under a mutex after such stores): waitFor(ticket) returns at once when
    // a wait that began after the unlinking has completed meanwhile. The
    // collector frees many batches in one drain; they then share one wait.
    static uint64_t ticket() noexcept;
    static void waitFor(uint64_t ticket) noexcept;

    // Threads inside wait() at the moment: lets a test see that a waiter has
    // arrived without sleeping.
    static int waiting() noexcept;
    // Completed waits since the process started.
    static uint64_t completed() noexcept;
    // Whether the waiter orders the readers' entries with a membarrier.
    static bool asymmetric() noexcept;
    // Slots owned by threads at the moment.
    static unsigned ownedSlots() noexcept;

private:
    static void enter() noexcept;
    static void leave() noexcept;
};
