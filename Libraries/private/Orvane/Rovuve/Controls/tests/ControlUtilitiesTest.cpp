// The construction helpers of the engine controls and the time fields: which
// flags a filtered property gets, the replay of stored values, the ring
// value, the track-deck test, and the truncation of time fields.
#include "Rovuve/Controls/ControlConstruction.h"
#include "Rovuve/Controls/LaterDeckControls.h"
#include "Rovuve/Controls/TimeValues.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A control node that records what its change handler sees.
class RecordingNode : public RefcountedStateNode
{
public:
    using RefcountedStateNode::RefcountedStateNode;
    void stateChanged(Property* property) override { seen.push_back(property->path()); }
    std::vector<std::string> seen;
};

class ControlConstructionTest : public ::testing::Test
{
protected:
    bool isListed(const kiv::refptr<Property>& p)
    {
        const auto& listed = node->listedProperties();
        return std::find(listed.begin(), listed.end(), p) != listed.end();
    }

    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    kiv::refptr<RecordingNode> node = kiv::makeRef<RecordingNode>(nullptr, "Deck1", map);
    kiv::refptr<SimpleFilter> filter = kiv::makeRef<SimpleFilter>(true);
};

TEST_F(ControlConstructionTest, FilteredPropertiesCarryTheFilterAndTheirFlags)
{
    using namespace ControlConstruction;
    const auto transient = createFilteredTransientProperty(*node, "Transient", State::makeTwoState("Off", "On", 0),
                                                           filter.get());
    const auto plain = createFilteredProperty(*node, "Plain", State::makeTwoState("Off", "On", 0), false, false,
                                              filter.get());
    const auto stored = createFilteredProperty(*node, "Stored", State::makeTwoState("Off", "On", 0), false, true,
                                               filter.get());
    for (const auto& p : {transient, plain, stored}) {
        ASSERT_TRUE(p);
        EXPECT_EQ(p->filterCount(), 1) << p->path();
    }
    EXPECT_FALSE(isListed(transient));
    EXPECT_FALSE(isListed(plain));
    EXPECT_TRUE(isListed(stored));

    node->seen.clear();
    transient->getTranslator<TwoStateTranslator>()->sendTrue();
    plain->getTranslator<TwoStateTranslator>()->sendTrue();
    EXPECT_EQ(node->seen, std::vector<std::string>{"/Deck1/Plain"}) << "only observed properties reach the node";
}

TEST_F(ControlConstructionTest, ReplayRunsTheHandlerForStoredPropertiesInCreationOrder)
{
    using namespace ControlConstruction;
    node->seen.clear();
    replayStoredValues(*node);
    EXPECT_TRUE(node->seen.empty()) << "nothing stored, nothing replayed";

    createFilteredProperty(*node, "B", State::makeTwoState("Off", "On", 0), false, true, nullptr);
    createNamedOnOff(*node, QStringLiteral("NotStored"));
    createFilteredProperty(*node, "A", State::makeTwoState("Off", "On", 0), true, true, nullptr);
    node->seen.clear();
    replayStoredValues(*node);
    EXPECT_EQ(node->seen, (std::vector<std::string>{"/Deck1/B", "/Deck1/A"}));
}

TEST_F(ControlConstructionTest, NamedPropertiesAndTheRingValue)
{
    using namespace ControlConstruction;
    const auto onOff = createNamedOnOff(*node, QStringLiteral("Fx\u00e9"));
    ASSERT_TRUE(onOff);
    EXPECT_EQ(onOff->path(), "/Deck1/Fx\xc3\xa9");
    EXPECT_FALSE(onOff->getTranslator<TwoStateTranslator>()->state());
    const auto trigger = createNamedTrigger(*node, QStringLiteral("Go"));
    EXPECT_EQ(trigger->getState().type, StateType::ActionTrigger);

    const State ring = ringBufferValue();
    EXPECT_EQ(ring.type, StateType::LockFreeRingBuffer);
    EXPECT_TRUE(LockFreeRingBufferTranslator::acceptsState(ring));
    EXPECT_EQ(LockFreeRingBufferTranslator::pendingBytes(ring), 0);
    EXPECT_NE(ringBufferValue().data, ring.data) << "every deck property gets a ring of its own";
}

TEST_F(ControlConstructionTest, TrackDeckTestFollowsTheChannelSource)
{
    EXPECT_FALSE(ControlConstruction::isTrackDeck(nullptr));
    const auto untyped = map->getProperty("/Rovuve/Mixer/Channel9/DSPType");
    EXPECT_FALSE(ControlConstruction::isTrackDeck(untyped.get()));
    const auto dspType = node->createProperty(
        "DSPType", State::fromQStringListWithIndex({"Track", "SuperLooper"}, 0, 0, 0), StateNode::ForceDefault);
    EXPECT_TRUE(ControlConstruction::isTrackDeck(dspType.get()));
    dspType->getTranslator<StringListTranslator>()->setIndex(1);
    EXPECT_FALSE(ControlConstruction::isTrackDeck(dspType.get()));
}

TEST(TimeValuesTest, FieldsTruncateTowardZero)
{
    const struct
    {
        double seconds;
        int h, m, s, hundredths;
    } rows[] = {{3725.5, 1, 2, 5, 50}, {-0.5, 0, 0, 0, -50}, {0.0, 0, 0, 0, 0}, {59.999, 0, 0, 59, 99}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.seconds);
        const TimeValues::TimeFields f = TimeValues::timeFieldsFromSeconds(r.seconds);
        EXPECT_EQ(f.hours, r.h);
        EXPECT_EQ(f.minutes, r.m);
        EXPECT_EQ(f.seconds, r.s);
        EXPECT_EQ(f.hundredths, r.hundredths);
    }
    EXPECT_EQ(TimeValues::twoDigitField(7), "07");
    EXPECT_EQ(TimeValues::twoDigitField(0), "00");
    EXPECT_EQ(TimeValues::twoDigitField(123), "123");
}

TEST(LaterDeckControlsTest, ShellsAreIdle)
{
    const auto autoPlay = kiv::makeRef<AutoPlayControl>();
    autoPlay->clearDeckEntry(0);
    autoPlay->advance(0, true, false);
    EXPECT_FALSE(autoPlay->isRunning());
    EXPECT_FALSE(autoPlay->isDeckEnabled(0));
    EXPECT_FALSE(kiv::makeRef<DeckDoublingControl>()->isDoubling());
    EXPECT_FALSE(kiv::makeRef<BeatKeeperControl>()->isActive());
    kiv::makeRef<InstantDoubleControl>()->onTrackLoaded(nullptr);
}

} // namespace
