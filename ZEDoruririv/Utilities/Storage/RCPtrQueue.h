#pragma once
// A first-in-first-out ring of smart pointers that grows by one slot when
// full. One slot always stays empty. The optional mutex guards push, pop and
// count only; never hold it while calling out.

#include "ObjectBase/Mutex.h"
#include "Utilities/Storage/RCPtrArray.h"

namespace NX {

template <class T>
class RCPtrQueue {
public:
    explicit RCPtrQueue(Mutex* mutex = nullptr) : mMutex(mutex) {}

    NXRESULT Push(const RCPtr<T>& element)
    {
        MutexLock lock(mMutex);
        if (mSlots.GetCount() == 0) {
            mSlots.SetCount(2);
            mHead = mTail = 0;
        }
        if (CountLocked() + 1 == static_cast<int>(mSlots.GetCount())) {
            NX_JASSERT(mHead + 1 == mTail || (mHead == static_cast<int>(mSlots.GetCount()) - 1 && mTail == 0));
            if (mHead > mTail) {
                NX_JASSERT(mHead == static_cast<int>(mSlots.GetCount()) - 1);
                ++mHead;
            }
            mSlots.InsertEmpty(static_cast<uint32_t>(mTail), 1);
            mTail = (mTail + 1) % static_cast<int>(mSlots.GetCount());
        }
        NX_JASSERT(CountLocked() + 1 != static_cast<int>(mSlots.GetCount()));
        *mSlots.GetAt(static_cast<uint32_t>(mHead)) = element;
        mHead = (mHead + 1) % static_cast<int>(mSlots.GetCount());
        return NX_OK;
    }

    RCPtr<T> Pop()
    {
        if (GetCount() == 0)
            NX_THROW(std::runtime_error, "");
        MutexLock lock(mMutex);
        RCPtr<T> element;
        element.Attach(mSlots.GetAt(static_cast<uint32_t>(mTail))->Detach());
        mTail = (mTail + 1) % static_cast<int>(mSlots.GetCount());
        return element;
    }

    int GetCount() const
    {
        MutexLock lock(mMutex);
        return CountLocked();
    }
    bool IsFull() const
    {
        MutexLock lock(mMutex);
        return CountLocked() + 1 == static_cast<int>(mSlots.GetCount());
    }
    uint32_t GetCapacity() const { return mSlots.GetCount(); }

private:
    int CountLocked() const
    {
        const int capacity = static_cast<int>(mSlots.GetCount());
        if (capacity == 0)
            return 0;
        const int n = mHead - mTail;
        return n < 0 ? n + capacity : n;
    }

    RCPtrArray<T, 256u, 256u> mSlots;
    int mHead = 0;
    int mTail = 0;
    Mutex* mMutex;
};

} // namespace NX
