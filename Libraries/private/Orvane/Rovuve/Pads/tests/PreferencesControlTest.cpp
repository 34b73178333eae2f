// The preference node: what survives a restart, the press-and-hold
// adjustments, the product-dependent nodes and ramp-down times, and
// "ResetAll".
#include "Rovuve/Pads/PreferencesControl.h"
#include "Rovuve/Pads/tests/PadsTestSupport.h"

#include "Rovuve/Controls/MixerPreferencesControl.h"
#include "Rovuve/Pads/ProfilesControl.h"
#include "Rovuve/StateSharing/StateFiles.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/SelectableStringListTranslator.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace preferences_test {

using padstest::Client;

const std::string kPreferences = "/Client/Preferences/";
const std::map<std::string, std::string> kConsole = {{"Console", "true"},
                                                     {"HasMixer", "true"},
                                                     {"Name", "TB36"},
                                                     {"NumberOfDecks", "2"},
                                                     {"AutoGain", "true"}};

struct Unit
{
    explicit Unit(const std::map<std::string, std::string>& configuration,
                  const QString& stateFile = QString())
        : client(configuration)
    {
        if (!stateFile.isEmpty())
            loadStateFile(*client.map, QStringLiteral("1.0"), stateFile);
        preferences = kiv::makeRef<PreferencesControl>(client.client.get(), client.map, client.timer);
        client.client->addChild(preferences.get());
        if (!stateFile.isEmpty())
            client.map->releaseDeSerializer();
    }

    int integer(const char* name)
    {
        return client.map->getProperty(kPreferences + name)
            ->getTranslator<IntegerTranslator>()
            ->getUnnormalizedInt();
    }
    float unnormalized(const std::string& name)
    {
        return client.map->getProperty(kPreferences + name)
            ->getTranslator<NormalizedFloatTranslator>()
            ->unnormalized();
    }
    QString text(const std::string& name) { return client.text(kPreferences + name); }

    Client client;
    kiv::refptr<PreferencesControl> preferences;
};

TEST(Preferences, SavedValuesSurviveARestartAndFixedOnesStartOver)
{
    QTemporaryDir folder;
    const QString stateFile = folder.filePath(QStringLiteral("OrvaneClientState.json"));
    {
        Unit unit(kConsole);
        Client& c = unit.client;
        c.setIndex(kPreferences + "Tooltips", 2);
        c.setIndex(kPreferences + "NudgeSensitivity", 0);
        c.map->getProperty(kPreferences + "SampleCounter")
            ->getTranslator<IntegerTranslator>()
            ->setUnnormalized(1234);
        c.map->getProperty(kPreferences + "AvailableSpeedRanges")
            ->getTranslator<SelectableStringListTranslator>()
            ->setSelection({0, 9});
        c.setIndex(kPreferences + "EQHighXO", 0);
        c.setTwoState(kPreferences + "DeckPreferences/SkipProtection", true);
        c.setIndex(kPreferences + "ScreenBrightnessPluggedIn", 1);
        c.setTwoState(kPreferences + "Dropbox", true);
        c.setTwoState(kPreferences + "AutoGain", false);
        c.setTwoState(kPreferences + "SyncToExternal", false);
        c.setTwoState(kPreferences + "SimBadNetwork", true);
        c.map->getProperty(kPreferences + "WheelStoppedMovingTime")
            ->getTranslator<NormalizedFloatTranslator>()
            ->setUnnormalized(500.0f);
        c.map->getProperty(kPreferences + "FaderCurve")
            ->getTranslator<NormalizedFloatTranslator>()
            ->setUnnormalized(10);
        StateSerializer writer(c.map);
        ASSERT_TRUE(writer.writeFile(stateFile, {QStringLiteral("/Client/")}, QStringLiteral("1.0")));
    }

    Unit unit(kConsole, stateFile);
    EXPECT_EQ(unit.text("Tooltips"), QStringLiteral("Off"));
    EXPECT_EQ(unit.text("NudgeSensitivity"), QStringLiteral("Low"));
    EXPECT_EQ(unit.integer("SampleCounter"), 1234);
    EXPECT_EQ(unit.client.map->getProperty(kPreferences + "AvailableSpeedRanges")
                  ->getTranslator<SelectableStringListTranslator>()
                  ->selection(),
              (QList<int>{0, 9}));
    EXPECT_EQ(unit.text("EQHighXO"), QStringLiteral("1000 Hz"));
    EXPECT_TRUE(unit.client.twoState(kPreferences + "DeckPreferences/SkipProtection"));
    EXPECT_EQ(unit.text("ScreenBrightnessPluggedIn"), QStringLiteral("Mid"));
    // Fixed at every start: the configuration's values, the tables' values.
    EXPECT_TRUE(unit.client.twoState(kPreferences + "AutoGain"));
    EXPECT_TRUE(unit.client.twoState(kPreferences + "SyncToExternal"));
    EXPECT_FALSE(unit.client.twoState(kPreferences + "Dropbox")); // a console never has it
    EXPECT_FALSE(unit.client.twoState(kPreferences + "SimBadNetwork"));
    EXPECT_NEAR(unit.unnormalized("WheelStoppedMovingTime"), 50.0f, 1e-3f);
    EXPECT_NEAR(unit.unnormalized("FaderCurve"), 80.0f, 1e-3f);
}

TEST(Preferences, HoldingACompensationButtonStepsAtOnceThenRepeatsUpToTheLimit)
{
    Unit unit({});
    unit.client.setTwoState(kPreferences + "MBCOutputCompensationIncrease", true);
    EXPECT_EQ(unit.integer("MBCOutputCompensation"), 1);
    unit.client.tick(0.5);
    EXPECT_EQ(unit.integer("MBCOutputCompensation"), 1);
    unit.client.tick(0.51);
    EXPECT_EQ(unit.integer("MBCOutputCompensation"), 2);
    unit.client.tick(0.05);
    EXPECT_EQ(unit.integer("MBCOutputCompensation"), 3);
    for (int pass = 0; pass < 400; ++pass)
        unit.client.tick(0.05);
    EXPECT_EQ(unit.integer("MBCOutputCompensation"), 300);
    unit.client.setTwoState(kPreferences + "MBCOutputCompensationIncrease", false);

    unit.client.setTwoState(kPreferences + "DrumDeckQuantToleranceDecrease", true);
    const float before = unit.client.map->getProperty(kPreferences + "DrumDeckQuantTolerance")
                             ->getTranslator<NormalizedFloatTranslator>()
                             ->value();
    // 0.02 down from 0.6, on the whole-number grid of the tolerance.
    EXPECT_NEAR(before, 0.58f, 1e-3f);
    for (int pass = 0; pass < 100; ++pass)
        unit.client.tick(0.05);
    unit.client.setTwoState(kPreferences + "DrumDeckQuantToleranceDecrease", false);
    EXPECT_FLOAT_EQ(unit.client.map->getProperty(kPreferences + "DrumDeckQuantTolerance")
                        ->getTranslator<NormalizedFloatTranslator>()
                        ->value(),
                    0.0f);
    EXPECT_EQ(unit.integer("MBCInputCompensation"), 0);
}

TEST(Preferences, SampleCounterResetsOnlyOnAValueChange)
{
    Unit unit({});
    auto counter =
        unit.client.map->getProperty(kPreferences + "SampleCounter")->getTranslator<IntegerTranslator>();
    counter->setUnnormalized(5);
    unit.client.setTwoState(kPreferences + "ResetSampleCounter", true);
    EXPECT_EQ(counter->getUnnormalizedInt(), 0);
    counter->setUnnormalized(7);
    // Flashing the (still on) reset button is an attribute change only.
    unit.client.map->getProperty(kPreferences + "ResetSampleCounter")
        ->getTranslator<ExternalControllerTranslator>()
        ->setFlashing(true);
    EXPECT_EQ(counter->getUnnormalizedInt(), 7);
    unit.client.setTwoState(kPreferences + "ResetSampleCounter", false);
    EXPECT_EQ(counter->getUnnormalizedInt(), 7);

    std::vector<bool> terminate;
    unit.preferences->setCrashOnFreezeSwitch([&](bool on) { terminate.push_back(on); });
    unit.client.setTwoState(kPreferences + "CrashOnFreeze", false);
    EXPECT_EQ(terminate, (std::vector<bool>{true, false}));
}

TEST(Preferences, RampDownTimesFollowTheDeckLayout)
{
    struct Case
    {
        std::map<std::string, std::string> configuration;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{}, {"RampDownTime"}},
        {{{"RampDownTimePerDeck", "1"}, {"NumberOfDecks", "4"}, {"HasDeckLayers", "1"}},
         {"RampDownTime/DeckLeft", "RampDownTime/DeckRight"}},
        {{{"RampDownTimePerDeck", "1"}, {"NumberOfDecks", "2"}},
         {"RampDownTime/DeckLeft", "RampDownTime/DeckRight"}},
        {{{"RampDownTimePerDeck", "1"}, {"NumberOfDecks", "4"}}, {"RampDownTime"}},
        {{{"RampDownTimePerLayer", "1"}, {"RampDownTimePerDeck", "1"}, {"NumberOfDecks", "3"}},
         {"RampDownTime/Deck1", "RampDownTime/Deck2", "RampDownTime/Deck3"}},
    };
    const std::vector<std::string> all = {"RampDownTime",           "RampDownTime/DeckLeft",
                                          "RampDownTime/DeckRight", "RampDownTime/Deck1",
                                          "RampDownTime/Deck2",     "RampDownTime/Deck3"};
    for (const Case& c : cases) {
        Unit unit(c.configuration);
        for (const std::string& name : all) {
            const bool wanted = std::find(c.names.begin(), c.names.end(), name) != c.names.end();
            const bool made = unit.client.map->hasProperty(kPreferences + name) &&
                              unit.client.map->getProperty(kPreferences + name)->getTranslator();
            EXPECT_EQ(made, wanted) << name << " of " << c.names.front();
        }
        EXPECT_EQ(unit.text(c.names.front()), QStringLiteral("0.0s"));
    }
}

TEST(Preferences, TheMixerNodeFollowsTheProduct)
{
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> configuration;
        bool hasNode;
        const char* added; // a property only this kind has
    };
    const Case cases[] = {
        {"media player", {{"Name", "TB31"}}, true, nullptr},
        {"TB31 console", {{"Console", "1"}, {"HasMixer", "1"}, {"Name", "TB31"}}, true, "Mic2Attenuation"},
        {"TB36 console", {{"Console", "1"}, {"HasMixer", "1"}, {"Name", "TB36"}}, true, "MicAttenuation"},
        {"WM58 player", {{"Player", "1"}, {"HasMixer", "1"}, {"Name", "WM58"}}, true, "MicTalkover"},
        {"other console", {{"Console", "1"}, {"HasMixer", "1"}, {"Name", "XX99"}}, false, nullptr},
    };
    for (const Case& c : cases) {
        Unit unit(c.configuration);
        EXPECT_EQ(unit.preferences->mixerPreferences() != nullptr, c.hasNode) << c.what;
        EXPECT_EQ(unit.client.map->hasProperty(kPreferences + "EQLowXO"), c.hasNode) << c.what;
        if (c.added)
            EXPECT_TRUE(unit.client.map->hasProperty(kPreferences + c.added)) << c.what;
        else
            EXPECT_FALSE(unit.client.map->hasProperty(kPreferences + "MicAttenuation")) << c.what;
        // ResetAll on any of them leaves the unit standing.
        unit.client.setTwoState(kPreferences + "ResetAll", true);
    }
}

TEST(Preferences, ResetAllRestoresTheDeckProfileNudgeAndMixerButNotTheRest)
{
    Unit unit(kConsole);
    Client& c = unit.client;
    c.setIndex(kPreferences + "NudgeSensitivity", 0);
    c.setIndex(kPreferences + "ScratchSensivity", 0);
    c.setIndex(kPreferences + "Profile/Application/SyncMode", 2);
    c.setIndex(kPreferences + "Profile/User/SyncMode", 2);
    c.setIndex(kPreferences + "EQLowXO", 0);
    c.setIndex(kPreferences + "MicAttenuation", 2);
    c.setTwoState(kPreferences + "LayerB", false);
    c.map->getProperty(kPreferences + "FaderCurve")
        ->getTranslator<NormalizedFloatTranslator>()
        ->setUnnormalized(10);

    c.setTwoState(kPreferences + "ResetAll", true);
    EXPECT_EQ(unit.text("NudgeSensitivity"), QStringLiteral("High"));
    EXPECT_EQ(unit.text("ScratchSensivity"), QStringLiteral("1"));
    EXPECT_EQ(unit.text("Profile/Application/SyncMode"), QStringLiteral("Beat"));
    EXPECT_EQ(unit.text("Profile/User/SyncMode"), QStringLiteral("Tempo"));
    EXPECT_EQ(unit.text("EQLowXO"), QStringLiteral("220 Hz"));
    EXPECT_EQ(unit.text("MicAttenuation"), QStringLiteral("0dB"));
    EXPECT_TRUE(c.twoState(kPreferences + "LayerB"));
    EXPECT_NEAR(unit.unnormalized("FaderCurve"), 10.0f, 1e-3f);
}

} // namespace preferences_test
