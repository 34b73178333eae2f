// Hand-offs through Qt's queues to an object on another thread. The data
// handed over is plain and unguarded on purpose: under ThreadSanitizer
// (scripts/sanitize.sh tsan, whose suppressions name no frame of these calls)
// an order the marks failed to state is a report, so this test shows the marks
// doing their work rather than a suppression hiding their absence.
#include "kivUtils/HandOff.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <atomic>
#include <string>
#include <vector>

namespace {

struct Worker
{
    Worker()
    {
        context.moveToThread(&thread);
        thread.start();
    }
    ~Worker()
    {
        thread.quit();
        thread.wait();
    }
    QThread thread;
    QObject context;
};

TEST(HandOff, AQueuedCallRunsOnTheContextsThreadAndSeesWhatTheCallerDidBefore)
{
    Worker worker;
    constexpr int kRounds = 300;
    std::vector<int> handed;             // written by the caller, read by the call
    std::vector<std::string> seen(kRounds); // written by the call, read after the last one
    std::atomic<int> done{0};
    std::atomic<bool> wrongThread{false};
    for (int round = 0; round < kRounds; ++round) {
        handed.push_back(round * 7);
        // A capture with heap storage, made here and destroyed there.
        std::string text(64, char('a' + round % 26));
        kiv::invokeQueued(&worker.context, [&, round, text = std::move(text)] {
            if (QThread::currentThread() != &worker.thread)
                wrongThread = true;
            seen[std::size_t(round)] = text + std::to_string(handed[std::size_t(round)]);
            done.fetch_add(1, std::memory_order_release);
        });
        // The next round writes to handed only once this call has read it.
        while (done.load(std::memory_order_acquire) <= round)
            QThread::yieldCurrentThread();
    }
    EXPECT_FALSE(wrongThread.load());
    for (int round = 0; round < kRounds; ++round)
        ASSERT_EQ(seen[std::size_t(round)], std::string(64, char('a' + round % 26)) + std::to_string(round * 7));
}

TEST(HandOff, ABlockingCallsEffectsAndResultAreTheCallersOnceItReturns)
{
    Worker worker;
    int written = 0; // plain: the caller reads what the call wrote
    for (int round = 1; round <= 300; ++round) {
        int handed = round; // the call reads what the caller wrote
        const std::vector<int> result = kiv::invokeBlocking(&worker.context, [&] {
            EXPECT_EQ(QThread::currentThread(), &worker.thread);
            written = handed * 2;
            return std::vector<int>(std::size_t(round % 5 + 1), handed * 3);
        });
        ASSERT_EQ(written, round * 2);
        ASSERT_EQ(result, std::vector<int>(std::size_t(round % 5 + 1), round * 3));
    }
    std::string text;
    kiv::invokeBlocking(&worker.context, [&] { text = "set on the worker, read here"; });
    EXPECT_EQ(text, "set on the worker, read here");
}

} // namespace
