// Two-state, action-trigger and action-hold translators driven through a real
// state map and the application's factory.
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace twostate_test {

// Counts the States committed to one property.
class CommitCounter : public Property::Observer, public kiv::refcounted
{
public:
    void stateChanged(Property* property) override { states.push_back(property->getState()); }
    std::vector<State> states;
};

class TwoStateFixture : public ::testing::Test
{
protected:
    kiv::refptr<TwoStateTranslator> make(const State& first)
    {
        property = map->createProperty("/Test/Button", first, true);
        property->addObserver(commits.get());
        commits->states.clear();
        return property->getTranslator<TwoStateTranslator>();
    }

    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<CommitCounter> commits = kiv::makeRef<CommitCounter>();
    kiv::refptr<Property> property;
};

struct TwoStateCase
{
    const char* name;
    std::function<State()> first;
    std::function<void(TwoStateTranslator&)> act;
    bool state;
    int trueCount;
    int lastChangeType;
    size_t commits;
};

TEST_F(TwoStateFixture, RequestsChangeStateCountAndChangeType)
{
    const auto off = [] { return State::makeTwoState("Off", "On", 0); };
    const auto toggling = [] { return State::makeTwoState("Off", "On", 1); };
    const auto on = [] { return State::makeTwoStateWithValue(1, 1, "Off", "On", 0); };
    const auto action = [] { return State::makeAction("Off", "On"); };
    const TwoStateCase cases[] = {
        {"toggle true twice counts once", off, [](auto& t) { t.toggle(true); t.toggle(true); }, true, 1, 0, 2},
        {"false then true counts again", on, [](auto& t) { t.toggle(false); t.toggle(true); }, true, 2, 0, 2},
        {"inc without toggling sets true", on, [](auto& t) { t.incValue(1); }, true, 1, 1, 1},
        {"dec without toggling sets false", off, [](auto& t) { t.decValue(1); }, false, 0, 2, 1},
        {"inc with toggling flips", toggling, [](auto& t) { t.incValue(1); t.incValue(1); }, false, 1, 1, 2},
        {"dec with toggling flips", toggling, [](auto& t) { t.decValue(1); }, true, 1, 2, 1},
        {"setValue 0.3 is true", off, [](auto& t) { t.setValue(0.3f, 0x1234, 9); }, true, 1, 9, 1},
        {"index 5 is true", off, [](auto& t) { t.setProperty("index", 5); }, true, 1, 0, 1},
        {"value written from QML", off, [](auto& t) { t.setProperty("value", 1.0f); }, true, 1, 0, 1},
        {"back to the default", off, [](auto& t) { t.toggle(true); t.setValueToDefault(); }, false, 1, 3, 2},
        {"trigger goes true then false", action, [](auto& t) { static_cast<ActionTriggerTranslator&>(t).trigger(); },
         false, 1, 0, 2},
        {"editable is a setting", off, [](auto& t) { t.setEditable(false); }, false, 0, 5, 1},
        {"flashing", off, [](auto& t) { t.setFlashing(true); }, false, 0, 8, 1},
        {"show soft", off, [](auto& t) { t.setShowSoft(true); }, false, 0, 6, 1},
        {"learned expression", off, [](auto& t) { t.setLearnedExpression("note 5"); }, false, 0, 7, 1},
        {"reset of the non-value fields", off, [](auto& t) { t.setFlashing(true); t.resetNonValueRelated(); }, false,
         0, 0, 2},
        {"unknown request leaves the State", off, [](auto& t) { t.sendRequest(State::allocate(1030, 4)); }, false, 0,
         0, 1},
    };
    for (const TwoStateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const kiv::refptr<TwoStateTranslator> translator = make(c.first());
        ASSERT_TRUE(translator);
        const State before = property->getState();
        c.act(*translator);
        EXPECT_EQ(translator->state(), c.state);
        EXPECT_EQ(translator->stateTrueCount(), c.trueCount);
        EXPECT_EQ(translator->lastChangeType(), c.lastChangeType);
        EXPECT_EQ(commits->states.size(), c.commits);
        // Copy on write: a snapshot taken before is never changed.
        EXPECT_EQ(before.read<uint8_t>(24), c.first().read<uint8_t>(24));
    }
}

TEST_F(TwoStateFixture, TriggerCommitsTrueThenFalse)
{
    make(State::makeAction("Off", "On"));
    property->getTranslator<ActionTriggerTranslator>()->trigger();
    ASSERT_EQ(commits->states.size(), 2u);
    EXPECT_EQ(commits->states[0].read<uint8_t>(24), 1);
    EXPECT_EQ(commits->states[1].read<uint8_t>(24), 0);
}

TEST_F(TwoStateFixture, TakeOverTypeKeepsItsLowByte)
{
    const auto translator = make(State::makeTwoState("Off", "On", 0));
    translator->setValue(1.0f, 0x1234, 0);
    EXPECT_EQ(property->getState().read<int32_t>(4), 0x34);
}

TEST_F(TwoStateFixture, StoreAndRestoreBypassTheCounters)
{
    const auto translator = make(State::makeTwoState("Off", "On", 0));
    translator->toggle(true);
    translator->storeState();
    translator->toggle(false);
    translator->setEditable(true); // lastChangeType 5
    translator->restoreState();
    EXPECT_TRUE(translator->state());
    EXPECT_EQ(translator->stateTrueCount(), 1);
    EXPECT_EQ(translator->lastChangeType(), 5);
}

TEST_F(TwoStateFixture, TextsAreCutAndDecoded)
{
    const auto translator = make(State::makeTwoState("No", "Yes", 0));
    EXPECT_EQ(translator->string(), QStringLiteral("No"));
    EXPECT_EQ(translator->entries(), (QStringList{"No", "Yes"}));
    EXPECT_EQ(translator->numEntries(), 2);
    translator->setStringForState(QString(40, QLatin1Char('x')), true);
    EXPECT_EQ(translator->stringForState(true), QString(31, QLatin1Char('x')));
    EXPECT_EQ(translator->stringForState(false), QStringLiteral("No"));
    EXPECT_EQ(translator->learnedExpression(), QStringLiteral("Unassigned"));
    translator->setLearnedExpression(QString(70, QLatin1Char('e')));
    EXPECT_EQ(translator->learnedExpression(), QString(64, QLatin1Char('e')));
    translator->toggle(true);
    EXPECT_EQ(translator->property("string").toString(), QString(31, QLatin1Char('x')));
    // No translation installed: every entry reads as the source text.
    EXPECT_EQ(translator->translatedEntries(), (QStringList{"PropertyValue", "PropertyValue"}));
}

TEST_F(TwoStateFixture, JsonRoundTripSendsOnlyChanges)
{
    const auto translator = make(State::makeTwoStateWithValue(1, 1, "Off", "On", 0));
    QJsonObject json;
    translator->toJson(json, property->getState());
    EXPECT_EQ(json.value("state").toBool(), true);
    translator->fromJson(json);
    EXPECT_TRUE(commits->states.empty());
    translator->fromJson(QJsonObject());
    EXPECT_FALSE(translator->state());
    EXPECT_EQ(commits->states.size(), 1u);
}

TEST_F(TwoStateFixture, SignalsFollowEveryCommit)
{
    const auto translator = make(State::makeTwoState("Off", "On", 0));
    std::vector<std::string> order;
    QObject::connect(translator.get(), &TwoStateTranslator::valueChanged, [&] { order.push_back("value"); });
    QObject::connect(translator.get(), &TwoStateTranslator::toggled, [&] { order.push_back("toggled"); });
    QObject::connect(translator.get(), &TwoStateTranslator::editableChanged, [&] { order.push_back("editable"); });
    QObject::connect(translator.get(), &Translator::stateChanged, [&] { order.push_back("state"); });
    translator->setFlashing(true);
    EXPECT_EQ(order, (std::vector<std::string>{"value", "toggled", "editable", "state"}));
}

TEST_F(TwoStateFixture, ValueTypesAndControllerInterface)
{
    struct Case
    {
        State first;
        const char* valueType;
    };
    const Case cases[] = {
        {State::makeTwoState("a", "b", 0), "TwoStateValue"},
        {State::makeAction("a", "b"), "Action"},
        {State::makeHoldAction("a", "b", 0), "HoldAction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueType);
        property = map->createProperty("/Test/Kinds", c.first, true);
        const kiv::refptr<Translator> translator = property->getTranslator();
        ExternalControllerTranslator* controller = qobject_cast<ExternalControllerTranslator*>(translator.get());
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller, dynamic_cast<ExternalControllerTranslator*>(translator.get()));
        EXPECT_EQ(controller->getValueType(), QString::fromLatin1(c.valueType));
        EXPECT_EQ(translator->property("valueType").toString(), QString::fromLatin1(c.valueType));
    }
}

TEST_F(TwoStateFixture, RequestsAreMergedOnlyWithSetRequests)
{
    const auto translator = make(State::makeTwoState("a", "b", 0));
    const State set = State::allocate(StateRequest::TwoStateSet, 6);
    EXPECT_TRUE(translator->isSameRequest(set, set));
    EXPECT_FALSE(translator->isSameRequest(set, State::allocate(StateRequest::TwoStateFlashing, 1)));
}

} // namespace twostate_test
