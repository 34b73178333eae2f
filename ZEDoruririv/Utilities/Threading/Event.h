#pragma once
// Events modelled on a desktop system's event objects: wait results are 0 (or
// the index of the signalled bit), kWaitTimeout on time-out and kWaitFailed.
// Several events may share one LEventData and wait for different bits; every
// change wakes all waiters so each re-tests its own condition. Any thread.

#include "ObjectBase/RefCountedObject.h"

#include <pthread.h>
#include <time.h>

#include <cstdint>
#include <vector>

namespace NX {

inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

// Now on the given clock plus a time-out in milliseconds.
timespec MakeDeadline(clockid_t clock, uint32_t timeoutMs);

enum EventMode : int32_t {
    kEventManualReset = 0,
    kEventAutoReset = 1,
    kEventAnyBit = 2,
    kEventAutoResetAll = 3,
};

class LEventData : public virtual LRefCountedObject {
public:
    LEventData();
    ~LEventData() override;

    bool SetFlags(uint64_t mask);
    bool ClearFlags(uint64_t mask);
    // Call with the mutex held.
    bool TestFlags(uint64_t mask, bool any) const { return any ? (mState & mask) != 0 : (mState & mask) == mask; }
    void Lock() { pthread_mutex_lock(&mMutex); }
    void Unlock() { pthread_mutex_unlock(&mMutex); }
    uint32_t WaitForFlags(uint64_t mask, int32_t mode, uint32_t timeoutMs);

private:
    pthread_mutex_t mMutex;
    pthread_cond_t mCondition;
    uint64_t mState = 0;
};

class Event {
public:
    explicit Event(int32_t mode = kEventAutoReset);
    Event(const RCPtr<LEventData>& data, uint32_t bitIndex);
    virtual ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    bool Set() { return mData->SetFlags(mMask); }
    bool Reset() { return mData->ClearFlags(mMask); }
    uint32_t Wait(uint32_t timeoutMs);
    int GetWaiterCount() const { return mWaiters.Get(); }
    bool HasWaiters() const { return GetWaiterCount() != 0; }
    const void* GetHandle() const { return this; }
    void SetMask(uint64_t mask) { mMask = mask; }
    void DetachData();
    const RCPtr<LEventData>& GetData() const { return mData; }

private:
    AtomicCounter mWaiters;
    RCPtr<LEventData> mData;
    uint64_t mMask;
    int32_t mMode;
};

class LEvent : public virtual LRefCountedObject {
public:
    explicit LEvent(bool autoReset) : mEvent(autoReset ? kEventAutoReset : kEventManualReset) {}
    LEvent(const RCPtr<LEventData>& data, uint32_t bitIndex) : mEvent(data, bitIndex) {}

    bool Set() { return mEvent.Set(); }
    bool Reset() { return mEvent.Reset(); }
    uint32_t Wait(uint32_t timeoutMs) { return mEvent.Wait(timeoutMs); }
    int GetWaiterCount() const { return mEvent.GetWaiterCount(); }
    const void* GetHandle() const { return mEvent.GetHandle(); }
    void SetMask(uint64_t mask) { mEvent.SetMask(mask); }
    void DetachData() { mEvent.DetachData(); }

private:
    Event mEvent;
};

// A manual-reset gate.
class TrafficLight : private Event {
public:
    TrafficLight() : Event(kEventManualReset) {}
    using Event::Reset;
    using Event::Set;
    using Event::Wait;
    bool IsSet() { return Wait(0) != kWaitTimeout; }
};

// N auto-reset events on one shared data, event i on bit i; WaitAny returns
// the index of a signalled event and consumes it.
class EventPool {
public:
    explicit EventPool(uint32_t count);
    const RCPtr<LEvent>& GetEvent(uint32_t index) const { return mEvents[index]; }
    uint32_t GetCount() const { return static_cast<uint32_t>(mEvents.size()); }
    uint32_t WaitAny(uint32_t timeoutMs);

private:
    RCPtr<LEventData> mData;
    std::vector<RCPtr<LEvent>> mEvents;
    uint64_t mMask = 0;
};

} // namespace NX
