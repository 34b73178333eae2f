// Beat sync through the whole engine: two generated click tracks, one at 120
// and one at 126 BPM, play on decks 1 and 2 and are synced in beat mode with
// the decks' Sync buttons. The test stands in for the sound card and hears
// one deck at a time (the other channel's fader down), timing every click
// against a sample counter that runs through the whole test, so the clicks
// of the two decks can be compared although they were heard apart.
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/DeckDoubleControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"
#include "Rovuve/Loading/AnalysisManager.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/Sync/SpeedSliderControl.h"
#include "Rovuve/Sync/GlobalSyncControl.h"
#include "Rovuve/Sync/KeySyncControl.h"
#include "Rovuve/Sync/NetworkSyncControlBase.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/LoopModifier.h"
#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Transport/AutoLoopControl.h"
#include "Rovuve/Transport/DeckPerformanceControls.h"
#include "Rovuve/Transport/LoopControl.h"
#include "Rovuve/Transport/LoopRegionsControl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <vector>

namespace syncroad {

constexpr int kRate = 44100;
constexpr int kBlock = 256;
constexpr double kTrackSeconds = 60.0;
constexpr double kAlignedSeconds = 0.001;

struct SyncRoadFixture : coretest::RoadEngineTest
{
    long long clock = 0; // output frames since the start

    void SetUp() override
    {
        auto config = coretest::consoleConfiguration(2, true);
        for (const char* key : {"Trim", "Equalizer", "CrossFader", "Limiter", "LockDeckType"})
            config[key] = "false";
        startEngine(config, kRate, kBlock);
        at("/Rovuve/Mixer/Output/Volume/Level")->getTranslator<IntegerTranslator>()->setUnnormalized(127);
        hear(1);
    }
    kiv::refptr<Property> at(const std::string& path) { return map->getProperty(path); }
    bool on(const std::string& path)
    {
        const auto t = at(path)->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    void setOn(const std::string& path, bool value) { at(path)->getTranslator<TwoStateTranslator>()->setIndex(value ? 1 : 0); }
    // Only this deck's channel is open.
    void hear(int deck)
    {
        for (int d = 1; d <= 2; ++d)
            at("/Rovuve/Mixer/Channel" + std::to_string(d) + "/Volume/Level")
                ->getTranslator<IntegerTranslator>()
                ->setUnnormalized(d == deck ? 127 : 0);
    }
    QString makeTrack(const QString& name, double bpm, double frequency)
    {
        const QString path = dir.filePath(name);
        const int rc = QProcess::execute(QStringLiteral(DEMO_TRACK_TOOL),
                                         {path, "--seconds", QString::number(kTrackSeconds), "--frequency",
                                          QString::number(frequency), "--bpm", QString::number(bpm)});
        return rc == 0 ? path : QString();
    }
    void pump()
    {
        coretest::pumpBlock(*engine, left, right);
        clock += kBlock;
    }
    bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        return coretest::pumpUntil(condition, [this] { pump(); }, timeoutMs);
    }
    void run(double seconds)
    {
        const long long until = clock + (long long)(seconds * kRate);
        while (clock < until)
            pump();
    }
    // The click onsets (seconds on the test's clock) heard over seconds.
    std::vector<double> onsets(double seconds)
    {
        constexpr float kBend = 0.05f;
        std::vector<float> signal;
        const long long start = clock;
        while (signal.size() < std::size_t(seconds * kRate)) {
            pump();
            signal.insert(signal.end(), left.begin(), left.end());
        }
        std::vector<double> found;
        std::size_t last = 0;
        for (std::size_t i = 1; i + 1 < signal.size(); ++i) {
            const float bend = std::fabs(signal[i + 1] - 2.0f * signal[i] + signal[i - 1]);
            if (bend > kBend && (found.empty() || i - last > std::size_t(kRate / 10))) {
                found.push_back(double(start + (long long)i) / kRate);
                last = i;
            }
        }
        return found;
    }
    // The clicks of each deck, heard one after the other.
    struct Heard
    {
        std::vector<double> first, second;
    };
    Heard listen(double seconds)
    {
        Heard h;
        hear(1);
        run(0.3); // the faders' ramps settle
        h.first = onsets(seconds);
        hear(2);
        run(0.3);
        h.second = onsets(seconds);
        hear(1);
        return h;
    }
    // Installs a constant grid of bpm on deck, the way analysis results
    // arrive: a grid update on the deck's queue and the track's tempo on its
    // speed slider.
    void giveGrid(int deck, double bpm)
    {
        DeckControl* control = engine->deckControl(unsigned(deck - 1));
        // The audio side takes the track a little after the control reports
        // it loaded; a grid sent before would be replaced by the track's.
        ASSERT_TRUE(pumpUntil([&] { return control->isTrackLoaded(); }));
        const kiv::refptr<TrackDeck> node = control->trackDeck();
        const double beatFrames = 60.0 / bpm * kRate;
        const uint32_t beats = uint32_t(kTrackSeconds * bpm / 60.0) + 8;
        std::vector<BeatAnchor> anchors{{0.0, 0, beats}, {beats * beatFrames, int64_t(beats), 0}};
        auto grid = kiv::makeRef<BeatGrid>(std::move(anchors), double(kRate), kTrackSeconds * kRate);
        grid->isValid = true;
        auto* update = new BeatGridEvents::BeatGridUpdated;
        update->newGrid = grid;
        update->deckIndex = deck - 1;
        update->options = 1;
        node->events().pushEvent(update);
        control->speedSlider()->setSliderValue(bpm);
        control->speedSlider()->setSpeed(1.0);
    }
    // Decks 1 and 2 play the 120 and 126 BPM click tracks, unsynced, key lock
    // as given.
    void playBoth(bool keyLock)
    {
        const QString slow = makeTrack("slow.flac", 120.0, 440.0);
        const QString fast = makeTrack("fast.flac", 126.0, 660.0);
        ASSERT_FALSE(slow.isEmpty());
        ASSERT_FALSE(fast.isEmpty());
        at("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(slow);
        at("/Rovuve/Deck2/LoadToDeck")->getTranslator<StringTranslator>()->setString(fast);
        ASSERT_TRUE(
            pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded") && on("/Rovuve/Deck2/Track/SongLoaded"); }));
        giveGrid(1, 120.0);
        giveGrid(2, 126.0);
        setOn("/Rovuve/Deck1/Track/KeyLock", keyLock);
        setOn("/Rovuve/Deck2/Track/KeyLock", keyLock);
        run(0.2);

        setOn("/Rovuve/Deck1/Play", true);
        ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/PlayState"); }));
        run(1.3);
        setOn("/Rovuve/Deck2/Play", true);
        ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck2/PlayState"); }));
        run(0.5);
    }
    double tempoOf(int deck) { return engine->deckControl(unsigned(deck - 1))->trackDeck()->positionInfo().tempo; }
};

// The largest distance of a click of `other` from the beat lattice that the
// clicks of `reference` lay out (the nearest lattice point, either side).
double worstOffset(const std::vector<double>& reference, const std::vector<double>& other, double beatSeconds)
{
    double worst = 0.0;
    for (double t : other) {
        double d = std::fmod(t - reference.front(), beatSeconds);
        if (d > beatSeconds / 2.0)
            d -= beatSeconds;
        else if (d < -beatSeconds / 2.0)
            d += beatSeconds;
        worst = std::max(worst, std::fabs(d));
    }
    return worst;
}

// Where the clicks of `other` lie against the beat lattice of `reference`
// (its clicks' mean phase), in seconds: the mean and the largest distance.
struct Offsets
{
    double mean = 0.0;
    double worst = 0.0;
};
Offsets offsetsFrom(const std::vector<double>& reference, const std::vector<double>& other, double beatSeconds)
{
    const auto wrapped = [&](double d) {
        d = std::fmod(d, beatSeconds);
        if (d > beatSeconds / 2.0)
            d -= beatSeconds;
        else if (d < -beatSeconds / 2.0)
            d += beatSeconds;
        return d;
    };
    double phase = 0.0;
    for (double t : reference)
        phase += wrapped(t - reference.front());
    phase = reference.front() + phase / double(reference.size());
    Offsets o;
    for (double t : other) {
        const double d = wrapped(t - phase);
        o.mean += d / double(other.size());
        o.worst = std::max(o.worst, std::fabs(d));
    }
    return o;
}

double meanSpacing(const std::vector<double>& clicks)
{
    return clicks.size() < 2 ? 0.0 : (clicks.back() - clicks.front()) / double(clicks.size() - 1);
}

TEST_F(SyncRoadFixture, TwoDecksInBeatSyncClickTogetherFollowTheMasterAndHandMastershipOver)
{
    // Without key lock the decks play their audio direct, and every click
    // lands on its sample; the key-locked road follows.
    ASSERT_NO_FATAL_FAILURE(playBoth(false));
    {
        // Unsynced, each deck plays its own tempo.
        const Heard h = listen(3.0);
        ASSERT_GE(h.first.size(), 5u);
        ASSERT_GE(h.second.size(), 5u);
        EXPECT_NEAR(meanSpacing(h.first), 0.5, 0.002);
        EXPECT_NEAR(meanSpacing(h.second), 60.0 / 126.0, 0.002);
    }

    setOn("/Rovuve/Deck1/Sync", true);
    run(0.1);
    EXPECT_TRUE(on("/Rovuve/Deck1/DeckIsMaster"));
    setOn("/Rovuve/Deck2/Sync", true);
    run(10.0);
    EXPECT_TRUE(on("/Rovuve/Deck1/DeckIsMaster"));
    EXPECT_FALSE(on("/Rovuve/Deck2/DeckIsMaster"));
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Rovuve/Deck2/SyncMode").toString(), "BeatOrBarSync");
    {
        const Heard h = listen(3.0);
        ASSERT_GE(h.first.size(), 5u);
        ASSERT_GE(h.second.size(), 5u);
        EXPECT_NEAR(meanSpacing(h.second), 0.5, 0.001);
        EXPECT_LT(worstOffset(h.first, h.second, 0.5), kAlignedSeconds);

    }

    // The master goes 8 % faster: the follower takes the tempo and stays on
    // the beat.
    at("/Rovuve/Deck1/SpeedRange")->getTranslator<StringListTranslator>()->setIndex(1); // "8"
    at("/Rovuve/Deck1/Speed")->getTranslator<NormalizedFloatTranslator>()->setValue(1.0f);
    run(3.0);
    EXPECT_NEAR(tempoOf(2), 129.6, 0.01);
    {
        const double beat = 60.0 / 129.6;
        const Heard h = listen(3.0);
        ASSERT_GE(h.first.size(), 5u);
        ASSERT_GE(h.second.size(), 5u);
        EXPECT_NEAR(meanSpacing(h.first), beat, 0.001);
        EXPECT_NEAR(meanSpacing(h.second), beat, 0.001);
        EXPECT_LT(worstOffset(h.first, h.second, beat), kAlignedSeconds);
    }

    // The master stops: the playing synced deck takes the master role and
    // plays on at the common tempo.
    setOn("/Rovuve/Deck1/Play", false);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck2/DeckIsMaster"); }));
    EXPECT_FALSE(on("/Rovuve/Deck1/DeckIsMaster"));
    run(1.0);
    hear(2);
    run(0.3);
    const std::vector<double> alone = onsets(3.0);
    ASSERT_GE(alone.size(), 5u);
    EXPECT_NEAR(meanSpacing(alone), 60.0 / 129.6, 0.001);
}

// Key lock on, as the unit starts: both decks play through the stretcher,
// the follower about 5 % slow and, once the master goes 8 % faster, 3 %
// fast. Each onset is where the click's edge first bends, as it is heard: a
// stretcher that smears the click puts that ahead of the beat (R2: some
// 10 ms), and one whose latency, start or speed changes are counted wrong
// puts the whole deck off the master.
TEST_F(SyncRoadFixture, KeyLockedDecksInBeatSyncClickTogetherThroughATempoChangeOfTheMaster)
{
    ASSERT_NO_FATAL_FAILURE(playBoth(true));
    setOn("/Rovuve/Deck1/Sync", true);
    run(0.1);
    setOn("/Rovuve/Deck2/Sync", true);
    run(10.0);
    EXPECT_TRUE(on("/Rovuve/Deck1/DeckIsMaster"));
    EXPECT_FALSE(on("/Rovuve/Deck2/DeckIsMaster"));

    struct Step
    {
        const char* what;
        bool masterFaster;
        double tempo;
    };
    const Step steps[] = {{"10 s after sync", false, 120.0}, {"the master 8 % faster", true, 129.6}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.masterFaster) {
            at("/Rovuve/Deck1/SpeedRange")->getTranslator<StringListTranslator>()->setIndex(1); // "8"
            at("/Rovuve/Deck1/Speed")->getTranslator<NormalizedFloatTranslator>()->setValue(1.0f);
            run(3.0);
        }
        EXPECT_NEAR(tempoOf(2), step.tempo, 0.01);
        const double beat = 60.0 / step.tempo;
        const Heard h = listen(3.0);
        ASSERT_GE(h.first.size(), 5u);
        ASSERT_GE(h.second.size(), 5u);
        const Offsets o = offsetsFrom(h.first, h.second, beat);
        EXPECT_LT(std::fabs(o.mean), kAlignedSeconds) << "the follower's mean offset: " << o.mean * 1000.0 << " ms";
        EXPECT_LT(o.worst, 2.0 * kAlignedSeconds) << "its farthest click: " << o.worst * 1000.0 << " ms";
    }
}

// Deck 1 plays a 4-beat loop 8 % fast; doubling it onto deck 2 copies the
// track, the speed, the loop and the play state, and deck 2 then renders the
// very frames deck 1 renders.
TEST_F(SyncRoadFixture, ADoubledDeckPlaysSampleAlignedWithItsSource)
{
    const QString track = makeTrack("double.flac", 120.0, 440.0);
    ASSERT_FALSE(track.isEmpty());
    at("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(track);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded"); }));
    giveGrid(1, 120.0);
    setOn("/Rovuve/Deck1/Track/KeyLock", false);
    at("/Rovuve/Deck1/SpeedRange")->getTranslator<StringListTranslator>()->setIndex(1); // "8"
    at("/Rovuve/Deck1/Speed")->getTranslator<NormalizedFloatTranslator>()->setValue(1.0f);
    const kiv::refptr<TrackDeck> source = engine->deckControl(0)->trackDeck();
    auto* loop = new LoopEvents::CreateLoopAt;
    loop->loop = kivDj::LoopRegion(8.0, 12.0, true, true, true);
    source->events().pushEvent(loop);
    setOn("/Rovuve/Deck1/Play", true);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/PlayState"); }));
    run(8.0);
    ASSERT_GE(source->positionInfo().stackPosition, 8.0);
    ASSERT_LE(source->positionInfo().stackPosition, 12.0);

    emit engine->deckDoubleControl()->doubleDeck(0, 1);
    const kiv::refptr<TrackDeck> target = engine->deckControl(1)->trackDeck();
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck2/Track/SongLoaded") && on("/Rovuve/Deck2/PlayState"); }));
    run(1.0);

    EXPECT_EQ(engine->deckControl(1)->speedSlider()->speed(), engine->deckControl(0)->speedSlider()->speed());
    EXPECT_EQ(target->positionModifiers().playbackModifier()->speed(),
              source->positionModifiers().playbackModifier()->speed());
    const kivDj::LoopRegion& copied = target->positionModifiers().loopModifier()->loop();
    EXPECT_EQ(copied.start, 8.0);
    EXPECT_EQ(copied.end, 12.0);
    EXPECT_TRUE(copied.active);
    EXPECT_FALSE(on("/Rovuve/Deck2/Track/KeyLock"));
    // The same position after every block, to the last bit.
    for (int block = 0; block < 50; ++block) {
        pump();
        ASSERT_EQ(target->positionInfo().stackPosition, source->positionInfo().stackPosition)
            << block << " frames apart: "
            << (target->positionInfo().stackPosition - source->positionInfo().stackPosition)
                   / source->positionModifiers().playbackModifier()->speed();
    }
    // Heard apart, the clicks lie on one lattice: each onset is found to the
    // sample, and the lattice's period is no whole number of samples.
    const Heard h = listen(3.0);
    ASSERT_GE(h.first.size(), 5u);
    ASSERT_GE(h.second.size(), 5u);
    EXPECT_LT(worstOffset(h.first, h.second, 0.5 / 1.08), 2.0 / kRate);
}

// Doubling refuses a source in slip mode, and a playing target while the
// profile locks playing decks.
TEST_F(SyncRoadFixture, DoublingRespectsSlipModeAndLockedPlayingDecks)
{
    const QString first = makeTrack("first.flac", 120.0, 440.0);
    const QString second = makeTrack("second.flac", 126.0, 660.0);
    at("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(first);
    at("/Rovuve/Deck2/LoadToDeck")->getTranslator<StringTranslator>()->setString(second);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded") && on("/Rovuve/Deck2/Track/SongLoaded"); }));
    // The audio side takes the track a little after the control reports it.
    ASSERT_TRUE(pumpUntil([&] { return engine->deckControl(0)->isTrackLoaded(); }));
    setOn("/Rovuve/Deck2/Play", true);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck2/PlayState"); }));
    const auto trackName = [&](int deck) {
        return StateMap::getPropertyString(map.get(), "/Rovuve/Deck" + std::to_string(deck) + "/Track/TrackName")
            .toString();
    };
    const auto flash = [&](int deck) { return "/Rovuve/Deck" + std::to_string(deck) + "/RejectedContentFlash"; };
    const kiv::refptr<Property> lock = at("/Client/Preferences/Profile/Application/LockPlayingDeck");
    lock->set(State::fromQStringListWithIndex({"On", "Off"}, 0, 0, 0), true);

    at("/Rovuve/Deck1/Track/SlipModeActive")->getTranslator<TwoStateTranslator>()->setIndex(1);
    emit engine->deckDoubleControl()->doubleDeck(0, 1);
    EXPECT_TRUE(on(flash(1)));
    EXPECT_FALSE(on(flash(2)));
    at("/Rovuve/Deck1/Track/SlipModeActive")->getTranslator<TwoStateTranslator>()->setIndex(0);

    emit engine->deckDoubleControl()->doubleDeck(0, 1);
    EXPECT_TRUE(on(flash(2)));
    EXPECT_EQ(trackName(2), second);

    lock->getTranslator<StringListTranslator>()->setIndex(1); // "Off"
    emit engine->deckDoubleControl()->doubleDeck(0, 1);
    EXPECT_EQ(trackName(2), first);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck2/Track/SongLoaded") && trackName(2) == first; }));
}

// The source's loop goes over as the source's own controls show it, each case
// doubled onto a deck that already plays the track and still loops the
// previous case's loop: a saved loop by its slot (another slot holds the
// same bounds and must stay dark on the target), an auto loop with its size
// lamp, a free loop by its bounds, and no loop at all, which takes the
// target's loop away.
TEST_F(SyncRoadFixture, DoublingCarriesTheLoopAsTheSourcesControlsShowIt)
{
    const QString track = makeTrack("loops.flac", 120.0, 440.0);
    ASSERT_FALSE(track.isEmpty());
    at("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(track);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded"); }));
    giveGrid(1, 120.0);
    setOn("/Rovuve/Deck1/Track/KeyLock", false);
    setOn("/Rovuve/Deck1/Play", true);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/PlayState"); }));
    run(0.5);

    const kiv::refptr<TrackDeckControl> sourceControl = engine->deckControl(0)->trackDeckControl();
    LoopRegionsControl& sourcePads = *sourceControl->performanceControls()->loopRegions();
    LoopControl& sourceLoop = *sourceControl->loopControl();
    ASSERT_TRUE(sourcePads.storeLoop(1, 16.0, 20.0));
    ASSERT_TRUE(sourcePads.storeLoop(5, 16.0, 20.0));
    const kiv::refptr<TrackDeck> source = engine->deckControl(0)->trackDeck();

    // A pad keeps its selection after its loop ends; only an active one is lit.
    const auto litSlot = [](LoopRegionsControl& pads) {
        return pads.isCurrentRegionActive() ? pads.selectedIndex() : -1;
    };
    const auto firstLitSize = [](LoopControl& loop) {
        for (int size = 0; size < AutoLoopControl::kSizeCount; ++size)
            if (loop.autoLoops()->autoLoopState(size))
                return size;
        return -1;
    };
    struct Case
    {
        const char* name;
        std::function<void()> loopTheSource;
        double length; // 0: no loop
        int slot;      // the lit saved loop, -1 for none
        int size;      // the lit auto-loop size, -1 for none
    };
    const Case cases[] = {
        {"the saved loop of slot 6", [&] { sourcePads.recallSavedLoop(5); }, 4.0, 5, 7},
        {"an auto loop of one beat", [&] { sourceLoop.autoLoops()->triggerAutoLoop(5); }, 1.0, -1, 5},
        {"a free loop of 2.5 beats", [&] { sourceLoop.createLoop(24.0, 26.5, true); }, 2.5, -1, -1},
        {"no loop", [&] { sourceLoop.deleteLoop(); }, 0.0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.loopTheSource();
        const auto sourceLength = [&] {
            const kivDj::LoopRegion& loop = source->positionModifiers().loopModifier()->loop();
            return loop.isComplete() && loop.active ? loop.end - loop.start : 0.0;
        };
        ASSERT_TRUE(pumpUntil([&] { return sourceLength() == c.length; }, 5000));
        run(0.3);
        ASSERT_EQ(litSlot(sourcePads), c.slot);
        ASSERT_EQ(firstLitSize(sourceLoop), c.size);

        emit engine->deckDoubleControl()->doubleDeck(0, 1);
        ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck2/Track/SongLoaded") && on("/Rovuve/Deck2/PlayState"); }));
        run(1.0);

        const kiv::refptr<TrackDeckControl> targetControl = engine->deckControl(1)->trackDeckControl();
        const kiv::refptr<TrackDeck> target = engine->deckControl(1)->trackDeck();
        const kivDj::LoopRegion& want = source->positionModifiers().loopModifier()->loop();
        const kivDj::LoopRegion& got = target->positionModifiers().loopModifier()->loop();
        EXPECT_EQ(got.isComplete(), want.isComplete());
        EXPECT_EQ(got.active, want.active);
        if (want.isComplete()) {
            EXPECT_EQ(got.start, want.start);
            EXPECT_EQ(got.end, want.end);
        }
        LoopRegionsControl& targetPads = *targetControl->performanceControls()->loopRegions();
        EXPECT_EQ(litSlot(targetPads), c.slot);
        EXPECT_EQ(firstLitSize(*targetControl->loopControl()), c.size);
        for (int block = 0; block < 50; ++block) {
            pump();
            ASSERT_EQ(target->positionInfo().stackPosition, source->positionInfo().stackPosition) << "block " << block;
        }
    }
}

// The same road, with tracks that know nothing of their grid or key until the
// analyzer program, started by the deck's analysis link, has heard them.
struct AnalysedSyncRoad : SyncRoadFixture
{
    std::unique_ptr<AnalysisManager> analysis;

    void SetUp() override
    {
        SyncRoadFixture::SetUp();
        analysis = std::make_unique<AnalysisManager>(2, nullptr, QStringLiteral(KESTRUNE_PATH));
        AnalysisManager::setShared(analysis.get());
    }
    void TearDown() override
    {
        SyncRoadFixture::TearDown();
        AnalysisManager::setShared(nullptr);
        analysis.reset();
    }
    // Loads a generated click track on each deck and waits until each deck
    // plays by the analyzer's grid.
    void loadAnalysed(const std::vector<std::pair<double, double>>& bpmAndFrequency)
    {
        for (std::size_t i = 0; i < bpmAndFrequency.size(); ++i) {
            const auto [bpm, frequency] = bpmAndFrequency[i];
            const QString path = makeTrack(QStringLiteral("analysed%1.flac").arg(i + 1), bpm, frequency);
            ASSERT_FALSE(path.isEmpty());
            at(deckPath(int(i) + 1, "LoadToDeck"))->getTranslator<StringTranslator>()->setString(path);
        }
        for (std::size_t i = 0; i < bpmAndFrequency.size(); ++i) {
            const int deck = int(i) + 1;
            ASSERT_TRUE(pumpUntil([&] { return on(deckPath(deck, "Track/SongAnalyzed")); }, 60000))
                << "deck " << deck << " was never analysed";
            const kiv::refptr<ITrackData> data = trackControl(deck)->trackData();
            ASSERT_TRUE(data && data->beatGrid() && data->beatGrid()->isValid);
            ASSERT_NEAR(data->beatGrid()->averageBpm(), bpmAndFrequency[i].first, 0.05) << "deck " << deck;
            ASSERT_TRUE(pumpUntil([&] { return stack(deck).beatGrid() == data->beatGrid(); }, 5000))
                << "deck " << deck << " kept its provisional grid";
            setOn(deckPath(deck, "Track/KeyLock"), false);
        }
    }
    static std::string deckPath(int deck, const char* name)
    {
        return "/Rovuve/Deck" + std::to_string(deck) + "/" + name;
    }
    kiv::refptr<TrackDeckControl> trackControl(int deck)
    {
        return engine->deckControl(unsigned(deck - 1))->trackDeckControl();
    }
    PositionModifierStack& stack(int deck)
    {
        return engine->deckControl(unsigned(deck - 1))->trackDeck()->positionModifiers();
    }
};

// Neither track is at the provisional 120 BPM, so a jump or a sync by any
// grid but the analyzer's misses the clicks by tens of milliseconds.
TEST_F(AnalysedSyncRoad, BeatJumpAndSyncGoByTheAnalysedGrid)
{
    constexpr double kMasterBpm = 124.0;
    constexpr double kFollowerBpm = 130.0;
    ASSERT_NO_FATAL_FAILURE(loadAnalysed({{kMasterBpm, 440.0}, {kFollowerBpm, 660.0}}));

    // The paused deck waits at the track's start, on the first click; four
    // beats on it meets the fifth, which the generator put 4 * 60 / 124 s
    // later (the provisional grid would go 2 s).
    const BeatGrid& grid = *stack(1).beatGrid();
    const double before = stack(1).publishedPosition();
    setOn(deckPath(1, "Track/BeatJump/JumpForward"), true);
    ASSERT_TRUE(pumpUntil([&] { return std::fabs(stack(1).publishedPosition() - (before + 4.0)) < 1e-9; }, 5000))
        << "the deck went from beat " << before << " to " << stack(1).publishedPosition();
    const double clickSeconds = 60.0 / kMasterBpm;
    const double landed = grid.beatToSample(stack(1).publishedPosition()) / kRate;
    EXPECT_NEAR(landed - grid.beatToSample(before) / kRate, 4.0 * clickSeconds, 0.002);
    EXPECT_NEAR(landed, 4.0 * clickSeconds, 0.005) << "not on a click";

    setOn(deckPath(1, "Play"), true);
    setOn(deckPath(2, "Play"), true);
    ASSERT_TRUE(pumpUntil([&] { return on(deckPath(1, "PlayState")) && on(deckPath(2, "PlayState")); }));
    setOn(deckPath(1, "Sync"), true);
    run(0.1);
    ASSERT_TRUE(on(deckPath(1, "DeckIsMaster")));
    setOn(deckPath(2, "Sync"), true);
    run(5.0);

    // The follower plays its 130 BPM track at the master's 124 BPM: slowed
    // by its own analysed tempo, not the provisional one.
    EXPECT_NEAR(tempoOf(2), kMasterBpm, 0.05);
    EXPECT_NEAR(engine->deckControl(1)->speedSlider()->speed(),
                tempoOf(1) / trackControl(2)->trackData()->beatGrid()->averageBpm(), 1e-3);
    const Heard h = listen(3.0);
    ASSERT_GE(h.first.size(), 5u);
    ASSERT_GE(h.second.size(), 5u);
    const double beat = 60.0 / kMasterBpm;
    EXPECT_NEAR(meanSpacing(h.first), beat, 0.001);
    EXPECT_NEAR(meanSpacing(h.second), beat, 0.001);
    EXPECT_LT(worstOffset(h.first, h.second, beat), kAlignedSeconds);
}

// A key-following effect as the mixer's risers take the key: what it was
// handed last.
struct HeardKey : KeyFollower, kiv::refcounted
{
    void setKeyInfo(const kiv::SyncInfo::KeyInfo& info) override
    {
        key = info.keyIndex;
        mode = info.keyOption;
        ratio = info.keyRatio;
    }
    int key = -1;
    int mode = -1;
    double ratio = 0.0;
};

// Two tracks in different keys, as the analyzer names them: the key master
// is the deck heard longest or the deck picked by hand, and its analysed key,
// mode and the pitch it plays at reach the key-following effects.
TEST_F(AnalysedSyncRoad, KeySyncHandsTheKeyMastersAnalysedKeyToTheFollowers)
{
    ASSERT_NO_FATAL_FAILURE(loadAnalysed({{120.0, 440.0}, {120.0, 660.0}}));
    const kiv::refptr<HeardKey> follower = kiv::makeRef<HeardKey>();
    engine->syncControl()->keySyncControl()->setKeyFollowers(follower, nullptr);

    struct DeckKey
    {
        int key, mode;
        double ratio;
    };
    const auto keyOf = [&](int deck) {
        DeckKey k{};
        k.key = trackControl(deck)->keyCode(k.mode, k.ratio);
        return k;
    };
    // Deck 2 runs 8 % fast without key lock: its pitch rises with it.
    at(deckPath(2, "SpeedRange"))->getTranslator<StringListTranslator>()->setIndex(1); // "8"
    at(deckPath(2, "Speed"))->getTranslator<NormalizedFloatTranslator>()->setValue(1.0f);
    setOn(deckPath(1, "Play"), true);
    ASSERT_TRUE(pumpUntil([&] { return on(deckPath(1, "PlayState")); }));
    run(1.0);
    // The tones are A (440 Hz) and, within a few cents, E (660 Hz); keys
    // count from C = 1.
    const DeckKey first = keyOf(1), second = keyOf(2);
    ASSERT_EQ(first.key, 10);
    ASSERT_EQ(second.key, 5);
    EXPECT_DOUBLE_EQ(first.ratio, 1.0);
    EXPECT_NEAR(second.ratio, 1.08, 1e-6);

    struct Case
    {
        const char* pick; // "ManualKeyMasterDeck"
        int master;
    };
    const Case cases[] = {{"Auto", 1}, {"Deck 2", 2}, {"Auto", 1}};
    const kiv::refptr<Property> manual = at("/Rovuve/Sync/KeySync/ManualKeyMasterDeck");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick);
        const auto list = manual->getTranslator<StringListTranslator>();
        list->setIndex(int(list->entries().indexOf(QString::fromLatin1(c.pick))));
        run(0.2);
        EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Rovuve/Sync/KeySync/CurrentKeyMasterDeck").toString(),
                  QStringLiteral("Deck %1").arg(c.master));
        const DeckKey want = keyOf(c.master);
        EXPECT_EQ(follower->key, want.key);
        EXPECT_EQ(follower->mode, want.mode);
        EXPECT_DOUBLE_EQ(follower->ratio, want.ratio);
    }
}

} // namespace syncroad
