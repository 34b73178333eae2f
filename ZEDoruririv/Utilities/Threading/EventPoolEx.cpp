#include "Utilities/Threading/EventPoolEx.h"

#include "Debug/Assert.h"

#include <unistd.h>

namespace NX {

namespace {

constexpr const char* kOwnerSource = "ZEDoruririv/Utilities/Threading/Thread";
constexpr uint32_t kOwnerKillWaitMs = 60000;

} // namespace

ThreadOwnerBase::ThreadOwnerBase()
    : mThread(&ThreadOwnerBase::Entry, this)
{}

ThreadOwnerBase::~ThreadOwnerBase()
{
    Kill();
}

void* ThreadOwnerBase::Entry(void* owner)
{
    auto* self = static_cast<ThreadOwnerBase*>(owner);
    self->OnThreadStart();
    self->Run();
    return nullptr;
}

void ThreadOwnerBase::StartThread()
{
    int32_t expected = kNotStarted;
    if (mState.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel))
        mThread.Start();
}

int ThreadOwnerBase::Kill()
{
    int32_t state = mState.load(std::memory_order_acquire);
    if (state == kNotStarted || state == kStopped)
        return 1;
    if (state == kRunning) {
        mState.store(kStopRequested, std::memory_order_release);
        Wake();
        state = kStopRequested;
    }
    if (state == kStopRequested) {
        if (mThread.WaitForDeath(kOwnerKillWaitMs)) {
            mState.store(kStopped, std::memory_order_release);
            return 1;
        }
        LogAssertion(kOwnerSource, 117);
        return 0;
    }
    LogAssertion(kOwnerSource, 107);
    return 1;
}

LEventPoolEx::LEventPoolEx(Callback callback, void* userData)
    : mCallback(callback)
    , mUserData(userData)
    , mData(new LEventData())
{
    mEvents.emplace_back(new LEvent(mData, 0));
    mMask = 1;
    StartThread();
}

LEventPoolEx::~LEventPoolEx()
{
    // The thread must be gone before the events and the data it waits on.
    Kill();
    mEvents.clear();
    mData = nullptr;
}

void LEventPoolEx::Wake()
{
    mEvents[0]->Set();
}

int LEventPoolEx::Run()
{
    while (GetState() != kStopRequested) {
        const uint32_t fired = mData->WaitForFlags(mMask, kEventAnyBit, kWaitInfinite);
        if (GetState() == kStopRequested)
            break;
        if (fired == 0)
            ServeRequest();
        else if (fired < mEvents.size() && mCallback)
            mCallback(mUserData, mEvents[fired]);
    }
    return 0;
}

void LEventPoolEx::ServeRequest()
{
    const int32_t pending = mPending.load(std::memory_order_acquire);
    if (pending < 0)
        return;
    const auto index = static_cast<uint32_t>(pending);
    if (index == mEvents.size()) {
        mEvents.emplace_back(new LEvent(mData, index));
        mMask |= 1ull << index;
    } else if (index > 0 && index < mEvents.size()) {
        const RCPtr<LEvent> removed = mEvents[index];
        mEvents.erase(mEvents.begin() + index);
        removed->DetachData();
        mData->Lock();
        for (size_t i = index; i < mEvents.size(); ++i)
            mEvents[i]->SetMask(1ull << i);
        const uint64_t below = mMask & ((1ull << index) - 1);
        const uint64_t above = index + 1 < 64 ? (mMask >> (index + 1)) << index : 0;
        mMask = below | above;
        mData->Unlock();
    }
    mPending.store(-1, std::memory_order_release);
}

void LEventPoolEx::WaitForRequestServed()
{
    while (mPending.load(std::memory_order_acquire) > 0)
        usleep(0);
}

RCPtr<LEvent> LEventPoolEx::AddEvent()
{
    const auto count = static_cast<uint32_t>(mEvents.size());
    if (count >= kMaxEvents || GetState() != kRunning)
        return RCPtr<LEvent>();
    mPending.store(static_cast<int32_t>(count), std::memory_order_release);
    mEvents[0]->Set();
    WaitForRequestServed();
    return count < mEvents.size() ? mEvents[count] : RCPtr<LEvent>();
}

int LEventPoolEx::IndexOf(const RCPtr<LEvent>& event) const
{
    for (size_t i = 0; i < mEvents.size(); ++i)
        if (mEvents[i].Get() == event.Get())
            return static_cast<int>(i);
    return -1;
}

NXRESULT LEventPoolEx::RemoveEvent(const RCPtr<LEvent>& event)
{
    const int index = event ? IndexOf(event) : -1;
    if (index <= 0 || GetState() != kRunning)
        return NX_E_INVALIDARG;
    while (event->GetWaiterCount() != 0)
        usleep(0);
    mPending.store(index, std::memory_order_release);
    mEvents[0]->Set();
    WaitForRequestServed();
    return NX_OK;
}

} // namespace NX
