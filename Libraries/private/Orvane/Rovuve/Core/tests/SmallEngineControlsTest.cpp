// The sub-mix redirects, the embedded preferences and the gig timer display.
#include "Rovuve/Core/DeckAudibleTimeCalculator.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/OrvaneTimer.h"
#include "Rovuve/Core/SmallEngineControls.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/StateSharing/StateFiles.h"
#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

TEST(DeckSubMixControl, RedirectsFollowTheDeckKind)
{
    auto map = coretest::makeMap({});
    auto deck = kiv::makeRef<StateNode>(nullptr, "Deck2", map);
    auto subMix = kiv::makeRef<DeckSubMixControl>(deck.get(), map, 1);
    ASSERT_EQ(subMix->volume().size(), 4u);
    EXPECT_EQ(subMix->volume()[2]->ownPath(), "/Deck2/SubMix/Volume3");
    subMix->pointAt(DeckSubMixControl::TrackDeck);
    EXPECT_EQ(subMix->volume()[0]->target()->path(), "/Rovuve/Deck2/Track/SubMix/Channel1/Volume/Level");
    subMix->pointAt(DeckSubMixControl::SamplerDeck);
    EXPECT_EQ(subMix->volume()[3]->target()->path(), "/Rovuve/Deck2/Sampler/Bus4Level");
}

TEST(EmbeddedPreferences, PlayerColoursAndCoreDumps)
{
    auto map = coretest::makeMap({{"Player", "true"}});
    const std::string colors = "/Client/Preferences/Profile/Application/PlayerColor";
    for (int i = 1; i <= 4; ++i)
        for (const char* side : {"A", "B"})
            map->getProperty(colors + std::to_string(i) + side)
                ->set(State::makeColor(QColor(i * 10, side[0] == 'A' ? 1 : 2, 0)), true);
    for (int d = 1; d <= 2; ++d)
        map->getProperty("/Rovuve/Deck" + std::to_string(d) + "/Color")->set(State::makeColor(Qt::black), true);
    auto preferences = kiv::makeRef<StateNode>(nullptr, "Preferences", map);
    auto embedded = kiv::makeRef<EmbeddedPreferencesControl>(preferences.get(), map);
    std::vector<bool> dumpable;
    embedded->setDumpableSetter([&](bool on) { dumpable.push_back(on); });
    auto color = [&](const std::string& path) { return map->getProperty(path)->getTranslator<ColorTranslator>()->color(); };

    map->getProperty("/Preferences/Player")->getTranslator<StringListTranslator>()->setIndex(1);
    EXPECT_EQ(color("/Rovuve/Deck1/Color"), QColor(20, 1, 0));
    EXPECT_EQ(color("/Rovuve/Deck2/Color"), QColor(20, 2, 0));
    map->getProperty(colors + "1A")->getTranslator<ColorTranslator>()->setColor(QColor(99, 99, 99));
    EXPECT_EQ(color("/Rovuve/Deck1/Color"), QColor(20, 1, 0)); // not the chosen player
    // The jog colours are the deck colours under the preferences' names.
    EXPECT_EQ(color("/Preferences/PlayerJogColorA"), QColor(20, 1, 0));
    EXPECT_EQ(color("/Preferences/PlayerJogColorB"), QColor(20, 2, 0));

    kiv::testing::LogCapture log;
    map->getProperty("/Preferences/CoreDumpEnabled")->getTranslator<TwoStateTranslator>()->sendFalse();
    EXPECT_EQ(dumpable, std::vector<bool>{false});
    EXPECT_TRUE(log.contains("Core Dump"));
    EXPECT_TRUE(log.contains("disabled"));
}

TEST(GigTimerControl, CountsDownThenUpAndFlashesNearTheTarget)
{
    EXPECT_EQ(GigTimerControl::formatTime(0, 0, 0), "00:00:00");
    EXPECT_EQ(GigTimerControl::formatTime(123, 4, 5), "123:04:05");
    auto map = coretest::makeMap({});
    auto parent = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    auto gig = kiv::makeRef<GigTimerControl>(parent.get(), map);
    map->getProperty("/Rovuve/GigTimer/IsCounting")->getTranslator<TwoStateTranslator>()->sendTrue();
    const qint64 target = 10'000'000;
    gig->setTargetTime(target);
    auto text = [&] { return map->getProperty("/Rovuve/GigTimer/TimeValue")->getTranslator<StringTranslator>()->text(); };
    auto flashing = [&] { return map->getProperty("/Rovuve/GigTimer/IsFlashing")->getTranslator<TwoStateTranslator>()->state(); };
    gig->updateDisplay(target - (65 * 60 + 5) * 1000);
    EXPECT_EQ(text(), "01:05:05");
    EXPECT_FALSE(flashing());
    gig->updateDisplay(target - 800);
    EXPECT_TRUE(flashing());
    gig->updateDisplay(target + 10'000);
    EXPECT_EQ(text(), "00:00:10");
}


struct GigTimerFixture : ::testing::Test
{
    kiv::refptr<StateMap> map = coretest::makeMap({});
    kiv::refptr<StateNode> parent = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    kiv::refptr<GigTimerControl> gig = kiv::makeRef<GigTimerControl>(parent.get(), map);
    qint64 now = QDateTime(QDate(2026, 12, 17), QTime(22, 15, 20)).toMSecsSinceEpoch();
    bool twelveHour = false;

    void SetUp() override
    {
        gig->setClock([this] { return now; });
        gig->setTwelveHourClock([this] { return twelveHour; });
    }
    kiv::refptr<Property> at(const char* name) { return map->getProperty(std::string("/Rovuve/GigTimer/") + name); }
    QString text() { return at("TimeValue")->getTranslator<StringTranslator>()->text(); }
    void enter(const QString& value) { at("TimeValue")->getTranslator<StringTranslator>()->setString(value); }
    bool on(const char* name) { return at(name)->getTranslator<TwoStateTranslator>()->state(); }
    void trigger(const char* name) { at(name)->getTranslator<TwoStateTranslator>()->setIndex(1); }
    void at(int hour, int minute, int second = 0)
    {
        now = QDateTime(QDate(2026, 12, 17), QTime(hour, minute, second)).toMSecsSinceEpoch();
    }
    void advance(qint64 ms)
    {
        now += ms;
        gig->tick();
    }
};

TEST_F(GigTimerFixture, ADurationCountsDownFlashesAtTheEndAndCountsOnAfterIt)
{
    enter("0:45");
    EXPECT_EQ(text(), "00:45:00"); // the entry is normalised while stopped
    trigger("StartTimer");
    EXPECT_FALSE(on("StartTimer"));
    EXPECT_TRUE(on("IsCounting"));
    EXPECT_TRUE(gig->ticking());
    // The tick timer runs on its own: the display follows the clock.
    now += 1000;
    EXPECT_TRUE(kiv::testing::waitFor([&] { return text() == "00:44:59"; }));
    advance(45 * 60 * 1000 - 2000 - 1);
    EXPECT_FALSE(on("IsFlashing"));
    advance(1);
    EXPECT_EQ(text(), "00:00:01");
    EXPECT_TRUE(on("IsFlashing"));
    advance(61 * 1000);
    EXPECT_EQ(text(), "00:01:00");
    EXPECT_TRUE(on("IsFlashing"));

    // While the user edits, the ticks leave the text alone.
    at("IsEditing")->getTranslator<TwoStateTranslator>()->setIndex(1);
    enter("1:30:45");
    advance(1000);
    EXPECT_EQ(text(), "1:30:45");
    at("IsEditing")->getTranslator<TwoStateTranslator>()->setIndex(0);
    // A new start while counting begins again from the new input; the
    // seconds are not part of a duration.
    trigger("StartTimer");
    EXPECT_FALSE(on("IsFlashing"));
    advance(1000);
    EXPECT_EQ(text(), "01:29:59");

    trigger("ResetTimer");
    EXPECT_FALSE(on("IsCounting"));
    EXPECT_FALSE(gig->ticking());
    EXPECT_EQ(text(), "00:00:00");
    EXPECT_FALSE(on("ResetTimer"));
}

TEST_F(GigTimerFixture, UnusableInputStartsNothing)
{
    for (const char* input : {"00:00", "45", "x:y"}) {
        enter(input);
        trigger("StartTimer");
        EXPECT_FALSE(on("IsCounting")) << input;
        EXPECT_FALSE(on("StartTimer")) << input;
    }
    enter("5:7");
    EXPECT_EQ(text(), "05:07:00");
    // A reset while stopped only stops the ticks.
    trigger("ResetTimer");
    EXPECT_EQ(text(), "05:07:00");
}

TEST_F(GigTimerFixture, AClockTimeCountsDownToThatTime)
{
    const struct
    {
        bool twelveHour;
        int hour, minute, second;
        const char* target;
        qint64 expectedMs;
    } rows[] = {
        {false, 22, 15, 20, "23:30", (60 + 15) * 60 * 1000},
        {true, 14, 10, 0, "1:00", (10 * 60 + 50) * 60 * 1000},
        {true, 20, 0, 0, "0:00", 4 * 60 * 60 * 1000},   // hour 0 is 24 on a 12-hour clock
        {false, 23, 50, 0, "0:10", 20 * 60 * 1000},     // past midnight
    };
    for (const auto& row : rows) {
        twelveHour = row.twelveHour;
        at(row.hour, row.minute, row.second);
        trigger("ResetTimer");
        enter(row.target);
        trigger("EndTimer");
        EXPECT_FALSE(on("EndTimer")) << row.target;
        EXPECT_TRUE(on("IsCounting")) << row.target;
        EXPECT_EQ(gig->targetTime() - now, row.expectedMs) << row.target;
        const qint64 s = row.expectedMs / 1000;
        EXPECT_EQ(text(), GigTimerControl::formatTime(int(s / 3600), int(s / 60 % 60), int(s % 60))) << row.target;
    }
}


// The set timer belongs to one run of the program: none of its properties
// are part of the engine's state file, so after a restart it stands at
// "00:00:00", stopped and with its triggers idle, and starts again as usual.
TEST(GigTimerControl, ARestartFindsItStoppedAndReadyToStart)
{
    QTemporaryDir stateDir;
    auto engineWith = [&](kiv::refptr<StateMap> map) {
        map->getProperty("/Client/Locations/StatePath")->set(State::makeStringLiteral(stateDir.path().toUtf8()), true);
        auto engine = kiv::makeRef<OrvaneEngine>(map, kiv::makeRef<OrvaneTimer>(map));
        engine->setupControls();
        return engine;
    };
    auto at = [](StateMap& map, const char* name) {
        return map.getProperty(std::string("/Rovuve/GigTimer/") + name);
    };
    auto text = [&](StateMap& map) { return at(map, "TimeValue")->getTranslator<StringTranslator>()->text(); };
    auto on = [&](StateMap& map, const char* name) {
        return at(map, name)->getTranslator<TwoStateTranslator>()->state();
    };
    auto start = [&](StateMap& map, const QString& value) {
        at(map, "TimeValue")->getTranslator<StringTranslator>()->setString(value);
        at(map, "StartTimer")->getTranslator<TwoStateTranslator>()->setIndex(1);
    };

    {
        auto map = coretest::makeMap(coretest::consoleConfiguration(2, true));
        auto engine = engineWith(map);
        start(*map, "0:45");
        ASSERT_TRUE(on(*map, "IsCounting"));
        // A saved setting, to show that the restart restores what it keeps.
        map->getProperty("/Rovuve/Mixer/ChannelLimiterEnabled")->getTranslator<TwoStateTranslator>()->setIndex(1);
        ASSERT_TRUE(engine->saveState());
    }
    const QString stateFile = QDir(stateDir.path()).filePath(OrvaneEngine::kStateFileName);
    ASSERT_TRUE(QFile::exists(stateFile));

    auto map = coretest::makeMap(coretest::consoleConfiguration(2, true));
    loadStateFile(*map, QCoreApplication::applicationVersion(), stateFile);
    auto engine = engineWith(map);
    EXPECT_TRUE(map->getProperty("/Rovuve/Mixer/ChannelLimiterEnabled")->getTranslator<TwoStateTranslator>()->state());
    EXPECT_EQ(text(*map), "00:00:00");
    for (const char* name : {"IsCounting", "IsFlashing", "IsEditing", "StartTimer", "EndTimer", "ResetTimer"})
        EXPECT_FALSE(on(*map, name)) << name;
    start(*map, "0:10");
    EXPECT_TRUE(on(*map, "IsCounting"));
    EXPECT_FALSE(on(*map, "StartTimer"));
}

TEST(DeckAudibleTime, CountsUnbrokenPlayingOnlyOnceTheRateIsKnown)
{
    DeckAudibleTimeCalculator audible(nullptr, nullptr);
    audible.setPlaying(true);
    audible.advance(44100);
    EXPECT_EQ(audible.audibleSeconds(), 0.0); // no rate yet
    audible.setSampleRate(44100.0);
    for (int i = 0; i < 4; ++i)
        audible.advance(22050);
    EXPECT_DOUBLE_EQ(audible.audibleSeconds(), 2.0);
    audible.setPlaying(false);
    audible.advance(512);
    EXPECT_EQ(audible.audibleSeconds(), 0.0); // a pause starts the count again
    audible.setPlaying(true);
    audible.advance(44100);
    EXPECT_DOUBLE_EQ(audible.audibleSeconds(), 1.0);
}

} // namespace
