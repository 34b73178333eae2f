#pragma once

// The progress channel of library jobs. The job queue library has no way for
// a job to report how far it got, so the job layer adds one: a job that can
// report carries a ProgressChannel, whose receiver (a ProgressInterface) the
// job controller installs before the job runs; the receiver is normally the
// QObjectProgressDecorator around the job, which turns each report into a Qt
// signal.
//
// Threads: jobs report on their worker thread; the receiver pointer is
// written on the controller's thread before the job is queued (and by
// sequences while they run), so it is read and written atomically. Reports
// from a job without receiver are dropped.

#include <ThreadWeaver/IdDecorator>
#include <ThreadWeaver/JobPointer>

#include <QObject>
#include <QString>

#include <atomic>

class ProgressInterface
{
public:
    virtual ~ProgressInterface() = default;
    // A fraction from 0 to 1; negative when the job cannot tell.
    virtual void setProgress(const ThreadWeaver::JobPointer& job, float progress) = 0;
    virtual void setProgressMessage(const ThreadWeaver::JobPointer& job, const QString& message) = 0;
};

// What a job that reports progress carries.
class ProgressChannel
{
public:
    virtual ~ProgressChannel() = default;
    virtual void setProgressInterface(ProgressInterface* receiver);
    ProgressInterface* progressInterface() const { return m_receiver.load(std::memory_order_acquire); }

    // Reports through the receiver; nothing without one.
    void reportProgress(const ThreadWeaver::JobPointer& self, float progress) const;
    void reportProgressMessage(const ThreadWeaver::JobPointer& self, const QString& message) const;

private:
    std::atomic<ProgressInterface*> m_receiver{nullptr};
};

// The innermost job of a chain of decorators; null stays null.
ThreadWeaver::JobInterface* undecoratedJob(ThreadWeaver::JobInterface* job);
// The channel of the job inside any decorators; null for a job that cannot report.
ProgressChannel* progressChannelOf(ThreadWeaver::JobInterface* job);

// A decorator that owns the job it wraps, makes itself that job's receiver
// and turns every report into a signal with the same arguments. Signals are
// emitted on the reporting (worker) thread; receivers on other threads get
// them queued.
class QObjectProgressDecorator : public QObject, public ThreadWeaver::IdDecorator, public ProgressInterface
{
    Q_OBJECT

public:
    explicit QObjectProgressDecorator(ThreadWeaver::JobInterface* decoratee, QObject* parent = nullptr);
    ~QObjectProgressDecorator() override;

    // The receiver of the wrapped job.
    void setProgressInterface(ProgressInterface* receiver);
    ProgressInterface* progressInterface();

    void setProgress(const ThreadWeaver::JobPointer& job, float progress) override;
    void setProgressMessage(const ThreadWeaver::JobPointer& job, const QString& message) override;

signals:
    void progressChanged(ThreadWeaver::JobPointer job, float progress);
    void progressMessageChanged(ThreadWeaver::JobPointer job, QString message);
};
