// What the job controller adds to the queue library. The controller makes
// every job a record, a node of six properties under "/Jobs" and four
// decorators, and hears of its start and end through queued signals, so a
// job costs more than on a bare queue; the figures say how much. Targets:
// under 1 ms from enqueueJob to the job's start on an idle queue, and under
// 1 ms of the controller's bookkeeping per job in a batch of 1,000 trivial
// jobs (the lists under "/Jobs" are rewritten once per turn of the event
// loop, not once per job, or a batch would cost the square of its size).
#include "Orvane/Controller/Database/Jobs/Job.h"
#include "Orvane/Controller/Database/Jobs/JobController.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include <ThreadWeaver/Lambda>
#include <ThreadWeaver/Queueing>
#include <ThreadWeaver/Queue>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <thread>
#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kBatch = 1000;

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "Jobs_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Records the moment its work starts and counts its end.
class StampJob : public Job
{
public:
    StampJob(std::atomic<int64_t>* started, std::atomic<int>* ended)
        : m_started(started)
        , m_ended(ended)
    {
    }

protected:
    void runJob(ThreadWeaver::JobPointer, ThreadWeaver::Thread*) override
    {
        if (m_started)
            m_started->store(Clock::now().time_since_epoch().count());
        m_ended->fetch_add(1);
    }

private:
    std::atomic<int64_t>* m_started;
    std::atomic<int>* m_ended;
};

struct Controller
{
    Controller()
        : map(kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>()))
        , controller(kiv::makeRef<JobController>(map, nullptr))
    {
        controller->start();
    }
    ~Controller() { controller->stop(); }

    // Pumps the controller's thread until every job has left it.
    void drain()
    {
        while (!controller->allJobs().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }

    kiv::refptr<StateMap> map;
    kiv::refptr<JobController> controller;
};

void BM_EnqueueToStart(benchmark::State& state)
{
    application();
    Controller queue;
    std::atomic<int64_t> started{0};
    std::atomic<int> ended{0};
    for (auto _ : state) {
        const int before = ended.load();
        const auto enqueued = Clock::now();
        queue.controller->enqueueJob(new StampJob(&started, &ended), QStringLiteral("Stamp"));
        while (ended.load() == before)
            std::this_thread::yield();
        const auto start = Clock::time_point(Clock::duration(started.load()));
        state.SetIterationTime(std::chrono::duration<double>(start - enqueued).count());
        state.PauseTiming();
        queue.drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnqueueToStart)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_ThousandJobsThroughTheController(benchmark::State& state)
{
    application();
    Controller queue;
    std::atomic<int> ended{0};
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            queue.controller->enqueueJob(new StampJob(nullptr, &ended), QStringLiteral("Stamp"));
        queue.drain();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ThousandJobsThroughTheController)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ThousandJobsOnABareQueue(benchmark::State& state)
{
    application();
    ThreadWeaver::Queue queue;
    std::atomic<int> ended{0};
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            queue.enqueue(ThreadWeaver::make_job([&ended] { ended.fetch_add(1); }));
        queue.finish();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ThousandJobsOnABareQueue)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace
