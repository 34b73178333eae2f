// The headphone channel's preview switch and the zone output's activity.
#include "Rovuve/Controls/OutputChannelControls.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

namespace {

struct CountingNode : kiv::Dsp
{
    int stops = 0;
    void process(int32_t, float**, int32_t, float**, int32_t, int32_t*, void*) override {}
    void update() override {}
    void syncChanged(int32_t, double) override {}
    void stop() override { ++stops; }
};

struct OutputFixture : ::testing::Test
{
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    kiv::refptr<StateNode> mixer = kiv::makeRef<StateNode>(nullptr, "Mixer", map);
    kiv::refptr<CountingNode> first = kiv::makeRef<CountingNode>();
    kiv::refptr<CountingNode> second = kiv::makeRef<CountingNode>();
    kiv::refptr<kiv::DspChain> chain = kiv::makeRef<kiv::DspChain>();

    void SetUp() override
    {
        chain->setElement(first, 0);
        chain->setElement(second, 1);
    }
    static void set(const kiv::refptr<Property>& p, bool on)
    {
        const auto t = p->getTranslator<TwoStateTranslator>();
        on ? t->sendTrue() : t->sendFalse();
    }
};

TEST_F(OutputFixture, PreviewRoutesThePreviewPlayerInsteadOfTheCue)
{
    auto headphone = kiv::makeRef<HeadphoneChannelControl>(mixer.get(), map, chain);
    struct Step { bool preview; bool cueOn; bool previewOn; };
    const Step steps[] = {{true, false, true}, {false, true, false}, {true, false, true}};
    for (const Step& s : steps) {
        set(headphone->preview(), s.preview);
        EXPECT_EQ(first->isEnabled(), s.cueOn) << s.preview;
        EXPECT_EQ(second->isEnabled(), s.previewOn) << s.preview;
    }
}

TEST_F(OutputFixture, ZoneOffStopsThePlayerOnlyWhenItWasOn)
{
    auto zone = kiv::makeRef<ZoneChannelControl>(mixer.get(), map, chain);
    set(zone->active(), true);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_EQ(first->stops, 0);
    set(zone->active(), false);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_EQ(first->stops, 1);
    zone->stateChanged(zone->active().get()); // off again
    EXPECT_EQ(first->stops, 1);
}

} // namespace
