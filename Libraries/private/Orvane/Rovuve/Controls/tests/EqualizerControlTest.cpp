// The equaliser node: knob tables, what each knob and preference writes
// into the two engines, and the trim knob.
#include "Rovuve/Controls/EqualizerControl.h"

#include "Rovuve/Audio/DspChain.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct EqFixture : ::testing::Test
{
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    kiv::refptr<StateNode> channel = kiv::makeRef<StateNode>(nullptr, "Channel1", map);
    kiv::refptr<kiv::DspChain> chain = kiv::makeRef<kiv::DspChain>();
    kiv::refptr<EqualizerControl> eq;

    void SetUp() override
    {
        map->getProperty("/Client/Preferences/EQType")->set(State::makeTwoStateWithValue(0, 0, "Isolate", "Norm", 0), true);
        QStringList entries;
        for (int hz : djeq::kLowCrossoversHz)
            entries << QString::number(hz) + " Hz";
        map->getProperty("/Client/Preferences/EQLowXO")->set(State::fromQStringListWithIndex(entries, 8, 8, 0), true);
        map->getProperty("/Client/Preferences/EQHighXO")->set(State::fromQStringListWithIndex(entries, 8, 8, 0), true);
        eq = EqualizerControl::create(channel.get(), map, *chain);
    }
    void knob(const char* name, float v)
    {
        map->getProperty(std::string("/Channel1/Equalizer/") + name)
            ->getTranslator<NormalizedFloatTranslator>()
            ->setValue(v, 0, 0);
    }
};

TEST(EqualizerTables, KnobValuesMapToTheGainTables)
{
    struct Case { float v; float normDb; float isoGain; };
    const Case cases[] = {{0.0f, -15.0f, 0.0f}, {0.5f, 0.0f, 1.0f}, {1.0f, 6.0f, 3.16228f},
                          {16.0f / 255.0f, -15.0f + 15.0f * 8.0f / 64.0f, 0.00199526f},
                          {64.0f / 255.0f, -15.0f + 15.0f * 32.0f / 64.0f, 0.330179f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_NEAR(EqualizerControl::normGainDb(c.v), c.normDb, 1e-5f);
        EXPECT_NEAR(EqualizerControl::isolateGain(c.v), c.isoGain, 1e-6f);
    }
    const auto& table = EqualizerControl::isolateGainTable();
    for (int i = 124; i <= 131; ++i)
        EXPECT_EQ(table[std::size_t(i)], 1.0f);
    for (std::size_t i = 1; i < table.size(); ++i)
        EXPECT_GE(table[i], table[i - 1]) << i;
    EXPECT_EQ(EqualizerControl::lowCrossoverHz(0.0f), 100);
    EXPECT_EQ(EqualizerControl::lowCrossoverHz(1.0f), 800);
}

TEST(EqualizerTables, IsolateTableRunsThroughItsTellingRows)
{
    struct Row { int index; float gain; };
    const Row rows[] = {{0, 0.0f},          {1, 3.162e-05f},     {8, 0.00044668f},  {16, 0.00199526f},
                        {32, 0.0281838f},   {48, 0.158489f},     {64, 0.330179f},   {80, 0.527078f},
                        {96, 0.677057f},    {112, 0.841395f},    {120, 0.944061f},  {128, 1.0f},
                        {135, 1.02035f},    {144, 1.04374f},     {160, 1.10241f},   {176, 1.17405f},
                        {192, 1.28178f},    {208, 1.42427f},     {224, 1.66198f},   {240, 2.20356f},
                        {248, 2.5667f},     {255, 3.16228f}};
    const auto& table = EqualizerControl::isolateGainTable();
    for (const Row& r : rows)
        EXPECT_NEAR(table[std::size_t(r.index)], r.gain, r.gain * 1e-4f + 1e-9f) << r.index;
}

TEST(EqualizerTables, CrossoverEntriesGiveTheLowAndHighSplits)
{
    // Entry k of 19 is selected by the normalised value k / 18.
    struct Row { int entry; int lowHz; };
    const Row rows[] = {{0, 100}, {7, 220}, {8, 250}, {17, 710}, {18, 800}};
    for (const Row& r : rows)
        EXPECT_EQ(EqualizerControl::lowCrossoverHz(float(r.entry) / 18.0f), r.lowHz) << r.entry;
}

TEST_F(EqFixture, CrossoverEntrySevenSplitsAt220And2200)
{
    map->getProperty("/Client/Preferences/EQLowXO")->getTranslator<StringListTranslator>()->setIndex(7);
    map->getProperty("/Client/Preferences/EQHighXO")->getTranslator<StringListTranslator>()->setIndex(7);
    EXPECT_EQ(eq->equalizer()->iso().engine.lowCrossover, 220);
    EXPECT_EQ(eq->equalizer()->iso().engine.highCrossover, 2200);
}

// A controller source above take-over type 4 and changes of an attribute
// only leave the engines alone even where the knob's value moved; plain and
// caught controller writes apply.
TEST_F(EqFixture, ControllerWritesAboveTakeOverFourAreIgnored)
{
    struct Case { unsigned takeOver; unsigned change; bool applied; };
    const Case cases[] = {{0, ExternalControllerTranslator::PlainSet, true},
                          {1, ExternalControllerTranslator::PlainSet, true},
                          {4, ExternalControllerTranslator::PlainSet, true},
                          {5, ExternalControllerTranslator::PlainSet, false},
                          {9, ExternalControllerTranslator::PlainSet, false},
                          {1, ExternalControllerTranslator::SoftTakeoverChanged, false}};
    auto high = map->getProperty("/Channel1/Equalizer/EqHigh")->getTranslator<NormalizedFloatTranslator>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.takeOver * 10 + c.change);
        knob("EqHigh", 0.5f);
        const float v = 0.52f; // within catching distance: every source moves the value
        high->setValue(v, c.takeOver, c.change);
        ASSERT_NEAR(high->value(), v, 0.002f); // on the knob's 0.1 dB grid
        const float expected = c.applied ? EqualizerControl::isolateGain(high->value()) : 1.0f;
        EXPECT_NEAR(eq->equalizer()->iso().engine.gainHigh.target(), expected, 1e-6f);
    }
}

TEST_F(EqFixture, FactoryPlacesTheNodeAndStartsFlatInIsolateMode)
{
    EXPECT_EQ(chain->elementAt(EqualizerControl::kChainSlot), eq->equalizer());
    EXPECT_TRUE(map->hasProperty("/Channel1/Equalizer/EqMid"));
    EXPECT_EQ(eq->equalizer()->routine(), ChannelEqualizer::Routine::Isolate);
    // The knobs' centre reached the engine: no silent channel.
    EXPECT_EQ(eq->equalizer()->iso().engine.gainLow.target(), 1.0f);
    EXPECT_EQ(eq->equalizer()->iso().engine.gainHigh.target(), 1.0f);
}

TEST_F(EqFixture, KnobsWriteBothEngines)
{
    knob("EqHigh", 1.0f);
    knob("EqLow", 0.0f);
    knob("EqMid", 0.25f);
    auto& iso = eq->equalizer()->iso().engine;
    auto& norm = eq->equalizer()->norm().engine;
    EXPECT_NEAR(iso.gainHigh.target(), 3.16228f, 1e-5f);
    EXPECT_EQ(iso.gainLow.target(), 0.0f);
    EXPECT_NEAR(iso.gainMid.target(), EqualizerControl::isolateGain(0.25f), 1e-7f);
    EXPECT_NEAR(norm.gains[3].target(), 6.0f, 1e-5f);
    EXPECT_NEAR(norm.gains[0].target(), -15.0f, 1e-5f);
    const float midDb = EqualizerControl::normGainDb(0.25f);
    EXPECT_NEAR(norm.gains[1].target(), midDb, 1e-5f);
    EXPECT_NEAR(norm.gains[2].target(), -midDb, 1e-5f);
}

TEST_F(EqFixture, PreferencesSwitchTheCharacterAndTheCrossovers)
{
    map->getProperty("/Client/Preferences/EQType")->getTranslator<TwoStateTranslator>()->sendTrue();
    EXPECT_TRUE(eq->equalizer()->usesNorm());
    EXPECT_EQ(eq->equalizer()->routine(), ChannelEqualizer::Routine::Crossfade);
    map->getProperty("/Client/Preferences/EQLowXO")->getTranslator<StringListTranslator>()->setIndex(18);
    map->getProperty("/Client/Preferences/EQHighXO")->getTranslator<StringListTranslator>()->setIndex(0);
    EXPECT_EQ(eq->equalizer()->iso().engine.lowCrossover, 800);
    EXPECT_EQ(eq->equalizer()->iso().engine.highCrossover, 1000);
}

TEST(TrimControl, KnobFollowsTheTrimTableWithItsHeadroom)
{
    auto map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    auto channel = kiv::makeRef<StateNode>(nullptr, "Channel1", map);
    auto trim = kiv::makeRef<TrimControl>(channel.get(), map, 0);
    for (int position : {0, 64, 127}) {
        trim->knob()->getTranslator<IntegerTranslator>()->setUnnormalized(position);
        EXPECT_FLOAT_EQ(trim->fader()->gain.target(), djfx::TrimCurveProvider::table()[position] * 0.19952624f);
    }
    EXPECT_NEAR(TrimControl::gainAt(64), 1.00722f * 0.19952624f, 1e-6f);
}

TEST(TrimControl, CurveEndPointsAndMiddleInDecibels)
{
    struct Row { int knob; float db; };
    const Row rows[] = {{64, -13.94f}, {127, 5.50f}, {96, -7.87f}, {1, -91.0f}};
    EXPECT_EQ(TrimControl::gainAt(0), 0.0f); // silence
    for (const Row& r : rows)
        EXPECT_NEAR(20.0f * std::log10(TrimControl::gainAt(r.knob)), r.db, 0.05f) << r.knob;
    for (int i = 1; i < 128; ++i)
        EXPECT_GE(TrimControl::gainAt(i), TrimControl::gainAt(i - 1)) << i;
}

} // namespace
