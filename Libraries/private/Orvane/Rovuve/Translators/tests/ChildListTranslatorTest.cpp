// The child-list translator under real state nodes, and the application's
// factory table: classes, default States and translator replacement.
#include "Rovuve/Translators/ChildListTranslator.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

namespace childlist_test {

class ChildListFixture : public ::testing::Test
{
protected:
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<StateNode> root = kiv::makeRef<StateNode>(nullptr, "Client", map);
    kiv::refptr<ChildListTranslator> list()
    {
        return map->getProperty("/Client/children")->getTranslator<ChildListTranslator>();
    }
};

TEST_F(ChildListFixture, FollowsAddedAndRemovedChildren)
{
    ASSERT_TRUE(list());
    EXPECT_EQ(list()->numChildren(), 0);
    EXPECT_TRUE(list()->childNames().isEmpty());

    int countSignals = 0;
    QStringList removed;
    // The translator outlives this body (the fixture's map holds it): the
    // connections end with their context, before the counters go.
    QObject context;
    QObject::connect(list().get(), &ChildListTranslator::numChildrenChanged, &context, [&] { ++countSignals; });
    QObject::connect(list().get(), &ChildListTranslator::childRemoved, &context,
                     [&](const QString& id) { removed << id; });

    const kiv::refptr<StateNode> library = kiv::makeRef<StateNode>(root.get(), "Library", map);
    const kiv::refptr<RefcountedStateNode> jobs = kiv::makeRef<RefcountedStateNode>(root.get(), "Jobs", map);
    root->addChildNode(jobs.get(), "JobController", 0);
    root->createProperty("Quit", State::makeString(), StateNode::Listed);
    EXPECT_EQ(list()->childNames(), (QStringList{"Library", "Jobs", "Quit"}));
    EXPECT_EQ(list()->property("numEntries").toInt(), 3);
    EXPECT_GT(countSignals, 0);

    root->removeChild(library.get());
    EXPECT_EQ(list()->childNames(), (QStringList{"Jobs", "Quit"}));
    EXPECT_EQ(removed, QStringList{"Library"});
    root->removeChildNode(jobs.get());
    EXPECT_EQ(list()->property("children").toStringList(), QStringList{"Quit"});
    EXPECT_EQ(list()->childName(0), QByteArray("Quit"));
    EXPECT_TRUE(list()->childName(1).isNull());
}

TEST_F(ChildListFixture, RemovingTheLastOfThreeKeepsTheOthers)
{
    const kiv::refptr<ChildListTranslator> translator = list();
    translator->addChild("A", "Node");
    translator->addChild("B", nullptr);
    translator->addChild("C", nullptr);
    translator->removeChild("C");
    EXPECT_EQ(translator->childNames(), (QStringList{"A", "B"}));
    translator->removeChild(QStringLiteral("A"));
    EXPECT_EQ(translator->childNames(), QStringList{"B"});
    translator->removeChild("missing");
    EXPECT_EQ(translator->numChildren(), 1);
}

TEST(ChildListWrongType, AnswersNeutrally)
{
    const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    const kiv::refptr<Property> property = map->createProperty("/Odd/children", State::makeChildList(), true);
    const kiv::refptr<ChildListTranslator> translator = property->getTranslator<ChildListTranslator>();
    // A raw State of another code stored straight into the translator.
    translator->replaceState(State::makeString());
    EXPECT_EQ(translator->numChildren(), -1);
    EXPECT_EQ(translator->childName(0), QByteArray(""));
    EXPECT_EQ(translator->applyRequest(State::makeString(), State::allocate(StateRequest::ChildListRemove, 4)).type,
              -1);
}

TEST(OrvaneFactory, ClassesAndDefaultStates)
{
    const kiv::refptr<OrvaneTranslatorFactory> factory = kiv::makeRef<OrvaneTranslatorFactory>();
    for (const int code : {22, 28, -1, 1000}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(factory->createTranslator(nullptr, code));
    }
    EXPECT_TRUE(dynamic_cast<ActionHoldTranslator*>(factory->createTranslator(nullptr, 2).get()));
    EXPECT_TRUE(dynamic_cast<ChildListTranslator*>(factory->createTranslator(nullptr, 6).get()));

    EXPECT_EQ(factory->defaultState(2).type, -1);
    EXPECT_EQ(factory->defaultState(6).type, -1);
    const State action = factory->defaultState(3);
    EXPECT_EQ(action.type, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(action.bytes() + 28), "Off");
    EXPECT_STREQ(reinterpret_cast<const char*>(action.bytes() + 60), "On");
    const State integer = factory->defaultState(10);
    EXPECT_EQ(integer.read<int32_t>(24), 0);
    EXPECT_EQ(integer.read<int32_t>(28), 0);
    EXPECT_EQ(integer.read<int32_t>(36), -16777216);
    EXPECT_EQ(integer.read<int32_t>(40), 16777216);
    EXPECT_EQ(factory->defaultState(0).read<float>(44), 1.0f);
    EXPECT_EQ(factory->defaultState(27).type, 27);
    EXPECT_EQ(factory->defaultState(27).size, 2);

    State pressed = State::makeTwoStateWithValue(1, 0, "a", "b", 0);
    pressed.write<uint8_t>(10, 0);
    pressed.write<int32_t>(0, 7);
    factory->resetNonValueFields(pressed, pressed.writable());
    EXPECT_EQ(pressed.read<int32_t>(0), 0);
    EXPECT_EQ(pressed.read<uint8_t>(10), 1);
    EXPECT_EQ(pressed.read<int32_t>(156), 0);
    EXPECT_EQ(pressed.read<uint8_t>(24), 1); // the value is kept
}

// Records which translator classes an observer was handed.
class TranslatorWatcher : public Property::Observer, public kiv::refcounted
{
public:
    void translatorChanged(Property*, kiv::refptr<Translator> translator) override
    {
        classes << (translator ? QString::fromLatin1(translator->metaObject()->className()) : QStringLiteral("none"));
    }
    QStringList classes;
};

TEST(OrvaneFactory, TranslatorIsReplacedWhenTheTypeCodeChanges)
{
    const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    const kiv::refptr<Property> property = map->getProperty("/Test/Changing");
    const kiv::refptr<TranslatorWatcher> watcher = kiv::makeRef<TranslatorWatcher>();
    property->addObserver(watcher.get());

    property->set(State::makeTwoState("a", "b", 0), true);
    const kiv::refptr<TwoStateTranslator> first = property->getTranslator<TwoStateTranslator>();
    ASSERT_TRUE(first);
    property->set(State::makeTwoStateWithValue(1, 0, "a", "b", 0), true); // same code: same object
    EXPECT_EQ(property->getTranslator().get(), first.get());
    property->set(State::makeAction("a", "b"), true);
    property->set(State::makeChildList(), true);
    property->set(State(), true);
    EXPECT_EQ(watcher->classes,
              (QStringList{"TwoStateTranslator", "ActionTriggerTranslator", "ChildListTranslator", "none"}));

    // The typed accessor gives nothing for another class and keeps the count.
    property->set(State::makeChildList(), true);
    const kiv::refptr<Translator> held = property->getTranslator();
    const int32_t before = held->refCount();
    EXPECT_FALSE(property->getTranslator<TwoStateTranslator>());
    EXPECT_EQ(held->refCount(), before);
    // The replaced translator lives on while held, but no longer reaches a map.
    EXPECT_EQ(first->toString(), QStringLiteral("State:\n\tType: 6\n\tSize: 4"));
}

} // namespace childlist_test
