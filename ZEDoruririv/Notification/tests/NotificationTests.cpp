#include "Notification/NotificationCenter.h"
#include "Notification/NotificationHandler.h"
#include "Utilities/Storage/Wrapper.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using NX::ConstRCPtr;
using NX::LNotification;
using NX::LNotificationDistributor;
using NX::RCPtr;

struct Recorder : public NX::LNotificationClient {
    explicit Recorder(std::vector<std::string>* log = nullptr, std::string name = {}) : mLog(log), mName(std::move(name)) {}
    NX::NotificationHandlerResultCode ProcessNotification(
        const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>& notification) override
    {
        threads.push_back(std::this_thread::get_id());
        auto payload = RCPtr<const NX::LHolder<int>>(notification->GetParameter());
        values.push_back(payload ? payload->GetValue() : -1);
        if (mLog)
            mLog->push_back(mName);
        return 1;
    }
    std::vector<std::thread::id> threads;
    std::vector<int> values;
    std::vector<std::string>* mLog;
    std::string mName;
};

TEST(NXNotification, IdsAreInternedAndThePoolReusesRecords)
{
    const char* idle = LNotification::GetNotificationID("NID_IDLE");
    EXPECT_EQ(LNotification::GetNotificationID("NID_IDLE"), idle);
    EXPECT_EQ(LNotification::GetNotificationID(idle), idle);
    EXPECT_NE(LNotification::GetNotificationID("nid_idle"), idle);
    EXPECT_EQ(LNotification::GetNotificationID(""), nullptr);

    LNotification::EnablePool(true);
    int destroyed = 0;
    struct Payload : public virtual NX::LRefCountedObject {
        explicit Payload(int* d) : destroyed(d) {}
        ~Payload() override { ++*destroyed; }
        int* destroyed;
    };
    RCPtr<LNotification> first = LNotification::Create("NID_TEST_STARTED", RCPtr<NX::LRefCountedObject>(new Payload(&destroyed)));
    LNotification* address = first.Get();
    first = nullptr;
    EXPECT_EQ(destroyed, 1); // payload goes at hand-back, not at reuse
    EXPECT_EQ(LNotification::GetPoolCount(), 1u);
    RCPtr<LNotification> second = LNotification::Create("NID_TEST_COMPLETED");
    EXPECT_EQ(second.Get(), address);
    EXPECT_STREQ(second->GetID(), "NID_TEST_COMPLETED");
    second = nullptr;
    EXPECT_TRUE(LNotification::Create("").IsNull());
    EXPECT_EQ(LNotification::GetPoolCount(), 1u);
    LNotification::EnablePool(false);
    EXPECT_EQ(LNotification::GetPoolCount(), 0u);
}

// Records go back to the pool and out again on several threads at once: a
// record handed back on one thread is taken and released on another while the
// first is still leaving Release (the ThreadSanitizer run checks the order).
TEST(NXNotification, PooledRecordsPassBetweenThreads)
{
    LNotification::EnablePool(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                RCPtr<LNotification> n = LNotification::Create("NID_TEST_STARTED");
                ASSERT_FALSE(n.IsNull());
                EXPECT_STREQ(n->GetID(), "NID_TEST_STARTED");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GE(LNotification::GetPoolCount(), 1u);
    EXPECT_LE(LNotification::GetPoolCount(), 4u);
    LNotification::EnablePool(false);
}

TEST(NXNotificationDistributor, DeliversLastRegisteredFirstAndSurvivesUnregistering)
{
    std::vector<std::string> log;
    RCPtr<LNotificationDistributor> sender(new LNotificationDistributor());
    RCPtr<Recorder> x(new Recorder(&log, "X"));
    RCPtr<Recorder> y(new Recorder(&log, "Y"));
    RCPtr<Recorder> z(new Recorder(&log, "Z"));
    for (auto* client : {x.Get(), y.Get(), z.Get()})
        client->RegisterForNotification(sender, "NID_VALUE_CHANGE", 0);
    EXPECT_EQ(sender->SendNotification(LNotification::Create("NID_UPDATE_UI")), 1);
    EXPECT_EQ(sender->SendNotification(LNotification::Create("NID_VALUE_CHANGE")), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"Z", "Y", "X"}));
    EXPECT_EQ(sender->AddClient(x, "NID_VALUE_CHANGE", 0), 1);
    EXPECT_EQ(y->UnregisterForNotification(sender, "NID_VALUE_CHANGE"), 0);
    log.clear();
    sender->SendNotification(LNotification::Create("NID_VALUE_CHANGE"));
    EXPECT_EQ(log, (std::vector<std::string>{"Z", "X"}));
    EXPECT_EQ(x->UnregisterAll(), 1);
    EXPECT_EQ(z->UnregisterAll(), 1);
    EXPECT_EQ(sender->GetRefCount(), 1);
    EXPECT_EQ(x->GetRefCount(), 1);
}

struct Listener : public NX::LNotificationClient {
    Listener() : map(new NX::LNotificationHandler<Listener>(this)) {}
    NX::NotificationHandlerResultCode OnA(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
    {
        calls.push_back("A");
        return 1;
    }
    NX::NotificationHandlerResultCode OnB(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
    {
        calls.push_back("B");
        return 1;
    }
    NX::NotificationHandlerResultCode ProcessNotification(
        const RCPtr<LNotificationDistributor>& sender, const ConstRCPtr<LNotification>& notification) override
    {
        return map ? map->HandleNotification(sender, notification) : 0;
    }
    int UnregisterFromDistributor(const RCPtr<LNotificationDistributor>& sender, const char* id) override
    {
        if (map)
            map->RemoveHandler(sender, id);
        return LNotificationClient::UnregisterForNotification(sender, id);
    }
    NX::NXRESULT RemoveContainedReferences() override
    {
        UnregisterAll();
        return LRefCountedObject::RemoveContainedReferences();
    }
    RCPtr<NX::LNotificationHandler<Listener>> map;
    std::vector<std::string> calls;
};

TEST(NXNotificationHandler, DispatchesBySenderAndId)
{
    RCPtr<LNotificationDistributor> first(new LNotificationDistributor());
    RCPtr<LNotificationDistributor> second(new LNotificationDistributor());
    RCPtr<Listener> listener(new Listener());
    EXPECT_EQ(listener->map->AddHandler(&Listener::OnA, first, "NID_LEFT_CLICK", 0), NX::NX_OK);
    EXPECT_EQ(listener->map->AddHandler(&Listener::OnB, first, "NID_LEFT_CLICK", 0), NX::NX_OK); // first binding stays
    EXPECT_EQ(listener->map->AddHandler(&Listener::OnB, second, "NID_LEFT_CLICK", 0), NX::NX_OK);
    EXPECT_EQ(listener->map->AddHandler(&Listener::OnA, RCPtr<LNotificationDistributor>(), "NID_LEFT_CLICK", 0), NX::NX_E_INVALIDARG);
    EXPECT_EQ(listener->map->AddDirectHandler(&Listener::OnB, "NID_MOUSE_UP"), NX::NX_OK);
    first->SendNotification(LNotification::Create("NID_LEFT_CLICK"));
    second->SendNotification(LNotification::Create("NID_LEFT_CLICK"));
    EXPECT_EQ(listener->ProcessNotification(RCPtr<LNotificationDistributor>(), LNotification::Create("NID_MOUSE_UP")), 1);
    EXPECT_EQ(listener->ProcessNotification(first, LNotification::Create("NID_MOUSE_UP")), 0);
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"A", "B", "B"}));
    // Tearing a sender down removes exactly the entries keyed on it.
    first->RemoveAllClients();
    listener->calls.clear();
    first->SendNotification(LNotification::Create("NID_LEFT_CLICK"));
    second->SendNotification(LNotification::Create("NID_LEFT_CLICK"));
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"B"}));
    listener->UnregisterAll();
}

TEST(NXNotificationCenter, WorkerPostsReachClientsOnTheProcessingThreadInOrder)
{
    LNotification::EnablePool(true);
    RCPtr<NX::LNotificationCenter> centre = NX::LNotificationCenter::Create(NX::String("test-centre"));
    RCPtr<Recorder> client(new Recorder());
    client->RegisterForNotification(RCPtr<LNotificationDistributor>(centre), "NID_TEST_LOG_CHANGED", 0);
    constexpr int kWorkers = 4;
    constexpr int kPerWorker = 200;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&centre, w] {
            for (int i = 0; i < kPerWorker; ++i) {
                RCPtr<NX::LRefCountedObject> payload(new NX::LHolder<int>(w * 1000 + i));
                EXPECT_EQ(NX::LNotificationClient::PostNotification("NID_TEST_LOG_CHANGED", payload, centre), NX::NX_OK);
            }
        });
    // This thread plays the message thread: it pumps while the workers post.
    const std::thread::id messageThread = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (client->values.size() < static_cast<size_t>(kWorkers * kPerWorker) && std::chrono::steady_clock::now() < deadline) {
        if (!centre->ProcessQueue(false))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (auto& t : workers)
        t.join();
    centre->ProcessQueue(true);
    ASSERT_EQ(client->values.size(), static_cast<size_t>(kWorkers * kPerWorker));
    std::vector<int> last(kWorkers, -1);
    for (size_t i = 0; i < client->values.size(); ++i) {
        EXPECT_EQ(client->threads[i], messageThread);
        const int worker = client->values[i] / 1000;
        const int sequence = client->values[i] % 1000;
        EXPECT_GT(sequence, last[worker]) << "out of order for worker " << worker;
        last[worker] = sequence;
    }
    // The centre goes once its last outside reference does, and lets its clients go.
    centre = nullptr;
    EXPECT_EQ(client->GetRegistrationCount(), 0);
    EXPECT_EQ(client->GetRefCount(), 1);
    LNotification::EnablePool(false);
}

TEST(NXNotificationCenter, LatestOnlyClientsGetTheLastPostedAndQueuedFlagGuardsReposting)
{
    RCPtr<NX::LNotificationCenter> centre = NX::LNotificationCenter::Create(NX::String("latest"));
    RCPtr<Recorder> every(new Recorder());
    RCPtr<Recorder> latest(new Recorder());
    every->RegisterForNotification(RCPtr<LNotificationDistributor>(centre), "NID_SET_STATUS_TEXT", 0);
    latest->RegisterForNotification(RCPtr<LNotificationDistributor>(centre), "NID_SET_STATUS_TEXT", NX::kNotifyLatestOnly);
    RCPtr<LNotification> repeated;
    for (int i = 0; i < 3; ++i) {
        repeated = LNotification::Create("NID_SET_STATUS_TEXT", RCPtr<NX::LRefCountedObject>(new NX::LHolder<int>(i)));
        centre->PostNotification(repeated);
    }
    EXPECT_EQ(centre->PostNotification(repeated), NX::NX_E_INVALIDARG);
    EXPECT_EQ(repeated->SetParameter(RCPtr<NX::LRefCountedObject>()), NX::NX_E_FAIL);
    EXPECT_FALSE(centre->ProcessQueue(false));
    EXPECT_EQ(every->values, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(latest->values, (std::vector<int>{2}));
    every->UnregisterAll();
    latest->UnregisterAll();
}

} // namespace
