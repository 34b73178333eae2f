// The mixer settings a fresh unit shows, and the crossover lists the
// equaliser reads.
#include "Rovuve/Controls/MixerPreferencesControl.h"

#include "Rovuve/Controls/EqualizerControl.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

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

TEST_F(PreferencesFixture, ResetRestoresTheMixerSettingsButNotCurveLimiterGainOrBooth)
{
    auto tb31 = kiv::makeRef<TB31MixerPreferencesControl>(preferences.get(), map);
    auto set = [&](const char* name, float value) {
        map->getProperty(std::string("/Client/Preferences/") + name)
            ->getTranslator<NormalizedFloatTranslator>()
            ->setUnnormalized(value);
    };
    set("FaderCurve", 10.0f);
    set("MasterLimiter", 7.0f);
    set("RecordingGain", 5.0f);
    set("Mic1Attenuation", -12.0f);
    map->getProperty("/Client/Preferences/EQLowXO")->getTranslator<StringListTranslator>()->setIndex(0);
    map->getProperty("/Client/Preferences/VUMeterMode")->getTranslator<StringListTranslator>()->setIndex(1);
    map->getProperty("/Client/Preferences/SendMicBooth")->getTranslator<TwoStateTranslator>()->toggle(true);
    // The cue mix's split and the zone send belong to the mixer: reset too.
    map->getProperty("/Rovuve/Mixer/Cue/CueMix/Split")->set(State::makeTwoStateWithValue(1, 0, "Off", "On", 0), true);
    map->getProperty("/Rovuve/Mixer/Zone/SendMainMixToZoneOut")
        ->set(State::makeTwoStateWithValue(1, 0, "Off", "On", 0), true);

    tb31->resetToDefaults();
    EXPECT_EQ(text("EQLowXO"), QStringLiteral("220 Hz"));
    EXPECT_EQ(text("VUMeterMode"), QStringLiteral("Master"));
    EXPECT_EQ(text("Mic1Attenuation"), QStringLiteral("-3 dB"));
    EXPECT_EQ(text("MasterLimiter"), QStringLiteral("-7 dB"));
    EXPECT_EQ(text("RecordingGain"), QStringLiteral("5 dB"));
    EXPECT_EQ(text("SendMicBooth"), QStringLiteral("On"));
    EXPECT_NEAR(map->getProperty("/Client/Preferences/FaderCurve")->getTranslator<NormalizedFloatTranslator>()->unnormalized(),
                10.0f, 1e-3f);
    EXPECT_FALSE(map->getProperty("/Rovuve/Mixer/Cue/CueMix/Split")->getTranslator<TwoStateTranslator>()->state());
    EXPECT_FALSE(
        map->getProperty("/Rovuve/Mixer/Zone/SendMainMixToZoneOut")->getTranslator<TwoStateTranslator>()->state());
    // A missing cue mix is not made by the reset.
    EXPECT_FALSE(map->hasProperty("/Rovuve/Mixer/Cue/CueMix/InvertSplit"));
}

} // namespace
