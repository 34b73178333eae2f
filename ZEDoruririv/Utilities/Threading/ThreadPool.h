#pragma once
// Runs jobs on a fixed set of worker threads. A job goes straight to an idle
// worker; otherwise it waits in a queue ordered by priority, from which a
// dispatcher thread hands jobs to workers as they finish. Any thread may add
// work; Stop() is final and drops queued jobs unrun.

#include "Utilities/Storage/ArrayBuffer.h"
#include "Utilities/Storage/RCPtrArray.h"
#include "Utilities/Threading/Thread.h"

#include <memory>
#include <mutex>
#include <vector>

namespace NX {

// Frees memory that did not come from a reuse allocator's blocks.
void FreeForeignBlock(void* pointer);

// Pooled allocator of same-sized objects: freed blocks are kept and handed
// out again; memory goes back to the system only with the allocator.
template <class T, uint32_t N>
class ReuseAllocator {
public:
    struct Buf {
        uint32_t index;
        alignas(std::max_align_t) unsigned char room[sizeof(T)];
    };

    explicit ReuseAllocator(bool threadSafe) : mLock(threadSafe ? new std::mutex() : nullptr) {}
    virtual ~ReuseAllocator()
    {
        for (uint32_t i = mBlocks.GetCount(); i > 0; --i)
            delete *mBlocks.GetAt(i - 1);
        delete mLock;
    }

    void* Allocate(std::size_t size)
    {
        if (size != sizeof(T))
            return std::malloc(size);
        Guard guard(mLock);
        uint32_t index = 0;
        if (mFree.GetCount() != 0) {
            mFree.RemoveLast(index);
        } else {
            index = mBlocks.GetCount();
            Buf* block = new Buf();
            block->index = index;
            mBlocks.Add(block);
        }
        if (index >= mBlocks.GetCount())
            NX_JASSERTFALSE;
        return (*mBlocks.GetAt(index))->room;
    }

    void Free(void* pointer)
    {
        if (!pointer)
            return;
        Guard guard(mLock);
        Buf* block = BlockOf(pointer);
        if (!block) {
            FreeForeignBlock(pointer);
            return;
        }
        if (mFree.GetCount() >= mBlocks.GetCount())
            NX_JASSERTFALSE;
        mFree.Add(block->index);
    }

    int GetIndex(const void* pointer) const
    {
        Buf* block = BlockOf(pointer);
        if (!block) {
            NX_JASSERTFALSE;
            return -1;
        }
        return static_cast<int>(block->index);
    }

private:
    struct Guard {
        explicit Guard(std::mutex* m) : mutex(m)
        {
            if (mutex)
                mutex->lock();
        }
        ~Guard()
        {
            if (mutex)
                mutex->unlock();
        }
        std::mutex* mutex;
    };

    // Only addresses that are the room of one of our blocks count as pooled;
    // anything else came from malloc.
    Buf* BlockOf(const void* pointer) const
    {
        for (uint32_t i = 0; i < mBlocks.GetCount(); ++i) {
            Buf* block = *mBlocks.GetAt(i);
            if (block->room == pointer)
                return block;
        }
        return nullptr;
    }

    ArrayBuffer<Buf*, N, 1600u, true, 8u, &GetSystemAllocator> mBlocks;
    ArrayBuffer<uint32_t, N, 1600u, true, 8u, &GetSystemAllocator> mFree;
    std::mutex* mLock;
};

class LThreadPool : private LThreadWorker, public virtual LRefCountedObject {
public:
    class LWorkerParams : public LRefCountedObject {
    public:
        RCPtr<LThreadWorker> worker;
        RCPtr<LRefCountedObject> param;
        int priority = 0;

        static void* operator new(std::size_t size);
        static void operator delete(void* pointer);
        ~LWorkerParams() override
        {
            param = nullptr;
            worker = nullptr;
        }
    };

    LThreadPool(uint32_t workerCount, int queuePriority);
    ~LThreadPool() override;

    void AddWork(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& param, int priority);
    void Stop();

    uint32_t GetQueuedCount();

private:
    NXRESULT ProcessWork(RCPtr<LRefCountedObject>& param) override;

    AtomicCounter mWorkerCount;
    std::vector<std::unique_ptr<RetriggerableThreader>> mWorkers;
    std::unique_ptr<EventPool> mEventPool;
    RetriggerableThreader mQueueThreader;
    RCPtr<LEvent> mQueueIdle;
    RCPtrArray<LWorkerParams, 16u, 16u> mQueue;
    Mutex mMutex;
    int mQueuePriority;
};

} // namespace NX
