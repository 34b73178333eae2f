// The tile renderer thread: jobs rendered or skipped when cancelled, a queue
// that never allocates and makes a producer wait only when 1024 jobs are
// waiting, and the processor rotation, also on a machine with fewer CPUs.
#include "Orvane/Waveforms/TileRasterizer.h"
#include "Orvane/Waveforms/TileRenderer.h"

#include "kivUtils/platform/Scheduling.h"
#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tile_renderer_test {

// Holds the renderer inside its first job until opened.
class Gate
{
public:
    TileRenderer::RenderHook hook()
    {
        return [this](const TileRenderer::Job& job) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_seen.push_back(&job);
            m_wake.notify_all();
            m_wake.wait(lock, [this] { return m_open; });
        };
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_wake.notify_all();
    }
    bool waitForJobs(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_wake.wait_for(lock, std::chrono::seconds(10), [&] { return m_seen.size() >= count; });
    }
    std::vector<const TileRenderer::Job*> seen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_open = false;
    std::vector<const TileRenderer::Job*> m_seen;
};

QImage row(uint32_t value, int width)
{
    QImage image(width, 1, QImage::Format_ARGB32);
    image.fill(value);
    return image;
}

TileRenderer::TileSettings settings(int width, qreal height)
{
    TileRenderer::TileSettings s;
    s.width = width;
    s.height = height;
    for (QColor& c : s.colours)
        c = Qt::white;
    return s;
}

// Waits until every job is done; the last one queued is done last.
bool allDone(const std::vector<kiv::refptr<TileRenderer::Job>>& jobs)
{
    return kiv::testing::waitFor([&] {
        return std::all_of(jobs.begin(), jobs.end(), [](const auto& j) { return j->isDone(); });
    });
}

TEST(TileRenderer, RendersAJobAtItsTileSizeAndMarksItDone)
{
    TileRenderer renderer;
    renderer.start();
    // A low band of half the height in the first half of the tile, nothing
    // after it.
    QImage heights = row(0, 16);
    for (int x = 0; x < 8; ++x)
        heights.setPixel(x, 0, 0xff000080u);
    const kiv::refptr<TileRenderer::Job> job = renderer.enqueue(heights, row(0, 16), settings(16, 30.0));
    ASSERT_TRUE(allDone({job}));
    const QImage out = job->output();
    ASSERT_EQ(out.size(), QSize(16, 30));
    EXPECT_EQ(out, TileRenderer::renderTile(*job)) << "the renderer's image is renderTile's";
    EXPECT_GT(qAlpha(out.pixel(2, 15)), 200) << "the band covers the middle row";
    EXPECT_EQ(qAlpha(out.pixel(2, 0)), 0) << "but not the top edge";
    EXPECT_EQ(qAlpha(out.pixel(13, 15)), 0) << "an empty column stays transparent";
    EXPECT_TRUE(job->bandHeights == heights) << "the job keeps a copy of its rows";
}

TEST(TileRenderer, ACancelledJobIsNeverRendered)
{
    TileRenderer renderer;
    Gate gate;
    const TileRenderer::RenderHook hook = gate.hook();
    renderer.setRenderHook(&hook);
    renderer.start();
    const auto first = renderer.enqueue(row(0xff, 8), row(0, 8), settings(8, 4.0));
    ASSERT_TRUE(gate.waitForJobs(1));
    const auto cancelled = renderer.enqueue(row(0xff, 8), row(0, 8), settings(8, 4.0));
    const auto last = renderer.enqueue(row(0xff, 8), row(0, 8), settings(8, 4.0));
    cancelled->cancel();
    gate.open();
    ASSERT_TRUE(allDone({first, last}));
    EXPECT_FALSE(cancelled->isDone());
    EXPECT_TRUE(cancelled->output().isNull());
    const std::vector<const TileRenderer::Job*> seen = gate.seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), cancelled.get()), 0);
    renderer.setRenderHook(nullptr);
}

TEST(TileRenderer, QueueingNeverAllocatesAndOnlyAFullQueueMakesTheProducerWait)
{
    TileRenderer renderer;
    Gate gate;
    const TileRenderer::RenderHook hook = gate.hook();
    renderer.setRenderHook(&hook);
    renderer.start();
    std::vector<kiv::refptr<TileRenderer::Job>> jobs;
    for (int i = 0; i < TileRenderer::kQueueCapacity + 2; ++i)
        jobs.push_back(kiv::makeRef<TileRenderer::Job>(row(0, 8), row(0, 8), settings(8, 2.0)));
    // The renderer takes the first job and stops in it.
    renderer.queue(jobs[0]);
    ASSERT_TRUE(gate.waitForJobs(1));
    {
        kiv::testing::ScopedRealtimeWatch watch;
        for (int i = 1; i <= TileRenderer::kQueueCapacity; ++i)
            renderer.queue(jobs[std::size_t(i)]);
        EXPECT_EQ(watch.stop().allocations, 0) << "1024 jobs fit a queue that never allocates";
    }
    EXPECT_EQ(renderer.queuedJobs(), std::size_t(TileRenderer::kQueueCapacity));
    std::atomic<bool> returned{false};
    std::thread producer([&] {
        renderer.queue(jobs.back());
        returned.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned.load()) << "the 1025th job waits for room";
    gate.open();
    producer.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(allDone(jobs)) << "nothing is dropped";
    renderer.setRenderHook(nullptr);
}

// The scheduler as a machine with the given CPUs: pinning to another one
// fails with EINVAL, as the kernel answers.
class FakeScheduler : public kiv::platform::SchedulerBackend
{
public:
    explicit FakeScheduler(std::vector<int> cpus)
        : m_cpus(std::move(cpus))
    {
    }
    int setSchedParam(pthread_t, int, int) override { return 0; }
    int priorityMin(int) override { return 1; }
    int priorityMax(int) override { return 99; }
    int setAffinity(pthread_t, const cpu_set_t& set) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &set))
                continue;
            if (std::find(m_cpus.begin(), m_cpus.end(), cpu) == m_cpus.end())
                return EINVAL;
            pinned.push_back(cpu);
        }
        return 0;
    }
    int getAffinity(pthread_t, cpu_set_t& set) override
    {
        CPU_ZERO(&set);
        return 0;
    }
    std::vector<int> usableCpus() override { return m_cpus; }

    std::vector<int> pinnedCpus()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return pinned;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_cpus;
    std::vector<int> pinned;
};

TEST(TileRenderer, RenderersTakeProcessorsTwoThreeAndZeroInTurn)
{
    struct Expected
    {
        int n;
        int cpu;
    };
    for (const Expected e : {Expected{1, 2}, {2, 3}, {3, 0}, {4, 2}, {5, 3}, {6, 0}})
        EXPECT_EQ(TileRenderer::processorForRenderer(e.n), e.cpu) << e.n;

    struct Machine
    {
        const char* name;
        std::vector<int> cpus;
        int warnings;
    };
    const Machine machines[] = {
        {"four CPUs", {0, 1, 2, 3}, 0},
        {"two CPUs: CPUs 2 and 3 wrap onto those there are, with one warning", {0, 1}, 1},
    };
    for (const Machine& m : machines) {
        SCOPED_TRACE(m.name);
        FakeScheduler scheduler(m.cpus);
        kiv::platform::ScopedSchedulingOverride override(&scheduler, kiv::platform::SchedulingConfig{false, false});
        kiv::testing::LogCapture log;
        std::vector<std::unique_ptr<TileRenderer>> renderers;
        std::vector<kiv::refptr<TileRenderer::Job>> jobs;
        for (int i = 0; i < 3; ++i) {
            renderers.push_back(std::make_unique<TileRenderer>());
            renderers.back()->start();
            jobs.push_back(renderers.back()->enqueue(row(0xff, 8), row(0, 8), settings(8, 2.0)));
        }
        EXPECT_TRUE(allDone(jobs)) << "every renderer runs";
        std::vector<int> pinned = scheduler.pinnedCpus();
        ASSERT_EQ(pinned.size(), 3u);
        for (int cpu : pinned)
            EXPECT_NE(std::find(m.cpus.begin(), m.cpus.end(), cpu), m.cpus.end()) << cpu;
        if (m.cpus.size() == 4) {
            std::sort(pinned.begin(), pinned.end());
            EXPECT_EQ(pinned, (std::vector<int>{0, 2, 3})) << "three renderers in a row take 2, 3 and 0";
        }
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("is not available on this machine")), m.warnings);
        renderers.clear();
    }
}

} // namespace tile_renderer_test
