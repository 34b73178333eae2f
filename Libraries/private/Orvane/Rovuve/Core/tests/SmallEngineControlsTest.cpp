// The sub-mix redirects, the embedded preferences and the gig timer display.
#include "Rovuve/Core/SmallEngineControls.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/LogCapture.h"

#include <QColor>

#include <gtest/gtest.h>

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

} // namespace
