#pragma once
// POSIX threads with a timed join, the job interface, and the long-lived
// worker that runs one job per trigger. Threads carry no names and
// priorities have no effect.

#include "ObjectBase/Mutex.h"
#include "Utilities/Storage/StringT.h"
#include "Utilities/Threading/Event.h"

#include <pthread.h>

#include <atomic>

namespace NX {

uint32_t GetTickCount();
int64_t GetMicrosecondCount();

class Stopwatch {
public:
    void Reset() { mStart = mStop = 0; mRunning = false; }
    void Start() { mStart = GetMicrosecondCount(); mRunning = true; }
    void Stop() { mStop = GetMicrosecondCount(); mRunning = false; }
    int64_t GetElapsedMicroseconds() const { return (mRunning ? GetMicrosecondCount() : mStop) - mStart; }

private:
    int64_t mStart = 0;
    int64_t mStop = 0;
    bool mRunning = false;
};

class Thread {
public:
    using StartRoutine = void* (*)(void*);
    Thread(StartRoutine routine, void* argument);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Start();
    int SetPriority(int) { return 0; }
    int Prepare() { return 0; }
    bool HasExited() const;
    int GetExitCode() const { return mExitCode; }
    bool WaitForDeath(uint32_t timeoutMs);

private:
    pthread_t mId{};
    int mExitCode = -2;
    StartRoutine mRoutine;
    void* mArgument;
    AtomicCounter mStarted;
    std::atomic<bool> mJoined{false};
    Mutex mJoinMutex;
};

class LThreadWorker : public virtual LRefCountedObject {
public:
    virtual NXRESULT ProcessWork(RCPtr<LRefCountedObject>& param) = 0;
};

// Controlled by one thread at a time (the thread pool calls it under its
// mutex); the worker thread only clears busy when a job ends, before it sets
// the completion event.
class RetriggerableThreader : public IStringable {
public:
    explicit RetriggerableThreader(const String& name);
    virtual ~RetriggerableThreader();

    NXRESULT Trigger(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& param, int priority);
    NXRESULT TriggerWithCompletion(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& param,
        const RCPtr<LEvent>& completion, int priority);
    bool IsBusy();
    void Kill();
    String ToString() const override { return mName; }
    void SetName(const String& name) { mName = name; }
    NXRESULT GetLastResult() const { return mLastResult; }

private:
    static void* Loop(void* self);
    void Run();

    Thread mThread;
    Event mTriggerEvent{kEventAutoReset};
    RCPtr<LEvent> mCompletionEvent;
    std::atomic<bool> mBusy{false};
    std::atomic<bool> mKill{false};
    RCPtr<LThreadWorker> mThreadWorkerRCPtr;
    RCPtr<LRefCountedObject> mParamRCPtr;
    NXRESULT mLastResult = 0;
    String mName;
};

} // namespace NX
