// Properties: translator installation and replacement, observers, filters,
// metadata and the idle-thread rule for translator creation.
#include "Rovuve/StateMap/tests/TestSupport.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMap.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace statemaptest;

class PropertyTest : public ::testing::Test
{
protected:
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(makeTestFactory());
    kiv::refptr<RecordingObserver> observer = kiv::makeRef<RecordingObserver>();
};

// A filter that answers from a predicate and counts its calls.
class PredicateFilter : public Property::Filter, public kiv::refcounted
{
public:
    explicit PredicateFilter(std::function<bool(StateChannel::MessageType, const State&)> accept)
        : m_accept(std::move(accept))
    {
    }
    bool checkStateOperation(StateChannel::MessageType type, const State& state) override
    {
        ++calls;
        return m_accept(type, state);
    }
    void detach() override
    {
        if (property)
            property->removeFilter(this);
    }
    void setProperty(Property* p) override { property = p; }

    int calls = 0;
    Property* property = nullptr;

private:
    std::function<bool(StateChannel::MessageType, const State&)> m_accept;
};

TEST_F(PropertyTest, NewPropertyHasNoTranslator)
{
    const kiv::refptr<Property> property = map->getProperty("/Test/New");
    EXPECT_FALSE(property->getTranslator());
    EXPECT_EQ(property->stateType(), -1);
    const State state = property->getState();
    EXPECT_EQ(state.type, -1);
    EXPECT_EQ(state.size, 0);
}

TEST_F(PropertyTest, SetInstallsReplacesAndNotifiesAsDocumented)
{
    struct Case
    {
        const char* name;
        bool typedFirst; // the property holds integer 5 before the observer joins
        State written;
        bool notifyNow;
        int translatorChanges;
        int stateChanges;
        int32_t typeAfter;
        int32_t valueAfter; // checked for integer results
    };
    const Case cases[] = {
        {"same type, no notify keeps the value", true, intState(7), false, 0, 0, 10, 5},
        {"new type, no notify installs silently", false, intState(7), false, 1, 0, 10, 7},
        {"same type, notify", true, intState(7), true, 0, 1, 10, 7},
        {"new type, notify", true, stringState("x"), true, 1, 1, 8, 0},
        {"type -1 removes the translator", true, State(), true, 1, 1, -1, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::testing::LogCapture capture;
        const kiv::refptr<Property> property = map->getProperty("/Test/Set" + std::to_string(n++));
        if (c.typedFirst)
            property->set(intState(5), true);
        const kiv::refptr<RecordingObserver> watcher = kiv::makeRef<RecordingObserver>();
        property->addObserver(watcher.get());
        watcher->clear();

        property->set(c.written, c.notifyNow);

        EXPECT_EQ(watcher->count(ObserverEvent::TranslatorChanged), c.translatorChanges);
        EXPECT_EQ(watcher->count(ObserverEvent::StateChanged), c.stateChanges);
        EXPECT_EQ(property->stateType(), c.typeAfter);
        if (c.typeAfter == StateType::Integer) {
            EXPECT_EQ(intValue(property->getState()), c.valueAfter);
        }
        const auto events = watcher->events();
        if (c.translatorChanges && c.stateChanges) {
            EXPECT_EQ(events.front().kind, ObserverEvent::TranslatorChanged);
        }
        EXPECT_TRUE(capture.texts().isEmpty()) << capture.texts().join('\n').toStdString();
    }
}

TEST_F(PropertyTest, UnknownTypeWarnsAndLeavesNoTranslator)
{
    kiv::testing::LogCapture capture;
    const kiv::refptr<Property> property = map->getProperty("/Test/Unknown");
    property->set(State::allocate(StateType::NoTranslator, 0), true);
    EXPECT_FALSE(property->getTranslator());
    EXPECT_TRUE(capture.contains(QStringLiteral("no valid Translator found")));
}

TEST_F(PropertyTest, ObserversRegisterOnceAndHearTheCurrentValue)
{
    const kiv::refptr<Property> typed = map->getProperty("/Test/Typed");
    typed->set(intState(3), true);
    typed->addObserver(observer.get());
    // Registration with a typed property: translatorChanged then stateChanged,
    // before addObserver returns.
    ASSERT_EQ(observer->events().size(), 2u);
    EXPECT_EQ(observer->events()[0].kind, ObserverEvent::TranslatorChanged);
    EXPECT_EQ(observer->events()[1].value, 3);

    typed->addObserver(observer.get());
    observer->clear();
    typed->set(intState(4), true);
    EXPECT_EQ(observer->count(ObserverEvent::StateChanged), 1);

    const kiv::refptr<RecordingObserver> late = kiv::makeRef<RecordingObserver>();
    map->getProperty("/Test/Untyped")->addObserver(late.get());
    EXPECT_TRUE(late->events().empty());
}

TEST_F(PropertyTest, DeadObserversAreSkippedAndPurged)
{
    const kiv::refptr<Property> property = map->getProperty("/Test/Dead");
    property->set(intState(1), true);
    kiv::refptr<RecordingObserver> shortLived = kiv::makeRef<RecordingObserver>();
    property->addObserver(shortLived.get());
    property->addObserver(observer.get());
    shortLived.reset(); // gone without removeObserver
    observer->clear();
    property->set(intState(2), true);
    EXPECT_EQ(observer->count(ObserverEvent::StateChanged), 1);
    property->removeObserver(observer.get());
    property->set(intState(3), true);
    EXPECT_EQ(observer->count(ObserverEvent::StateChanged), 1);
}

// An observer that unregisters itself from inside its callback: the
// notification walks a snapshot, so the list may change under it.
class SelfRemovingObserver : public Property::Observer, public kiv::refcounted
{
public:
    void stateChanged(Property* property) override
    {
        ++calls;
        property->removeObserver(this);
    }
    int calls = 0;
};

TEST_F(PropertyTest, ObserverMayRemoveItselfDuringNotification)
{
    const kiv::refptr<Property> property = map->getProperty("/Test/Reentrant");
    const kiv::refptr<SelfRemovingObserver> self = kiv::makeRef<SelfRemovingObserver>();
    // Untyped: registration calls nobody.
    property->addObserver(self.get());
    property->addObserver(observer.get());
    property->set(intState(1), true);
    property->set(intState(2), true);
    EXPECT_EQ(self->calls, 1);
    EXPECT_EQ(observer->count(ObserverEvent::StateChanged), 2);
}

TEST_F(PropertyTest, FirstWriteFromAnotherThreadWithNewTypeIsLost)
{
    kiv::testing::LogCapture capture;
    const kiv::refptr<Property> property = map->getProperty("/Test/Worker");
    std::thread([&] { property->set(intState(9), true); }).join();
    EXPECT_FALSE(property->getTranslator());
    EXPECT_TRUE(capture.contains(QStringLiteral("The Property (/Test/Worker) tries to create a new Translator in a "
                                                "different Thread than the idle Thread!!!")));
    EXPECT_TRUE(capture.contains(QStringLiteral("no valid Translator found")));

    // Once typed on the idle thread, other threads may change the value.
    property->set(intState(1), true);
    std::thread([&] { property->set(intState(2), true); }).join();
    EXPECT_EQ(intValue(property->getState()), 2);
}

TEST_F(PropertyTest, FirstRejectingFilterStopsTheChain)
{
    const kiv::refptr<Property> property = map->getProperty("/Test/Filtered");
    property->set(intState(1), true);
    const auto refuse = kiv::makeRef<PredicateFilter>([](auto, const State&) { return false; });
    const auto accept = kiv::makeRef<PredicateFilter>([](auto, const State&) { return true; });
    property->addFilter(refuse.get());
    property->addFilter(accept.get());
    property->addFilter(refuse.get()); // duplicate: ignored
    EXPECT_EQ(property->filterCount(), 2);
    EXPECT_EQ(refuse->property, property.get());

    int rejected = 0;
    QObject::connect(property->getTranslator().get(), &Translator::stateRejected, [&] { ++rejected; });
    EXPECT_FALSE(property->applyFilteredChange(intState(5), false));
    EXPECT_EQ(refuse->calls, 1);
    EXPECT_EQ(accept->calls, 0);
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(intValue(property->getState()), 1);

    refuse->detach();
    EXPECT_TRUE(property->applyFilteredChange(intState(5), false));
    EXPECT_EQ(intValue(property->getState()), 5);
    EXPECT_EQ(property->filterCount(), 1);
}

TEST_F(PropertyTest, MetadataRequestsChangeOnlyTheMetadata)
{
    const kiv::refptr<Property> property = map->getProperty("/Test/Meta");
    property->set(intState(1), true);
    const auto filter = kiv::makeRef<PredicateFilter>([](auto, const State&) { return true; });
    property->addFilter(filter.get());
    EXPECT_EQ(property->metadata().read<int32_t>(0), 1);
    const State before = property->metadata();

    State minusOne = State::allocate(StateType::FilterCountRequest, 4);
    minusOne.write<int32_t>(0, -1);
    EXPECT_TRUE(property->handleRequest(minusOne, false));
    EXPECT_EQ(property->metadata().read<int32_t>(0), 0);
    EXPECT_EQ(before.read<int32_t>(0), 1); // the old snapshot is untouched

    State flags = State::allocate(StateType::PropertyFlagsRequest, 2);
    flags.write<uint8_t>(0, 1);
    EXPECT_TRUE(property->handleRequest(flags, false));
    EXPECT_EQ(property->metadata().read<uint8_t>(8), 1);
    EXPECT_EQ(property->metadata().read<uint8_t>(9), 0);
    EXPECT_EQ(filter->calls, 0);
    EXPECT_EQ(intValue(property->getState()), 1);
}

// A restorer that applies nothing; its presence alone silences stateChanged.
class SilentRestorer : public StateRestorer
{
public:
    bool lookupStoredValue(const std::string&, const State&) override { return false; }
    bool restoreNode(StateNode*, int, void*) override { return false; }
};

TEST_F(PropertyTest, NoStateChangedWhileAStateFileIsRestored)
{
    const kiv::refptr<Property> property = map->getProperty("/Test/Restore");
    property->set(intState(1), true);
    property->addObserver(observer.get());
    observer->clear();
    map->installRestorer(std::make_unique<SilentRestorer>());
    property->set(intState(2), true);
    EXPECT_EQ(intValue(property->getState()), 2);
    EXPECT_EQ(observer->count(ObserverEvent::StateChanged), 0);
    map->releaseDeSerializer();
    property->set(intState(3), true);
    EXPECT_EQ(observer->count(ObserverEvent::StateChanged), 1);
}

TEST_F(PropertyTest, ValuesStillCommitWhenTheMapIsGone)
{
    const kiv::refptr<Property> property = map->getProperty("/Test/Orphan");
    property->set(intState(1), true);
    property->addObserver(observer.get());
    observer->clear();
    map.reset();
    EXPECT_FALSE(property->stateMap());
    property->set(intState(2), true);
    EXPECT_EQ(intValue(property->getState()), 2);
    EXPECT_EQ(observer->count(ObserverEvent::StateChanged), 0);
    // The translator's own send paths do nothing without the map.
    property->getTranslator()->sendRequest(intRequest(7));
    EXPECT_EQ(intValue(property->getState()), 2);
}

} // namespace
