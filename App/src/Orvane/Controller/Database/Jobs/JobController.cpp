#include "Orvane/Controller/Database/Jobs/JobController.h"

#include "Orvane/Controller/Database/Jobs/JobProgress.h"
#include "Orvane/Controller/Database/Jobs/JobsLogging.h"
#include "Orvane/Controller/Database/Jobs/SequenceWithProgress.h"

#include "Drives/kivDeviceHotPlugger.h"
#include "Rovuve/Audio/Host/kivDeviceManager.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "kivUtils/HandOff.h"

#include <ThreadWeaver/QObjectDecorator>
#include <ThreadWeaver/Queue>
#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThread>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
const char* const kNodeName = "Jobs";
const char* const kQuitPath = "/Client/Quit";

QString textOf(Property* property)
{
    const auto translator = property ? property->getTranslator<StringTranslator>() : nullptr;
    return translator ? translator->text() : QString();
}

void setList(const kiv::refptr<Property>& property, const QStringList& ids)
{
    const auto translator = property ? property->getTranslator<StringListTranslator>() : nullptr;
    if (translator && translator->entries() != ids)
        translator->setQStringListWithIndex(ids, ids.isEmpty() ? -1 : 0, 0);
}

void registerMetaTypes()
{
    qRegisterMetaType<ThreadWeaver::JobPointer>("ThreadWeaver::JobPointer");
    qRegisterMetaType<ThreadWeaver::JobInterface*>("ThreadWeaver::JobInterface*");
    qRegisterMetaType<JobController*>("JobController*");
}

// Assigns or removes a policy under the job's own mutex, as the queue
// library expects of policy changes.
void changePolicy(ThreadWeaver::JobInterface* inner, ThreadWeaver::QueuePolicy* policy, bool assign)
{
    QMutexLocker lock(inner->mutex());
    if (assign)
        inner->assignQueuePolicy(policy);
    else
        inner->removeQueuePolicy(policy);
}

// A job that only reports progress, for trying the progress display.
class FakeJob : public Job
{
protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*) override
    {
        auto* random = QRandomGenerator::global();
        const int n = static_cast<int>(random->bounded(1000u));
        const int steps = n + 100;
        int remaining = n + 99;
        for (int step = 0; step + 1 <= steps && !isAbortRequested(); ++step) {
            reportProgress(self, static_cast<float>(step) / static_cast<float>(steps));
            reportProgressMessage(self, QStringLiteral("%1 remaining").arg(remaining));
            --remaining;
            std::this_thread::sleep_for(std::chrono::milliseconds(random->bounded(10u)));
        }
    }
};

struct FakeJobKind
{
    const char* displayName;
    const char* iconName;
    int restriction; // 0 none, 1 shared restriction A, 2 shared restriction B
    bool interruptable;
};
const FakeJobKind kFakeJobKinds[] = {
    {"Default", "Default", 2, true},
    {"Add Tracks", "AddTracks", 1, true},
    {"Remove Tracks", "RemoveTracks", 1, true},
    {"Analyze Tracks", "AnalyzeTracks", 0, true},
    {"Import iTunes Library", "UpdateITunes", 0, true},
    {"Import Serato Library", "UpdateSerato", 0, true},
    {"Import Traktor Library", "UpdateTraktor", 0, true},
    {"Import RekordBox Library", "UpdateRekordBox", 0, true},
    {"Sync modified tracks of Redezo", "SyncModifiedTracks", 2, true},
    {"Re-import track information", "ReimportMetadata", 0, false},
};

ThreadWeaver::ResourceRestrictionPolicy* fakeRestriction(int which)
{
    static ThreadWeaver::ResourceRestrictionPolicy restrictionA(1);
    static ThreadWeaver::ResourceRestrictionPolicy restrictionB(1);
    return which == 1 ? &restrictionA : which == 2 ? &restrictionB : nullptr;
}

// A job handed over from another thread: deleted unless the controller's
// thread took it.
struct PostedJob
{
    explicit PostedJob(ThreadWeaver::JobInterface* posted)
        : job(posted)
    {
    }
    ~PostedJob() { delete job; }
    ThreadWeaver::JobInterface* take() { return std::exchange(job, nullptr); }
    ThreadWeaver::JobInterface* job;
};
} // namespace

// ---------------------------------------------------------------------------

JobEndBeacon::JobEndBeacon(quint64 serial, JobController* controller)
    : m_serial(serial)
    , m_controller(static_cast<StateNode*>(controller))
{
}

JobEndBeacon::~JobEndBeacon() = default;

void JobEndBeacon::abort()
{
    if (!m_pending)
        return;
    const auto controller = m_controller.lock<JobController>();
    if (!controller)
        return;
    m_pending = false;
    controller->cancelJob(m_serial);
}

void JobEndBeacon::finish()
{
    m_pending = false;
    emit done();
}

JobManagementDecorator::JobManagementDecorator(ThreadWeaver::JobInterface* decoratee, quint64 serial)
    : ThreadWeaver::IdDecorator(decoratee, true)
    , m_serial(serial)
{
}

void JobManagementDecorator::aboutToBeDequeued(ThreadWeaver::QueueAPI* api)
{
    emit jobAboutToBeDequeued(m_serial);
    ThreadWeaver::IdDecorator::aboutToBeDequeued(api);
}

// ---------------------------------------------------------------------------

JobController::JobController(kiv::refptr<StateMap> map, kiv::refptr<kivDeviceManager> deviceManager)
    : StateNode(nullptr, kNodeName, map)
    , m_deviceManager(std::move(deviceManager))
{
    registerMetaTypes();
    m_dequeueJob = createProperty("DequeueJob", State::makeString(), Observe);
    m_dequeueAllJobs = createProperty("DequeueAllJobs", State::makeAction("", ""), Observe);
    m_cancelJob = createProperty("CancelJob", State::makeString(), Observe);
    m_cancelRunningJobs = createProperty("CancelRunningJobs", State::makeAction("", ""), Observe);
    m_cancelAllJobs = createProperty("CancelAllJobs", State::makeAction("", ""), Observe);
    m_enqueuedJobs = createProperty("EnqueuedJobs", State::fromQStringList({}, 0), 0);
    m_runningJobs = createProperty("RunningJobs", State::fromQStringList({}, 0), 0);
    m_highPriorityJobs = createProperty("HighPriorityJobs", State::fromQStringList({}, 0), 0);
    m_allJobs = createProperty("AllJobs", State::fromQStringList({}, 0), 0);
    m_spawnFakeJobs = createProperty("SpawnFakeJobs", State::makeAction("", ""), Observe);
    if (map) {
        m_quit = map->getProperty(kQuitPath);
        m_quitOn = PropertyValues::twoState(m_quit.get());
        m_quit->addObserver(this);
    }

    const QLoggingCategory& category = lcJobController();
    if (category.isDebugEnabled()) {
        connect(this, &JobController::jobDone, this, &JobController::debug_jobDone);
        connect(this, &JobController::jobStarted, this, &JobController::debug_jobStarted);
        connect(this, &JobController::jobProgress, this, &JobController::debug_jobProgress);
        connect(this, &JobController::jobProgressMessage, this, &JobController::debug_jobProgressMessage);
    }
    if (category.isCriticalEnabled())
        connect(this, &JobController::jobFailed, this, &JobController::logFailure);
}

JobController::~JobController()
{
    if (m_quit)
        m_quit->removeObserver(this);
    stop();
}

void JobController::start()
{
    if (m_queue)
        return;
    m_queue = new ThreadWeaver::Queue();
}

void JobController::stop()
{
    if (!m_queue)
        return;
    cancelAllJobs();
    m_queue->finish();
    // The jobs that ran to the end meanwhile told it through queued signals
    // this thread may not see any more: their records are closed here.
    std::vector<ThreadWeaver::JobInterface*> remaining;
    {
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        remaining.assign(m_jobs.keyBegin(), m_jobs.keyEnd());
    }
    for (ThreadWeaver::JobInterface* inner : remaining)
        removeJob(inner);
    publishListsNow();
    ThreadWeaver::Queue* queue = std::exchange(m_queue, nullptr);
    queue->shutDown();
    if (QThread::currentThread() == queue->thread())
        delete queue;
    else
        queue->deleteLater();
}

ThreadWeaver::JobInterface* JobController::undecoratedJob(ThreadWeaver::JobInterface* job)
{
    return ::undecoratedJob(job);
}

QSharedPointer<JobEndBeacon> JobController::enqueueJob(ThreadWeaver::JobInterface* job, const QString& displayName,
                                                       const QString& iconName, bool interruptable,
                                                       bool blocksAllOtherJobs)
{
    if (!job)
        return {};
    if (QThread::currentThread() != thread()) {
        auto posted = std::make_shared<PostedJob>(job);
        kiv::invokeQueued(this, [this, posted, displayName, iconName, interruptable, blocksAllOtherJobs] {
            enqueueJob(posted->take(), displayName, iconName, interruptable, blocksAllOtherJobs);
        });
        return {};
    }
    if (!m_queue) {
        delete job;
        return {};
    }

    ThreadWeaver::JobInterface* inner = undecoratedJob(job);
    if (blocksAllOtherJobs)
        m_policy.addBlockingJob(inner);
    changePolicy(inner, &m_policy, true);
    giveDriveRegistry(job);

    quint64 serial = 0;
    {
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        serial = ++m_jobCounter;
    }
    auto* objectDecorator = new ThreadWeaver::QObjectDecorator(job, true);
    auto* management = new JobManagementDecorator(objectDecorator, serial);
    auto* progress = new QObjectProgressDecorator(management);
    connect(objectDecorator, &ThreadWeaver::QObjectDecorator::started, this, &JobController::onJobStarted);
    connect(objectDecorator, &ThreadWeaver::QObjectDecorator::failed, this, &JobController::onJobFailed);
    connect(objectDecorator, &ThreadWeaver::QObjectDecorator::done, this, &JobController::onJobDone);
    // Always queued: the queue tells this under its own lock.
    connect(management, &JobManagementDecorator::jobAboutToBeDequeued, this, &JobController::onJobAboutToBeDequeued,
            Qt::QueuedConnection);
    connect(progress, &QObjectProgressDecorator::progressChanged, this, &JobController::onJobProgress);
    connect(progress, &QObjectProgressDecorator::progressMessageChanged, this, &JobController::onJobProgressMessage);
    const ThreadWeaver::JobPointer pointer(static_cast<ThreadWeaver::JobInterface*>(progress));

    const QString id = QStringLiteral("Job_%1").arg(serial);
    JobRecord record;
    record.job = pointer;
    record.progress = progress;
    record.serial = serial;
    record.id = id;
    record.monitor = kiv::makeRef<JobMonitorNode>(pointer, displayName, iconName, this, id.toStdString(), stateMap(),
                                                  interruptable);
    const QSharedPointer<JobEndBeacon> beacon(new JobEndBeacon(serial, this), [](JobEndBeacon* b) { delete b; });
    record.beacon = beacon;
    if (auto* sequence = dynamic_cast<SequenceWithProgress*>(inner))
        sequence->setSelfPointer(pointer.toWeakRef());
    {
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        m_jobs.insert(inner, record);
        m_lists.enqueued.append(id);
        if (pointer->priority() > kHighPriorityAbove)
            m_lists.highPriority.append(id);
        m_lists.all.append(id);
    }
    m_queue->enqueue(pointer);
    publishLists();
    return beacon;
}

void JobController::giveDriveRegistry(ThreadWeaver::JobInterface* job)
{
    ThreadWeaver::JobInterface* inner = undecoratedJob(job);
    if (auto* libraryJob = dynamic_cast<Job*>(inner)) {
        libraryJob->setDrivesInUse(this);
    } else if (auto* sequence = dynamic_cast<SequenceWithProgress*>(inner)) {
        for (const ThreadWeaver::JobPointer& element : sequence->elements())
            giveDriveRegistry(element.data());
    }
}

bool JobController::findRecord(ThreadWeaver::JobInterface* inner, JobRecord& out) const
{
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    const auto it = m_jobs.constFind(inner);
    if (it == m_jobs.constEnd())
        return false;
    out = it.value();
    return true;
}

ThreadWeaver::JobInterface* JobController::innerOfSerial(quint64 serial) const
{
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    for (auto it = m_jobs.constBegin(); it != m_jobs.constEnd(); ++it)
        if (it.value().serial == serial)
            return it.key();
    return nullptr;
}

void JobController::onJobStarted(ThreadWeaver::JobPointer job)
{
    kiv::refptr<JobMonitorNode> monitor;
    {
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        const auto it = m_jobs.constFind(undecoratedJob(job.data()));
        if (it == m_jobs.constEnd())
            return;
        m_lists.enqueued.removeAll(it.value().id);
        m_lists.running.append(it.value().id);
        monitor = it.value().monitor;
    }
    monitor->onJobStarted();
    publishLists();
    emit jobStarted(job);
}

void JobController::onJobFailed(ThreadWeaver::JobPointer job)
{
    JobRecord record;
    ThreadWeaver::JobInterface* inner = undecoratedJob(job.data());
    if (!findRecord(inner, record))
        return;
    record.monitor->onJobFailed();
    // An aborted job leaves the last report alone.
    if (job->status() == ThreadWeaver::JobInterface::Status_Failed) {
        if (const auto* failed = dynamic_cast<const Job*>(inner)) {
            const QByteArray error = failed->jobError();
            if (!error.isEmpty()) {
                {
                    std::lock_guard<std::mutex> lock(m_jobsMutex);
                    m_jobError = error;
                }
                emit jobErrorChanged();
            }
        }
    }
    emit jobFailed(job);
}

void JobController::onJobDone(ThreadWeaver::JobPointer job)
{
    JobRecord record;
    ThreadWeaver::JobInterface* inner = undecoratedJob(job.data());
    if (!findRecord(inner, record))
        return;
    record.monitor->onJobDone();
    removeJob(inner);
    emit jobDone(job);
}

void JobController::onJobAboutToBeDequeued(quint64 serial)
{
    ThreadWeaver::JobInterface* inner = innerOfSerial(serial);
    if (!inner)
        return;
    qCDebug(lcJobController()).nospace() << "[" << inner << "] Job is being dequed";
    removeJob(inner);
}

void JobController::onJobProgress(ThreadWeaver::JobPointer job, float progress)
{
    JobRecord record;
    // A sequence reports its elements' progress too; only its own shows.
    if (findRecord(undecoratedJob(job.data()), record))
        record.monitor->onJobProgress(progress);
    emit jobProgress(job, progress);
}

void JobController::onJobProgressMessage(ThreadWeaver::JobPointer job, QString message)
{
    JobRecord record;
    if (findRecord(undecoratedJob(job.data()), record))
        record.monitor->onJobProgressMessage(message);
    emit jobProgressMessage(job, message);
}

ThreadWeaver::JobPointer JobController::removeJob(ThreadWeaver::JobInterface* inner)
{
    std::unique_lock<std::mutex> lock(m_jobsMutex);
    const auto it = m_jobs.find(inner);
    if (!inner || it == m_jobs.end())
        return {};
    return removeRecord(it, lock);
}

ThreadWeaver::JobPointer JobController::removeRecord(QMap<ThreadWeaver::JobInterface*, JobRecord>::iterator it,
                                                     std::unique_lock<std::mutex>& lock)
{
    ThreadWeaver::JobInterface* inner = it.key();
    const JobRecord record = it.value();
    disconnect(record.progress, nullptr, this, nullptr);
    for (QStringList* list : {&m_lists.enqueued, &m_lists.running, &m_lists.highPriority, &m_lists.all})
        list->removeAll(record.id);
    m_jobs.erase(it);
    {
        // The entries of a sequence's elements go with it.
        std::vector<ThreadWeaver::JobInterface*> owners{inner};
        if (auto* sequence = dynamic_cast<SequenceWithProgress*>(inner))
            for (const ThreadWeaver::JobPointer& element : sequence->elements())
                owners.push_back(undecoratedJob(element.data()));
        std::lock_guard<std::mutex> drives(m_drivesMutex);
        for (auto use = m_driveUses.begin(); use != m_driveUses.end();) {
            const bool owned = std::find(owners.begin(), owners.end(), undecoratedJob(use->first.data())) !=
                owners.end();
            use = owned ? m_driveUses.erase(use) : std::next(use);
        }
    }
    lock.unlock();

    record.monitor->removeProperties();
    removeChildNode(static_cast<StateNode*>(record.monitor.get()));
    // A blocking job that never ran must leave the policy, or every later
    // job would wait for it forever; and a job that has left the controller
    // must not keep a pointer to the policy, which dies with the controller.
    const bool wasBlocking = m_policy.isBlocking(inner);
    m_policy.forget(inner);
    changePolicy(inner, &m_policy, false);
    if (wasBlocking && m_queue)
        m_queue->reschedule();
    publishLists();
    if (const QSharedPointer<JobEndBeacon> beacon = record.beacon.toStrongRef())
        beacon->finish();
    return record.job;
}

bool JobController::dequeueJob(ThreadWeaver::JobInterface* job)
{
    if (!m_queue)
        return true;
    return dequeueInner(undecoratedJob(job));
}

bool JobController::dequeueInner(ThreadWeaver::JobInterface* inner)
{
    JobRecord record;
    if (!findRecord(inner, record))
        return false;
    if (!m_queue->dequeue(record.job))
        return false;
    removeJob(inner);
    return true;
}

void JobController::cancelJob(quint64 serial)
{
    ThreadWeaver::JobInterface* inner = innerOfSerial(serial);
    JobRecord record;
    if (!inner || !findRecord(inner, record))
        return;
    record.job->requestAbort();
    if (m_queue)
        dequeueInner(inner);
}

void JobController::cancelAllJobs()
{
    std::vector<JobRecord> records;
    {
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        for (const JobRecord& record : m_jobs)
            records.push_back(record);
    }
    // A job that runs already keeps the policy until it ends, so that a
    // blocking one still holds the others back while it winds down.
    for (const JobRecord& record : records) {
        record.job->requestAbort();
        if (m_queue)
            dequeueInner(undecoratedJob(record.job.data()));
    }
}

QString JobController::driveKey(const QString& path) const
{
    const kiv::refptr<kivDeviceHotPlugger> plugger = m_deviceManager ? m_deviceManager->hotPlugger() : nullptr;
    // The hot-plug service knows where each drive is mounted; without it the
    // path's form decides.
    return plugger ? plugger->driveRootForPath(path) : driveRootOfPath(path);
}

void JobController::registerDriveUse(const ThreadWeaver::JobPointer& job, const QString& path)
{
    if (!job)
        return;
    const QString key = driveKey(path);
    std::lock_guard<std::mutex> lock(m_drivesMutex);
    m_driveUses[job].append(key);
}

void JobController::releaseDriveUse(const ThreadWeaver::JobPointer& job, const QString& path)
{
    const QString key = driveKey(path);
    std::lock_guard<std::mutex> lock(m_drivesMutex);
    const auto it = m_driveUses.find(job);
    if (it == m_driveUses.end())
        return;
    it->second.removeOne(key);
    if (it->second.isEmpty())
        m_driveUses.erase(it);
}

void JobController::abortJobsUsingDrive(const QString& path)
{
    const QString key = driveKey(path);
    std::vector<ThreadWeaver::JobPointer> users;
    {
        std::lock_guard<std::mutex> lock(m_drivesMutex);
        for (const auto& [job, keys] : m_driveUses)
            if (keys.contains(key))
                users.push_back(job);
    }
    for (const ThreadWeaver::JobPointer& job : users)
        job->requestAbort();
}

bool JobController::isDriveInUse(const QString& path) const
{
    const QString key = driveKey(path);
    std::lock_guard<std::mutex> lock(m_drivesMutex);
    for (const auto& [job, keys] : m_driveUses)
        if (keys.contains(key))
            return true;
    return false;
}

QByteArray JobController::jobError() const
{
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    return m_jobError;
}

QStringList JobController::enqueuedJobs() const
{
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    return m_lists.enqueued;
}

QStringList JobController::runningJobs() const
{
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    return m_lists.running;
}

QStringList JobController::allJobs() const
{
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    return m_lists.all;
}

void JobController::publishLists()
{
    if (m_publishPending)
        return;
    m_publishPending = true;
    QMetaObject::invokeMethod(this, [this] { publishListsNow(); }, Qt::QueuedConnection);
}

void JobController::publishListsNow()
{
    m_publishPending = false;
    Lists lists;
    {
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        lists = m_lists;
    }
    setList(m_enqueuedJobs, lists.enqueued);
    setList(m_runningJobs, lists.running);
    setList(m_highPriorityJobs, lists.highPriority);
    setList(m_allJobs, lists.all);
}

void JobController::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_quit.get()) {
        const bool on = PropertyValues::twoState(property);
        const bool turnedOn = on && !m_quitOn;
        m_quitOn = on;
        if (turnedOn)
            cancelAllJobs();
        return;
    }
    handleCommand(property);
}

void JobController::handleCommand(Property* property)
{
    // Each command acts once and resets its property.
    if (property == m_dequeueJob.get() || property == m_cancelJob.get()) {
        const QString id = textOf(property);
        if (id.isEmpty())
            return;
        ThreadWeaver::JobInterface* inner = nullptr;
        quint64 serial = 0;
        {
            std::lock_guard<std::mutex> lock(m_jobsMutex);
            for (auto it = m_jobs.constBegin(); it != m_jobs.constEnd() && !inner; ++it)
                if (it.value().id == id) {
                    inner = it.key();
                    serial = it.value().serial;
                }
        }
        if (inner && property == m_cancelJob.get())
            cancelJob(serial);
        else if (inner && m_queue)
            dequeueInner(inner);
        PropertyValues::setText(property, QString());
        return;
    }
    const bool triggered = PropertyValues::twoState(property);
    if (!triggered)
        return;
    if (property == m_dequeueAllJobs.get()) {
        // Each dequeued job's notice closes its record.
        if (m_queue)
            m_queue->dequeue();
    } else if (property == m_cancelRunningJobs.get()) {
        std::vector<ThreadWeaver::JobPointer> running;
        {
            std::lock_guard<std::mutex> lock(m_jobsMutex);
            for (const JobRecord& record : m_jobs)
                if (record.job->status() == ThreadWeaver::JobInterface::Status_Running)
                    running.push_back(record.job);
        }
        for (const ThreadWeaver::JobPointer& job : running)
            job->requestAbort();
    } else if (property == m_cancelAllJobs.get()) {
        cancelAllJobs();
    } else if (property == m_spawnFakeJobs.get()) {
        spawnFakeJobs();
    } else {
        return;
    }
    PropertyValues::setTwoState(property, false);
}

void JobController::spawnFakeJobs()
{
    auto* random = QRandomGenerator::global();
    const int count = 1 + static_cast<int>(random->bounded(10u));
    for (int i = 0; i < count; ++i) {
        const FakeJobKind& kind = kFakeJobKinds[random->bounded(static_cast<quint32>(std::size(kFakeJobKinds)))];
        auto* job = new FakeJob();
        if (ThreadWeaver::ResourceRestrictionPolicy* restriction = fakeRestriction(kind.restriction))
            changePolicy(job, restriction, true);
        enqueueJob(job, QString::fromLatin1(kind.displayName), QString::fromLatin1(kind.iconName), kind.interruptable,
                   false);
    }
}

void JobController::debug_jobStarted(ThreadWeaver::JobPointer job)
{
    JobRecord record;
    const QString name = findRecord(undecoratedJob(job.data()), record) ? record.monitor->displayName() : QString();
    qCDebug(lcJobController()) << "[" << job.data() << "] Job" << name << "Started";
}

void JobController::debug_jobFailed(ThreadWeaver::JobPointer job)
{
    logFailure(job);
}

void JobController::debug_jobDone(ThreadWeaver::JobPointer job)
{
    qCDebug(lcJobController()) << "[" << job.data() << "] Job Done";
}

void JobController::debug_jobProgress(ThreadWeaver::JobPointer job, float progress)
{
    qCDebug(lcJobController()) << "[" << job.data() << "] Progress:" << progress;
}

void JobController::debug_jobProgressMessage(ThreadWeaver::JobPointer job, QString message)
{
    qCDebug(lcJobController()) << "[" << job.data() << "] Progress message:" << message;
}

void JobController::logFailure(const ThreadWeaver::JobPointer& job) const
{
    if (job->status() == ThreadWeaver::JobInterface::Status_Aborted)
        qCInfo(lcJobController()) << "[" << job.data() << "] Job aborted";
    else
        qCCritical(lcJobController()) << "[" << job.data() << "] Job failed ( Status:" << job->status() << ")";
}
