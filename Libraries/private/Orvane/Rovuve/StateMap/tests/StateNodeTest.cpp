// State nodes: child lists, property creation flags, detaching.
#include "Rovuve/StateMap/tests/TestSupport.h"

#include "Rovuve/StateMap/ChildListPayload.h"
#include "Rovuve/StateMap/StateNode.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace statemaptest;

class StateNodeTest : public ::testing::Test
{
protected:
    QStringList childNames(const std::string& nodePath)
    {
        return ChildListPayload::names(map->getProperty(nodePath + "/children")->getState());
    }

    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(makeTestFactory());
    kiv::refptr<StateNode> root = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
};

// An engine control: reacts to the properties it observes.
class CountingNode : public RefcountedStateNode
{
public:
    using RefcountedStateNode::RefcountedStateNode;
    void stateChanged(Property*) override { ++changes; }
    int changes = 0;
};

TEST_F(StateNodeTest, ChildListFollowsAddedAndRemovedChildren)
{
    EXPECT_TRUE(childNames("/Rovuve").isEmpty());
    EXPECT_EQ(map->getProperty("/Rovuve/children")->stateType(), StateType::ChildList);

    const kiv::refptr<StateNode> deck1 = kiv::makeRef<StateNode>(root.get(), "Deck1", map);
    const kiv::refptr<StateNode> deck2 = kiv::makeRef<StateNode>(root.get(), "Deck2", map);
    root->createProperty("Volume", intState(0), StateNode::Listed);
    EXPECT_EQ(childNames("/Rovuve"), (QStringList{"Deck1", "Deck2", "Volume"}));
    const auto entries = ChildListPayload::entries(map->getProperty("/Rovuve/children")->getState());
    EXPECT_STREQ(entries[0].type, "Node");
    EXPECT_EQ(entries[2].type, nullptr);

    EXPECT_TRUE(root->removeChild(deck1.get()));
    EXPECT_EQ(childNames("/Rovuve"), (QStringList{"Deck2", "Volume"}));
    EXPECT_EQ(deck1->getParent(), nullptr);
    EXPECT_FALSE(root->removeChild(deck1.get()));
    EXPECT_EQ(deck2->getPath(), "/Rovuve/Deck2");
}

TEST_F(StateNodeTest, EmptyNameSharesTheParentsChildList)
{
    const kiv::refptr<StateNode> anonymous = kiv::makeRef<StateNode>(root.get(), "", map, 0);
    EXPECT_EQ(anonymous->childrenProperty(), root->childrenProperty());
    const kiv::refptr<Property> p = anonymous->createProperty("", intState(3), 0);
    EXPECT_EQ(p->path(), "/Rovuve");
}

TEST_F(StateNodeTest, ListedPropertiesKeepValuesAndListOnce)
{
    const kiv::refptr<Property> listed = root->createProperty("Level", intState(1), StateNode::Listed);
    listed->set(intState(7), true);
    root->createProperty("Level", intState(1), StateNode::Listed);
    EXPECT_EQ(intValue(listed->getState()), 7);
    EXPECT_EQ(root->listedProperties().size(), 2u);
    EXPECT_EQ(childNames("/Rovuve"), QStringList{"Level"});

    root->createProperty("Level", intState(1), StateNode::Listed | StateNode::ForceDefault);
    EXPECT_EQ(intValue(listed->getState()), 1);

    const kiv::refptr<Property> unlisted = root->createProperty("Temp", intState(1), 0);
    unlisted->set(intState(9), true);
    root->createProperty("Temp", intState(1), 0);
    EXPECT_EQ(intValue(unlisted->getState()), 1);
    EXPECT_EQ(childNames("/Rovuve"), QStringList{"Level"});
}

TEST_F(StateNodeTest, CreationFlagsReachThePropertyAndTheNode)
{
    const kiv::refptr<CountingNode> control = kiv::makeRef<CountingNode>(root.get(), "Control", map);
    const kiv::refptr<Property> observed =
        control->createProperty("Play", intState(0), StateNode::Observe | StateNode::FlagA | StateNode::IdleOnly);
    EXPECT_EQ(control->changes, 1); // once on registration
    observed->set(intState(1), true);
    EXPECT_EQ(control->changes, 2);
    EXPECT_TRUE(observed->isIdleOnly());
    EXPECT_EQ(observed->metadata().read<uint8_t>(8), 1);
    EXPECT_EQ(observed->metadata().read<uint8_t>(9), 0);

    const kiv::refptr<Property> viaBooleans = control->createProperty("Cue", intState(0), false, false, true, true);
    EXPECT_TRUE(viaBooleans->isIdleOnly());
    EXPECT_EQ(control->listedProperties().size(), 1u);
}

TEST_F(StateNodeTest, DuplicateChildNamesWarnUnlessQuiet)
{
    const kiv::refptr<RefcountedStateNode> first = kiv::makeRef<RefcountedStateNode>(root.get(), "Mixer", map);
    const kiv::refptr<RefcountedStateNode> second = kiv::makeRef<RefcountedStateNode>(root.get(), "Mixer", map);
    // Not entered into the parent by construction.
    EXPECT_TRUE(childNames("/Rovuve").isEmpty());
    root->addChild(first.get());
    EXPECT_EQ(childNames("/Rovuve"), QStringList{"Mixer"});

    {
        kiv::testing::LogCapture capture;
        root->addChild(second.get());
        EXPECT_TRUE(capture.contains(QStringLiteral("already is a Child of")));
    }
    {
        kiv::testing::LogCapture capture;
        root->addChild(second.get(), 1);
        EXPECT_TRUE(capture.texts().isEmpty());
    }
    EXPECT_EQ(root->childCount(), 1u);
    EXPECT_EQ(childNames("/Rovuve"), QStringList{"Mixer"});
    root->removeChildNode(first.get());
    EXPECT_TRUE(childNames("/Rovuve").isEmpty());
}

TEST_F(StateNodeTest, DetachLeavesTheSubtreeEmptyAndIsIdempotent)
{
    const kiv::refptr<StateNode> deck = kiv::makeRef<StateNode>(root.get(), "Deck1", map);
    const kiv::refptr<StateNode> pads = kiv::makeRef<StateNode>(deck.get(), "Pads", map);
    const kiv::refptr<StateNode> pad = kiv::makeRef<StateNode>(pads.get(), "Pad1", map);
    const kiv::refptr<Property> listed = pads->createProperty("Mode", intState(2), StateNode::Listed);

    deck->detach(true);
    for (const auto& node : {deck, pads, pad}) {
        EXPECT_EQ(node->getParent(), nullptr);
        EXPECT_EQ(node->childCount(), 0u);
        EXPECT_TRUE(node->isDetached());
        EXPECT_TRUE(node->listedProperties().empty());
    }
    EXPECT_TRUE(childNames("/Rovuve").isEmpty());
    EXPECT_TRUE(childNames("/Rovuve/Deck1/Pads").isEmpty());
    EXPECT_EQ(intValue(listed->getState()), 2); // the property stays in the map
    deck->detach(true);
    EXPECT_TRUE(childNames("/Rovuve").isEmpty());
}

TEST_F(StateNodeTest, RenotifyAllTellsListedPropertiesDepthFirst)
{
    const kiv::refptr<StateNode> deck = kiv::makeRef<StateNode>(root.get(), "Deck1", map);
    const kiv::refptr<Property> a = root->createProperty("A", intState(1), StateNode::Listed);
    const kiv::refptr<Property> b = deck->createProperty("B", intState(2), StateNode::Listed);
    const kiv::refptr<RecordingObserver> observer = kiv::makeRef<RecordingObserver>();
    a->addObserver(observer.get());
    b->addObserver(observer.get());
    observer->clear();
    root->renotifyAll();
    const auto events = observer->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].path, "/Rovuve/A");
    EXPECT_EQ(events[1].path, "/Rovuve/Deck1/B");
}

} // namespace
