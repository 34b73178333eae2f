// Hot cues, saved loops, beat jump and grid edits on a generated 120 BPM
// click track (beat n at frame 22050 n), driven through the state map while
// the test pulls the engine's output block by block as the host's output
// thread does. Where the deck lands is read from its position-modifier stack.
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"
#include "Rovuve/Sync/DeckSyncControl.h"
#include "Rovuve/Sync/GlobalSyncControl.h"
#include "Rovuve/Sync/KeySyncControl.h"
#include "Rovuve/Sync/NetworkSyncControlBase.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/TrackData/Modifiers/JumpModifier.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"
#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 256;
constexpr double kBeat = 22050.0;

struct PerformanceRoad : coretest::RoadEngineTest
{

    void SetUp() override
    {
        auto config = coretest::consoleConfiguration(2, true);
        for (const char* key : {"Trim", "Equalizer", "CrossFader", "Limiter", "LockDeckType"})
            config[key] = "false";
        startEngine(config, kRate, kBlock);
    }
    kiv::refptr<Property> at(const std::string& name) { return map->getProperty("/Rovuve/Deck1/Track/" + name); }
    // Quantising as the user switches it: the master switch, over the
    // profile's grid list at "1" (a step of one beat) as the preferences
    // publish it. The step reaches the deck's audio side with the next block.
    void setQuantise(bool on)
    {
        const kiv::refptr<Property> grid = map->getProperty("/Client/Preferences/Profile/Application/QuantizeToGrid");
        if (!grid->getTranslator<StringListTranslator>())
            grid->set(State::fromQStringListWithIndex({"1/8", "1/4", "1/2", "1", "4"}, 3, 3, 0), true);
        map->getProperty("/Rovuve/Master/QuantizeEnabled")->getTranslator<TwoStateTranslator>()->setIndex(on ? 1 : 0);
        pump();
    }
    bool on(const std::string& name)
    {
        const auto t = at(name)->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    void set(const std::string& name, bool value)
    {
        at(name)->getTranslator<TwoStateTranslator>()->setIndex(value ? 1 : 0);
    }
    bool twoStateAt(const std::string& path)
    {
        const auto t = map->getProperty(path)->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    void press(const std::string& name)
    {
        set(name, true);
        set(name, false);
    }
    int integer(const std::string& name) { return at(name)->getTranslator<IntegerTranslator>()->getUnnormalizedInt(); }
    void setPlaying(bool playing)
    {
        map->getProperty("/Rovuve/Deck1/Play")->getTranslator<TwoStateTranslator>()->setIndex(playing ? 1 : 0);
        const auto state = map->getProperty("/Rovuve/Deck1/PlayState")->getTranslator<TwoStateTranslator>();
        ASSERT_TRUE(pumpUntil([&] { return state->state() == playing; })) << "playing " << playing;
    }
    TrackDeckControl& deck() { return *engine->deckControl(0)->trackDeckControl(); }
    DeckPerformanceControls& controls() { return *deck().performanceControls(); }
    PositionModifierStack& stack() { return deck().trackDeck()->positionModifiers(); }
    double beat() { return stack().publishedPosition(); }
    QString makeTrack(const QString& name, double seconds)
    {
        const QString path = dir.filePath(name);
        const int rc = QProcess::execute(QStringLiteral(DEMO_TRACK_TOOL),
                                         {path, "--seconds", QString::number(seconds), "--bpm", "120"});
        return rc == 0 ? path : QString();
    }
    void pump()
    {
        coretest::pumpBlock(*engine, left, right);
    }
    void pumpFor(double seconds)
    {
        for (int i = 0; i < int(seconds * kRate / kBlock); ++i)
            pump();
    }
    bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        return coretest::pumpUntil(condition, [this] { pump(); }, timeoutMs);
    }
    void load(const QString& path)
    {
        map->getProperty("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(path);
    }
    void loadAndWait(const QString& path)
    {
        load(path);
        ASSERT_TRUE(pumpUntil([&] { return on("SongLoaded") && deck().trackDeck()->trackData() == deck().trackData(); }));
        // The analysis that follows a load turns quantising on when it ends:
        // the cases set their own quantising after it.
        ASSERT_TRUE(pumpUntil([&] { return on("SongAnalyzed"); }));
        pump();
    }
    // Waits until a requested beat jump has been carried out and the stack
    // has stood still at one position for a few blocks.
    double settledBeat()
    {
        pump(); // delivers what the controls queued
        pumpUntil([&] { return !stack().jumpModifier()->jumpRequested(); });
        double last = beat();
        int still = 0;
        pumpUntil([&] {
            const double now = beat();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 8;
        });
        return last;
    }
};

TEST_F(PerformanceRoad, AHotCueSetAndRecalledLandsOnTheSameFrameQuantisedAndNot)
{
    const QString track = makeTrack("cues.flac", 30.0);
    ASSERT_FALSE(track.isEmpty());
    loadAndWait(track);
    // The analysed track switches the deck's beat quantiser on when its
    // analysis event reaches the audio side; the cases then switch
    // quantising through the state map.
    ASSERT_TRUE(pumpUntil([&] { return stack().beatQuantizer().enabled; }));

    struct Case
    {
        int cue;
        bool quantised;
    };
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.quantised ? "quantised" : "not quantised");
        const std::string n = std::to_string(c.cue);
        setPlaying(true);
        pumpFor(1.3);
        setQuantise(c.quantised);
        ASSERT_EQ(stack().beatQuantizer().value, c.quantised ? 8.0 : 0.0);
        set("QuickCue" + n, true);
        ASSERT_TRUE(pumpUntil([&] { return on("QuickCue" + n + "Exists"); }));
        set("QuickCue" + n, false);
        const double stored = deck().trackData()->cueData()->quickCuePosition(uint32_t(c.cue - 1));
        EXPECT_EQ(integer("QuickCue" + n + "Position"), int(std::trunc(stored)));
        EXPECT_EQ(StateMap::getPropertyString(map.get(), at("QuickCue" + n + "Name")->path()).toString(),
                  QString("Cue %1").arg(c.cue));
        if (c.quantised)
            EXPECT_EQ(std::fmod(stored, kBeat), 0.0) << stored;
        else
            EXPECT_NE(std::fmod(stored, kBeat), 0.0) << stored;
        EXPECT_GT(stored, 1.0 * kRate);

        // Recalled on a paused deck: the pad plays from the cue while held
        // and returns to it on release.
        pumpFor(1.0);
        setPlaying(false);
        set("QuickCue" + n, true);
        pumpFor(0.3);
        set("QuickCue" + n, false);
        const double landed = settledBeat();
        EXPECT_NEAR(landed * kBeat, stored, 1e-6);

        // Recalled on a playing deck: it goes on playing from the cue. Not
        // quantised, the jump is made as the block starts; quantised, it
        // keeps the beat's phase, so the deck lands on the cue as the play
        // head crosses a beat (or at once with the phase carried over).
        // Either way it lands on the cue's own frame, not beside it.
        setPlaying(true);
        pumpFor(1.0);
        const double blockBeats = kBlock / kBeat;
        double before = beat();
        set("QuickCue" + n, true);
        ASSERT_TRUE(pumpUntil([&] {
            const double now = beat();
            if (now < before)
                return true;
            before = now;
            return false;
        }));
        const double sinceCue = beat() - stored / kBeat;
        if (c.quantised) {
            ASSERT_GE(sinceCue, 0.0);
            ASSERT_LT(sinceCue, 1.0 + blockBeats);
            const double phaseShift = std::fmod(beat() - (before + blockBeats) + 8.0, 1.0);
            EXPECT_NEAR(std::min(phaseShift, 1.0 - phaseShift), 0.0, 1e-6) << "the beat's phase was kept";
        } else {
            // From the cue frame on, the rest of the block played.
            const double frames = sinceCue * kBeat;
            EXPECT_GT(frames, kBlock - 2.0);
            EXPECT_LE(frames, double(kBlock));
            EXPECT_NEAR(frames, std::round(frames), 1e-6) << "whole frames from the cue frame";
        }
        set("QuickCue" + n, false);
        pumpFor(0.2);
        EXPECT_TRUE(twoStateAt("/Rovuve/Deck1/PlayState")) << "still playing after the release";
        setPlaying(false);
    }
}

TEST_F(PerformanceRoad, BeatJumpsLandOnTheGridAndStopAtTheStart)
{
    const QString track = makeTrack("jumps.flac", 30.0);
    ASSERT_FALSE(track.isEmpty());
    loadAndWait(track);
    // A quantised cue puts the paused deck on beat 3 exactly.
    ASSERT_TRUE(pumpUntil([&] { return stack().beatQuantizer().enabled; }));
    setQuantise(true);
    setPlaying(true);
    ASSERT_TRUE(pumpUntil([&] { return beat() > 2.6; }));
    set("QuickCue1", true);
    ASSERT_TRUE(pumpUntil([&] { return on("QuickCue1Exists"); }));
    set("QuickCue1", false);
    setPlaying(false);
    press("QuickCue1");
    ASSERT_EQ(settledBeat(), 3.0);

    struct Jump
    {
        const char* how;
        double beats;
        double lands;
    };
    const Jump jumps[] = {{"", 1.0, 4.0},   {"JumpForward", 4.0, 8.0}, {"", 16.0, 24.0}, {"", -16.0, 8.0},
                          {"JumpBack", -4.0, 4.0}, {"", -1.0, 3.0},   {"", -16.0, 0.0}};
    for (const Jump& j : jumps) {
        SCOPED_TRACE(std::string(j.how) + " " + std::to_string(j.beats));
        if (*j.how) {
            press(std::string("BeatJump/") + j.how);
            EXPECT_FALSE(on(std::string("BeatJump/") + j.how)) << "the action reads idle again";
        } else {
            ASSERT_TRUE(controls().beatJump()->jumpByBeats(j.beats));
        }
        EXPECT_EQ(settledBeat(), j.lands);
        const double frame = stack().beatGrid()->beatToSample(beat());
        EXPECT_EQ(std::fmod(frame, kBeat), 0.0) << frame;
    }
}

TEST_F(PerformanceRoad, ASavedLoopIsStoredInTheTrackDataAndRecalled)
{
    const QString track = makeTrack("loops.flac", 30.0);
    ASSERT_FALSE(track.isEmpty());
    loadAndWait(track);
    setPlaying(true);
    // The deck's loop: beats 8 to 12.
    ASSERT_TRUE(controls().loopRegions()->loopControl()->createLoop(true, 8.0, 12.0));
    pumpFor(0.1);
    press("LoopRegionActivate1");
    EXPECT_TRUE(on("LoopRegionFilled1"));
    LoopData& loops = *deck().trackData()->loopData();
    EXPECT_EQ(loops.loopIn(0), 8.0 * kBeat);
    EXPECT_EQ(loops.loopOut(0), 12.0 * kBeat);
    EXPECT_EQ(loops.name(0), "Loop 1");
    // What the library stores is the blob: it reads back to the same loop.
    LoopData reread;
    LoopData::fromBlob(reread, LoopData::toBlob(loops));
    EXPECT_TRUE(reread.isValidLoopRegion(0));
    EXPECT_EQ(reread.loopIn(0), 8.0 * kBeat);
    EXPECT_EQ(reread.loopOut(0), 12.0 * kBeat);

    // Pressed again while it plays, the saved loop switches off; the deck
    // plays past it.
    press("LoopRegionActivate1");
    ASSERT_TRUE(pumpUntil([&] { return beat() > 13.0; }, 30000));
    press("LoopRegionActivate1");
    ASSERT_TRUE(pumpUntil([&] { return beat() >= 8.0 && beat() < 12.0; }));
    // Two seconds of a two-second loop: the deck stays inside it.
    for (int i = 0; i < int(3.0 * kRate / kBlock); ++i) {
        pump();
        ASSERT_GE(beat(), 8.0 - 1e-9);
        ASSERT_LT(beat(), 12.0 + 1e-9);
    }
    EXPECT_EQ(integer("LoopRegionSelectedIndex"), 0);
}

TEST_F(PerformanceRoad, AGridSlideAndNudgeCommitANewGridTheReaderFollows)
{
    const QString track = makeTrack("grid.flac", 30.0);
    ASSERT_FALSE(track.isEmpty());
    loadAndWait(track);
    setPlaying(true);
    ASSERT_TRUE(pumpUntil([&] { return beat() > 2.0; }));
    setPlaying(false);
    const double before = settledBeat();
    const double frame = stack().beatGrid()->beatToSample(before);
    const kiv::refptr<BeatGrid> original = stack().beatGrid();

    press("OffsetPhaseForward");
    ASSERT_TRUE(pumpUntil([&] { return stack().beatGrid() != original; }));
    pumpFor(0.05);
    const kiv::refptr<BeatGrid> slid = controls().beatGrid()->grid();
    EXPECT_EQ(stack().beatGrid(), slid);
    EXPECT_EQ(stack().reader()->beatGrid(), slid) << "the reader plays the new grid";
    EXPECT_EQ(deck().trackData()->beatGrid(), slid) << "the track keeps it";
    EXPECT_EQ(slid->beatToSample(4.0), 5.0 * kBeat) << "beats come one beat later";
    // The same audio plays on: the position moved to the same frame.
    EXPECT_NEAR(slid->beatToSample(beat()), frame, 1e-6);

    set("NudgePhaseForward", true);
    ASSERT_TRUE(pumpUntil([&] { return stack().beatGrid() != slid; }));
    set("NudgePhaseForward", false);
    pumpFor(0.05);
    const kiv::refptr<BeatGrid> nudged = controls().beatGrid()->grid();
    EXPECT_EQ(stack().reader()->beatGrid(), nudged);
    const double moved = nudged->beatToSample(4.0) - slid->beatToSample(4.0);
    EXPECT_GT(moved, 0.0);
    EXPECT_LT(moved, 0.1 * kRate) << "a short hold moves the grid by milliseconds";
    EXPECT_NEAR(nudged->beatToSample(beat()), frame, 1e-6);
}

// Doubling or halving the grid's tempo changes what the beats are, not the
// audio: the deck plays on at the same speed, so its beat position runs
// faster or slower by the same ratio.
TEST_F(PerformanceRoad, ATempoEditOfTheGridKeepsTheAudioSpeed)
{
    const QString track = makeTrack("tempo.flac", 30.0);
    ASSERT_FALSE(track.isEmpty());
    loadAndWait(track);
    setPlaying(true);
    pumpFor(0.5);
    struct Case
    {
        const char* action;
        double beatsPerSecond;
    };
    for (const Case& c : {Case{"", 2.0}, Case{"DoubleTempo", 4.0}, Case{"HalveTempo", 2.0}}) {
        SCOPED_TRACE(*c.action ? c.action : "as analysed");
        if (*c.action)
            press(c.action);
        pumpFor(0.2);
        const kiv::refptr<BeatGrid> grid = stack().beatGrid();
        const double frameBefore = grid->beatToSample(beat());
        const double before = beat();
        pumpFor(1.0);
        const double frames = grid->beatToSample(beat()) - frameBefore;
        EXPECT_NEAR(frames, 1.0 * kRate, 0.02 * kRate) << "one second of audio per second";
        EXPECT_NEAR(beat() - before, c.beatsPerSecond, 0.05);
    }
    // The tempo shown and the speed slider follow the edited grid: +8 %
    // after doubling plays the audio 8 % fast.
    press("DoubleTempo");
    pumpFor(0.2);
    EXPECT_NEAR(map->getProperty("/Rovuve/Deck1/CurrentBPM")->getTranslator<NormalizedFloatTranslator>()->getUnnormalized(),
                240.0, 0.01);
    map->getProperty("/Rovuve/Deck1/SpeedRange")->getTranslator<StringListTranslator>()->setIndex(1); // "8"
    map->getProperty("/Rovuve/Deck1/Speed")->getTranslator<NormalizedFloatTranslator>()->setValue(1.0f);
    pumpFor(0.2);
    const kiv::refptr<BeatGrid> grid = stack().beatGrid();
    const double frameBefore = grid->beatToSample(beat());
    pumpFor(1.0);
    EXPECT_NEAR(grid->beatToSample(beat()) - frameBefore, 1.08 * kRate, 0.02 * kRate);
}

// The speed slider shows the loaded grid's tempo from the load on, and the
// sync control hears of every tempo a grid edit gives the deck.
TEST_F(PerformanceRoad, TheSliderAndSyncFollowTheGridsTempoFromTheLoadOn)
{
    const QString track = makeTrack("slider.flac", 30.0);
    ASSERT_FALSE(track.isEmpty());
    loadAndWait(track);
    const auto shown = [&] {
        return double(
            map->getProperty("/Rovuve/Deck1/CurrentBPM")->getTranslator<NormalizedFloatTranslator>()->getUnnormalized());
    };
    EXPECT_NEAR(shown(), 120.0, 0.01);
    struct Case
    {
        const char* action;
        double tempo;
    };
    for (const Case& c : {Case{"DoubleTempo", 240.0}, Case{"ResetTempo", 120.0}, Case{"HalveTempo", 60.0}}) {
        SCOPED_TRACE(c.action);
        press(c.action);
        pumpFor(0.1);
        EXPECT_NEAR(shown(), c.tempo, 0.01);
        EXPECT_NEAR(engine->syncControl()->deckTempo(0), c.tempo, 0.01);
    }
}

// Sync hears from every commit whether the grid still holds one tempo.
TEST_F(PerformanceRoad, AnAnchorAddedAndRemovedTellsSyncWhetherTheGridHasSegments)
{
    const QString track = makeTrack("anchor.flac", 30.0);
    ASSERT_FALSE(track.isEmpty());
    loadAndWait(track);
    setPlaying(true);
    ASSERT_TRUE(pumpUntil([&] { return beat() > 6.0; }));
    setPlaying(false);
    settledBeat();
    const kiv::refptr<DeckSyncControl> sync = engine->deckControl(0)->deckSyncControl();
    ASSERT_TRUE(sync);
    struct Case
    {
        const char* action;
        std::size_t anchors;
        bool multi;
    };
    for (const Case& c : {Case{"InsertAnchorAtPlayPosition", 3, true}, Case{"DeleteAnchorAtPlayPosition", 2, false},
                          Case{"InsertAnchorAtPlayPosition", 3, true}, Case{"DoubleTempo", 3, true}}) {
        SCOPED_TRACE(c.action);
        const kiv::refptr<BeatGrid> before = controls().beatGrid()->grid();
        press(c.action);
        ASSERT_TRUE(pumpUntil([&] { return controls().beatGrid()->grid() != before; }));
        pumpFor(0.05);
        EXPECT_EQ(controls().beatGrid()->grid()->collection.anchors.size(), c.anchors);
        EXPECT_EQ(sync->hasMultiSegmentGrid(), c.multi);
    }
}

TEST_F(PerformanceRoad, EditsMadeWhileTheTrackLeavesNeverReachTheNextTrack)
{
    const QString first = makeTrack("first.flac", 20.0);
    const QString second = makeTrack("second.flac", 20.0);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    loadAndWait(first);
    const kiv::refptr<ITrackData> firstData = deck().trackData();
    setPlaying(true);
    pumpFor(0.5);

    // The pad is pressed and the grid slid, then the track is unloaded
    // before the audio side answers.
    set("QuickCue3", true);
    set("QuickCue3", false);
    press("OffsetPhaseForward");
    set("Unload", true);
    ASSERT_TRUE(pumpUntil([&] { return !on("SongLoaded") && !deck().trackDeck()->trackData(); }));
    pumpFor(0.1);
    EXPECT_FALSE(on("QuickCue3Exists"));
    EXPECT_FALSE(firstData->cueData()->exists(2));
    EXPECT_EQ(firstData->beatGrid()->beatToSample(4.0), 5.0 * kBeat) << "the slide went to the track it was made on";

    loadAndWait(second);
    pumpFor(0.1);
    EXPECT_FALSE(on("QuickCue3Exists"));
    EXPECT_FALSE(deck().trackData()->cueData()->exists(2));
    const kiv::refptr<BeatGrid> grid = deck().trackData()->beatGrid();
    EXPECT_EQ(grid->beatToSample(4.0), 4.0 * kBeat) << "the slide stayed with the first track";
    EXPECT_EQ(stack().beatGrid(), grid);
}

} // namespace
