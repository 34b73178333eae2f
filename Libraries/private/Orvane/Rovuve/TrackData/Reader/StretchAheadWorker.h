// The thread that runs the time-stretching kits' work ahead of the play
// head, so that the audio block only reads finished audio. A kit block's
// steps cannot be cut finer than the engine allows (one Rubber Band hop is
// hundreds of microseconds), so paced inside the block they still land all
// at once in one block; here they run while the block before them plays.
//
// Each stretching reader holds one job slot. A job goes idle -> posted (the
// reader, on the thread that renders its deck) -> running (whichever thread
// claims it: this worker, or the deck's own thread when the play head needs
// the audio before the worker got to it) -> done (the thread that ran it)
// -> idle (the reader, when it takes the result). Only a successful claim
// touches the job's context, so a slot freed and handed to another reader is
// never run for the old one.
//
// Threads: attach and detach on a control thread (the load thread), which
// may lock; post, claim, cancel, finish and waitUntilDone on the deck's
// rendering thread, where nothing allocates or locks (a post makes a system
// call only when the worker sleeps; waitUntilDone spins, then sleeps on a
// futex). The worker runs at a real-time priority below the channel workers,
// so that it never delays a block's hand-over but runs before anything that
// is not real-time.
// Owner: shared() is the process's worker, started on first use and never
// stopped; tests make their own, started or not.
#pragma once

#include "kivUtils/SpinSignal.h"
#include "kivUtils/Thread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

class StretchAheadWorker : public kiv::Thread
{
public:
    // SCHED_FIFO 41: below the channel workers (45) and the output thread (49).
    static constexpr int kPriorityLevel = 9;
    // Readers served at once: four decks, the preview and samplers, with room.
    static constexpr int kMaxJobs = 16;
    // How long a worker that found nothing keeps looking before it sleeps.
    static constexpr std::chrono::microseconds kIdleSpin{20};

    enum JobState : uint32_t { JobIdle = 0, JobPosted = 1, JobRunning = 2, JobDone = 3 };
    using Work = void (*)(void* context);

    StretchAheadWorker();
    ~StretchAheadWorker() override;

    static StretchAheadWorker& shared();

    // Control thread: a slot whose jobs run work(context); -1 when all are taken.
    int attach(Work work, void* context);
    // Control thread: withdraws a posted job, waits for a running one, frees the slot.
    void detach(int slot);

    // RENDERING THREAD of the slot's reader.
    void post(int slot) noexcept;
    // Takes a posted job for the calling thread; false when it is not posted
    // (running elsewhere, done, idle).
    bool claim(int slot) noexcept;
    // After a claim: runs the job here and marks it done.
    void runClaimed(int slot) noexcept;
    // A posted job goes back to idle; false when it is not posted.
    bool cancel(int slot) noexcept;
    JobState jobState(int slot) const noexcept { return JobState(m_jobs[std::size_t(slot)].state.load(std::memory_order_acquire)); }
    // Spins up to spinFor while the job runs elsewhere, then sleeps until it is done.
    void waitUntilDone(int slot, std::chrono::nanoseconds spinFor) noexcept;
    // Done -> idle once the reader took the result.
    void release(int slot) noexcept { m_jobs[std::size_t(slot)].state.store(JobIdle, std::memory_order_release); }

    // Runs every posted job on the calling thread until a pass finds none
    // (the thread's work on each wake-up; a test may drive a worker it never
    // started with it). Returns the jobs run.
    int runPosted() noexcept;

    // Jobs this worker ran (not those their readers claimed); any thread.
    uint64_t jobsRun() const noexcept { return m_jobsRun.load(std::memory_order_relaxed); }
    // Main thread: ends the thread (a stopped worker leaves every job to its reader).
    void finish();

protected:
    void run() override;

private:
    struct alignas(64) Job {
        std::atomic<uint32_t> state{JobIdle};
        std::atomic<uint32_t> waiters{0};
        Work work = nullptr;
        void* context = nullptr;
        bool attached = false;
    };

    void complete(Job& job) noexcept;

    std::array<Job, kMaxJobs> m_jobs;
    std::mutex m_attachMutex;
    kiv::SpinSignal m_signal;
    std::atomic<bool> m_stopFlag{false};
    std::atomic<uint64_t> m_jobsRun{0};
};
