#pragma once

// The base of every library job and the drive-use registry.
//
// A job is created by whoever wants the work done, handed to
// JobController::enqueueJob, and from then on owned by the controller's
// decorators and the queue. Its work runs on a queue worker thread; abort
// requests and the controller's bookkeeping come from other threads.

#include "Orvane/Controller/Database/Jobs/JobProgress.h"

#include <ThreadWeaver/Job>
#include <ThreadWeaver/JobPointer>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace librarian
{
class Librarian;
}

// Tells the job controller which drives a running job uses, so that ejecting
// a drive can abort them. Any thread.
class DrivesInUseInterface
{
public:
    // The job starts using the drive that holds the path.
    virtual void registerDriveUse(const ThreadWeaver::JobPointer& job, const QString& path) = 0;
    // Once per earlier registration.
    virtual void releaseDriveUse(const ThreadWeaver::JobPointer& job, const QString& path) = 0;

protected:
    ~DrivesInUseInterface() = default;
};

class Job : public ThreadWeaver::Job, public ProgressChannel
{
public:
    Job();
    ~Job() override;

    // Any thread; the work sees it at its next check.
    void requestAbort() override;
    bool isAbortRequested() const { return m_abortRequested.load(std::memory_order_relaxed); }

    // The failure report for the user: the compact JSON text of an object
    // with "title" and "message". Set on the worker thread just before the
    // job ends Failed; read by the controller once the job has ended.
    void setJobError(const QString& title, const QString& message);
    QByteArray jobError() const;
    // A report of another shape (one without "message"), as it stands.
    void setJobErrorText(QByteArray text);

    // Set by the controller before the job is queued, never changed after.
    DrivesInUseInterface* drivesInUse() const { return m_drivesInUse; }
    void setDrivesInUse(DrivesInUseInterface* registry) { m_drivesInUse = registry; }

protected:
    // The entry point the queue calls: runs runJob and turns anything it
    // throws into an orderly failure (status Failed, a warning, the error
    // report), so the worker thread and the queue go on. The queue library's
    // own abort and failure exceptions pass through to it.
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) final;
    virtual void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) = 0;

private:
    void failWith(const ThreadWeaver::JobPointer& self, const char* kind, const QString& text);

    DrivesInUseInterface* m_drivesInUse = nullptr;
    mutable std::mutex m_errorMutex;
    QByteArray m_error;
    std::atomic<bool> m_abortRequested{false};
};

// A job over the whole library; its work is a subclass's run(self) or, for
// callers that need no class, a function given at construction.
class LibrarianJob : public Job
{
public:
    using Body = std::function<void(librarian::Librarian&, LibrarianJob&)>;

    LibrarianJob(const std::shared_ptr<librarian::Librarian>& librarian, Body&& body = Body());
    ~LibrarianJob() override;

    // Registers the root of every drive of the library as used by this job;
    // only while the job runs (it reports under its own pointer).
    void registerAllDrives();
    // Registers, once each, the root of every drive that holds one of the
    // tracks (universal ids); only while the job runs.
    void registerDrivesOfTracks(const std::vector<int64_t>& trackIds);

    const std::shared_ptr<librarian::Librarian>& librarian() const { return m_librarian; }
    // The pointer the job is being run under; empty outside a run.
    const ThreadWeaver::JobPointer& self() const { return m_self; }

protected:
    // Stores self, ends Aborted without calling the work when an abort came
    // first, else calls run(self); self is cleared again afterwards.
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
    // The work. The default calls the body, when there is one.
    virtual void run(ThreadWeaver::JobPointer self);

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
    ThreadWeaver::JobPointer m_self;
    Body m_body;
};
