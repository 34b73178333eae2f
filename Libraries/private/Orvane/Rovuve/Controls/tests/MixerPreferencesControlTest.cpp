// The mixer settings a fresh unit shows, and the crossover lists the
// equaliser reads.
#include "Rovuve/Controls/MixerPreferencesControl.h"

#include "Rovuve/Controls/EqualizerControl.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include <gtest/gtest.h>

namespace {

struct PreferencesFixture : ::testing::Test
{
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    kiv::refptr<StateNode> client = kiv::makeRef<StateNode>(nullptr, "Client", map);
    kiv::refptr<StateNode> preferences = kiv::makeRef<StateNode>(client.get(), "Preferences", map);

    QString text(const char* name)
    {
        return map->getProperty(std::string("/Client/Preferences/") + name)->getTranslator<Translator>()->string();
    }
};

TEST_F(PreferencesFixture, AFreshUnitShowsTheDefaults)
{
    auto mixer = kiv::makeRef<MixerPreferencesControl>(preferences.get(), map);
    EXPECT_EQ(mixer->properties().size(), 17u);
    struct Row { const char* name; const char* shown; };
    const Row rows[] = {{"EQType", "Norm"},          {"EQHighXO", "2200 Hz"},   {"EQLowXO", "220 Hz"},
                        {"FilterExtremeType", "Kill"}, {"DualFilterRes", "9"},  {"VUMeterMode", "Master"},
                        {"MasterLimiter", "-13 dB"}, {"MicTalkoverResume", "Fast"}, {"HeadphoneGain", "3 dB"},
                        {"Mic1Threshold", "-50 dB"}, {"NoiseSweepLevel", "0 dB"}};
    for (const Row& r : rows)
        EXPECT_EQ(text(r.name).toStdString(), r.shown) << r.name;
    // The fader curve has no text of its own; its position is 80 of 127.
    const auto curve = map->getProperty("/Client/Preferences/FaderCurve")->getTranslator<NormalizedFloatTranslator>();
    ASSERT_TRUE(curve);
    EXPECT_NEAR(curve->unnormalized(), 80.0f, 1e-3f);
}

TEST_F(PreferencesFixture, CrossoverEntriesShowTheEqualizersFrequencies)
{
    const QStringList low = MixerPreferencesControl::lowCrossoverEntries();
    const QStringList high = MixerPreferencesControl::highCrossoverEntries();
    ASSERT_EQ(low.size(), 19);
    ASSERT_EQ(high.size(), 19);
    for (int i = 0; i < 19; ++i) {
        const int hz = EqualizerControl::lowCrossoverHz(float(i) / 18.0f);
        EXPECT_EQ(low[i], QStringLiteral("%1 Hz").arg(hz));
        EXPECT_EQ(high[i], QStringLiteral("%1 Hz").arg(hz * 10));
    }
}

TEST_F(PreferencesFixture, ProductsAddTheirMicrophoneAttenuation)
{
    auto tf31 = kiv::makeRef<TF31MixerPreferencesControl>(preferences.get(), map);
    EXPECT_EQ(tf31->properties().size(), 19u);
    EXPECT_EQ(text("MicAttenuation"), QStringLiteral("0dB"));
    EXPECT_TRUE(map->hasProperty("/Client/Preferences/MicTalkover"));
    EXPECT_FALSE(map->hasProperty("/Client/Preferences/Mic1Attenuation"));
}

} // namespace
