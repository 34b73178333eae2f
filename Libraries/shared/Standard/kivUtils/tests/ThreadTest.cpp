#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"

#include "kivUtils/SpinLock.h"
#include "kivUtils/Thread.h"
#include "kivUtils/platform/Scheduling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace thread_test {

using kiv::platform::SchedulingConfig;

constexpr SchedulingConfig kDesktop{false, true};
constexpr SchedulingConfig kDesktopRealtimeOff{false, false};
constexpr SchedulingConfig kUnit{true, true};

// Policy and priority of the calling thread.
std::pair<int, int> currentScheduling()
{
    int policy = -1;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    return {policy, param.sched_priority};
}

// A scheduler that refuses what the test says and records what it was asked.
class FakeScheduler : public kiv::platform::SchedulerBackend
{
public:
    struct Call
    {
        int policy;
        int priority;
    };
    int fifoError = 0;
    int anyError = 0;
    std::vector<int> cpus{0, 1};
    std::vector<Call> calls;

    int setSchedParam(pthread_t, int policy, int priority) override
    {
        calls.push_back({policy, priority});
        if (anyError)
            return anyError;
        return policy == SCHED_FIFO ? fifoError : 0;
    }
    int priorityMin(int) override { return 1; }
    int priorityMax(int) override { return 99; }
    int setAffinity(pthread_t, const cpu_set_t&) override { return anyError; }
    int getAffinity(pthread_t, cpu_set_t&) override { return 0; }
    std::vector<int> usableCpus() override { return cpus; }
};

TEST(Scheduling, LevelsMapOntoFixedPolicies)
{
    struct Case
    {
        int level;
        int fifoMax;
        int policy;
        int priority;
    };
    const Case cases[] = {
        {-1, 99, SCHED_BATCH, 0}, {0, 99, SCHED_BATCH, 0},  {5, 99, SCHED_BATCH, 0},
        {8, 99, SCHED_BATCH, 0},  {9, 99, SCHED_FIFO, 41},  {10, 99, SCHED_FIFO, 45},
        {11, 99, SCHED_FIFO, 49}, {20, 99, SCHED_FIFO, 49}, {9, 30, SCHED_FIFO, 25},
    };
    for (const Case& c : cases) {
        const auto choice = kiv::platform::schedulingForLevel(c.level, 1, c.fifoMax);
        EXPECT_EQ(choice.policy, c.policy) << "level " << c.level;
        EXPECT_EQ(choice.priority, c.priority) << "level " << c.level;
    }
}

TEST(Scheduling, UnitIsDecidedByRootAndProductCode)
{
    struct Case
    {
        const char* root;
        const char* realtime;
        bool productCode;
        bool onUnit;
        bool realtimeEnabled;
    };
    const Case cases[] = {
        {nullptr, nullptr, true, true, true},   {"", nullptr, true, true, true},
        {"/tmp/x", nullptr, true, false, true}, {nullptr, nullptr, false, false, true},
        {nullptr, "off", false, false, false},  {nullptr, "OFF", false, false, false},
        {nullptr, "0", true, true, false},      {nullptr, "on", false, false, true},
    };
    for (const Case& c : cases) {
        const SchedulingConfig config =
            kiv::platform::decideSchedulingConfig(c.root, c.realtime, c.productCode);
        EXPECT_EQ(config.onUnit, c.onUnit) << (c.root ? c.root : "(unset)") << " " << c.productCode;
        EXPECT_EQ(config.realtimeEnabled, c.realtimeEnabled) << (c.realtime ? c.realtime : "(unset)");
    }
}

TEST(Scheduling, RefusedRealtimeFallsBackWithOneWarning)
{
    struct Case
    {
        const char* name;
        SchedulingConfig config;
        int level;
        std::vector<int> expectedPolicies; // per request, in call order
        int expectedWarnings;
    };
    const std::vector<Case> cases = {
        {"refused", kDesktop, 10, {SCHED_FIFO, SCHED_OTHER, SCHED_FIFO, SCHED_OTHER}, 1},
        {"switched off", kDesktopRealtimeOff, 10, {SCHED_OTHER, SCHED_OTHER}, 0},
        {"batch level", kDesktop, 5, {SCHED_BATCH, SCHED_BATCH}, 0},
    };
    for (const Case& c : cases) {
        FakeScheduler fake;
        fake.fifoError = EPERM;
        const kiv::platform::ScopedSchedulingOverride scope(&fake, c.config);
        kiv::testing::LogCapture capture;
        kiv::Thread::setNativePriority(pthread_self(), c.level);
        kiv::Thread::setNativePriority(pthread_self(), c.level);
        std::vector<int> policies;
        for (const auto& call : fake.calls)
            policies.push_back(call.policy);
        EXPECT_EQ(policies, c.expectedPolicies) << c.name;
        EXPECT_EQ(capture.count(QtWarningMsg), c.expectedWarnings) << c.name;
    }
}

TEST(Scheduling, RealtimeRequestOnThisMachineDoesNotFail)
{
    const kiv::platform::ScopedSchedulingOverride scope(&kiv::platform::linuxSchedulerBackend(), kDesktop);
    kiv::testing::LogCapture capture;
    std::pair<int, int> first;
    std::pair<int, int> second;
    std::thread worker([&] {
        kiv::Thread::setNativePriority(pthread_self(), 10);
        first = currentScheduling();
        kiv::Thread::setNativePriority(pthread_self(), 11);
        second = currentScheduling();
    });
    worker.join();
    if (first.first == SCHED_FIFO) {
        // A privileged machine grants it.
        EXPECT_EQ(first.second, 45);
        EXPECT_EQ(second.second, 49);
        EXPECT_EQ(capture.count(QtWarningMsg), 0);
    } else {
        EXPECT_EQ(first.first, SCHED_OTHER);
        EXPECT_EQ(second.first, SCHED_OTHER);
        EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("Real-time scheduling")), 1);
    }
}

TEST(Scheduling, MissingCpuWrapsOntoAnExistingOneWithOneWarning)
{
    const kiv::platform::ScopedSchedulingOverride scope(&kiv::platform::linuxSchedulerBackend(), kDesktop);
    const std::vector<int> usable = kiv::platform::linuxSchedulerBackend().usableCpus();
    ASSERT_FALSE(usable.empty());
    const int count = int(usable.size());

    struct Case
    {
        int requested;
        int expected;
    };
    const Case cases[] = {
        {1023, usable[std::size_t(1023 % count)]},
        {1024, usable[std::size_t(1024 % count)]},
        {usable.back(), usable.back()},
        {-1, usable[std::size_t(count - 1)]},
    };
    kiv::testing::LogCapture capture;
    for (const Case& c : cases) {
        std::vector<int> pinned;
        std::thread worker([&] {
            setCurrentThreadAffinity(c.requested);
            cpu_set_t set;
            CPU_ZERO(&set);
            pthread_getaffinity_np(pthread_self(), sizeof(set), &set);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &set))
                    pinned.push_back(cpu);
            }
        });
        worker.join();
        EXPECT_EQ(pinned, std::vector<int>{c.expected}) << "requested " << c.requested;
    }
    EXPECT_EQ(capture.count(QtWarningMsg), 1);
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("not available")), 1);
}

TEST(SchedulingDeathTest, FailuresOnTheUnitAreFatal)
{
    struct Case
    {
        int error;
        const char* message;
    };
    const Case cases[] = {
        {EPERM, "The caller does not have appropriate privileges"},
        {ESRCH, "No thread with the ID thread could be found"},
        {EINVAL, "policy is not a recognized policy"},
        {EAGAIN, "Failed to set thread priority"},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                FakeScheduler fake;
                fake.anyError = c.error;
                const kiv::platform::ScopedSchedulingOverride scope(&fake, kUnit);
                kiv::Thread::setNativePriority(pthread_self(), 10);
            },
            c.message);
    }
}

TEST(SchedulingDeathTest, AffinityOutsideTheCpuSetIsFatalOnTheUnit)
{
    EXPECT_DEATH(
        {
            const kiv::platform::ScopedSchedulingOverride scope(&kiv::platform::linuxSchedulerBackend(),
                                                                kUnit);
            setCurrentThreadAffinity(1024);
        },
        "Failed setting CPU Affinity");
}

// Records what the thread saw of itself.
class Probe : public kiv::Thread
{
public:
    ~Probe() override { stop(); }
    std::atomic<int> policy{-1};
    std::atomic<int> runs{0};
    std::atomic<int> active{0};
    std::atomic<int> maxActive{0};
    std::atomic<bool> loopUntilStopped{false};
    std::atomic<int> throwKind{0}; // 1 std::exception, 2 ThreadInterrupted
    std::atomic<bool> stopItself{false};

protected:
    void run() override
    {
        policy = currentScheduling().first;
        const int now = ++active;
        int seen = maxActive.load();
        while (now > seen && !maxActive.compare_exchange_weak(seen, now)) {
        }
        ++runs;
        if (stopItself)
            stop();
        while (loopUntilStopped && !waitForStop(std::chrono::milliseconds(50))) {
        }
        --active;
        if (throwKind == 1)
            throw std::runtime_error("boom");
        if (throwKind == 2)
            throw kiv::ThreadInterrupted{};
    }
};

TEST(Thread, StartKeepingTheLevelRunsUnderBatch)
{
    Probe probe;
    probe.start(kiv::Thread::kKeepPriority);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return probe.state() == kiv::Thread::Finished; }));
    EXPECT_EQ(probe.policy.load(), SCHED_BATCH);
    EXPECT_EQ(probe.priority(), 0);
}

TEST(Thread, StopReturnsTrueInEveryState)
{
    Probe never;
    EXPECT_TRUE(never.stop());
    EXPECT_EQ(never.state(), kiv::Thread::Idle);

    Probe finished;
    finished.start();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return finished.state() == kiv::Thread::Finished; }));
    EXPECT_TRUE(finished.stop());
    EXPECT_EQ(finished.state(), kiv::Thread::Idle);

    Probe running;
    running.loopUntilStopped = true;
    running.start();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return running.runs == 1; }));
    EXPECT_EQ(running.state(), kiv::Thread::Running);
    EXPECT_TRUE(running.stop());
    EXPECT_EQ(running.state(), kiv::Thread::Idle);
    EXPECT_EQ(running.active.load(), 0);
}

TEST(Thread, SecondStartStopsAndJoinsTheFirst)
{
    Probe probe;
    probe.loopUntilStopped = true;
    probe.start();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return probe.runs == 1; }));
    probe.start();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return probe.runs == 2; }));
    EXPECT_EQ(probe.maxActive.load(), 1);
    probe.stop();
}

TEST(Thread, EscapingExceptionsEndTheRunQuietlyOrWithAWarning)
{
    struct Case
    {
        int kind;
        int warnings;
    };
    for (const Case c : {Case{1, 1}, Case{2, 0}}) {
        kiv::testing::LogCapture capture;
        Probe probe;
        probe.throwKind = c.kind;
        probe.start();
        ASSERT_TRUE(kiv::testing::waitFor([&] { return probe.state() == kiv::Thread::Finished; }));
        EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("general exception in _run()")), c.warnings);
        EXPECT_TRUE(probe.stop());
    }
}

TEST(Thread, StopFromTheThreadItselfIsRefusedWithAWarning)
{
    kiv::testing::LogCapture capture;
    Probe probe;
    probe.stopItself = true;
    probe.start();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return probe.state() == kiv::Thread::Finished; }));
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("caught exception stopping the thread")), 1);
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("Probe")), 1);
    EXPECT_TRUE(probe.stop());
    EXPECT_EQ(probe.state(), kiv::Thread::Idle);
}

class RecordingInitializer : public kiv::Thread::ThreadInitializer
{
public:
    struct Event
    {
        bool started;
        int tag;
        std::thread::id thread;
    };
    void threadStarted(int tag) override { record(true, tag); }
    void threadFinished(int tag) override { record(false, tag); }
    std::vector<Event> events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }

private:
    void record(bool started, int tag)
    {
        std::lock_guard<std::mutex> lock(mutex);
        list.push_back({started, tag, std::this_thread::get_id()});
    }
    std::mutex mutex;
    std::vector<Event> list;
};

class ThreadIdProbe : public kiv::Thread
{
public:
    ~ThreadIdProbe() override { stop(); }
    std::thread::id ranOn;

protected:
    void run() override { ranOn = std::this_thread::get_id(); }
};

TEST(Thread, InitializerHooksRunOnTheThreadAroundTheBody)
{
    const auto initializer = kiv::makeRef<RecordingInitializer>();
    kiv::Thread::setThreadInitializer(initializer);
    ThreadIdProbe probe;
    probe.setTag(7);
    probe.start();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return initializer->events().size() == 2; }));
    probe.stop();
    kiv::Thread::setThreadInitializer(nullptr);

    const auto events = initializer->events();
    EXPECT_TRUE(events[0].started);
    EXPECT_FALSE(events[1].started);
    for (const auto& e : events) {
        EXPECT_EQ(e.tag, 7);
        EXPECT_EQ(e.thread, probe.ranOn);
    }
}

TEST(SpinLock, SecondLockOnTheSameThreadProceedsAndOnlyTheOuterUnlockFrees)
{
    SpinLock lock;
    ASSERT_TRUE(lock.lock());
    EXPECT_FALSE(lock.lock()); // already ours: no unlock for this one

    // The other thread notes, once inside, whether this one had let go: a
    // lock that admitted it early would show "not yet released".
    std::atomic<bool> trying{false}, released{false}, otherGotIt{false}, enteredAfterRelease{false};
    std::thread other([&] {
        trying = true;
        const SpinLock::Locker locker(lock);
        enteredAfterRelease = released.load();
        otherGotIt = true;
    });
    while (!trying)
        std::this_thread::yield();
    EXPECT_FALSE(otherGotIt.load());
    released = true;
    lock.unlock();
    other.join();
    EXPECT_TRUE(otherGotIt.load());
    EXPECT_TRUE(enteredAfterRelease.load());
    EXPECT_FALSE(lock.isHeld());
}

TEST(SpinLock, UnlockingAFreeLockThrows)
{
    SpinLock lock;
    try {
        lock.unlock();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "testAndSetOrdered failed in SpinLock::unlock");
    }
}

TEST(SpinLock, NestedLockersUnlockOnce)
{
    SpinLock lock;
    {
        const SpinLock::Locker outer(lock);
        {
            const SpinLock::Locker inner(lock);
            EXPECT_TRUE(lock.isHeldByCurrentThread());
        }
        EXPECT_TRUE(lock.isHeldByCurrentThread());
    }
    EXPECT_FALSE(lock.isHeld());
}

} // namespace thread_test
