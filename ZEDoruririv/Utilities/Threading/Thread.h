#pragma once
// POSIX threads with a timed join, the job interface, and the long-lived
// worker that runs one job per trigger. Threads carry no names and
// priorities have no effect.

#include "ObjectBase/Mutex.h"
#include "Utilities/Storage/StringT.h"
#include "Utilities/Threading/Event.h"

#include <pthread.h>

#include <atomic>
#include <memory>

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
    // Lets a thread that would not end run on by itself: nothing waits for
    // it any more, and its resources go when it ends.
    void Detach();

private:
    pthread_t mId{};
    int mExitCode = -2;
    StartRoutine mRoutine;
    void* mArgument;
    AtomicCounter mStarted;
    std::atomic<bool> mJoined{false};
    std::atomic<bool> mDetached{false};
    Mutex mJoinMutex;
};

class LThreadWorker : public virtual LRefCountedObject {
public:
    virtual NXRESULT ProcessWork(RCPtr<LRefCountedObject>& param) = 0;
};

// Controlled by one thread at a time (the thread pool calls it under its
// mutex); the worker thread only clears busy when a job ends, before it sets
// the completion event. What the worker thread uses lives in a state shared
// with it, so a job that outlives Kill's wait (and the threader) still runs
// on valid members and lets them go when it ends.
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
    NXRESULT GetLastResult() const { return mState->lastResult; }
    // How long Kill waits for a running job; 60 s unless a test shortens it.
    void SetKillWait(uint32_t milliseconds) { mKillWaitMs = milliseconds; }

private:
    struct State {
        Event triggerEvent{kEventAutoReset};
        RCPtr<LEvent> completionEvent;
        std::atomic<bool> busy{false};
        std::atomic<bool> kill{false};
        RCPtr<LThreadWorker> worker;
        RCPtr<LRefCountedObject> param;
        std::atomic<NXRESULT> lastResult{0};
        String name;
    };

    static void* Loop(void* state);
    static void Run(State& state);

    std::shared_ptr<State> mState;
    std::shared_ptr<State>* mThreadState; // the thread's own reference, handed over at start
    Thread mThread;
    uint32_t mKillWaitMs = 60000;
    String mName;
};

} // namespace NX
