#pragma once
// A growable group of up to 64 events served by a thread of its own, which
// calls a callback for every event that fires, and the base of objects that
// own one thread and stop it when they go.
//
// All events of the group live on one shared LEventData; event i owns bit i,
// and the pool's thread takes the lowest signalled bit first. Event 0 is the
// pool's control event: it wakes the thread for requests and for stopping and
// never reaches the callback.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Threading/Event.h"
#include "Utilities/Threading/Thread.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace NX {

class ThreadOwnerBase
{
public:
    enum State : int32_t
    {
        kNotStarted = -1,
        kRunning = 0,
        kStopRequested = 1,
        kStopped = 2
    };

    ThreadOwnerBase();
    virtual ~ThreadOwnerBase();
    ThreadOwnerBase(const ThreadOwnerBase&) = delete;
    ThreadOwnerBase& operator=(const ThreadOwnerBase&) = delete;

    // Asks the thread to stop and waits up to a minute for it: nonzero when
    // it is gone (or never ran). Never call it on the owned thread.
    int Kill();
    int32_t GetState() const { return mState.load(std::memory_order_acquire); }

protected:
    virtual void OnThreadStart() {}
    virtual int Run() = 0;
    // Must make Run notice a stop request.
    virtual void Wake() {}
    // Starts the thread once; for the derived class's construction.
    void StartThread();

private:
    static void* Entry(void* owner);

    std::atomic<int32_t> mState{kNotStarted};
    Thread mThread;
};

class LEventPoolEx : private ThreadOwnerBase, public virtual LRefCountedObject
{
public:
    static constexpr uint32_t kMaxEvents = 64;
    // Runs on the pool's thread, one call at a time; must not add or remove events.
    using Callback = void (*)(void* userData, const RCPtr<LEvent>& event);

    LEventPoolEx(Callback callback, void* userData);
    ~LEventPoolEx() override;

    // The new event, or an empty reference when the pool holds 64 events.
    // Add and remove from one other thread at a time.
    RCPtr<LEvent> AddEvent();
    // 0, or 0x80000003 for an event not in the pool and for the control event.
    NXRESULT RemoveEvent(const RCPtr<LEvent>& event);

    // Between requests only.
    uint32_t GetCount() const { return static_cast<uint32_t>(mEvents.size()); }
    int IndexOf(const RCPtr<LEvent>& event) const;
    const RCPtr<LEvent>& GetEvent(uint32_t index) const { return mEvents.at(index); }

    using ThreadOwnerBase::GetState;
    using ThreadOwnerBase::Kill;

private:
    int Run() override;
    void Wake() override;
    void ServeRequest();
    void WaitForRequestServed();

    std::vector<RCPtr<LEvent>> mEvents;
    Callback mCallback;
    void* mUserData;
    // -1 no request; the event count: add one; a smaller index: remove that event.
    std::atomic<int32_t> mPending{-1};
    RCPtr<LEventData> mData;
    uint64_t mMask = 0;
};

} // namespace NX
