#pragma once

// Read sections and grace periods for the path table's lock-free readers.
//
// A lookup opens a Reader for the few loads that may touch memory a writer
// is retiring; freeing that memory waits (wait()) until every section that
// might have seen it has ended. A section costs two uncontended atomic
// increments on a cache line of the thread's own (threads are spread over
// kStripes counters), so lookups stay free of locks and allocation; the
// waiting side is the collector thread, which is allowed to block.
//
// Each stripe holds two counters and a section counts itself in the one the
// current epoch selects. wait() flips the epoch, waits for the other counter
// of every stripe to drain, then flips back and drains the first: whatever a
// section counted in, it is seen, and sections started after the flips
// cannot be stuck behind the waiter for long, since they count elsewhere.
//
// Threads: Reader from any thread, the audio thread included (no lock, no
// allocation, no system call). wait() from any thread that is not inside a
// section itself (it would wait for itself); waits are serialised.
// Ownership: process-wide, never destroyed, so memory handed to the
// collector may outlive the table that retired it.
// Never: hold a Reader across anything that can block or call wait().

#include <atomic>
#include <cstdint>

class GracePeriod
{
public:
    static constexpr unsigned kStripes = 64;

    class Reader
    {
    public:
        Reader() noexcept
            : m_count(enter())
        {}
        ~Reader() { m_count->fetch_sub(1, std::memory_order_release); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

    private:
        std::atomic<int32_t>* m_count;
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

private:
    static std::atomic<int32_t>* enter() noexcept;
};
