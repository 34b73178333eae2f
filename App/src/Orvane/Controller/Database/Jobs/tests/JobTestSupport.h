// A job controller over a test state map with four workers, and probe jobs
// whose runs the tests hold, release and watch: each probe writes "name+"
// when its body starts and "name-" when it ends into one shared log.
#pragma once

#include "Orvane/Controller/Database/Jobs/Job.h"
#include "Orvane/Controller/Database/Jobs/JobController.h"

#include "Rovuve/Translators/testing/TestStateMap.h"

#include <ThreadWeaver/Queue>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace jobs::testing
{
constexpr int kWorkers = 4;
constexpr int kWaitMs = 10000;
// How long a test watches for something that must not happen.
constexpr int kQuietMs = 150;

// Pumps the controller's thread until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

inline void pumpFor(int ms)
{
    waitUntil([] { return false; }, ms);
}

// What happened to the probes, shared by all of them.
class ProbeBoard
{
public:
    void log(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    std::string events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string text;
        for (const auto& event : m_events)
            text += (text.empty() ? "" : " ") + event;
        return text;
    }
    bool happened(const std::string& event) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
    }
    int count(const std::string& event) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count(m_events.begin(), m_events.end(), event));
    }

    void release(const std::string& name)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released.insert(name);
        }
        m_changed.notify_all();
    }
    // Waits until the name is released or `stop` says so.
    void waitForRelease(const std::string& name, const std::function<bool()>& stop)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_released.count(name) && !stop())
            m_changed.wait_for(lock, std::chrono::milliseconds(2));
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    std::set<std::string> m_released;
};

enum class Behaviour
{
    Quick,
    // Waits for its release (or an abort request, after which it ends Aborted).
    Held,
    Throws,
};

struct ProbeOptions
{
    Behaviour behaviour = Behaviour::Quick;
    // Registered at the start of the body, in order; then the first
    // `releasedDrives` of them are released again.
    std::vector<QString> drives;
    int releasedDrives = 0;
    // Reported before the body waits for its release.
    float progress = -2.0f;
};

class ProbeJob : public Job
{
public:
    ProbeJob(std::string name, std::shared_ptr<ProbeBoard> board, ProbeOptions options)
        : m_name(std::move(name))
        , m_board(std::move(board))
        , m_options(std::move(options))
    {
    }

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*) override
    {
        m_board->log(m_name + "+");
        struct End
        {
            ProbeJob& job;
            ~End() { job.m_board->log(job.m_name + "-"); }
        } end{*this};
        for (const QString& drive : m_options.drives)
            drivesInUse()->registerDriveUse(self, drive);
        for (int i = 0; i < m_options.releasedDrives; ++i)
            drivesInUse()->releaseDriveUse(self, m_options.drives[static_cast<size_t>(i)]);
        if (m_options.progress > -2.0f)
            reportProgress(self, m_options.progress);
        switch (m_options.behaviour) {
        case Behaviour::Quick:
            return;
        case Behaviour::Throws:
            throw std::runtime_error("the disk said no");
        case Behaviour::Held:
            m_board->waitForRelease(m_name, [this] { return isAbortRequested(); });
            if (isAbortRequested()) {
                m_board->log(m_name + "!");
                setStatus(Status_Aborted);
            }
            return;
        }
    }

private:
    std::string m_name;
    std::shared_ptr<ProbeBoard> m_board;
    ProbeOptions m_options;
};

// The controller, started, with the jobs' ends recorded by name.
class ControllerHarness
{
public:
    explicit ControllerHarness(kiv::refptr<StateMap> stateMap = kiv::testing::makeTestStateMap())
        : map(std::move(stateMap))
        , controller(kiv::makeRef<JobController>(map, nullptr))
        , board(std::make_shared<ProbeBoard>())
    {
        controller->start();
        controller->queue()->setMaximumNumberOfThreads(kWorkers);
        QObject::connect(controller.get(), &JobController::jobDone, [this](ThreadWeaver::JobPointer job) {
            const auto it = m_names.find(JobController::undecoratedJob(job.data()));
            if (it != m_names.end())
                m_statuses[it->second] = job->status();
        });
    }
    ~ControllerHarness()
    {
        controller->stop();
        QObject::disconnect(controller.get(), nullptr, nullptr, nullptr);
    }

    // Queues a job under a name; its id is remembered.
    QSharedPointer<JobEndBeacon> enqueue(const std::string& name, ThreadWeaver::JobInterface* job,
                                         bool blocking = false, bool interruptable = true)
    {
        m_names[JobController::undecoratedJob(job)] = name;
        auto beacon = controller->enqueueJob(job, QString::fromStdString(name), QStringLiteral("Default"),
                                             interruptable, blocking);
        m_ids[name] = controller->allJobs().isEmpty() ? QString() : controller->allJobs().back();
        m_beacons[name] = beacon;
        return beacon;
    }
    QSharedPointer<JobEndBeacon> probe(const std::string& name, ProbeOptions options = {}, bool blocking = false)
    {
        return enqueue(name, new ProbeJob(name, board, std::move(options)), blocking);
    }

    QString id(const std::string& name) const { return m_ids.at(name); }
    bool ended(const std::string& name) const { return m_statuses.count(name) > 0; }
    // -1 while the job has not ended through the queue.
    int status(const std::string& name) const
    {
        const auto it = m_statuses.find(name);
        return it == m_statuses.end() ? -1 : it->second;
    }
    // Whether the job left the controller (ended or dequeued).
    bool gone(const std::string& name) const
    {
        const auto it = m_beacons.find(name);
        return it != m_beacons.end() && it->second && !it->second->isPending();
    }
    bool allGone() const
    {
        for (const auto& [name, beacon] : m_beacons)
            if (beacon && beacon->isPending())
                return false;
        return true;
    }

    kiv::refptr<StateMap> map;
    kiv::refptr<JobController> controller;
    std::shared_ptr<ProbeBoard> board;

private:
    std::map<ThreadWeaver::JobInterface*, std::string> m_names;
    std::map<std::string, int> m_statuses;
    std::map<std::string, QString> m_ids;
    std::map<std::string, QSharedPointer<JobEndBeacon>> m_beacons;
};
} // namespace jobs::testing
