#include "Utilities/Threading/ThreadPool.h"

namespace NX {

void FreeForeignBlock(void* pointer) { std::free(pointer); }

namespace {
ReuseAllocator<LThreadPool::LWorkerParams, 1>& WorkerParamsAllocator()
{
    static ReuseAllocator<LThreadPool::LWorkerParams, 1> allocator(true);
    return allocator;
}
} // namespace

void* LThreadPool::LWorkerParams::operator new(std::size_t size) { return WorkerParamsAllocator().Allocate(size); }

void LThreadPool::LWorkerParams::operator delete(void* pointer) { WorkerParamsAllocator().Free(pointer); }

LThreadPool::LThreadPool(uint32_t workerCount, int queuePriority)
    : mQueueThreader(String("LThreadPool::mQueueThreader")), mQueueIdle(new LEvent(true)), mQueuePriority(queuePriority)
{
    mWorkerCount.Set(static_cast<int32_t>(workerCount));
    mEventPool = std::make_unique<EventPool>(workerCount);
    for (uint32_t i = 0; i < workerCount; ++i)
        mWorkers.push_back(std::make_unique<RetriggerableThreader>(String()));
    mQueueIdle->Set();
}

LThreadPool::~LThreadPool()
{
    Stop();
    while (!mWorkers.empty())
        mWorkers.pop_back();
    mEventPool.reset();
}

uint32_t LThreadPool::GetQueuedCount()
{
    MutexLock lock(mMutex);
    return mQueue.GetCount();
}

void LThreadPool::AddWork(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& param, int priority)
{
    for (int32_t i = 0; i < mWorkerCount.Get(); ++i) {
        MutexLock lock(mMutex);
        if (mQueue.GetCount() != 0 && mWorkerCount.Get() == 1)
            break;
        RetriggerableThreader& threader = *mWorkers[static_cast<std::size_t>(i)];
        if (!threader.IsBusy()) {
            threader.SetName(worker ? worker->ToString() : String());
            const NXRESULT result = threader.TriggerWithCompletion(worker, param, mEventPool->GetEvent(static_cast<uint32_t>(i)), priority);
            if (result >= 0)
                return;
            NX_JASSERTFALSE;
        }
    }
    if (mWorkerCount.Get() <= 0)
        return;
    RCPtr<LWorkerParams> entry(new LWorkerParams());
    entry->worker = worker;
    entry->param = param;
    entry->priority = priority;
    MutexLock lock(mMutex);
    const bool wasEmpty = mQueue.GetCount() == 0;
    uint32_t at = 0;
    while (at < mQueue.GetCount() && (*mQueue.GetAt(at))->priority < priority)
        ++at;
    mQueue.Insert(at, entry);
    if (mQueue.GetCount() == 0)
        NX_JASSERTFALSE;
    if (wasEmpty) {
        mQueueIdle->Wait(kWaitInfinite);
        RCPtr<LThreadWorker> self(static_cast<LThreadWorker*>(this));
        RCPtr<LRefCountedObject> selfParam(static_cast<LRefCountedObject*>(this));
        if (mQueueThreader.TriggerWithCompletion(self, selfParam, mQueueIdle, mQueuePriority) < 0)
            NX_JASSERTFALSE;
    } else if (!mQueueThreader.IsBusy()) {
        NX_JASSERTFALSE;
    }
}

NXRESULT LThreadPool::ProcessWork(RCPtr<LRefCountedObject>& param)
{
    if (param.Get() != static_cast<LRefCountedObject*>(this))
        NX_JASSERTFALSE;
    for (;;) {
        const uint32_t index = mEventPool->WaitAny(kWaitInfinite);
        if (index >= mEventPool->GetCount()) {
            NX_JASSERTFALSE;
            continue;
        }
        MutexLock lock(mMutex);
        if (mQueue.GetCount() == 0)
            return NX_OK;
        RetriggerableThreader& threader = *mWorkers[index];
        if (threader.IsBusy())
            continue;
        RCPtr<LWorkerParams> entry;
        mQueue.RemoveLast(entry);
        threader.SetName(entry->worker ? entry->worker->ToString() : String());
        if (threader.TriggerWithCompletion(entry->worker, entry->param, mEventPool->GetEvent(index), entry->priority) < 0)
            NX_JASSERTFALSE;
        entry = nullptr;
        if (mQueue.GetCount() == 0)
            return NX_OK;
    }
}

void LThreadPool::Stop()
{
    mWorkerCount.Exchange(0);
    {
        MutexLock lock(mMutex);
        mQueue.RemoveAll();
    }
    // A dispatcher waiting for busy workers leaves when one of their jobs
    // returns and it finds the queue empty.
    mQueueThreader.Kill();
    for (auto it = mWorkers.rbegin(); it != mWorkers.rend(); ++it)
        (*it)->Kill();
}

} // namespace NX
