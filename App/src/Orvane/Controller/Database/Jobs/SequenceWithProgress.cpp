#include "Orvane/Controller/Database/Jobs/SequenceWithProgress.h"

#include <QMutexLocker>

SequenceWithProgress::SequenceWithProgress() = default;

SequenceWithProgress::~SequenceWithProgress() = default;

void SequenceWithProgress::addJob(ThreadWeaver::JobPointer job)
{
    addJob(std::move(job), 1);
}

void SequenceWithProgress::addJob(ThreadWeaver::JobPointer job, unsigned weight)
{
    ThreadWeaver::Sequence::addJob(job);
    QMutexLocker lock(mutex());
    if (m_outerReceiver)
        if (ProgressChannel* channel = progressChannelOf(job.data()))
            channel->setProgressInterface(this);
    m_weights.push_back(weight);
    m_totalWeight += weight;
}

void SequenceWithProgress::setProgressInterface(ProgressInterface* receiver)
{
    ProgressChannel::setProgressInterface(receiver);
    int count = 0;
    {
        QMutexLocker lock(mutex());
        m_outerReceiver = receiver;
        count = elementCountLocked();
    }
    for (int i = 0; i < count; ++i)
        if (ProgressChannel* channel = progressChannelOf(elementAt(i).data()))
            channel->setProgressInterface(this);
}

void SequenceWithProgress::requestAbort()
{
    int count = 0;
    {
        QMutexLocker lock(mutex());
        count = elementCountLocked();
    }
    for (int i = 0; i < count; ++i)
        if (const ThreadWeaver::JobPointer element = elementAt(i))
            element->requestAbort();
}

void SequenceWithProgress::setSelfPointer(const QWeakPointer<ThreadWeaver::JobInterface>& self)
{
    QMutexLocker lock(mutex());
    m_selfPointer = self;
}

void SequenceWithProgress::setProgress(const ThreadWeaver::JobPointer& element, float progress)
{
    ProgressInterface* receiver = nullptr;
    ThreadWeaver::JobPointer self;
    float overall = 0.0f;
    {
        QMutexLocker lock(mutex());
        receiver = m_outerReceiver;
        if (!receiver || m_totalWeight == 0)
            return;
        const int count = elementCountLocked();
        int index = -1;
        for (int i = 0; i < count && index < 0; ++i)
            if (jobAt(i).data() == element.data())
                index = i;
        if (index < 0 || static_cast<size_t>(index) >= m_weights.size())
            return;
        const float unit = 1.0f / static_cast<float>(m_totalWeight);
        unsigned before = 0;
        for (int i = 0; i < index; ++i)
            before += m_weights[static_cast<size_t>(i)];
        overall = unit * static_cast<float>(before);
        // An element that cannot tell leaves the share of those before it.
        if (progress > 0.0f)
            overall += unit * progress * static_cast<float>(m_weights[static_cast<size_t>(index)]);
        self = m_selfPointer.toStrongRef();
    }
    receiver->setProgress(element, progress);
    receiver->setProgress(self, overall);
}

void SequenceWithProgress::setProgressMessage(const ThreadWeaver::JobPointer&, const QString& message)
{
    ProgressInterface* receiver = nullptr;
    ThreadWeaver::JobPointer self;
    {
        QMutexLocker lock(mutex());
        receiver = m_outerReceiver;
        self = m_selfPointer.toStrongRef();
    }
    if (receiver)
        receiver->setProgressMessage(self, message);
}

std::vector<ThreadWeaver::JobPointer> SequenceWithProgress::elements()
{
    QMutexLocker lock(mutex());
    std::vector<ThreadWeaver::JobPointer> list;
    const int count = elementCountLocked();
    for (int i = 0; i < count; ++i)
        list.push_back(jobAt(i));
    return list;
}

ThreadWeaver::JobPointer SequenceWithProgress::elementAt(int index)
{
    QMutexLocker lock(mutex());
    return index < elementCountLocked() ? jobAt(index) : ThreadWeaver::JobPointer();
}

int SequenceWithProgress::elementCountLocked()
{
    return jobListLength_locked();
}
