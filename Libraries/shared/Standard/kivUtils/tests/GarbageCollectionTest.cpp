#include "kivUtils/testing/WaitFor.h"

#include "kivUtils/GarbageCollection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <mutex>
#include <thread>
#include <vector>

namespace gc_test {

// Where and in which order tracked objects died.
struct Deaths
{
    struct Death
    {
        int id;
        std::thread::id thread;
        QString threadName;
    };
    mutable std::mutex mutex;
    std::vector<Death> list;

    void record(int id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        list.push_back({id, std::this_thread::get_id(), QThread::currentThread()->objectName()});
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return list.size();
    }
    std::vector<int> order() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> ids;
        for (const Death& d : list)
            ids.push_back(d.id);
        return ids;
    }
    std::vector<Death> all() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }
};

struct Tracked : kiv::refcounted
{
    Tracked(Deaths& deaths, int id)
        : deaths(deaths)
        , id(id)
    {}
    ~Tracked() override { deaths.record(id); }
    Deaths& deaths;
    int id;
};

struct TrackedQObject : QObject, kiv::refcounted
{
    TrackedQObject(Deaths& deaths, int id)
        : deaths(deaths)
        , id(id)
    {}
    ~TrackedQObject() override { deaths.record(id); }
    Deaths& deaths;
    int id;
};

// A collector that is never started: entries stay queued until the test
// drains them, so what happens at the release itself can be seen.
class QueuedCollectorTest : public ::testing::Test
{
protected:
    kiv::GarbageCollection collector{10};
    Deaths deaths;
};

TEST_F(QueuedCollectorTest, LastReleaseQueuesAndWeakLinkLocksEmptyAtOnce)
{
    kiv::refptr<Tracked> object = kiv::makeRef<Tracked>(deaths, 1);
    const kiv::WeakLink link(object);
    object.reset();

    EXPECT_EQ(deaths.size(), 0u);
    EXPECT_EQ(collector.pendingCount(), 1);
    EXPECT_FALSE(kiv::lockWeak<Tracked>(link));
    EXPECT_TRUE(link.expired());

    EXPECT_TRUE(collector.drainQueue(false));
    EXPECT_EQ(deaths.order(), std::vector<int>{1});
    EXPECT_EQ(collector.pendingCount(), 0);
    EXPECT_FALSE(collector.drainQueue(false));
}

TEST_F(QueuedCollectorTest, ReviveWhileQueued)
{
    kiv::refptr<Tracked> object = kiv::makeRef<Tracked>(deaths, 1);
    Tracked* raw = object.get();
    const kiv::WeakLink link(object);
    object.reset();
    ASSERT_FALSE(kiv::lockWeak<Tracked>(link));

    kiv::refptr<Tracked> revived(raw);
    EXPECT_TRUE(kiv::lockWeak<Tracked>(link));
    EXPECT_EQ(raw->refCount(), 2); // ours and the entry's

    collector.drainQueue(false);
    EXPECT_EQ(deaths.size(), 0u);
    EXPECT_EQ(raw->refCount(), 1);
    EXPECT_TRUE(kiv::lockWeak<Tracked>(link));

    // The next last release queues it again, and this time it dies.
    revived.reset();
    EXPECT_EQ(collector.pendingCount(), 1);
    collector.drainQueue(false);
    EXPECT_EQ(deaths.order(), std::vector<int>{1});
}

TEST_F(QueuedCollectorTest, DestroyedInReleaseOrder)
{
    std::vector<kiv::refptr<Tracked>> objects;
    for (int id = 0; id < 5; ++id)
        objects.push_back(kiv::makeRef<Tracked>(deaths, id));
    for (int id : {3, 0, 4, 1, 2})
        objects[std::size_t(id)].reset();
    collector.drainQueue(false);
    EXPECT_EQ(deaths.order(), (std::vector<int>{3, 0, 4, 1, 2}));
}

TEST_F(QueuedCollectorTest, WeakLinkOutlivesTheObject)
{
    kiv::refptr<Tracked> object = kiv::makeRef<Tracked>(deaths, 1);
    kiv::WeakLink link(object);
    object.reset();
    collector.drainQueue(false);
    ASSERT_EQ(deaths.size(), 1u);
    ASSERT_NE(link.get(), nullptr);
    EXPECT_FALSE(link.get()->isAlive());
    EXPECT_EQ(link.get()->object(), nullptr);
    EXPECT_EQ(link.get()->holdCount(), 1); // only the link holds the block now
    EXPECT_FALSE(link.lock<Tracked>());
}

TEST_F(QueuedCollectorTest, LongQueueRaisesLevelOnceUntilNextDrain)
{
    std::vector<kiv::refptr<Tracked>> objects;
    for (int id = 0; id < 102; ++id)
        objects.push_back(kiv::makeRef<Tracked>(deaths, id));
    for (int id = 0; id < 101; ++id)
        objects[std::size_t(id)].reset();
    EXPECT_FALSE(collector.isRaised());
    EXPECT_EQ(collector.priority(), 0);

    objects[101].reset(); // the 102nd pending entry
    EXPECT_TRUE(collector.isRaised());
    EXPECT_EQ(collector.priority(), kiv::GarbageCollection::kRaisedLevel);

    collector.drainQueue(false);
    EXPECT_FALSE(collector.isRaised());
    EXPECT_EQ(collector.priority(), 0);
    EXPECT_EQ(deaths.size(), 102u);
}

TEST_F(QueuedCollectorTest, DestroyNowDropsOnlyItsOwnReference)
{
    kiv::refptr<Tracked> object = kiv::makeRef<Tracked>(deaths, 1);
    kiv::refptr<kiv::Irefcounted> holder(object.get());
    kiv::GarbageCollection::destroyNow(holder);
    EXPECT_FALSE(holder);
    EXPECT_EQ(object->refCount(), 1);
    EXPECT_EQ(deaths.size(), 0u);

    kiv::refptr<kiv::Irefcounted> last = kiv::refptr<kiv::Irefcounted>::adopt(object.detach());
    kiv::GarbageCollection::destroyNow(last);
    EXPECT_EQ(deaths.order(), std::vector<int>{1});
}

TEST(GarbageCollection, DestructorRunsOnGarbageThreadNeverOnReleasingThread)
{
    Deaths deaths;
    kiv::GarbageCollection collector(10);
    collector.start(kiv::Thread::kKeepPriority);

    constexpr int kObjects = 20;
    std::thread::id releaser;
    std::thread worker([&] {
        releaser = std::this_thread::get_id();
        for (int id = 0; id < kObjects; ++id) {
            kiv::refptr<Tracked> object = kiv::makeRef<Tracked>(deaths, id);
            kiv::refptr<Tracked> copy = object;
        }
    });
    worker.join();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return deaths.size() == kObjects; }));

    for (const Deaths::Death& d : deaths.all()) {
        EXPECT_EQ(d.threadName, QStringLiteral("Garbage"));
        EXPECT_NE(d.thread, releaser);
        EXPECT_NE(d.thread, std::this_thread::get_id());
    }
    collector.shutdown();
}

TEST(GarbageCollection, AfterShutdownReleaseDestroysOnReleasingThread)
{
    Deaths deaths;
    kiv::GarbageCollection collector(10);
    collector.start(kiv::Thread::kKeepPriority);
    collector.shutdown();
    EXPECT_TRUE(collector.isStopped());

    std::thread::id releaser;
    std::thread worker([&] {
        releaser = std::this_thread::get_id();
        kiv::refptr<Tracked> object = kiv::makeRef<Tracked>(deaths, 7);
        object.reset();
        EXPECT_EQ(deaths.size(), 1u); // during the release call
    });
    worker.join();
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths.all()[0].thread, releaser);
}

TEST(GarbageCollection, ObjectsLeftAtCollectorDestructionDieOnMainThreadInReleaseOrder)
{
    Deaths deaths;
    std::thread::id releaser;
    {
        kiv::GarbageCollection collector(10);
        std::thread worker([&] {
            releaser = std::this_thread::get_id();
            std::vector<kiv::refptr<Tracked>> objects;
            for (int id = 0; id < 4; ++id)
                objects.push_back(kiv::makeRef<Tracked>(deaths, id));
            for (int id : {2, 0, 3, 1})
                objects[std::size_t(id)].reset();
        });
        worker.join();
        EXPECT_EQ(deaths.size(), 0u);
        EXPECT_EQ(collector.pendingCount(), 4);
    }
    EXPECT_EQ(deaths.order(), (std::vector<int>{2, 0, 3, 1}));
    for (const Deaths::Death& d : deaths.all())
        EXPECT_EQ(d.thread, std::this_thread::get_id());
    EXPECT_EQ(kiv::GarbageCollection::instance(), nullptr);
}

TEST(GarbageCollection, WithoutCollectorLastReleaseDestroysAtOnce)
{
    ASSERT_EQ(kiv::GarbageCollection::instance(), nullptr);
    Deaths deaths;
    kiv::refptr<Tracked> object = kiv::makeRef<Tracked>(deaths, 1);
    const kiv::WeakLink link(object);
    object.reset();
    EXPECT_EQ(deaths.size(), 1u);
    EXPECT_TRUE(link.expired());
}

TEST(GarbageCollection, WaitBeforeHandlingFollowsTheEntryAge)
{
    struct Case
    {
        int periodMs;
        int64_t ageNs;
        int64_t expectedMs;
    };
    const Case cases[] = {
        {100, 0, 100},           {100, 50'000'000, 95},   {100, 999'000'000, 0}, // trunc(0.1)
        {100, 1'000'000'000, 0}, {100, 5'000'000'000, 0}, {10, 500'000'000, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kiv::GarbageCollection::waitBeforeHandlingMs(c.periodMs, c.ageNs), c.expectedMs)
            << "period " << c.periodMs << " age " << c.ageNs;
    }
}

// A worker QThread with a running event loop.
class WorkerThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        worker.setObjectName(QStringLiteral("Worker"));
        worker.start();
        ASSERT_TRUE(kiv::testing::waitFor([&] { return worker.isRunning(); }));
    }
    void TearDown() override
    {
        worker.quit();
        worker.wait();
    }
    kiv::refptr<TrackedQObject> makeOnWorker(int id)
    {
        kiv::refptr<TrackedQObject> object = kiv::makeRef<TrackedQObject>(deaths, id);
        object->moveToThread(&worker);
        return object;
    }
    QThread worker;
    Deaths deaths;
};

TEST_F(WorkerThreadTest, QObjectOfRunningWorkerIsDeletedOnItsThreadDuringNormalRunning)
{
    kiv::GarbageCollection collector(10);
    collector.start(kiv::Thread::kKeepPriority);
    kiv::refptr<TrackedQObject> object = makeOnWorker(1);
    object.reset();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return deaths.size() == 1; }));
    EXPECT_EQ(deaths.all()[0].threadName, QStringLiteral("Worker"));
    collector.shutdown();
}

TEST_F(WorkerThreadTest, FinalDrainDeletesAtOnceOnlyObjectsOfTheMainThread)
{
    kiv::GarbageCollection collector(10);
    kiv::refptr<TrackedQObject> onWorker = makeOnWorker(1);
    kiv::refptr<TrackedQObject> onMain = kiv::makeRef<TrackedQObject>(deaths, 2);
    onWorker.reset();
    onMain.reset();

    // The final drain runs on another thread than the main one, so the main
    // thread's object is "of another running thread" too.
    std::thread::id stopper;
    std::thread stopping([&] {
        stopper = std::this_thread::get_id();
        collector.shutdown();
    });
    stopping.join();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return deaths.size() == 2; }));

    for (const Deaths::Death& d : deaths.all()) {
        if (d.id == 1)
            EXPECT_EQ(d.threadName, QStringLiteral("Worker"));
        else
            EXPECT_EQ(d.thread, stopper);
    }
}

} // namespace gc_test
