// The mixer's idle work for its meters and the preview channel: levels
// published in dB only when they change, and the decks that may feed the
// preview channel.
#include "Rovuve/Core/ChannelControls.h"
#include "Rovuve/Core/MixerControl.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/MeterTranslator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace meter_publishing_test {

// Counts the changes the meter's properties send.
struct ChangeCounter : RefcountedStateNode
{
    ChangeCounter(kiv::refptr<StateMap> map)
        : RefcountedStateNode(nullptr, "Counter", std::move(map))
    {}
    void stateChanged(Property*) override { ++changes; }
    int changes = 0;
};

struct Meter
{
    kiv::refptr<StateMap> map = coretest::makeMap({});
    kiv::refptr<StateNode> channel = kiv::makeRef<StateNode>(nullptr, "Channel1", map);
    kiv::refptr<MeterControl> meter = kiv::makeRef<MeterControl>(channel.get(), map);
    kiv::refptr<ChangeCounter> counter = kiv::makeRef<ChangeCounter>(map);

    Meter()
    {
        map->getProperty("/Channel1/Meter/Volume")->addObserver(counter.get());
        map->getProperty("/Channel1/Meter/Peak")->addObserver(counter.get());
        counter->changes = 0;
    }
    void feed(float left, float right, float peakLeft, float peakRight)
    {
        meter->meter()->channels[0].level.store(left);
        meter->meter()->channels[1].level.store(right);
        meter->meter()->channels[0].peakHold.store(peakLeft);
        meter->meter()->channels[1].peakHold.store(peakRight);
    }
    MeterTranslator* volume() const
    {
        return map->getProperty("/Channel1/Meter/Volume")->getTranslator<MeterTranslator>().get();
    }
    MeterTranslator* peak() const
    {
        return map->getProperty("/Channel1/Meter/Peak")->getTranslator<MeterTranslator>().get();
    }
};

float db(float linear)
{
    return 20.0f * std::log10(linear);
}

TEST(MeterPublishing, LevelsArePublishedInDecibelsOnlyWhenTheyChange)
{
    Meter m;
    m.feed(0.5f, 0.25f, 0.8f, 0.9f);
    m.meter->publishLevels();
    EXPECT_EQ(m.counter->changes, 2);
    EXPECT_NEAR(m.volume()->unnormalized(), db(0.5f), 1e-4f);
    EXPECT_NEAR(m.volume()->leftUnnormalized(), db(0.5f), 1e-4f);
    EXPECT_NEAR(m.volume()->rightUnnormalized(), db(0.25f), 1e-4f);
    EXPECT_NEAR(m.peak()->unnormalized(), db(0.9f), 1e-4f);

    // The same non-zero levels on the next tick: nothing is sent.
    m.meter->publishLevels();
    EXPECT_EQ(m.counter->changes, 2);

    // The quieter side moves: "Volume" changes, "Peak" does not, and the
    // combined level stays the louder side's.
    m.feed(0.5f, 0.3f, 0.8f, 0.9f);
    m.meter->publishLevels();
    EXPECT_EQ(m.counter->changes, 3);
    EXPECT_NEAR(m.volume()->unnormalized(), db(0.5f), 1e-4f);
    EXPECT_NEAR(m.volume()->rightUnnormalized(), db(0.3f), 1e-4f);

    // A left-only signal: the combined value is the left one.
    m.feed(0.7f, 0.0f, 0.7f, 0.0f);
    m.meter->publishLevels();
    EXPECT_NEAR(m.volume()->unnormalized(), db(0.7f), 1e-4f);
    EXPECT_NEAR(m.peak()->unnormalized(), db(0.7f), 1e-4f);
}

struct Preview : ::testing::Test
{
    kiv::refptr<StateMap> map;
    kiv::refptr<StateNode> engine;
    kiv::refptr<MixerControl> control;

    void build(bool preview)
    {
        auto config = coretest::consoleConfiguration(4, false);
        config["Preview"] = preview ? "true" : "false";
        map = coretest::makeMap(config);
        engine = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        control = kiv::makeRef<MixerControl>(engine.get(), map);
        engine->addChild(control.get());
    }
    int previewDeck() const
    {
        return map->getProperty("/Rovuve/Mixer/PreviewDeck")
            ->getTranslator<IntegerTranslator>()
            ->getUnnormalizedInt();
    }
};

TEST_F(Preview, CandidatesAreRecordedAndBecomeThePreviewDeckUnlessThePlayerPlays)
{
    build(true);
    control->addPreviewDeckCandidate(2);
    EXPECT_EQ(previewDeck(), 2);
    EXPECT_EQ(control->mixer()->previewSourceIndex(), 2u);

    control->setPreviewPlayerActive(true);
    control->addPreviewDeckCandidate(3);
    EXPECT_EQ(previewDeck(), 2); // the browser's preview keeps the channel
    EXPECT_EQ(control->previewDeckCandidates(), (std::vector<int>{2, 3}));

    control->setPreviewPlayerActive(false);
    control->addPreviewDeckCandidate(3); // duplicates are kept
    control->addPreviewDeckCandidate(99);
    EXPECT_EQ(previewDeck(), 4); // clamped to the decks
    EXPECT_EQ(control->previewDeckCandidates(), (std::vector<int>{2, 3, 3, 99}));
}

TEST_F(Preview, WithoutAPreviewChannelOnlyTheListChanges)
{
    build(false);
    control->addPreviewDeckCandidate(1);
    EXPECT_EQ(control->previewDeckCandidates(), std::vector<int>{1});
    EXPECT_FALSE(map->hasProperty("/Rovuve/Mixer/PreviewDeck"));
}

} // namespace meter_publishing_test
