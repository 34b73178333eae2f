// The sweep knob, its effect selection and the dual filter and wash mappings.
#include "Rovuve/Controls/SweepFxControls.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include <gtest/gtest.h>

namespace {

struct SweepFixture : ::testing::Test
{
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    kiv::refptr<StateNode> channel = kiv::makeRef<StateNode>(nullptr, "Channel1", map);
    kiv::refptr<SweepFxControl> sweep = kiv::makeRef<SweepFxControl>(channel.get(), map, 0);
    kiv::refptr<DualFilterControl> filter = kiv::makeRef<DualFilterControl>(channel.get(), map);
    kiv::refptr<WashControl> wash = kiv::makeRef<WashControl>(channel.get(), map, 0);

    void SetUp() override
    {
        sweep->registerEffect(ChannelSweepFx::DualFilter, filter);
        sweep->sweep()->setEffect(ChannelSweepFx::DualFilter, filter->filter());
        sweep->registerEffect(ChannelSweepFx::Wash, wash);
        sweep->sweep()->setEffect(ChannelSweepFx::Wash, wash->wash());
        sweep->sweep()->setWash(wash->wash());
    }
    void type(int t) { map->getProperty("/Channel1/SweepFx/Type")->getTranslator<IntegerTranslator>()->setUnnormalized(t); }
    void value(float v)
    {
        map->getProperty("/Channel1/SweepFx/Value")->getTranslator<NormalizedFloatTranslator>()->setValue(v, 0, 0);
    }
};

TEST_F(SweepFixture, TypeSelectsTheEffectThatTakesTheKnob)
{
    EXPECT_TRUE(sweep->sweep()->bypassRequested());
    value(0.25f);
    EXPECT_TRUE(filter->filter()->engine.neutral); // no type yet: nobody follows the knob
    type(ChannelSweepFx::DualFilter);
    EXPECT_FALSE(sweep->sweep()->bypassRequested());
    EXPECT_FALSE(filter->filter()->bypassRequested());
    EXPECT_TRUE(filter->filter()->engine.lowpassMode);
    EXPECT_EQ(filter->filter()->engine.lowpassCutoff, DualFilterControl::cutoffTable()[64]);
    type(ChannelSweepFx::Wash);
    EXPECT_TRUE(filter->filter()->engine.neutral); // the previous effect goes neutral
    EXPECT_FALSE(wash->wash()->off);
    type(0);
    EXPECT_TRUE(sweep->sweep()->bypassRequested());
    EXPECT_TRUE(wash->wash()->off);
}

TEST_F(SweepFixture, DualFilterSidesCentreAndExtreme)
{
    struct Case { float x; bool neutral; bool lowpass; int cutoff; bool extreme; };
    const Case cases[] = {{0.0f, false, true, 60, false},       {0.5f, true, false, 0, false},
                          {0.75f, false, false, 1094, false},   {0.995f, false, false, 17414, true},
                          {0.494f, false, true, 17414, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        filter->setValue(c.x);
        const DualFilterEngine& f = filter->filter()->engine;
        EXPECT_EQ(f.neutral, c.neutral);
        if (c.neutral)
            continue;
        EXPECT_EQ(f.lowpassMode, c.lowpass);
        EXPECT_EQ(c.lowpass ? f.lowpassCutoff : f.highpassCutoff, c.cutoff);
        EXPECT_EQ(f.extreme, c.extreme);
    }
}

TEST_F(SweepFixture, WashCurvesAndMapping)
{
    EXPECT_NEAR(WashControl::washDb(0), 0.25118864f, 1e-6f);
    EXPECT_NEAR(WashControl::washDb(45), 0.4216965f, 1e-6f);
    EXPECT_NEAR(WashControl::washA(64), 0.0440639f, 1e-7f);
    EXPECT_NEAR(WashControl::washB(120), 0.967765f, 1e-6f);
    EXPECT_EQ(WashControl::washA(0), 0.0f);
    EXPECT_EQ(WashControl::washA(127), 1.0f);
    for (int i = 1; i < 128; ++i)
        EXPECT_GE(WashControl::washB(i), WashControl::washB(i - 1)) << i;
    wash->setValue(1.0f);
    EXPECT_EQ(wash->wash()->wet.target(), 1.0f);
    EXPECT_EQ(wash->wash()->dry.target(), 0.0f);
    EXPECT_EQ(wash->wash()->beats, 1.0f);
    wash->setValue(0.47f);
    EXPECT_EQ(wash->wash()->beats, 0.5f);
    EXPECT_NEAR(wash->wash()->echo.feedback.target(), WashControl::washDb(45), 1e-6f);
    wash->setValue(0.5f);
    EXPECT_TRUE(wash->wash()->off);
}

} // namespace
