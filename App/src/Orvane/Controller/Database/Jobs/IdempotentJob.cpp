#include "Orvane/Controller/Database/Jobs/IdempotentJob.h"

#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include <algorithm>
#include <list>
#include <mutex>

namespace
{
struct Registry
{
    std::mutex mutex;
    // Newest first.
    std::list<IdempotentJob*> running;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

IdempotentJob::IdempotentJob() = default;

IdempotentJob::~IdempotentJob() = default;

size_t IdempotentJob::runningCount()
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().running.size();
}

void IdempotentJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread)
{
    Registry& jobs = registry();
    {
        std::unique_lock<std::mutex> lock(jobs.mutex);
        const auto equivalent = std::find_if(jobs.running.begin(), jobs.running.end(),
                                             [this](const IdempotentJob* job) { return isEquivalentTo(job); });
        if (equivalent != jobs.running.end()) {
            (*equivalent)->m_rerunRequested.store(true);
            lock.unlock();
            qCDebug(lcJobControllerIdempotent()).nospace() << "[" << this << "] Job skipped to maintain idempotence.";
            reportProgress(self, 1.0f);
            return;
        }
        jobs.running.push_front(this);
    }
    // The entry must leave the registry also when the body throws, or every
    // later equivalent job would be skipped for good.
    struct Leave
    {
        Registry& jobs;
        IdempotentJob* job;
        bool left = false;
        ~Leave()
        {
            if (left)
                return;
            std::lock_guard<std::mutex> lock(jobs.mutex);
            jobs.running.remove(job);
        }
    } leave{jobs, this};
    for (;;) {
        qCDebug(lcJobControllerIdempotent()).nospace()
            << "[" << this << "] " << (m_rerunRequested.load() ? "Job re-running." : "Job running.");
        m_rerunRequested.store(false);
        runOnce(self, thread);
        std::lock_guard<std::mutex> lock(jobs.mutex);
        if (!m_rerunRequested.load()) {
            jobs.running.remove(this);
            leave.left = true;
            return;
        }
    }
}
