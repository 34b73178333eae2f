// Deferred destruction: the collector thread "Garbage".
//
// Any thread (audio and MIDI threads included) hands an object whose last
// kiv::refptr went away to collect(), which only pushes it onto a lock-free
// stack. The collector thread destroys it later, and only when its count
// still shows the collector's reference alone; an object attached again in
// the meantime lives on.
//
// Owner: the program entry creates exactly one, first thing, and destroys it
// last; while it exists it is published through instance(). Only the
// collector thread (or the thread running shutdown()/the destructor) takes
// the stack.
#pragma once

#include "kivUtils/Refcounted.h"
#include "kivUtils/Thread.h"

#include <atomic>
#include <cstdint>

namespace kiv {

class GarbageCollection : public Thread
{
public:
    static constexpr int kDefaultPeriodMs = 100;
    // More pending entries than this raise the collector's level once.
    static constexpr int32_t kRaiseAbovePending = 100;
    static constexpr int kRaisedLevel = 5;
    static constexpr int kNormalLevel = 0;

    explicit GarbageCollection(int periodMs = kDefaultPeriodMs);
    ~GarbageCollection() override;

    // The process's collector; null when none exists.
    static GarbageCollection* instance() noexcept;

    // Any thread, audio threads included: lock-free, one small allocation
    // (the entry), never a destructor while the collector runs.
    // Takes an object whose last reference was dropped; the caller already
    // took the collector's reference into holder. While running: queues it
    // and leaves holder's reference with the caller, who gives it back with
    // releaseOrCollect. When stopped: destroys it at once (when that was the
    // last reference) and clears holder.
    void collect(refptr<Irefcounted>& holder) noexcept;
    // Destroys what is queued, oldest first; with wait, young entries are
    // given up to one period to be revived. Returns whether any was found.
    bool drainQueue(bool wait);
    // Stops the thread and destroys everything still queued. From then on a
    // last release destroys on the releasing thread. Throws std::system_error
    // "boost thread: trying joining itself" when called on the collector.
    void shutdown();
    // The name the program entry's teardown uses for shutdown().
    void interruptAndJoin() { shutdown(); }

    // Drops holder's reference and destroys the object when it was the last
    // one; holder is always left empty.
    static void destroyNow(refptr<Irefcounted>& holder) noexcept;
    // Any thread, audio threads included (see collect).
    // Gives back one reference; the last one goes to the collector.
    static void releaseOrCollect(Irefcounted* object) noexcept;
    // The release path's hand-off: object carries one reference meant for
    // the collector. Without a collector the object is destroyed at once on
    // the calling thread.
    static void handOff(Irefcounted* object) noexcept;

    // How long the drain sleeps before handling an entry of the given age.
    static int64_t waitBeforeHandlingMs(int periodMs, int64_t ageNs) noexcept;

    int periodMs() const noexcept { return m_period; }
    int32_t pendingCount() const noexcept { return m_pending.load(); }
    bool isRaised() const noexcept { return m_raised.load() != 0; }
    bool isStopped() const noexcept { return m_stopped.load(); }

protected:
    void run() override;

private:
    struct Entry;

    // waiting: the periodic drain and destroyNow; otherwise the final drain
    // and the stopped case (see the .cpp for what differs).
    static void destroy(Irefcounted* object, bool waiting) noexcept;
    void push(Irefcounted* object) noexcept;
    // Takes the whole stack and returns it oldest first.
    Entry* takeAllOldestFirst() noexcept;

    std::atomic<Entry*> m_head{nullptr};
    std::atomic<bool> m_stopped{false};
    int m_period;
    std::atomic<int32_t> m_pending{0};
    std::atomic<uint32_t> m_raised{0};
};

} // namespace kiv
