// The console effect tables and the engine constants that carry a rule:
// beat-length defaults, the fixed values of the all-in-one console, Traktor
// key numbers (against the pitch classes of the key names) and the sampler
// meter.
#include "Rovuve/Controls/EffectTables.h"
#include "Rovuve/TrackData/KeyNotation.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

using namespace effecttables;

TEST(EffectTables, ConsoleEffectsAndTheirBeatLengths)
{
    const auto& effects = consoleEffects();
    ASSERT_EQ(effects.size(), 14u);
    EXPECT_EQ(effectJogRange(), 70);
    for (size_t i = 0; i < effects.size(); ++i)
        EXPECT_EQ(effects[i].index, int(i)) << effects[i].name.toStdString();
    struct Case
    {
        const char* name;
        int defaultIndex;
        int choices;
    } cases[] = {
        {"Echo", 6, 10},      {"Bit Crush", 0, 3}, // "8" among the bit depths
        {"Beat Break", -1, 0}, {"Reverb", -1, 0},  // a default without choices
    };
    for (const Case& c : cases) {
        const auto entry = std::find_if(effects.begin(), effects.end(), [&](const FxEffectEntry& e) { return e.name == c.name; });
        ASSERT_NE(entry, effects.end()) << c.name;
        EXPECT_EQ(defaultBeatLengthIndex(*entry), c.defaultIndex) << c.name;
        EXPECT_EQ(entry->beatLengths.size(), c.choices) << c.name;
    }

    EXPECT_FLOAT_EQ(consoleFxDefaults(FxType::Echo)->amount, 0.7f);
    EXPECT_FLOAT_EQ(consoleFxDefaults(FxType::Delay)->amount, 0.0f);
    const FxDefaults flanger = *consoleFxDefaults(FxType::Flanger);
    const FxDefaults phaser = *consoleFxDefaults(FxType::Phaser);
    EXPECT_EQ(std::tie(flanger.rate, flanger.amount, flanger.mix), std::tie(phaser.rate, phaser.amount, phaser.mix));
    for (FxType none : {FxType::None, FxType::Hall, FxType::Reverb, FxType::Size})
        EXPECT_FALSE(consoleFxDefaults(none)) << int(none);
}

// Independent of the table: a Traktor number is the tonic's pitch class,
// plus 12 for a minor key; the key index's pitch class comes from the key
// names' own table and minor keys have odd indexes.
TEST(EffectTables, TraktorKeyNumbersFollowThePitchClasses)
{
    for (int index = 0; index < 24; ++index) {
        const uint32_t expected = uint32_t(KeyNotation::pitchClass(index) + (index % 2 == 1 ? 12 : 0));
        EXPECT_EQ(traktorKeyValues()[size_t(index)], expected) << index;
        EXPECT_EQ(keyIndexOfTraktorValue(QString::number(expected)), index);
    }
    EXPECT_EQ(keyIndexOfTraktorValue("21"), 1);
    EXPECT_EQ(keyIndexOfTraktorValue("6"), 12);
    EXPECT_FALSE(keyIndexOfTraktorValue("24"));
    EXPECT_FALSE(keyIndexOfTraktorValue("-1"));
    EXPECT_EQ(keyIndexOfTraktorValue(""), 0) << "no number reads as C major";
}

TEST(EffectTables, SamplerMeter)
{
    EXPECT_FLOAT_EQ(kSamplerMeterFloor, std::pow(10.0f, -40.0f * 0.05f));
    const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.01f, 0.0f}, {0.1f, 0.5f}, {1.0f, 1.0f}, {4.0f, 1.0f}};
    for (const auto& [level, shown] : cases)
        EXPECT_NEAR(samplerMeterValue(level), shown, 1e-6f) << level;
}
