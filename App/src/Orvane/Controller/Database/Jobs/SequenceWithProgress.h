#pragma once

#include "Orvane/Controller/Database/Jobs/JobProgress.h"

#include <ThreadWeaver/Sequence>

#include <QWeakPointer>

#include <vector>

// Jobs that must run one after another, reported as one job: the sequence is
// the progress receiver of its elements and turns their reports into one
// overall progress, each element counting with its weight. The job
// controller queues it like any job (one id, one node, one beacon); its
// elements get none of these.
//
// Threads: elements report on their worker threads; the element list and the
// weights are read under the sequence's own job mutex, one access at a time,
// and reports go out without it.
class SequenceWithProgress : public ThreadWeaver::Sequence, public ProgressChannel, public ProgressInterface
{
public:
    SequenceWithProgress();
    ~SequenceWithProgress() override;

    void addJob(ThreadWeaver::JobPointer job) override;
    void addJob(ThreadWeaver::JobPointer job, unsigned weight);

    // Also makes the sequence the receiver of every element.
    void setProgressInterface(ProgressInterface* receiver) override;
    // Passed on to every element, also to those already finished.
    void requestAbort() override;

    // The pointer the sequence reports its overall progress under (its
    // outermost decorator); set by the controller when it queues it.
    void setSelfPointer(const QWeakPointer<ThreadWeaver::JobInterface>& self);

    void setProgress(const ThreadWeaver::JobPointer& element, float progress) override;
    void setProgressMessage(const ThreadWeaver::JobPointer& element, const QString& message) override;

    // The elements, in order (the controller walks them to hand out its
    // drive registry).
    std::vector<ThreadWeaver::JobPointer> elements();

private:
    ThreadWeaver::JobPointer elementAt(int index);
    int elementCountLocked();

    ProgressInterface* m_outerReceiver = nullptr;
    QWeakPointer<ThreadWeaver::JobInterface> m_selfPointer;
    std::vector<unsigned> m_weights;
    unsigned m_totalWeight = 0;
};
