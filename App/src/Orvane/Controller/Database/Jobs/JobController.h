#pragma once

#include "Orvane/Controller/Database/Jobs/GlobalPolicy.h"
#include "Orvane/Controller/Database/Jobs/Job.h"
#include "Orvane/Controller/Database/Jobs/JobMonitorNode.h"

#include "Rovuve/Audio/Host/kivDeviceManager.h"
#include "Rovuve/StateMap/StateNode.h"

#include <ThreadWeaver/IdDecorator>
#include <ThreadWeaver/JobPointer>

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QWeakPointer>

#include <map>
#include <mutex>

class JobController;
class QObjectProgressDecorator;

namespace ThreadWeaver
{
class Queue;
class QObjectDecorator;
} // namespace ThreadWeaver

// The handle enqueueJob hands out: done() tells that the job ended or was
// dequeued, abort() cancels the job. Held only by the caller (the controller
// keeps a weak reference); main thread.
class JobEndBeacon : public QObject
{
    Q_OBJECT

public:
    JobEndBeacon(quint64 serial, JobController* controller);
    ~JobEndBeacon() override;

    // True until the job has ended or been dequeued.
    bool isPending() const { return m_pending; }
    // Asks the job to abort and takes it out of the queue when it has not
    // started; nothing once the job has ended or the controller is gone.
    void abort();

signals:
    void done();

private:
    friend class JobController;
    void finish();

    quint64 m_serial;
    kiv::WeakLink m_controller;
    bool m_pending = true;
};

// The decorator that tells the controller when the queue takes a job out
// before it ran. It names the job by the controller's serial number: the
// notice arrives queued, when the job object may be gone already.
class JobManagementDecorator : public QObject, public ThreadWeaver::IdDecorator
{
    Q_OBJECT

public:
    JobManagementDecorator(ThreadWeaver::JobInterface* decoratee, quint64 serial);

    void aboutToBeDequeued(ThreadWeaver::QueueAPI* api) override;

signals:
    void jobAboutToBeDequeued(quint64 serial);

private:
    quint64 m_serial;
};

// The one queue of background library jobs. Every job gets an id "Job_N",
// a node "/Jobs/Job_N" (JobMonitorNode), an end beacon and one record; all
// go together when the job ends or is dequeued. The node "/Jobs" takes
// commands through the state map (DequeueJob, CancelJob, DequeueAllJobs,
// CancelRunningJobs, CancelAllJobs, SpawnFakeJobs) and lists the jobs in
// EnqueuedJobs, RunningJobs, HighPriorityJobs and AllJobs.
//
// Lifecycle: the application creates it once (kiv::makeRef with the root
// state map and the host's device manager) on the main thread, calls start()
// to create the queue and stop() on the main thread before it lets go of it.
// Threads: enqueueJob from any thread (calls from other threads are posted to
// the controller's thread and give no beacon); everything else on the
// controller's thread, except the drive operations, which any thread may
// call. Signals are emitted with no lock of the controller held, so a
// receiver may call back into it.
class JobController : public QObject, public StateNode, public DrivesInUseInterface
{
    Q_OBJECT
    Q_PROPERTY(QByteArray jobError READ jobError NOTIFY jobErrorChanged)

public:
    // Jobs whose priority is above this are listed in HighPriorityJobs.
    static constexpr int kHighPriorityAbove = 100;

    JobController(kiv::refptr<StateMap> map, kiv::refptr<kivDeviceManager> deviceManager);
    ~JobController() override;

    // Creates the queue with the queue library's default number of workers.
    void start();
    // Cancels every job, waits for the running ones, deletes the queue.
    void stop();
    ThreadWeaver::Queue* queue() const { return m_queue; }

    // Takes ownership of the job (also when it returns an empty beacon).
    Q_INVOKABLE QSharedPointer<JobEndBeacon> enqueueJob(ThreadWeaver::JobInterface* job, const QString& displayName,
                                                        const QString& iconName = QString(), bool interruptable = false,
                                                        bool blocksAllOtherJobs = false);
    // Takes a job that has not started out of the queue: true when the queue
    // dequeued it (or there is no queue), false for an unknown or running job.
    bool dequeueJob(ThreadWeaver::JobInterface* job);
    // Aborts every job, dequeues those that wait.
    void cancelAllJobs();
    // Asks every job that registered the drive of the path to abort.
    void abortJobsUsingDrive(const QString& path);
    // Whether a running job registered the drive of the path. Any thread.
    bool isDriveInUse(const QString& path) const;

    void registerDriveUse(const ThreadWeaver::JobPointer& job, const QString& path) override;
    void releaseDriveUse(const ThreadWeaver::JobPointer& job, const QString& path) override;

    static ThreadWeaver::JobInterface* undecoratedJob(ThreadWeaver::JobInterface* job);

    QByteArray jobError() const;
    // The ids in each list, as the properties show them.
    QStringList enqueuedJobs() const;
    QStringList runningJobs() const;
    QStringList allJobs() const;
    const GlobalPolicy& policy() const { return m_policy; }

    void stateChanged(Property* property) override;

signals:
    void jobStarted(ThreadWeaver::JobPointer job);
    void jobFailed(ThreadWeaver::JobPointer job);
    void jobDone(ThreadWeaver::JobPointer job);
    void jobProgress(ThreadWeaver::JobPointer job, float progress);
    void jobProgressMessage(ThreadWeaver::JobPointer job, QString message);
    void jobErrorChanged();

private slots:
    void onJobAboutToBeDequeued(quint64 serial);
    void onJobDone(ThreadWeaver::JobPointer job);
    void onJobFailed(ThreadWeaver::JobPointer job);
    void onJobStarted(ThreadWeaver::JobPointer job);
    void onJobProgress(ThreadWeaver::JobPointer job, float progress);
    void onJobProgressMessage(ThreadWeaver::JobPointer job, QString message);
    void debug_jobStarted(ThreadWeaver::JobPointer job);
    void debug_jobFailed(ThreadWeaver::JobPointer job);
    void debug_jobDone(ThreadWeaver::JobPointer job);
    void debug_jobProgress(ThreadWeaver::JobPointer job, float progress);
    void debug_jobProgressMessage(ThreadWeaver::JobPointer job, QString message);

private:
    friend class JobEndBeacon;

    struct JobRecord
    {
        ThreadWeaver::JobPointer job;
        QObjectProgressDecorator* progress = nullptr;
        kiv::refptr<JobMonitorNode> monitor;
        QWeakPointer<JobEndBeacon> beacon;
        quint64 serial = 0;
        QString id;
    };
    // The lists as they are to be published.
    struct Lists
    {
        QStringList enqueued;
        QStringList running;
        QStringList highPriority;
        QStringList all;
    };

    // Closes the job's record: its node, its ids, its drive uses and its hold
    // on the policy; then tells its beacon. Returns the job's pointer, empty
    // when it had no record.
    ThreadWeaver::JobPointer removeJob(ThreadWeaver::JobInterface* inner);
    ThreadWeaver::JobPointer removeRecord(QMap<ThreadWeaver::JobInterface*, JobRecord>::iterator record,
                                          std::unique_lock<std::mutex>& lock);
    bool findRecord(ThreadWeaver::JobInterface* inner, JobRecord& out) const;
    ThreadWeaver::JobInterface* innerOfSerial(quint64 serial) const;
    void cancelJob(quint64 serial);
    bool dequeueInner(ThreadWeaver::JobInterface* inner);
    void giveDriveRegistry(ThreadWeaver::JobInterface* job);
    QString driveKey(const QString& path) const;
    // The lists reach their properties once per turn of the controller's
    // event loop: a batch of a thousand jobs would otherwise rewrite lists of
    // a thousand ids a thousand times.
    void publishLists();
    void publishListsNow();
    void handleCommand(Property* property);
    void spawnFakeJobs();
    void logFailure(const ThreadWeaver::JobPointer& job) const;

    ThreadWeaver::Queue* m_queue = nullptr;
    mutable std::mutex m_jobsMutex;
    kiv::refptr<kivDeviceManager> m_deviceManager;
    QMap<ThreadWeaver::JobInterface*, JobRecord> m_jobs;
    Lists m_lists;
    struct ByObject
    {
        bool operator()(const ThreadWeaver::JobPointer& a, const ThreadWeaver::JobPointer& b) const
        {
            return a.data() < b.data();
        }
    };
    mutable std::mutex m_drivesMutex;
    std::map<ThreadWeaver::JobPointer, QStringList, ByObject> m_driveUses;
    kiv::refptr<Property> m_dequeueJob;
    kiv::refptr<Property> m_dequeueAllJobs;
    kiv::refptr<Property> m_cancelJob;
    kiv::refptr<Property> m_cancelRunningJobs;
    kiv::refptr<Property> m_cancelAllJobs;
    kiv::refptr<Property> m_enqueuedJobs;
    kiv::refptr<Property> m_runningJobs;
    kiv::refptr<Property> m_highPriorityJobs;
    kiv::refptr<Property> m_allJobs;
    kiv::refptr<Property> m_spawnFakeJobs;
    kiv::refptr<Property> m_quit;
    bool m_quitOn = false;
    bool m_publishPending = false;
    quint64 m_jobCounter = 0;
    GlobalPolicy m_policy;
    QByteArray m_jobError;
};

Q_DECLARE_METATYPE(JobController*)
