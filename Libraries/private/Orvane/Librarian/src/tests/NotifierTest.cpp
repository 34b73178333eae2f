#include "Librarian/Librarian.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Notifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using kiv::Notifier;

struct Ping
{
    int value = 0;
};
struct Pong
{
    std::string text;
};

class Listener : public Notifier::Observer
{
public:
    ~Listener() { disconnectAll(); }
    void onPing(const Ping& ping) { pings.push_back(ping.value); }
    void onOtherPing(const Ping& ping) { pings.push_back(-ping.value); }
    void onPong(const Pong& pong) { pongs.push_back(pong.text); }
    std::vector<int> pings;
    std::vector<std::string> pongs;
};

TEST(NotifierTest, HandlersAreKeyedByRecordTypeAndRegisteredOnce)
{
    auto notifier = std::make_shared<Notifier>();
    Listener listener;
    notifier->registerHandler(&listener, &Listener::onPing);
    notifier->registerHandler(&listener, &Listener::onPing);
    notifier->registerHandler(&listener, &Listener::onPong);
    EXPECT_EQ(notifier->handlerCount(), 2u);

    notifier->notify(Ping{3});
    notifier->notify(Pong{"x"});
    notifier->notify(3.5); // a type nobody observes
    EXPECT_EQ(listener.pings, std::vector<int>{3});
    EXPECT_EQ(listener.pongs, std::vector<std::string>{"x"});

    // Another method of the same observer for the same type is its own handler.
    notifier->registerHandler(&listener, &Listener::onOtherPing);
    listener.pings.clear();
    notifier->notify(Ping{4});
    std::sort(listener.pings.begin(), listener.pings.end());
    EXPECT_EQ(listener.pings, (std::vector<int>{-4, 4}));
}

TEST(NotifierTest, RegisteringOnANotifierWithoutOwnerThrows)
{
    Notifier unowned;
    Listener listener;
    EXPECT_THROW(unowned.registerHandler(&listener, &Listener::onPing), std::bad_weak_ptr);
}

TEST(NotifierTest, TornDownObserversAreDisabledAtOnceAndDeletedAtTheNextDispatch)
{
    auto notifier = std::make_shared<Notifier>();
    Listener stays;
    notifier->registerHandler(&stays, &Listener::onPing);
    {
        Listener goes;
        notifier->registerHandler(&goes, &Listener::onPing);
        notifier->registerHandler(&goes, &Listener::onPong);
        EXPECT_EQ(notifier->handlerCount(), 3u);
    }
    // Disabled but still there until a dispatch starts.
    EXPECT_EQ(notifier->handlerCount(), 3u);
    notifier->notify(Pong{"any"});
    EXPECT_EQ(notifier->handlerCount(), 1u);
    notifier->notify(Ping{1});
    EXPECT_EQ(stays.pings, std::vector<int>{1});
}

TEST(NotifierTest, AnObserverAtAReusedAddressKeepsItsHandlers)
{
    auto notifier = std::make_shared<Notifier>();
    alignas(Listener) unsigned char storage[sizeof(Listener)];
    auto* first = new (storage) Listener;
    notifier->registerHandler(first, &Listener::onPing);
    first->~Listener();
    auto* second = new (storage) Listener;
    notifier->registerHandler(second, &Listener::onPing);
    notifier->notify(Ping{7});
    EXPECT_EQ(second->pings, std::vector<int>{7});
    EXPECT_EQ(notifier->handlerCount(), 1u);
    notifier->notify(Ping{8});
    EXPECT_EQ(second->pings, (std::vector<int>{7, 8}));
    second->~Listener();
}

TEST(NotifierTest, AnObserverThatOutlivesItsNotifierTearsDownQuietly)
{
    auto listener = std::make_unique<Listener>();
    {
        auto notifier = std::make_shared<Notifier>();
        notifier->registerHandler(listener.get(), &Listener::onPing);
    }
    listener.reset();
}

// A handler that blocks until released, so that teardown can be tried while
// its call runs on another thread.
class Blocker : public Notifier::Observer
{
public:
    ~Blocker() { disconnectAll(); }
    void onPing(const Ping&)
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        ++calls;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        left = true;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool left = false;
    int calls = 0;
};

TEST(NotifierTest, TeardownWaitsForARunningCallAndNoCallStartsAfterIt)
{
    auto notifier = std::make_shared<Notifier>();
    auto blocker = std::make_unique<Blocker>();
    notifier->registerHandler(blocker.get(), &Blocker::onPing);

    std::thread dispatcher([&] { notifier->notify(Ping{1}); });
    {
        std::unique_lock<std::mutex> lock(blocker->mutex);
        blocker->changed.wait(lock, [&] { return blocker->entered; });
    }
    std::atomic<bool> tornDown{false};
    std::thread teardown([&] {
        blocker->disconnectAll();
        tornDown = true;
    });
    // Teardown cannot finish while the call runs; release the call and wait
    // for teardown, which proves it waited for the call to leave.
    {
        std::lock_guard<std::mutex> lock(blocker->mutex);
        EXPECT_FALSE(blocker->left);
        blocker->released = true;
        blocker->changed.notify_all();
    }
    teardown.join();
    dispatcher.join();
    EXPECT_TRUE(tornDown);
    EXPECT_TRUE(blocker->left);

    notifier->notify(Ping{2});
    EXPECT_EQ(blocker->calls, 1);
    EXPECT_EQ(notifier->handlerCount(), 0u);
}

class Relay : public Notifier::Observer
{
public:
    explicit Relay(std::shared_ptr<Notifier> notifier)
        : m_notifier(std::move(notifier))
    {
    }
    ~Relay() { disconnectAll(); }
    void onPing(const Ping& ping) { m_notifier->notify(Pong{std::to_string(ping.value)}); }

private:
    std::shared_ptr<Notifier> m_notifier;
};

TEST(NotifierTest, AHandlerMayNotifyAgainWhileRemovalsArePending)
{
    auto notifier = std::make_shared<Notifier>();
    Relay relay(notifier);
    Listener listener;
    notifier->registerHandler(&relay, &Relay::onPing);
    notifier->registerHandler(&listener, &Listener::onPong);
    {
        Listener gone;
        notifier->registerHandler(&gone, &Listener::onPong);
    }
    // The outer dispatch removes the torn-down handler first; a removal made
    // during the nested one would have to wait for the outer dispatch.
    notifier->notify(Ping{5});
    EXPECT_EQ(listener.pongs, std::vector<std::string>{"5"});
}

TEST(NotifierTest, AThrowingHandlerLeavesNotifyAndTheNotifierUsable)
{
    struct Thrower : Notifier::Observer
    {
        ~Thrower() { disconnectAll(); }
        void onPing(const Ping&) { throw std::runtime_error("handler failed"); }
    };
    auto notifier = std::make_shared<Notifier>();
    Thrower thrower;
    notifier->registerHandler(&thrower, &Thrower::onPing);
    EXPECT_THROW(notifier->notify(Ping{1}), std::runtime_error);
    {
        Listener gone;
        notifier->registerHandler(&gone, &Listener::onPing);
    }
    // The locks were released: removals and dispatches still work.
    EXPECT_THROW(notifier->notify(Ping{2}), std::runtime_error);
    EXPECT_EQ(notifier->handlerCount(), 1u);
}

TEST(NotifierTest, DeferredBatchesRunInPostingOrderOrAreDiscarded)
{
    auto notifier = std::make_shared<Notifier>();
    std::vector<std::string> ran;
    notifier->postDeferred(7, [&] { ran.push_back("a"); });
    notifier->postDeferred(9, [&] { ran.push_back("other key"); });
    notifier->postDeferred(7, [&] { ran.push_back("b"); });
    notifier->flushDeferred(42); // no batch: nothing
    EXPECT_TRUE(ran.empty());
    notifier->flushDeferred(7);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    notifier->flushDeferred(7); // already gone
    EXPECT_EQ(ran.size(), 2u);
    notifier->discardDeferred(9);
    notifier->flushDeferred(9);
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_FALSE(notifier->hasDeferred(9));

    // Keys are unsigned 64-bit values: a connection address widened with its
    // sign is one key of its own.
    notifier->postDeferred(static_cast<uint64_t>(int64_t{-2}), [&] { ran.push_back("high"); });
    notifier->flushDeferred(UINT64_MAX - 1);
    EXPECT_EQ(ran.back(), "high");
}

TEST(NotifierTest, AThrowingDeferredFunctionTakesItsBatchWithIt)
{
    auto notifier = std::make_shared<Notifier>();
    int after = 0;
    notifier->postDeferred(1, [] { throw std::runtime_error("delivery failed"); });
    notifier->postDeferred(1, [&] { ++after; });
    notifier->postDeferred(2, std::function<void()>());
    EXPECT_THROW(notifier->flushDeferred(1), std::runtime_error);
    EXPECT_FALSE(notifier->hasDeferred(1));
    EXPECT_EQ(after, 0);
    EXPECT_THROW(notifier->flushDeferred(2), std::bad_function_call);
}

class CountWatcher : public Notifier::Observer
{
public:
    ~CountWatcher() { disconnectAll(); }
    void onCount(const librarian::ListNotification::TrackCountChanged& changed) { seen.push_back(changed); }
    std::vector<librarian::ListNotification::TrackCountChanged> seen;
};

TEST(NotifierTest, TrackCountChangesAreToldAtOnceOrWhenTheirKeyIsDelivered)
{
    auto librarian = std::make_shared<librarian::Librarian>();
    CountWatcher watcher;
    librarian->notifier()->registerHandler(&watcher, &CountWatcher::onCount);

    librarian->postTrackCountChanged({"Crates", "House"}, 4, 0, true);
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].flags, std::make_pair(false, true));
    const auto* path = std::get_if<librarian::ListNotification::ListPath>(&watcher.seen[0].list);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(*path, (librarian::ListNotification::ListPath{{"Crates", "House"}, 4, ""}));

    const int64_t key = 0x7f00beef;
    librarian->postTrackCountChanged({"first"}, 1, key, false);
    librarian->postTrackCountChanged({"second"}, 1, key, false);
    librarian->postTrackCountChanged({"dropped"}, 1, key + 8, false);
    EXPECT_EQ(watcher.seen.size(), 1u);
    librarian->dropDeferred(key + 8);
    librarian->deliverDeferred(key);
    ASSERT_EQ(watcher.seen.size(), 3u);
    EXPECT_EQ(std::get<librarian::ListNotification::ListPath>(watcher.seen[1].list).path,
              std::vector<std::string>{"first"});
    EXPECT_EQ(std::get<librarian::ListNotification::ListPath>(watcher.seen[2].list).path,
              std::vector<std::string>{"second"});
    librarian->deliverDeferred(key + 8);
    EXPECT_EQ(watcher.seen.size(), 3u);
}
} // namespace
