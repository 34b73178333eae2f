#include "Utilities/Threading/Event.h"
#include "Utilities/Threading/Thread.h"
#include "Utilities/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(NXEvent, WaitModes)
{
    NX::Event autoReset(NX::kEventAutoReset);
    EXPECT_EQ(autoReset.Wait(0), NX::kWaitTimeout);
    autoReset.Set();
    EXPECT_EQ(autoReset.Wait(0), 0u);
    EXPECT_EQ(autoReset.Wait(0), NX::kWaitTimeout);

    NX::TrafficLight light;
    light.Set();
    EXPECT_TRUE(light.IsSet());
    EXPECT_TRUE(light.IsSet());

    NX::RCPtr<NX::LEventData> data(new NX::LEventData());
    NX::Event bit0(data, 0);
    NX::Event bit5(data, 5);
    NX::Event tooHigh(data, 64);
    EXPECT_FALSE(tooHigh.Set());
    EXPECT_EQ(tooHigh.Wait(0), NX::kWaitFailed);
    bit5.Set();
    EXPECT_EQ(data->WaitForFlags(1ull | (1ull << 5), NX::kEventAnyBit, 0), 5u);
    EXPECT_EQ(bit5.Wait(0), NX::kWaitTimeout);
}

TEST(NXEvent, SetFromAnotherThreadWakesTheWaiter)
{
    NX::Event event(NX::kEventAutoReset);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.Set();
    });
    EXPECT_EQ(event.Wait(5000), 0u);
    setter.join();
}

class CountingJob : public NX::LThreadWorker {
public:
    CountingJob(std::atomic<int>& runs, std::mutex& lock, std::set<std::thread::id>& threads, std::atomic<int>& active,
        std::atomic<int>& peak)
        : mRuns(runs), mLock(lock), mThreads(threads), mActive(active), mPeak(peak)
    {
    }
    NX::NXRESULT ProcessWork(NX::RCPtr<NX::LRefCountedObject>&) override
    {
        const int now = ++mActive;
        int seen = mPeak.load();
        while (now > seen && !mPeak.compare_exchange_weak(seen, now)) {
        }
        {
            std::lock_guard<std::mutex> guard(mLock);
            mThreads.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --mActive;
        ++mRuns;
        return NX::NX_OK;
    }
    std::atomic<int>& mRuns;
    std::mutex& mLock;
    std::set<std::thread::id>& mThreads;
    std::atomic<int>& mActive;
    std::atomic<int>& mPeak;
};

TEST(NXThreadPool, RunsEveryTaskOnItsWorkers)
{
    struct Case {
        uint32_t workers;
        int tasks;
    };
    for (const Case& c : {Case{1, 10}, Case{3, 40}, Case{4, 25}}) {
        std::atomic<int> runs{0};
        std::atomic<int> active{0};
        std::atomic<int> peak{0};
        std::mutex lock;
        std::set<std::thread::id> threads;
        {
            NX::RCPtr<NX::LThreadPool> pool(new NX::LThreadPool(c.workers, 7));
            for (int i = 0; i < c.tasks; ++i)
                pool->AddWork(NX::RCPtr<NX::LThreadWorker>(new CountingJob(runs, lock, threads, active, peak)),
                    NX::RCPtr<NX::LRefCountedObject>(), i % 3);
            for (int wait = 0; wait < 5000 && runs.load() < c.tasks; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pool->Stop();
        }
        EXPECT_EQ(runs.load(), c.tasks) << c.workers;
        EXPECT_LE(threads.size(), c.workers);
        EXPECT_LE(peak.load(), static_cast<int>(c.workers));
    }
}

class GateJob : public NX::LThreadWorker {
public:
    GateJob(NX::TrafficLight& started, NX::TrafficLight& gate, std::vector<int>& order, std::mutex& lock, int id)
        : mStarted(started), mGate(gate), mOrder(order), mLock(lock), mId(id)
    {
    }
    NX::NXRESULT ProcessWork(NX::RCPtr<NX::LRefCountedObject>&) override
    {
        mStarted.Set();
        mGate.Wait(NX::kWaitInfinite);
        std::lock_guard<std::mutex> guard(mLock);
        mOrder.push_back(mId);
        return NX::NX_OK;
    }
    NX::TrafficLight& mStarted;
    NX::TrafficLight& mGate;
    std::vector<int>& mOrder;
    std::mutex& mLock;
    int mId;
};

TEST(NXThreadPool, SingleWorkerRunsQueuedJobsByPriorityThenOldestFirst)
{
    NX::TrafficLight started;
    NX::TrafficLight gate;
    NX::TrafficLight open;
    open.Set();
    std::vector<int> order;
    std::mutex lock;
    NX::RCPtr<NX::LThreadPool> pool(new NX::LThreadPool(1, 7));
    pool->AddWork(NX::RCPtr<NX::LThreadWorker>(new GateJob(started, gate, order, lock, 0)), nullptr, 0);
    started.Wait(5000);
    const int priorities[] = {1, 5, 5};
    for (int i = 0; i < 3; ++i)
        pool->AddWork(NX::RCPtr<NX::LThreadWorker>(new GateJob(started, open, order, lock, i + 1)), nullptr, priorities[i]);
    gate.Set();
    for (int wait = 0; wait < 5000; ++wait) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (order.size() == 4)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pool->Stop();
    EXPECT_EQ(order, (std::vector<int>{0, 2, 3, 1}));
}

TEST(NXThreadPool, StopDropsQueuedJobsAndShutsDownCleanly)
{
    NX::TrafficLight started;
    NX::TrafficLight gate;
    std::vector<int> order;
    std::mutex lock;
    NX::RCPtr<NX::LThreadPool> pool(new NX::LThreadPool(2, 7));
    for (int i = 0; i < 2; ++i)
        pool->AddWork(NX::RCPtr<NX::LThreadWorker>(new GateJob(started, gate, order, lock, i)), nullptr, 0);
    started.Wait(5000);
    for (int i = 2; i < 8; ++i)
        pool->AddWork(NX::RCPtr<NX::LThreadWorker>(new GateJob(started, gate, order, lock, i)), nullptr, 0);
    EXPECT_GT(pool->GetQueuedCount(), 0u);
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate.Set();
    });
    pool->Stop();
    opener.join();
    pool->AddWork(NX::RCPtr<NX::LThreadWorker>(new GateJob(started, gate, order, lock, 99)), nullptr, 0);
    pool = nullptr;
    for (int id : order)
        EXPECT_LT(id, 2) << "a queued job ran after Stop";
}

class RecordingWorker : public NX::LThreadWorker {
public:
    explicit RecordingWorker(NX::TrafficLight* gate = nullptr) : mGate(gate) {}
    NX::NXRESULT ProcessWork(NX::RCPtr<NX::LRefCountedObject>&) override
    {
        if (mGate)
            mGate->Wait(NX::kWaitInfinite);
        ++runs;
        return 7;
    }
    std::atomic<int> runs{0};
    NX::TrafficLight* mGate;
};

TEST(NXRetriggerableThreader, OneJobAtATimeAndNoneAfterKill)
{
    NX::TrafficLight gate;
    NX::RCPtr<RecordingWorker> worker(new RecordingWorker(&gate));
    NX::RCPtr<NX::LEvent> done(new NX::LEvent(true));
    NX::RetriggerableThreader threader(NX::String("test"));
    EXPECT_EQ(threader.TriggerWithCompletion(NX::RCPtr<NX::LThreadWorker>(worker), nullptr, done, 0), NX::NX_OK);
    EXPECT_EQ(threader.Trigger(NX::RCPtr<NX::LThreadWorker>(worker), nullptr, 0), NX::NX_E_FAIL);
    gate.Set();
    EXPECT_EQ(done->Wait(5000), 0u);
    EXPECT_FALSE(threader.IsBusy());
    EXPECT_EQ(threader.GetLastResult(), 7);
    EXPECT_EQ(worker->runs.load(), 1);
    threader.Kill();
    EXPECT_EQ(threader.Trigger(NX::RCPtr<NX::LThreadWorker>(worker), nullptr, 0), NX::NX_E_FAIL);
}

class StuckWorker : public NX::LThreadWorker {
public:
    NX::NXRESULT ProcessWork(NX::RCPtr<NX::LRefCountedObject>&) override
    {
        entered->Set();
        gate.Wait(NX::kWaitInfinite);
        ++runs;
        return 3;
    }
    NX::RCPtr<NX::LEvent> entered{new NX::LEvent(false)};
    NX::TrafficLight gate;
    std::atomic<int> runs{0};
};

TEST(NXRetriggerableThreader, AJobOutlivingKillsWaitRunsOnAfterTheThreaderIsGone)
{
    NX::RCPtr<StuckWorker> worker(new StuckWorker);
    NX::RCPtr<NX::LEvent> done(new NX::LEvent(false));
    {
        NX::RetriggerableThreader threader(NX::String("stuck"));
        threader.SetKillWait(20);
        ASSERT_EQ(threader.TriggerWithCompletion(NX::RCPtr<NX::LThreadWorker>(worker), nullptr, done, 0), NX::NX_OK);
        ASSERT_EQ(worker->entered->Wait(5000), 0u);
        // Kill's wait gives up and the threader is destroyed under the job.
    }
    EXPECT_EQ(worker->runs.load(), 0);
    worker->gate.Set();
    // The job finishes on the state it shares with its thread, drops the
    // worker and then signals completion.
    ASSERT_EQ(done->Wait(5000), 0u);
    EXPECT_EQ(worker->runs.load(), 1);
    EXPECT_EQ(worker->GetRefCount(), 1);
}

TEST(NXThread, StartsOnceAndNeverStartedThreadsCountAsGone)
{
    static std::atomic<int> started{0};
    started = 0;
    NX::Thread thread([](void*) -> void* {
        ++started;
        return nullptr;
    }, nullptr);
    EXPECT_FALSE(thread.HasExited());
    EXPECT_TRUE(thread.Start());
    EXPECT_TRUE(thread.Start());
    EXPECT_TRUE(thread.WaitForDeath(5000));
    EXPECT_EQ(started.load(), 1);
    EXPECT_TRUE(thread.HasExited());

    NX::Thread never([](void*) -> void* { return nullptr; }, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(never.WaitForDeath(0));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("WaitForDeath called on Thread that never executed."), std::string::npos);
}

TEST(NXStopwatch, StoppedWatchKeepsItsTime)
{
    NX::Stopwatch watch;
    watch.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    watch.Stop();
    const int64_t elapsed = watch.GetElapsedMicroseconds();
    EXPECT_GE(elapsed, 2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(watch.GetElapsedMicroseconds(), elapsed);
}

TEST(NXReuseAllocator, ReusesFreedBlocksAndPassesForeignSizesThrough)
{
    NX::ReuseAllocator<double, 4> allocator(true);
    void* a = allocator.Allocate(sizeof(double));
    allocator.Free(a);
    void* b = allocator.Allocate(sizeof(double));
    EXPECT_EQ(a, b);
    EXPECT_EQ(allocator.GetIndex(b), 0);
    void* foreign = allocator.Allocate(100);
    allocator.Free(foreign);
    allocator.Free(b);
}

} // namespace
