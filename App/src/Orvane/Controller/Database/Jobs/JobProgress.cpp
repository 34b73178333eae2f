#include "Orvane/Controller/Database/Jobs/JobProgress.h"

void ProgressChannel::setProgressInterface(ProgressInterface* receiver)
{
    m_receiver.store(receiver, std::memory_order_release);
}

void ProgressChannel::reportProgress(const ThreadWeaver::JobPointer& self, float progress) const
{
    if (ProgressInterface* receiver = progressInterface())
        receiver->setProgress(self, progress);
}

void ProgressChannel::reportProgressMessage(const ThreadWeaver::JobPointer& self, const QString& message) const
{
    if (ProgressInterface* receiver = progressInterface())
        receiver->setProgressMessage(self, message);
}

ThreadWeaver::JobInterface* undecoratedJob(ThreadWeaver::JobInterface* job)
{
    while (auto* decorator = dynamic_cast<ThreadWeaver::IdDecorator*>(job))
        job = decorator->job();
    return job;
}

ProgressChannel* progressChannelOf(ThreadWeaver::JobInterface* job)
{
    return dynamic_cast<ProgressChannel*>(undecoratedJob(job));
}

QObjectProgressDecorator::QObjectProgressDecorator(ThreadWeaver::JobInterface* decoratee, QObject* parent)
    : QObject(parent)
    , ThreadWeaver::IdDecorator(decoratee, true)
{
    setProgressInterface(this);
}

QObjectProgressDecorator::~QObjectProgressDecorator()
{
    // The wrapped job goes with the decorator's base; it must not report to
    // a half-destroyed receiver meanwhile.
    if (progressInterface() == this)
        setProgressInterface(nullptr);
}

void QObjectProgressDecorator::setProgressInterface(ProgressInterface* receiver)
{
    if (ProgressChannel* channel = progressChannelOf(job()))
        channel->setProgressInterface(receiver);
}

ProgressInterface* QObjectProgressDecorator::progressInterface()
{
    ProgressChannel* channel = progressChannelOf(job());
    return channel ? channel->progressInterface() : nullptr;
}

void QObjectProgressDecorator::setProgress(const ThreadWeaver::JobPointer& job, float progress)
{
    emit progressChanged(job, progress);
}

void QObjectProgressDecorator::setProgressMessage(const ThreadWeaver::JobPointer& job, const QString& message)
{
    emit progressMessageChanged(job, message);
}
