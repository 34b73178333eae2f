#include "Orvane/FreezeDetector.h"
#include "Orvane/tests/TestApplication.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <mutex>

using namespace kivFreezeDetector;

namespace
{
// Drives the checker by hand, one call per simulated second, on the test thread.
struct ManualChecker
{
    ManualChecker()
    {
        controller.setFreezeHandler([this](const ProbeList& probes) { reports.append(probes); });
    }
    void add(const ProbePtr& probe) { checker.addProbe(probe); }
    void seconds(int n)
    {
        for (int i = 0; i < n; ++i)
            checker.onCheckInterval();
    }
    Controller controller;
    FreezeChecker checker{&controller};
    QList<ProbeList> reports;
};
} // namespace

TEST(FreezeDetector, ReportedOnlyAfterMoreThanTheTimeout)
{
    ManualChecker manual;
    ProbePtr probe(new Probe(kProbeTimeoutMs));
    probe->setObjectName("Main_probe");
    manual.add(probe);
    manual.seconds(1); // first check: lastSeen -1 -> 0 counts as a change
    manual.seconds(60);
    EXPECT_TRUE(manual.reports.isEmpty()) << "60 s silent is not yet frozen";
    manual.seconds(1);
    ASSERT_EQ(manual.reports.size(), 1);
    EXPECT_EQ(manual.reports.first(), ProbeList{probe});
    manual.seconds(1);
    EXPECT_EQ(manual.reports.size(), 2) << "reported again every check while frozen";
    probe->answer();
    manual.seconds(1);
    EXPECT_EQ(manual.reports.size(), 2) << "alive again from the check that saw it move";
}

TEST(FreezeDetector, AnsweredProbeIsNeverReported)
{
    ManualChecker manual;
    ProbePtr probe(new Probe(kProbeTimeoutMs));
    manual.add(probe);
    for (int i = 0; i < 200; ++i) {
        probe->answer();
        manual.seconds(1);
    }
    EXPECT_TRUE(manual.reports.isEmpty());
}

TEST(FreezeDetector, FrozenProbesComeInOneCallInOrder)
{
    ManualChecker manual;
    ProbePtr first(new Probe(3000));
    ProbePtr second(new Probe(3000));
    ProbePtr alive(new Probe(3000));
    manual.add(first);
    manual.add(alive);
    manual.add(second);
    for (int i = 0; i < 5; ++i) {
        alive->answer();
        manual.seconds(1);
    }
    ASSERT_EQ(manual.reports.size(), 1);
    EXPECT_EQ(manual.reports.first(), (ProbeList{first, second}));
}

TEST(FreezeDetector, DroppedProbeLeavesWithoutReport)
{
    ManualChecker manual;
    ProbePtr probe(new Probe(1000));
    manual.add(probe);
    manual.seconds(1);
    EXPECT_EQ(manual.checker.probeCount(), 1);
    probe.reset();
    manual.seconds(5);
    EXPECT_EQ(manual.checker.probeCount(), 0);
    EXPECT_TRUE(manual.reports.isEmpty());
}

TEST(FreezeDetector, ThreadPoolProbeQueuesOneTaskPerPoolThread)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    ThreadPoolProbe probe(kProbeTimeoutMs, &pool);
    probe.onTriggerPing();
    pool.waitForDone();
    EXPECT_EQ(probe.counter.loadAcquire(), 4);

    // With every pool thread blocked the pings stay queued and the counter stands still.
    // Once all four blockers run, no pool thread is left for a ping.
    QSemaphore started, release;
    for (int i = 0; i < 4; ++i)
        pool.start([&started, &release] {
            started.release();
            release.acquire();
        });
    started.acquire(4);
    probe.onTriggerPing();
    EXPECT_EQ(probe.counter.loadAcquire(), 4);
    release.release(4);
    pool.waitForDone();
    EXPECT_EQ(probe.counter.loadAcquire(), 8);
}

TEST(FreezeDetector, ProbesCreatedThroughTheControllerReachItsThread)
{
    Controller controller;
    QList<ProbeList> reports;
    std::mutex mutex;
    controller.setFreezeHandler([&](const ProbeList& probes) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.append(probes);
    });
    ProbePtr timerProbe = createTimerProbe(&controller, "Network", 1500);
    ProbePtr plainProbe = createProbe(&controller, "Main", 1500);
    EXPECT_EQ(plainProbe->objectName(), "Main_probe");
    EXPECT_EQ(controller.thread()->objectName(), "Freeze Checker Thread");
    controller.startChecking();
    ASSERT_TRUE(kiv::testing::waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return !reports.isEmpty();
        },
        8000));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(reports.first(), ProbeList{plainProbe}) << "the timer probe answers itself";
}
