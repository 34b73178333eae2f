#pragma once

#include <ThreadWeaver/JobPointer>
#include <ThreadWeaver/QueuePolicy>

#include <mutex>
#include <vector>

// The admission policy the job controller gives every job it queues. Jobs
// enqueued as blocking run one at a time, and while one of them waits or runs
// no other job may start; jobs that were running already go on.
//
// Threads: the queue calls canRun, free and release on its worker threads
// under its own lock; the controller adds and forgets jobs on its thread.
// Every operation holds the policy's mutex for its whole work and calls out
// to nothing.
class GlobalPolicy : public ThreadWeaver::QueuePolicy
{
public:
    // The innermost job of a blocking job, before it is queued.
    void addBlockingJob(ThreadWeaver::JobInterface* inner);
    // A blocking job that will never end through the queue (dequeued before
    // it ran, or destroyed) leaves the list, so that later jobs may start;
    // when it held the running mark, the mark clears.
    void forget(ThreadWeaver::JobInterface* inner);

    bool isBlocking(ThreadWeaver::JobInterface* inner) const;
    size_t blockingCount() const;

    bool canRun(ThreadWeaver::JobPointer job) override;
    // The job ended: it leaves the list and the mark clears.
    void free(ThreadWeaver::JobPointer job) override;
    // Another policy refused the job after this one let it: the grant is
    // taken back, the job stays a waiting blocking job.
    void release(ThreadWeaver::JobPointer job) override;
    void destructed(ThreadWeaver::JobInterface* job) override;

private:
    void forgetLocked(ThreadWeaver::JobInterface* inner);

    mutable std::mutex m_mutex;
    std::vector<ThreadWeaver::JobInterface*> m_blockingJobs;
    // The blocking job let start; null while none runs.
    ThreadWeaver::JobInterface* m_running = nullptr;
};
