// The path table, the idle tick, the request and set paths with filters, and
// the channel messages.
#include "Rovuve/StateMap/tests/TestSupport.h"

#include "Rovuve/StateMap/StateMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace statemaptest;

class StateMapTest : public ::testing::Test
{
protected:
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(makeTestFactory());
    kiv::refptr<RecordingWriter> writer = kiv::makeRef<RecordingWriter>();
};

TEST_F(StateMapTest, ConcurrentCreationOfOnePathGivesOnePropertyAndOneNotice)
{
    map->setWriter(writer.get());
    constexpr int kThreads = 4;
    constexpr int kPaths = 200;
    std::vector<std::vector<Property*>> seen(kThreads, std::vector<Property*>(kPaths));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            for (int i = 0; i < kPaths; ++i)
                seen[size_t(t)][size_t(i)] = map->getProperty("/Race/" + std::to_string(i)).get();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kPaths; ++i) {
        const std::string path = "/Race/" + std::to_string(i);
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[size_t(t)][size_t(i)], seen[0][size_t(i)]) << path;
        EXPECT_EQ(map->getProperty(path).get(), seen[0][size_t(i)]);
        EXPECT_EQ(writer->count(StateChannel::Created, path), 1) << path;
    }
    EXPECT_EQ(map->propertyCount(), size_t(kPaths));
}

TEST_F(StateMapTest, PathsAreExactBytes)
{
    const kiv::refptr<Property> plain = map->getProperty("/Rovuve/Deck1/Play");
    EXPECT_NE(map->getProperty("/Rovuve/Deck1/Play/"), plain);
    EXPECT_NE(map->getProperty("/rovuve/Deck1/Play"), plain);
    EXPECT_EQ(map->getProperty("/Rovuve/Deck1/Play"), plain);
    EXPECT_TRUE(map->hasProperty("/Rovuve/Deck1/Play/"));
    EXPECT_FALSE(map->hasProperty("/Rovuve/Deck2/Play"));
    map->removeProperty("/Rovuve/Deck1/Play");
    EXPECT_FALSE(map->hasProperty("/Rovuve/Deck1/Play"));
    EXPECT_EQ(plain->path(), "/Rovuve/Deck1/Play"); // still alive while held
}

TEST_F(StateMapTest, IdleOnlyPropertiesNotifyAtTheIdleTickInOrder)
{
    const kiv::refptr<Property> a = map->getProperty("/Idle/A");
    const kiv::refptr<Property> b = map->getProperty("/Idle/B");
    const kiv::refptr<Property> direct = map->getProperty("/Idle/Direct");
    for (const auto& p : {a, b, direct})
        p->set(intState(0), true);
    a->setNotifyOnIdleThread(true);
    b->setNotifyOnIdleThread(true);
    const kiv::refptr<RecordingObserver> observer = kiv::makeRef<RecordingObserver>();
    for (const auto& p : {a, b, direct})
        p->addObserver(observer.get());
    observer->clear();

    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        a->set(intState(1), true);
        b->set(intState(2), true);
        a->set(intState(3), true);
        direct->set(intState(4), true);
    });
    worker.join();

    // Only the plain property told its observer, on the writing thread.
    auto events = observer->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].path, "/Idle/Direct");
    EXPECT_EQ(events[0].thread, workerId);
    observer->clear();

    map->processDeferredNotifications();
    events = observer->events();
    ASSERT_EQ(events.size(), 3u);
    const char* expectedOrder[] = {"/Idle/A", "/Idle/B", "/Idle/A"};
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].path, expectedOrder[i]);
        EXPECT_EQ(events[i].kind, ObserverEvent::StateChanged);
        EXPECT_EQ(events[i].thread, std::this_thread::get_id());
    }
    // Written on the idle thread itself: delivered at once.
    observer->clear();
    a->set(intState(5), true);
    EXPECT_EQ(observer->events().size(), 1u);
    observer->clear();
    map->processDeferredNotifications();
    EXPECT_TRUE(observer->events().empty());
}

TEST_F(StateMapTest, TheIdleTickRecordsItsThread)
{
    const kiv::refptr<Property> property = map->getProperty("/Idle/Moved");
    std::thread([&] { map->processDeferredNotifications(); }).join();
    EXPECT_FALSE(map->isIdleThread());
    kiv::testing::LogCapture capture;
    property->set(intState(1), true); // main is no longer the idle thread
    EXPECT_FALSE(property->getTranslator());
    map->processDeferredNotifications();
    EXPECT_TRUE(map->isIdleThread());
}

TEST_F(StateMapTest, CreatePropertyKeepsOrForcesTheDefault)
{
    const kiv::refptr<Property> property = map->createProperty("/Create/Value", intState(1), true);
    EXPECT_EQ(intValue(property->getState()), 1);
    property->set(intState(5), true);
    map->createProperty("/Create/Value", intState(1), false);
    EXPECT_EQ(intValue(property->getState()), 5);
    map->createProperty("/Create/Value", stringState("text"), false); // other type: applied
    EXPECT_EQ(property->stateType(), StateType::String);
    map->createProperty("/Create/Value", stringState("again"), true);
    EXPECT_EQ(map->getStringValue("/Create/Value"), "again");
    EXPECT_EQ(map->getStringValue("/Create/Missing"), "");
    EXPECT_TRUE(map->hasProperty("/Create/Missing"));
}

TEST_F(StateMapTest, PropertyStringNeverCreates)
{
    EXPECT_FALSE(StateMap::getPropertyString(nullptr, "/Any").isValid());
    EXPECT_FALSE(StateMap::getPropertyString(map.get(), "/Text/Missing").isValid());
    EXPECT_FALSE(map->hasProperty("/Text/Missing"));
    map->getProperty("/Text/Untyped");
    EXPECT_FALSE(StateMap::getPropertyString(map.get(), "/Text/Untyped").isValid());
    map->createProperty("/Text/Number", intState(42), true);
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Text/Number").toString(), QStringLiteral("42"));
}

// Vetoes every State or request whose integer is above the limit; with
// `clamp` set it writes the limit itself instead, through the receiving side
// of the map (which runs this filter again, now with an accepted value).
class LimitFilter : public Property::Filter, public kiv::refcounted
{
public:
    LimitFilter(int32_t limit, bool clamp, StateMap* map)
        : m_limit(limit)
        , m_clamp(clamp)
        , m_map(map)
    {
    }
    bool checkStateOperation(StateChannel::MessageType type, const State& state) override
    {
        seen.push_back(type);
        const int32_t value = type == StateChannel::Request ? state.read<int32_t>(0) : intValue(state);
        if (value <= m_limit)
            return true;
        if (m_clamp)
            m_map->receiveState(m_property->path(), intState(m_limit));
        return false;
    }
    void detach() override { m_property->removeFilter(this); }
    void setProperty(Property* property) override { m_property = property; }
    std::vector<StateChannel::MessageType> seen;

private:
    int32_t m_limit;
    bool m_clamp;
    StateMap* m_map;
    Property* m_property = nullptr;
};

TEST_F(StateMapTest, FiltersVetoOrAlterRequests)
{
    struct Case
    {
        const char* name;
        bool clamp;
        int32_t requested;
        int32_t expected;
        int rejections;
    };
    const Case cases[] = {
        {"accepted", false, 50, 50, 0},
        {"vetoed", false, 500, 1, 1},
        {"altered to the limit", true, 500, 100, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kiv::refptr<Property> property = map->createProperty("/Filter/" + std::to_string(n++), intState(1), true);
        const kiv::refptr<LimitFilter> filter = kiv::makeRef<LimitFilter>(100, c.clamp, map.get());
        property->addFilter(filter.get());
        int rejected = 0;
        QObject::connect(property->getTranslator().get(), &Translator::stateRejected, [&] { ++rejected; });
        property->getTranslator()->sendRequest(intRequest(c.requested));
        EXPECT_EQ(intValue(property->getState()), c.expected);
        EXPECT_EQ(rejected, c.rejections);
        ASSERT_FALSE(filter->seen.empty());
        EXPECT_EQ(filter->seen.front(), StateChannel::Request);
        if (c.rejections == 0) {
            EXPECT_EQ(filter->seen.back(), StateChannel::SetState);
        }
    }
}

TEST_F(StateMapTest, DirectSetsRunTheFiltersAndReachThePeer)
{
    const kiv::refptr<Property> property = map->createProperty("/Peer/Value", intState(1), true);
    map->setWriter(writer.get());
    property->getTranslator()->setState(intState(2));
    EXPECT_EQ(intValue(property->getState()), 2);
    const auto messages = writer->messages();
    ASSERT_FALSE(messages.empty());
    const ChannelMessage& last = messages.back();
    EXPECT_EQ(last.type, StateChannel::StateChanged);
    EXPECT_EQ(last.path, "/Peer/Value");
    EXPECT_EQ(last.stateType, StateType::Integer);
    ASSERT_EQ(last.payload.size(), 48u);
    EXPECT_EQ(last.lengthField, uint32_t(last.totalBytes - 4));
    EXPECT_EQ(last.totalBytes, 4 + 4 + 4 + int(last.path.size()) + 4 + 4 + 48);

    const kiv::refptr<LimitFilter> filter = kiv::makeRef<LimitFilter>(10, false, map.get());
    property->addFilter(filter.get());
    property->getTranslator()->setState(intState(20));
    EXPECT_EQ(intValue(property->getState()), 2);
}

TEST_F(StateMapTest, SetStateMessagesApplyLocallyWithoutAPeer)
{
    map->createProperty("/Local/Value", intState(1), true);
    map->sendSetState("/Local/Value", intState(8));
    EXPECT_EQ(intValue(map->getProperty("/Local/Value")->getState()), 8);
    map->setWriter(writer.get());
    map->sendSetState("/Local/Value", intState(9));
    EXPECT_EQ(intValue(map->getProperty("/Local/Value")->getState()), 8);
    EXPECT_EQ(writer->count(StateChannel::SetState, "/Local/Value"), 1);
}

TEST_F(StateMapTest, PeerAccessCountsFetchesAndFirstStores)
{
    State out;
    map->fetchState("/Peer/Fetched", out);
    EXPECT_EQ(out.type, -1);
    EXPECT_EQ(map->getProperty("/Peer/Fetched")->peerCount(), 1u);
    map->storeState("/Peer/Stored", intState(3));
    map->storeState("/Peer/Stored", intState(4));
    EXPECT_EQ(map->getProperty("/Peer/Stored")->peerCount(), 1u);
    EXPECT_TRUE(map->receiveRequest("/Peer/Stored", intRequest(6)));
    EXPECT_EQ(intValue(map->getProperty("/Peer/Stored")->getState()), 6);
}

TEST_F(StateMapTest, StatisticsListPropertiesWithoutTranslator)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    map->createProperty("/Stats/Typed", intState(1), true);
    ASSERT_TRUE(map->writeStatisticsTo(dir.path()));
    QFile file(QDir(dir.path()).filePath(QStringLiteral("StateMapStatistics.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Properties without a translor:\n\nProperties without a translor END"));
    file.close();

    map->getProperty("/Stats/Empty");
    ASSERT_TRUE(map->writeStatisticsTo(dir.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\t/Stats/Empty\n"));
    EXPECT_FALSE(map->writeStatisticsTo(dir.path() + QStringLiteral("/missing/folder")));
}

} // namespace

namespace {

using namespace statemaptest;

// A property subclass kept in the table in place of a plain one.
class SpecialProperty : public Property
{
public:
    using Property::Property;
};

TEST_F(StateMapTest, ReplacePropertyInstallsASubclassOnce)
{
    map->setWriter(writer.get());
    const kiv::refptr<Property> plain = map->getProperty("/Special/Path");
    plain->set(intState(1), true);
    int made = 0;
    const auto make = [&] {
        ++made;
        return kiv::refptr<Property>(kiv::makeRef<SpecialProperty>("/Special/Path", map->factory(), map.get()));
    };
    const auto keep = [](Property* p) { return dynamic_cast<SpecialProperty*>(p) != nullptr; };
    const kiv::refptr<Property> special = map->replaceProperty("/Special/Path", make, keep);
    EXPECT_TRUE(keep(special.get()));
    EXPECT_EQ(map->getProperty("/Special/Path"), special);
    EXPECT_EQ(map->replaceProperty("/Special/Path", make, keep), special);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(writer->count(StateChannel::Created, "/Special/Path"), 2);
    EXPECT_EQ(intValue(plain->getState()), 1); // the replaced one lives on while held
}

} // namespace
