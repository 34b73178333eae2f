#include "Orvane/Controller/Database/Jobs/GlobalPolicy.h"

#include "Orvane/Controller/Database/Jobs/JobProgress.h"

#include <algorithm>

void GlobalPolicy::addBlockingJob(ThreadWeaver::JobInterface* inner)
{
    if (!inner)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_blockingJobs.begin(), m_blockingJobs.end(), inner) == m_blockingJobs.end())
        m_blockingJobs.push_back(inner);
}

void GlobalPolicy::forget(ThreadWeaver::JobInterface* inner)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    forgetLocked(inner);
}

void GlobalPolicy::forgetLocked(ThreadWeaver::JobInterface* inner)
{
    const auto it = std::find(m_blockingJobs.begin(), m_blockingJobs.end(), inner);
    if (it == m_blockingJobs.end())
        return;
    m_blockingJobs.erase(it);
    if (m_running == inner)
        m_running = nullptr;
}

bool GlobalPolicy::isBlocking(ThreadWeaver::JobInterface* inner) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_blockingJobs.begin(), m_blockingJobs.end(), inner) != m_blockingJobs.end();
}

size_t GlobalPolicy::blockingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blockingJobs.size();
}

bool GlobalPolicy::canRun(ThreadWeaver::JobPointer job)
{
    ThreadWeaver::JobInterface* inner = undecoratedJob(job.data());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_blockingJobs.begin(), m_blockingJobs.end(), inner) == m_blockingJobs.end())
        return m_blockingJobs.empty();
    if (m_running)
        return false;
    m_running = inner;
    return true;
}

void GlobalPolicy::free(ThreadWeaver::JobPointer job)
{
    forget(undecoratedJob(job.data()));
}

void GlobalPolicy::release(ThreadWeaver::JobPointer job)
{
    ThreadWeaver::JobInterface* inner = undecoratedJob(job.data());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running == inner)
        m_running = nullptr;
}

void GlobalPolicy::destructed(ThreadWeaver::JobInterface* job)
{
    // The queue tells this with the innermost job, whose policies these are.
    forget(job);
}
