#include "Utilities/Threading/Thread.h"

#include "Debug/DebugTracer.h"

#include <execinfo.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace NX {

namespace {
constexpr uint32_t kKillWaitMs = 60000;
constexpr int kMaxStackFrames = 64;
// Only the first jobs of the process are traced on entry and completion.
constexpr int kTracedJobRuns = 11;
std::atomic<int> gJobRuns{0};
} // namespace

uint32_t GetTickCount()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

int64_t GetMicrosecondCount()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

Thread::Thread(StartRoutine routine, void* argument) : mRoutine(routine), mArgument(argument) {}

Thread::~Thread()
{
    if (!WaitForDeath(kKillWaitMs))
        NX_JASSERTFALSE;
}

bool Thread::Start()
{
    if (mStarted.Exchange(1) != 0)
        return true;
    mExitCode = 0;
    if (pthread_create(&mId, nullptr, mRoutine, mArgument) == 0)
        return true;
    NX_JASSERTFALSE;
    mId = pthread_t{};
    mExitCode = -1;
    mJoined = true;
    return false;
}

void Thread::Detach()
{
    MutexLock lock(mJoinMutex);
    if (mStarted.Get() == 0 || mJoined)
        return;
    pthread_detach(mId);
    mJoined = true;
    mDetached = true;
}

bool Thread::HasExited() const
{
    if (mStarted.Get() == 0)
        return false;
    if (mDetached)
        return false; // unknown: the thread may still run, and its id is no longer ours to ask about
    if (mJoined)
        return true;
    return pthread_kill(mId, 0) == ESRCH;
}

bool Thread::WaitForDeath(uint32_t timeoutMs)
{
    if (mStarted.Get() == 0) {
        GetDebugTracer().Trace(1, "WaitForDeath called on Thread that never executed.");
        std::fputs("stack trace:", stderr);
        void* frames[kMaxStackFrames];
        const int count = backtrace(frames, kMaxStackFrames);
        if (count > 0) {
            std::fprintf(stderr, " (%d frames)\n", count);
            char** symbols = backtrace_symbols(frames, count);
            for (int i = 0; symbols && i < count; ++i)
                std::fprintf(stderr, "%s\n", symbols[i]);
            free(symbols);
        } else {
            std::fputs(" not available\n", stderr);
        }
        return true;
    }
    if (mJoined)
        return true;
    MutexLock lock(mJoinMutex);
    if (mJoined)
        return true;
    const timespec deadline = MakeDeadline(CLOCK_REALTIME, timeoutMs);
    void* exitValue = nullptr;
    const int result = pthread_timedjoin_np(mId, &exitValue, &deadline);
    if (result == 0) {
        mExitCode = static_cast<int>(reinterpret_cast<std::intptr_t>(exitValue));
        mJoined = true;
        return true;
    }
    if (result == ETIMEDOUT) {
        if (timeoutMs != 0)
            GetDebugTracer().Trace(1, "Thread 0x%x : pthread_timedjoin_np timed out after %u milliseconds",
                static_cast<unsigned>(mId), timeoutMs);
        return false;
    }
    GetDebugTracer().Trace(1, "Thread 0x%x : pthread_timedjoin_np Exited with unexpected error code = %d",
        static_cast<unsigned>(mId), result);
    mJoined = true;
    return true;
}

RetriggerableThreader::RetriggerableThreader(const String& name)
    : mState(std::make_shared<State>()), mThreadState(new std::shared_ptr<State>(mState)),
      mThread(&RetriggerableThreader::Loop, mThreadState), mName(name)
{
    mState->name = name;
    if (!mThread.Start()) {
        delete mThreadState;
        mThreadState = nullptr;
    }
}

RetriggerableThreader::~RetriggerableThreader()
{
    Kill();
    // A job that did not end within the wait keeps the shared state alive
    // itself; the thread runs on detached and frees it when it ends.
    if (!mThread.HasExited())
        mThread.Detach();
}

void* RetriggerableThreader::Loop(void* argument)
{
    std::unique_ptr<std::shared_ptr<State>> state(static_cast<std::shared_ptr<State>*>(argument));
    Run(**state);
    return nullptr;
}

void RetriggerableThreader::Run(State& s)
{
    while (!s.kill) {
        s.triggerEvent.Wait(kWaitInfinite);
        if (s.kill)
            break;
        if (s.worker) {
            const int run = ++gJobRuns;
            if (run <= kTracedJobRuns)
                GetDebugTracer().Trace(-1, "Entering: %s\n", s.worker->ToString().GetCStr());
            s.lastResult = s.worker->ProcessWork(s.param);
            if (gJobRuns.load() <= kTracedJobRuns)
                GetDebugTracer().Trace(-1, "Completed: %s\n", s.worker->ToString().GetCStr());
        } else {
            GetDebugTracer().Trace(1, "RetriggerableThreader (%s) Missing mThreadWorkerRCPtr!!!!\n", s.name.GetCStr());
            if (s.param)
                GetDebugTracer().Trace(1, "  mParamRCPtr->ToString = %s\n", s.param->ToString().GetCStr());
            NX_JASSERTFALSE;
        }
        s.param = nullptr;
        s.worker = nullptr;
        if (s.completionEvent) {
            RCPtr<LEvent> completion = std::move(s.completionEvent);
            s.busy = false;
            completion->Set();
        } else {
            s.busy = false;
        }
    }
    // A job triggered but not yet started when Kill came is dropped here: its
    // references go now (a thread pool's dispatcher job holds the pool itself,
    // so a kept reference would be a cycle), and whoever waits for its
    // completion is released.
    s.param = nullptr;
    s.worker = nullptr;
    if (s.completionEvent) {
        RCPtr<LEvent> completion = std::move(s.completionEvent);
        s.busy = false;
        completion->Set();
    } else {
        s.busy = false;
    }
}

NXRESULT RetriggerableThreader::Trigger(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& param, int priority)
{
    if (mState->kill || IsBusy())
        return NX_E_FAIL;
    mThread.SetPriority(priority);
    mState->worker = worker;
    mState->param = param;
    if (mState->completionEvent) {
        NX_JASSERTFALSE;
        mState->completionEvent = nullptr;
    }
    mState->busy = true;
    return mState->triggerEvent.Set() ? NX_OK : NX_E_FAIL;
}

NXRESULT RetriggerableThreader::TriggerWithCompletion(const RCPtr<LThreadWorker>& worker,
    const RCPtr<LRefCountedObject>& param, const RCPtr<LEvent>& completion, int priority)
{
    if (mState->kill || IsBusy())
        return NX_E_FAIL;
    mThread.SetPriority(priority);
    mState->worker = worker;
    mState->param = param;
    mState->completionEvent = completion;
    if (completion)
        completion->Reset();
    mState->busy = true;
    return mState->triggerEvent.Set() ? NX_OK : NX_E_FAIL;
}

bool RetriggerableThreader::IsBusy()
{
    if (mState->busy && mThread.HasExited())
        mState->busy = false;
    return mState->busy;
}

void RetriggerableThreader::Kill()
{
    mState->kill = true;
    mState->triggerEvent.Set();
    if (!mThread.WaitForDeath(mKillWaitMs)) {
        GetDebugTracer().Trace(1, "RetriggerableThreader::Kill() WaitForDeath failed (name = %s)", mName.GetCStr());
        NX_JASSERTFALSE;
    }
}

} // namespace NX
