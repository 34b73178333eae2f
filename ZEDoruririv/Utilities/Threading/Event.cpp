#include "Utilities/Threading/Event.h"

#include <cerrno>
#include <ctime>

namespace NX {

namespace {
constexpr long kNanosPerSecond = 1000000000L;
constexpr uint32_t kEventBitCount = 64;
} // namespace

timespec MakeDeadline(clockid_t clock, uint32_t timeoutMs)
{
    timespec deadline;
    clock_gettime(clock, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    while (deadline.tv_nsec > kNanosPerSecond - 1) {
        deadline.tv_nsec -= kNanosPerSecond;
        ++deadline.tv_sec;
    }
    return deadline;
}

LEventData::LEventData()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mMutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    pthread_condattr_t conditionAttributes;
    pthread_condattr_init(&conditionAttributes);
    pthread_condattr_setclock(&conditionAttributes, CLOCK_MONOTONIC);
    pthread_cond_init(&mCondition, &conditionAttributes);
    pthread_condattr_destroy(&conditionAttributes);
}

LEventData::~LEventData()
{
    pthread_cond_destroy(&mCondition);
    pthread_mutex_destroy(&mMutex);
}

bool LEventData::SetFlags(uint64_t mask)
{
    if (mask == 0)
        return false;
    Lock();
    mState |= mask;
    pthread_cond_broadcast(&mCondition);
    Unlock();
    return true;
}

bool LEventData::ClearFlags(uint64_t mask)
{
    if (mask == 0)
        return false;
    Lock();
    mState &= ~mask;
    pthread_cond_broadcast(&mCondition);
    Unlock();
    return true;
}

uint32_t LEventData::WaitForFlags(uint64_t mask, int32_t mode, uint32_t timeoutMs)
{
    if (mask == 0)
        return kWaitFailed;
    Lock();
    const bool any = mode == kEventAnyBit;
    if (!TestFlags(mask, any)) {
        const timespec deadline = MakeDeadline(CLOCK_MONOTONIC, timeoutMs);
        int error = 0;
        while (!TestFlags(mask, any)) {
            error = pthread_cond_timedwait(&mCondition, &mMutex, &deadline);
            if (error != 0)
                break;
        }
        if (!TestFlags(mask, any)) {
            if (error == EINVAL)
                NX_JASSERTFALSE;
            Unlock();
            return kWaitTimeout;
        }
    }
    uint32_t result = 0;
    if (mode == kEventAutoReset || mode == kEventAutoResetAll) {
        mState &= ~mask;
    } else if (mode == kEventAnyBit) {
        if (mState == 0)
            NX_JASSERTFALSE;
        const uint64_t hits = mState & mask;
        for (uint32_t bit = 0; bit < kEventBitCount; ++bit) {
            if (hits & (1ull << bit)) {
                mState &= ~(1ull << bit);
                result = bit;
                break;
            }
        }
    }
    Unlock();
    return result;
}

Event::Event(int32_t mode) : mData(new LEventData()), mMask(1), mMode(mode) {}

Event::Event(const RCPtr<LEventData>& data, uint32_t bitIndex)
    : mData(data), mMask(bitIndex < kEventBitCount ? (1ull << bitIndex) : 0), mMode(kEventAutoReset)
{
}

Event::~Event()
{
    // Waiters must leave before the data goes.
    while (mWaiters.Get() != 0)
        Set();
}

uint32_t Event::Wait(uint32_t timeoutMs)
{
    mWaiters.Increment();
    const uint32_t result = mData->WaitForFlags(mMask, mMode, timeoutMs);
    mWaiters.Decrement();
    return result;
}

void Event::DetachData()
{
    RCPtr<LEventData> old = mData;
    old->Lock();
    mData = new LEventData();
    mMask = 1;
    old->Unlock();
}

EventPool::EventPool(uint32_t count) : mData(new LEventData())
{
    for (uint32_t i = 0; i < count; ++i) {
        mEvents.emplace_back(new LEvent(mData, i));
        mMask |= i < kEventBitCount ? (1ull << i) : 0;
    }
}

uint32_t EventPool::WaitAny(uint32_t timeoutMs)
{
    return mData->WaitForFlags(mMask, kEventAnyBit, timeoutMs);
}

} // namespace NX
