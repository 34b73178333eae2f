// Long-running worker threads with a fixed mapping of scheduling levels to
// the Linux scheduler, the process-wide thread initializer and CPU pinning.
//
// Owner: the object that creates a kiv::Thread subclass; it calls start() and
// stop() from its own thread (never from the worker itself). A subclass must
// call stop() in its own destructor: the base destructor runs after the
// subclass is gone, too late for a run() still in progress.
#pragma once

#include "kivUtils/Refcounted.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace kiv {

// Thrown by a run() implementation that wants to end quietly; the thread
// entry swallows it without a warning.
struct ThreadInterrupted
{};

class Thread
{
public:
    // Called on every kiv::Thread's own thread before run() and after it.
    class ThreadInitializer : public refcounted
    {
    public:
        virtual void threadStarted(int tag) = 0;
        virtual void threadFinished(int tag) = 0;
    };

    enum State : int32_t
    {
        Idle = 0,
        Starting = 1,
        Running = 2,
        Finished = 3
    };

    // start() with this level keeps the stored level (0 on a fresh object).
    static constexpr int kKeepPriority = -2;

    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Stops a previous run, then starts the thread body. Throws
    // std::system_error when the native thread cannot be created.
    void start(int priority = kKeepPriority);
    // Requests the stop, wakes waiters and joins. Returns true in every case.
    bool stop();

    // Applies a scheduling level to a native thread: above 8 SCHED_FIFO,
    // otherwise SCHED_BATCH. Goes through the scheduling layer, which decides
    // what a refused request means on this machine.
    static void setNativePriority(pthread_t handle, int level);

    static void setThreadInitializer(refptr<ThreadInitializer> initializer);
    static refptr<ThreadInitializer> threadInitializer();

    int priority() const noexcept { return m_priority.load(); }
    // Stores the level applied at the next start (or by setNativePriority's
    // callers); does not touch a running thread.
    void setPriority(int level) noexcept { m_priority.store(level); }
    int tag() const noexcept { return m_tag; }
    void setTag(int tag) noexcept { m_tag = tag; }
    State state() const noexcept { return static_cast<State>(m_state.load()); }
    bool stopRequested() const noexcept { return m_stop.load(); }
    // The native handle of the running thread; 0 when there is none.
    pthread_t nativeHandle() const noexcept;
    bool isCurrentThread() const noexcept;

protected:
    // The thread body. It polls stopRequested() (or waits with waitForStop)
    // and returns soon after a stop was requested.
    virtual void run() = 0;

    // Sleeps until the timeout or a stop request, whichever comes first.
    // Returns whether a stop was requested.
    bool waitForStop(std::chrono::milliseconds timeout);

    std::mutex& mutex() noexcept { return m_mutex; }
    std::condition_variable& wakeCondition() noexcept { return m_wake; }
    // Sets the stop flag and wakes waiters without joining.
    void requestStop() noexcept;
    // Joins and frees the native thread object; throws std::system_error
    // (resource_deadlock_would_occur) when called on the thread itself.
    void joinAndFree();

private:
    void threadEntry();

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_priority{0};
    int m_tag = -1;
    std::mutex m_mutex;
    std::atomic<int32_t> m_state{Idle};
    std::condition_variable m_wake;
    std::thread* m_thread = nullptr;
};

} // namespace kiv

// Pins the calling thread to one CPU (see the scheduling layer for what
// happens with an index the machine lacks).
void setCurrentThreadAffinity(int cpu);
