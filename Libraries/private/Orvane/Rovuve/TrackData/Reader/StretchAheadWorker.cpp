#include "Rovuve/TrackData/Reader/StretchAheadWorker.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

StretchAheadWorker::StretchAheadWorker()
{
    setPriority(kPriorityLevel);
}

StretchAheadWorker::~StretchAheadWorker()
{
    finish();
}

StretchAheadWorker& StretchAheadWorker::shared()
{
    // Never destroyed: readers of decks still loaded at exit may detach late.
    static StretchAheadWorker* worker = [] {
        auto* w = new StretchAheadWorker();
        w->start(kPriorityLevel);
        return w;
    }();
    return *worker;
}

void StretchAheadWorker::finish()
{
    if (state() == Idle || state() == Finished) {
        stop();
        return;
    }
    m_stopFlag.store(true);
    m_signal.post();
    stop();
}

int StretchAheadWorker::attach(Work work, void* context)
{
    std::lock_guard<std::mutex> lock(m_attachMutex);
    for (int i = 0; i < kMaxJobs; ++i) {
        Job& job = m_jobs[std::size_t(i)];
        if (job.attached)
            continue;
        job.attached = true;
        job.work = work;
        job.context = context;
        job.state.store(JobIdle, std::memory_order_release);
        return i;
    }
    return -1;
}

void StretchAheadWorker::detach(int slot)
{
    if (slot < 0 || slot >= kMaxJobs)
        return;
    if (!cancel(slot))
        waitUntilDone(slot, std::chrono::microseconds(0));
    std::lock_guard<std::mutex> lock(m_attachMutex);
    Job& job = m_jobs[std::size_t(slot)];
    job.state.store(JobIdle, std::memory_order_release);
    job.work = nullptr;
    job.context = nullptr;
    job.attached = false;
}

// RENDERING THREAD
void StretchAheadWorker::post(int slot) noexcept
{
    m_jobs[std::size_t(slot)].state.store(JobPosted, std::memory_order_release);
    m_signal.post();
}

// RENDERING THREAD or the worker
bool StretchAheadWorker::claim(int slot) noexcept
{
    uint32_t expected = JobPosted;
    return m_jobs[std::size_t(slot)].state.compare_exchange_strong(expected, JobRunning, std::memory_order_acq_rel);
}

void StretchAheadWorker::runClaimed(int slot) noexcept
{
    Job& job = m_jobs[std::size_t(slot)];
    job.work(job.context);
    complete(job);
}

bool StretchAheadWorker::cancel(int slot) noexcept
{
    uint32_t expected = JobPosted;
    return m_jobs[std::size_t(slot)].state.compare_exchange_strong(expected, JobIdle, std::memory_order_acq_rel);
}

void StretchAheadWorker::complete(Job& job) noexcept
{
    // Sequentially consistent with the waiter's registration: either it sees
    // JobDone, or this sees its registration and wakes it.
    job.state.store(JobDone);
    if (job.waiters.load() > 0)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&job.state), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr,
                nullptr, 0);
}

// RENDERING THREAD
void StretchAheadWorker::waitUntilDone(int slot, std::chrono::nanoseconds spinFor) noexcept
{
    Job& job = m_jobs[std::size_t(slot)];
    const int64_t until = kiv::monotonicNs() + spinFor.count();
    int pauses = 0;
    while (job.state.load(std::memory_order_acquire) == JobRunning && kiv::monotonicNs() < until) {
        if (++pauses < 64)
            kiv::cpuRelax();
        else
            sched_yield();
    }
    while (job.state.load() == JobRunning) {
        job.waiters.fetch_add(1);
        if (job.state.load() == JobRunning)
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&job.state), FUTEX_WAIT_PRIVATE, uint32_t(JobRunning),
                    nullptr, nullptr, 0);
        job.waiters.fetch_sub(1);
    }
}

void StretchAheadWorker::run()
{
    kiv::Thread::setNativePriority(pthread_self(), kPriorityLevel);
    for (;;) {
        if (m_stopFlag.load() || stopRequested())
            return;
        m_signal.wait(kIdleSpin);
        if (m_stopFlag.load() || stopRequested())
            return;
        runPosted();
    }
}

int StretchAheadWorker::runPosted() noexcept
{
    // Until a whole pass finds none: a post that came while a job ran is
    // taken in the same wake-up.
    int run = 0;
    bool found = true;
    while (found) {
        found = false;
        for (int i = 0; i < kMaxJobs; ++i) {
            if (!claim(i))
                continue;
            found = true;
            runClaimed(i);
            ++run;
            m_jobsRun.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return run;
}
