// The engine's control set-up and the deck controls it builds, seen through
// the state map as the GUI and the controller mappings see them.
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"
#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/Sync/GlobalSyncControl.h"
#include "Rovuve/Sync/NetworkSyncControlBase.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

// Counts the presses of a button: changes that leave it on.
struct PressCounter : Property::Observer, kiv::refcounted
{
    void stateChanged(Property* property) override
    {
        const auto t = property->getTranslator<TwoStateTranslator>();
        if (t && t->state())
            ++count;
    }
    int count = 0;
};

struct SetupFixture : ::testing::Test
{
    kiv::refptr<StateMap> map;
    kiv::refptr<OrvaneTimer> timer;
    kiv::refptr<OrvaneEngine> engine;

    void build(std::map<std::string, std::string> configuration)
    {
        map = coretest::makeMap(configuration);
        timer = kiv::makeRef<OrvaneTimer>(map);
        engine = kiv::makeRef<OrvaneEngine>(map, timer);
        engine->setupControls();
    }
    void buildController(int decks)
    {
        build({{"Name", "TF31"}, {"NumberOfDecks", std::to_string(decks)}, {"HasMixer", "true"}});
    }
    void TearDown() override
    {
        engine.reset();
        timer.reset();
    }
    kiv::refptr<Property> at(const std::string& path) { return map->getProperty(path); }
    bool on(const std::string& path) { return at(path)->getTranslator<TwoStateTranslator>()->state(); }
    void setOn(const std::string& path, bool value)
    {
        at(path)->getTranslator<TwoStateTranslator>()->setIndex(value ? 1 : 0);
    }
    QString text(const std::string& path) { return StateMap::getPropertyString(map.get(), path).toString(); }
    void setText(const std::string& path, const QString& value)
    {
        at(path)->getTranslator<StringTranslator>()->setString(value);
    }
};

TEST_F(SetupFixture, TheEngineNodeHoldsItsPropertiesTheDecksAndTheLegacyTempoPaths)
{
    buildController(2);
    EXPECT_TRUE(engine->isInitialised());
    EXPECT_TRUE(engine->controlsCreated());
    ASSERT_EQ(engine->deckControls().size(), 2u);
    const auto deckCount = at("/Rovuve/DeckCount")->getTranslator<IntegerTranslator>();
    ASSERT_TRUE(deckCount);
    EXPECT_EQ(deckCount->getUnnormalizedInt(), 2);
    EXPECT_EQ(at("/Rovuve/NumQuickCues")->getTranslator<IntegerTranslator>()->getUnnormalizedInt(), 8);
    EXPECT_EQ(text("/Rovuve/MixerMode"), "Internal");
    for (const char* node : {"ControlStates", "ControlStatesForFaders", "Deck1", "Deck2", "Mixer", "Master", "Sync"})
        EXPECT_TRUE(map->hasProperty(std::string("/Rovuve/") + node + "/children")) << node;
    EXPECT_FALSE(map->hasProperty("/Rovuve/Deck3/children"));

    // The old per-deck tempo path reads through to the deck's own tempo.
    for (int d = 1; d <= 2; ++d) {
        const std::string deck = "/Rovuve/Deck" + std::to_string(d);
        at(deck + "/CurrentBPM")->getTranslator<NormalizedFloatTranslator>()->setUnnormalized(100.0f + float(d));
        EXPECT_EQ(text(deck + "/Track/CurrentBPM"), text(deck + "/CurrentBPM")) << d;
        const auto redirect = kiv::refptr<RedirectProperty>(
            dynamic_cast<RedirectProperty*>(at(deck + "/Track/CurrentBPM").get()));
        ASSERT_TRUE(redirect) << d;
        EXPECT_EQ(redirect->target()->path(), deck + "/CurrentBPM");
    }
    EXPECT_FALSE(dynamic_cast<RedirectProperty*>(at("/Rovuve/Deck3/Track/CurrentBPM").get()));
}

TEST_F(SetupFixture, TheDeckPathsOfTheSpeedSliderAndTheScratchControlsExist)
{
    struct Case
    {
        const char* player;
        std::size_t scratchSources;
        const char* speedText;
    };
    for (const Case& c : {Case{"false", 2u, "+0.0"}, Case{"true", 1u, "+0.00%"}}) {
        build({{"Name", "TF31"}, {"NumberOfDecks", "1"}, {"HasMixer", "true"}, {"Player", c.player}});
        DeckControl* deck = engine->deckControl(0);
        ASSERT_TRUE(deck);
        EXPECT_EQ(deck->scratchControl()->sources().size(), c.scratchSources) << c.player;
        EXPECT_EQ(text("/Rovuve/Deck1/SpeedState"), c.speedText) << c.player;
        for (const char* name : {"ExternalScratchWheelMove", "ExternalScratchWheelTouch", "SpeedRange", "Speed",
                                 "SpeedNeutral", "CurrentBPM", "CurrentMixerBPM", "TempoSyncedFlashState"})
            EXPECT_TRUE(at(std::string("/Rovuve/Deck1/") + name)->getTranslator()) << name;
        EXPECT_EQ(bool(at("/Rovuve/Deck1/MouseScratchTouch")->getTranslator()), c.scratchSources == 2u);
        EXPECT_EQ(deck->deckSyncControl(), engine->syncControl()->deckSyncControl(0));
        TearDown();
    }
}

TEST_F(SetupFixture, ALoadPicksTheDeckTypeBySuffixAndLoadsTracksThroughTheTrackName)
{
    buildController(1);
    // The players' own load properties (the sampler and drum decks are not
    // on this product).
    for (const char* path : {"/Rovuve/Deck1/Sampler/LoadAll", "/Rovuve/Deck1/BPC/LoadAll", "/Rovuve/Deck1/Track/TrackName"})
        at(path)->set(State::makeString(), true);
    at("/Rovuve/Deck1/Track/TrackLoadSource")->set(State::makeInteger(0, 0, 3), true);
    struct Case
    {
        const char* path;
        const char* type;
        const char* target; // the property that receives the path
    };
    const Case cases[] = {
        {"/music/set.clipset", "Clip Deck", "/Rovuve/Deck1/Sampler/LoadAll"},
        {"/music/kit.drumset", "BPC Deck", "/Rovuve/Deck1/BPC/LoadAll"},
        {"/music/kit.set", "BPC Deck", "/Rovuve/Deck1/BPC/LoadAll"}, // a suffix that the drum suffix ends with
        {"/music/song.flac", "Track Deck", "/Rovuve/Deck1/Track/TrackName"},
        {"/music/SET.CLIPSET", "Track Deck", "/Rovuve/Deck1/Track/TrackName"}, // case-sensitive
        {"/music/noSuffix", "Track Deck", "/Rovuve/Deck1/Track/TrackName"},
    };
    for (const Case& c : cases) {
        setText("/Rovuve/Deck1/LoadToDeck", QString::fromLatin1(c.path));
        EXPECT_EQ(text("/Rovuve/Deck1/Type"), c.type) << c.path;
        EXPECT_EQ(text(c.target), c.path) << c.path;
    }
    EXPECT_EQ(at("/Rovuve/Deck1/Track/TrackLoadSource")->getTranslator<IntegerTranslator>()->getUnnormalizedInt(), 1);
    EXPECT_EQ(engine->deckControl(0)->deckType(), SyncDeck::TrackDeckType);
}

TEST_F(SetupFixture, LockedDeckTypesAndLockedPlayingDecksKeepTheirTrack)
{
    build({{"Name", "TF31"}, {"NumberOfDecks", "1"}, {"HasMixer", "true"}, {"LockDeckType", "true"}});
    at("/Rovuve/Deck1/Track/TrackName")->set(State::makeString(), true);
    setText("/Rovuve/Deck1/LoadToDeck", "/music/set.clipset");
    EXPECT_EQ(text("/Rovuve/Deck1/Type"), "Track Deck");
    EXPECT_EQ(text("/Rovuve/Deck1/Track/TrackName"), "/music/set.clipset");

    // A playing deck under the lock ignores the load.
    at("/Client/Preferences/Profile/Application/LockPlayingDeck")
        ->set(State::makeTwoStateWithValue(1, 0, "Off", "On", 0), true);
    at("/Rovuve/Deck1/Track/PlayPauseLEDState")->set(State::makeTwoStateWithValue(1, 0, "Off", "On", 0), true);
    EXPECT_TRUE(on("/Rovuve/Deck1/PlayState"));
    setText("/Rovuve/Deck1/LoadToDeck", "/music/other.flac");
    EXPECT_EQ(text("/Rovuve/Deck1/Track/TrackName"), "/music/set.clipset");
}

TEST_F(SetupFixture, PlayFollowsTheTrackDeckAndPressesItsPlayButtonOnlyOnADifference)
{
    buildController(1);
    at("/Rovuve/Deck1/Track/PlayPause")->set(State::makeTwoState("Off", "On", 0), true);
    at("/Rovuve/Deck1/Track/PlayPauseLEDState")->set(State::makeTwoState("Off", "On", 0), true);
    auto presses = kiv::makeRef<PressCounter>();
    at("/Rovuve/Deck1/Track/PlayPause")->addObserver(presses.get());

    setOn("/Rovuve/Deck1/Play", true);
    EXPECT_EQ(presses->count, 1);
    EXPECT_FALSE(on("/Rovuve/Deck1/Track/PlayPause")); // released again
    // The track deck reports playing: Play stays on, PlayState follows,
    // and no further press goes out.
    at("/Rovuve/Deck1/Track/PlayPauseLEDState")->set(State::makeTwoStateWithValue(1, 0, "Off", "On", 0), true);
    EXPECT_TRUE(on("/Rovuve/Deck1/PlayState"));
    EXPECT_TRUE(on("/Rovuve/Deck1/Play"));
    EXPECT_EQ(presses->count, 1);
    // The track deck stops by itself (end of track): Play mirrors it silently.
    at("/Rovuve/Deck1/Track/PlayPauseLEDState")->set(State::makeTwoState("Off", "On", 0), true);
    EXPECT_FALSE(on("/Rovuve/Deck1/Play"));
    EXPECT_EQ(presses->count, 1);

    // While a streamed track downloads, Play toggles PlayAfterDownload.
    setOn("/Rovuve/Deck1/Downloading", true);
    setOn("/Rovuve/Deck1/Play", true);
    EXPECT_FALSE(on("/Rovuve/Deck1/Play"));
    EXPECT_TRUE(on("/Rovuve/Deck1/PlayAfterDownload"));
    EXPECT_EQ(presses->count, 1);
    at("/Rovuve/Deck1/Track/PlayPause")->removeObserver(presses.get());
}

TEST_F(SetupFixture, RemoteStartAndStopNeedThePreference)
{
    buildController(1);
    at("/Rovuve/Deck1/Track/PlayPauseLEDState")->set(State::makeTwoState("Off", "On", 0), true);
    at("/Rovuve/Deck1/RemoteStart")->getTranslator<TwoStateTranslator>()->sendTrue();
    EXPECT_FALSE(on("/Rovuve/Deck1/Play"));
    at("/Client/Preferences/Profile/Application/RemoteStartStop")->set(State::makeTwoStateWithValue(1, 0, "Off", "On", 0), true);
    at("/Rovuve/Deck1/RemoteStart")->getTranslator<TwoStateTranslator>()->sendTrue();
    EXPECT_TRUE(on("/Rovuve/Deck1/Play"));
    EXPECT_FALSE(on("/Rovuve/Deck1/RemoteStart"));
}

TEST_F(SetupFixture, TheJogTurnsGreyOnAirWithTheExternalFaderDown)
{
    buildController(1);
    at("/Rovuve/Deck1/Color")->getTranslator<ColorTranslator>()->setColor(QColor(10, 20, 200));
    EXPECT_EQ(at("/Rovuve/Deck1/JogColor")->getTranslator<ColorTranslator>()->color(), QColor(10, 20, 200));
    at("/Client/Preferences/Profile/Application/OnAirMode")->set(State::makeTwoStateWithValue(1, 0, "Off", "On", 0), true);
    const auto volume = at("/Rovuve/Deck1/ExternalMixerVolume")->getTranslator<NormalizedFloatTranslator>();
    struct Case
    {
        float level;
        QColor jog;
    };
    for (const Case& c : {Case{0.05f, QColor(215, 215, 215)}, Case{0.1f, QColor(10, 20, 200)}}) {
        volume->setValue(c.level);
        EXPECT_EQ(at("/Rovuve/Deck1/JogColor")->getTranslator<ColorTranslator>()->color(), c.jog) << c.level;
    }
}

TEST_F(SetupFixture, SwitchingTheTypeRoutesPlayAndTheSubMixRedirects)
{
    buildController(1);
    at("/Rovuve/Deck1/Type")->getTranslator<StringListTranslator>()->setIndex(1);
    EXPECT_EQ(text("/Rovuve/Deck1/PlayStatePath"), "/Rovuve/Deck1/Sampler/GlobalPlayState");
    EXPECT_EQ(engine->deckControl(0)->subMixControl()->kind(), DeckSubMixControl::SamplerDeck);
    // The drum deck has no buses: the redirects keep the clip deck's.
    at("/Rovuve/Deck1/Type")->getTranslator<StringListTranslator>()->setIndex(2);
    EXPECT_EQ(engine->deckControl(0)->subMixControl()->kind(), DeckSubMixControl::SamplerDeck);
    EXPECT_EQ(text("/Rovuve/Deck1/PlayStatePath"), "/Rovuve/Deck1/BPC/PlayState");
    at("/Rovuve/Deck1/BPC/PlayState")->set(State::makeTwoStateWithValue(1, 0, "Off", "On", 0), true);
    EXPECT_TRUE(on("/Rovuve/Deck1/PlayState"));
    EXPECT_TRUE(engine->deckControl(0)->isPlaying());
    at("/Rovuve/Deck1/Type")->getTranslator<StringListTranslator>()->setIndex(0);
    EXPECT_EQ(text("/Rovuve/Deck1/PlayStatePath"), "/Rovuve/Deck1/Track/PlayPauseLEDState");
    EXPECT_FALSE(on("/Rovuve/Deck1/Play"));
    EXPECT_EQ(engine->deckControl(0)->subMixControl()->kind(), DeckSubMixControl::TrackDeck);
}

// With motorised platters every deck's scratch side gets the platter as
// its third control, which the dispatcher calls every block; the track deck
// takes the dispatcher as its scratch audio interface and drops it again
// when the engine goes.
TEST_F(SetupFixture, MotorisedPlattersJoinTheDecksScratchControls)
{
    build({{"Name", "TB36"}, {"NumberOfDecks", "1"}, {"HasMixer", "true"}, {"MotorizedPlatters", "true"}});
    DeckControl* deck = engine->deckControl(0);
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->scratchControl()->sources().size(), 3u);
    EXPECT_EQ(deck->scratchControl()->platterControl(), deck->scratchControl()->sources().back().get());
    EXPECT_EQ(deck->trackDeckControl()->trackDeck()->scratchInterface().get(),
              static_cast<ScratchControlAudioInterface*>(deck->scratchControl().get()));
    for (const char* name : {"MotorizedPlatterMove", "ExternalPlatterMotorOn", "ExternalPlatterMotorSpeed"})
        EXPECT_TRUE(at(std::string("/Rovuve/Deck1/") + name)->getTranslator()) << name;
    const kiv::refptr<TrackDeck> trackDeck = deck->trackDeckControl()->trackDeck();
    TearDown();
    EXPECT_FALSE(trackDeck->scratchInterface()) << "no cycle keeps the deck's scratch side alive";
}

} // namespace
