// Counts heap allocations and mutex locks made by watched threads while the
// watch is armed, so that the no-allocation and no-lock rules of the audio
// threads are checked by tests rather than assumed.
//
// Threads: any. A thread marks itself watched; arming, resetting and reading
// the counts may happen on any thread. Linking this library replaces the
// program's global operator new and pthread_mutex_lock: test programs only.
#pragma once

namespace kiv::testing {

struct RealtimeCounts
{
    long allocations = 0;
    long locks = 0;
};

// Marks or unmarks the calling thread as one whose allocations and locks count.
void watchThisThread(bool watched);
// Counting happens only while armed; arming does not reset the counts.
void armRealtimeWatch(bool armed);
void resetRealtimeCounts();
RealtimeCounts realtimeCounts();

// Stands in for an allocator that stalls: the calling thread's next heap
// allocation waits until releaseHeldAllocation(), so that a test can hold
// another thread inside an allocation and see who waits for it.
void holdNextAllocationOfThisThread();
// Whether a thread waits in a held allocation now.
bool allocationHeld();
void releaseHeldAllocation();

// Counts from zero while it lives: resets the counts and arms the watch, and
// disarms it at the end. With WatchThisThread the constructing thread counts
// too until the scope ends (it must also be the thread that ends it); with
// WatchedThreadsOnly only threads that called watchThisThread(true) count,
// such as a device's audio thread.
class ScopedRealtimeWatch
{
public:
    enum Threads
    {
        WatchThisThread,
        WatchedThreadsOnly,
    };
    explicit ScopedRealtimeWatch(Threads threads = WatchThisThread);
    ~ScopedRealtimeWatch();
    ScopedRealtimeWatch(const ScopedRealtimeWatch&) = delete;
    ScopedRealtimeWatch& operator=(const ScopedRealtimeWatch&) = delete;

    // Disarms the watch (the rest of the scope no longer counts) and returns
    // what was counted.
    RealtimeCounts stop();

private:
    bool m_watchesThisThread;
    bool m_armed = true;
};

} // namespace kiv::testing
