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

bool Thread::HasExited() const
{
    if (mStarted.Get() == 0)
        return false;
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

RetriggerableThreader::RetriggerableThreader(const String& name) : mThread(&RetriggerableThreader::Loop, this), mName(name)
{
    mThread.Start();
}

RetriggerableThreader::~RetriggerableThreader()
{
    Kill();
    // The thread has ended (or the wait gave up after its limit); members go now.
}

void* RetriggerableThreader::Loop(void* self)
{
    static_cast<RetriggerableThreader*>(self)->Run();
    return nullptr;
}

void RetriggerableThreader::Run()
{
    while (!mKill) {
        mTriggerEvent.Wait(kWaitInfinite);
        if (mKill)
            break;
        if (mThreadWorkerRCPtr) {
            const int run = ++gJobRuns;
            if (run <= kTracedJobRuns)
                GetDebugTracer().Trace(-1, "Entering: %s\n", mThreadWorkerRCPtr->ToString().GetCStr());
            mLastResult = mThreadWorkerRCPtr->ProcessWork(mParamRCPtr);
            if (gJobRuns.load() <= kTracedJobRuns)
                GetDebugTracer().Trace(-1, "Completed: %s\n", mThreadWorkerRCPtr->ToString().GetCStr());
        } else {
            GetDebugTracer().Trace(1, "RetriggerableThreader (%s) Missing mThreadWorkerRCPtr!!!!\n", mName.GetCStr());
            if (mParamRCPtr)
                GetDebugTracer().Trace(1, "  mParamRCPtr->ToString = %s\n", mParamRCPtr->ToString().GetCStr());
            NX_JASSERTFALSE;
        }
        mParamRCPtr = nullptr;
        mThreadWorkerRCPtr = nullptr;
        if (mCompletionEvent) {
            RCPtr<LEvent> completion = std::move(mCompletionEvent);
            mBusy = false;
            completion->Set();
        } else {
            mBusy = false;
        }
    }
}

NXRESULT RetriggerableThreader::Trigger(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& param, int priority)
{
    if (mKill || IsBusy())
        return NX_E_FAIL;
    mThread.SetPriority(priority);
    mThreadWorkerRCPtr = worker;
    mParamRCPtr = param;
    if (mCompletionEvent) {
        NX_JASSERTFALSE;
        mCompletionEvent = nullptr;
    }
    mBusy = true;
    return mTriggerEvent.Set() ? NX_OK : NX_E_FAIL;
}

NXRESULT RetriggerableThreader::TriggerWithCompletion(const RCPtr<LThreadWorker>& worker,
    const RCPtr<LRefCountedObject>& param, const RCPtr<LEvent>& completion, int priority)
{
    if (mKill || IsBusy())
        return NX_E_FAIL;
    mThread.SetPriority(priority);
    mThreadWorkerRCPtr = worker;
    mParamRCPtr = param;
    mCompletionEvent = completion;
    if (completion)
        completion->Reset();
    mBusy = true;
    return mTriggerEvent.Set() ? NX_OK : NX_E_FAIL;
}

bool RetriggerableThreader::IsBusy()
{
    if (mBusy && mThread.HasExited())
        mBusy = false;
    return mBusy;
}

void RetriggerableThreader::Kill()
{
    mKill = true;
    mTriggerEvent.Set();
    if (!mThread.WaitForDeath(kKillWaitMs)) {
        GetDebugTracer().Trace(1, "RetriggerableThreader::Kill() WaitForDeath failed (name = %s)", mName.GetCStr());
        NX_JASSERTFALSE;
    }
}

} // namespace NX
