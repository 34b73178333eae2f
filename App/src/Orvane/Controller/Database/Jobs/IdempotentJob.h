#pragma once

#include "Orvane/Controller/Database/Jobs/Job.h"

#include <atomic>

// A job of which two equivalent instances never run at the same time. A job
// that would repeat the work of a running equivalent one is skipped (it
// reports progress 1 and ends without running its body), and the running one
// runs its body once more when it is done, so that it sees the newest state:
// any number of equivalent requests during one run collapse into one rerun.
//
// The process keeps one registry of the running idempotent jobs; its mutex is
// held only to walk and edit it, never while a body runs. isEquivalentTo runs
// under it and must take no other lock.
class IdempotentJob : public Job
{
public:
    IdempotentJob();
    ~IdempotentJob() override;

    virtual bool isEquivalentTo(const IdempotentJob* other) const = 0;

    // How many idempotent jobs are running now (for tests and diagnostics).
    static size_t runningCount();

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) final;
    // The body, run once per request that reached this job.
    virtual void runOnce(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) = 0;

private:
    std::atomic<bool> m_rerunRequested{false};
};
