// The play/cue control: its properties, the events its button writes queue,
// the LEDs that follow, and machine events fired from other threads.
#include "Rovuve/Transport/tests/PlayCueDeckFixture.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <thread>

namespace playcue_test {

using Machine = PlayPauseCueStutterMachine;
using S = Machine::State;
using Events = std::vector<std::string>;

TEST(PlayCueControl, AFreshDeckShowsEveryButtonAndLedOffAndItsTransportLocked)
{
    DeckRig rig;
    struct Texts
    {
        const char* name;
        const char* off;
        const char* on;
    };
    const Texts texts[] = {
        {"PlayPause", "Down", "Up"},
        {"PlayPauseLEDState", "On", "Off"},
        {"PlayStutter", "Up", "Down"},
        {"PlayStutterLEDState", "Up", "Down"},
        {"Pause", "Down", "Up"},
        {"PauseLEDState", "Down", "Up"},
        {"CueAction", "Button Released", "Button Pressed"},
        {"CueLEDState", "Off", "On"},
        {"SetCuePoint", "Off", "On"},
        {"PlayPauseImmediately", "On", "Off"},
        {"TrackWasPlayed", "No", "Yes"},
        {"NextTrack", "Off", "On"},
        {"PreviousTrack", "Off", "On"},
        {"TrackEndReached", "No", "Yes"},
    };
    for (const Texts& t : texts) {
        SCOPED_TRACE(t.name);
        const auto translator = rig.property(t.name)->getTranslator<TwoStateTranslator>();
        ASSERT_TRUE(translator);
        EXPECT_FALSE(translator->state());
        EXPECT_EQ(translator->stringForState(false), t.off);
        EXPECT_EQ(translator->stringForState(true), t.on);
    }
    EXPECT_EQ(rig.cuePosition(), 0.0);
    EXPECT_EQ(rig.control->machineState(), S::Unloaded);
    for (const char* button : {"PlayPause", "PlayStutter", "Pause", "CueAction"}) {
        SCOPED_TRACE(button);
        EXPECT_FALSE(rig.editable(button));
    }
    EXPECT_FALSE(rig.twoState("/Rovuve/Deck1/Sync")->editable());
    EXPECT_TRUE(rig.recorder.take().empty());
}

TEST(PlayCueControl, TheSecondDeckLivesUnderDeckNumberTwo)
{
    DeckRig rig(1);
    EXPECT_EQ(rig.control->deckIndex(), 1);
    EXPECT_TRUE(rig.map->getProperty("/Rovuve/Deck2/Track/PlayPause")->getTranslator<TwoStateTranslator>());
    rig.load();
    EXPECT_TRUE(rig.twoState("/Rovuve/Deck2/Sync")->editable()) << "deck 2's sync button follows its transport";
}

struct Leds
{
    bool play;
    bool stutter;
    bool pause;
    bool cue;
    bool cueFlashing;
};

struct WriteCase
{
    const char* name;
    std::function<void(DeckRig&)> setUp;
    std::function<void(DeckRig&)> act;
    Events events;
    S state;
    Leds leds;
};

void loaded(DeckRig& rig)
{
    rig.load();
}
void playing(DeckRig& rig)
{
    rig.load();
    rig.press("PlayPause");
}
void onCue(DeckRig& rig)
{
    rig.setList(DeckRig::kPrefs + "DefaultPlayBackPosition", 1);
    rig.load();
}
void cueing(DeckRig& rig)
{
    onCue(rig);
    rig.write("CueAction", true);
}

const Leds kPausedLeds{false, false, true, false, false};
const Leds kPlayingLeds{true, true, false, false, false};
const Leds kOnCueLeds{false, false, true, false, true};
const Leds kCueingLeds{false, false, false, true, false};

TEST(PlayCueControl, ButtonWritesQueueExactlyTheirEventsAndTheLedsFollow)
{
    const WriteCase cases[] = {
        {"play pressed on a paused deck", loaded, [](DeckRig& r) { r.write("PlayPause", true); },
         {"Play", "Play"}, S::Playing, kPlayingLeds},
        {"play released", loaded,
         [](DeckRig& r) {
             r.write("PlayPause", true);
             r.recorder.take();
             r.write("PlayPause", false);
         },
         {}, S::Playing, kPlayingLeds},
        {"play pressed on a playing deck", playing, [](DeckRig& r) { r.write("PlayPause", true); }, {"Stop"},
         S::Paused, kPausedLeds},
        {"play while a load waits, lock off: the deck stops and primes", playing,
         [](DeckRig& r) {
             r.setSwitch("/Rovuve/Deck1/Track/LoadButtonPressed", true);
             r.write("PlayPause", true);
         },
         // Primed keeps the play LEDs lit: the deck starts once the track is in.
         {"Stop"}, S::Primed, kPlayingLeds},
        {"play while a load waits, lock on: the deck only stops", playing,
         [](DeckRig& r) {
             r.setSwitch("/Rovuve/Deck1/Track/LoadButtonPressed", true);
             r.setList(DeckRig::kPrefs + "LockPlayingDeck", 0);
             r.write("PlayPause", true);
         },
         {"Stop"}, S::Paused, kPausedLeds},
        {"pause while playing", playing, [](DeckRig& r) { r.write("Pause", true); }, {"Stop"}, S::Paused,
         kPausedLeds},
        {"pause while paused", loaded, [](DeckRig& r) { r.write("Pause", true); }, {}, S::Paused, kPausedLeds},
        {"stop at once while playing", playing, [](DeckRig& r) { r.write("PlayPauseImmediately", true); },
         {"StopImmediately"}, S::Paused, kPausedLeds},
        {"stop at once while paused", loaded, [](DeckRig& r) { r.write("PlayPauseImmediately", true); }, {},
         S::Paused, kPausedLeds},
        {"cue pressed off the cue sets it there", loaded, [](DeckRig& r) { r.write("CueAction", true); },
         {"RequestCue"}, S::PausedOnCuePoint, kOnCueLeds},
        {"set-cue pressed while paused", loaded, [](DeckRig& r) { r.write("SetCuePoint", true); },
         {"RequestCue"}, S::PausedOnCuePoint, kOnCueLeds},
        {"cue held on the cue plays", onCue, [](DeckRig& r) { r.write("CueAction", true); }, {"Play"},
         S::Cueing, kCueingLeds},
        {"cue released returns to the cue", cueing, [](DeckRig& r) { r.write("CueAction", false); },
         {"StopImmediately", "TriggerCue(0)", "ReleaseCue(0)"}, S::PausedOnCuePoint, kOnCueLeds},
        {"play pressed while cue is held keeps playing", cueing,
         [](DeckRig& r) {
             r.write("PlayPause", true);
             r.write("CueAction", false);
         },
         {"Play"}, S::Playing, kPlayingLeds},
        {"cue pressed while playing returns to the cue", playing, [](DeckRig& r) { r.write("CueAction", true); },
         {"StopImmediately", "TriggerCue(0)", "ReleaseCue(0)"}, S::PausedOnCuePoint, kOnCueLeds},
        {"stutter on a paused deck plays from the cue", loaded, [](DeckRig& r) { r.write("PlayStutter", true); },
         {"PlayStutter(0)", "Play", "Play"}, S::Playing, kPlayingLeds},
        {"stutter while playing restarts from the cue", playing,
         [](DeckRig& r) { r.write("PlayStutter", true); }, {"PlayStutter(0)", "Play"}, S::Playing, kPlayingLeds},
        {"stutter on the cue plays from there", onCue, [](DeckRig& r) { r.write("PlayStutter", true); },
         {"Play", "Play"}, S::Playing, kPlayingLeds},
        {"stutter released", loaded,
         [](DeckRig& r) {
             r.write("PlayStutter", true);
             r.recorder.take();
             r.write("PlayStutter", false);
         },
         {}, S::Playing, kPlayingLeds},
        {"LED states written by a script fire nothing", loaded,
         [](DeckRig& r) {
             r.write("PlayPauseLEDState", true);
             r.write("CueLEDState", true);
             r.write("CueLEDState", false);
         },
         {}, S::Paused, {true, false, true, false, false}},
        {"a control-mode change does nothing", loaded,
         [](DeckRig& r) {
             r.map->createProperty("/Rovuve/Deck1/Track/ControlMode", State::makeTwoState("A", "B", 1), true);
         },
         {}, S::Paused, kPausedLeds},
        {"without a sync control play changes state but queues nothing", loaded,
         [](DeckRig& r) {
             r.control->setSyncLink(nullptr);
             r.write("PlayPause", true);
         },
         {}, S::Playing, kPlayingLeds},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        c.setUp(rig);
        rig.recorder.take();
        c.act(rig);
        EXPECT_EQ(rig.recorder.take(), c.events);
        EXPECT_EQ(rig.control->machineState(), c.state);
        EXPECT_EQ(rig.on("PlayPauseLEDState"), c.leds.play);
        EXPECT_EQ(rig.on("PlayStutterLEDState"), c.leds.stutter);
        EXPECT_EQ(rig.on("PauseLEDState"), c.leds.pause);
        EXPECT_EQ(rig.on("CueLEDState"), c.leds.cue);
        EXPECT_EQ(rig.flashing("CueLEDState"), c.leds.cueFlashing);
    }
}

TEST(PlayCueControl, LoadingPrimesUnlocksAndParksByThePreference)
{
    {
        SCOPED_TRACE("play during a load starts as soon as the track arrives");
        DeckRig rig;
        rig.setSwitch("/Rovuve/Deck1/Track/SongLoading", true);
        rig.write("PlayPause", true);
        EXPECT_EQ(rig.control->machineState(), S::Primed);
        rig.control->processEventOnStateMachine(Machine::LoadTrack{});
        EXPECT_EQ(rig.recorder.take(), (Events{"Play", "Play"}));
        EXPECT_EQ(rig.control->machineState(), S::Playing);
        EXPECT_TRUE(rig.editable("PlayPause"));
    }
    {
        SCOPED_TRACE("analysis parks at the track start");
        DeckRig rig;
        rig.control->processEventOnStateMachine(Machine::LoadTrack{});
        EXPECT_TRUE(rig.flashing("CueLEDState")) << "analysing";
        rig.control->processEventOnStateMachine(Machine::AnalysisFinished{});
        EXPECT_EQ(rig.recorder.take(), (Events{"Jump(0)"}));
        ASSERT_EQ(rig.deck->prepared.size(), 1u);
        EXPECT_EQ(rig.deck->prepared[0].second, PlayCueDeck::kJumpRequestCode);
        EXPECT_EQ(rig.control->machineState(), S::Paused);
    }
    {
        SCOPED_TRACE("a deck scratched during analysis stays analysing whatever the preference");
        DeckRig rig;
        rig.setList(DeckRig::kPrefs + "DefaultPlayBackPosition", 1);
        rig.control->processEventOnStateMachine(Machine::LoadTrack{});
        rig.control->setScratchedSinceLoad(true);
        EXPECT_FALSE(rig.control->startsAtCuePosition());
        rig.control->processEventOnStateMachine(Machine::AnalysisFinished{});
        EXPECT_TRUE(rig.recorder.take().empty());
        EXPECT_EQ(rig.control->machineState(), S::Analyzing);
    }
    {
        SCOPED_TRACE("unloading locks the transport and darkens every LED, the sync LED too");
        DeckRig rig;
        playing(rig);
        rig.recorder.take();
        rig.twoState("/Rovuve/Deck1/SyncLEDState")->sendTrue();
        rig.control->processEventOnStateMachine(Machine::UnloadTrack{});
        EXPECT_EQ(rig.recorder.take(), (Events{"Stop"}));
        for (const char* led : {"PlayPauseLEDState", "PlayStutterLEDState", "PauseLEDState", "CueLEDState"})
            EXPECT_FALSE(rig.on(led)) << led;
        EXPECT_FALSE(rig.twoState("/Rovuve/Deck1/SyncLEDState")->state());
        EXPECT_FALSE(rig.editable("PlayPause"));
    }
}

TEST(PlayCueControl, LoadGuardFollowsLoadStateAndLock)
{
    struct Case
    {
        const char* name;
        bool songLoading;
        bool loadPressed;
        bool lockOn;
        bool playing;
        bool allowed;
    };
    const Case cases[] = {
        {"song loading wins", true, false, false, false, true},
        {"no load button", false, false, false, false, false},
        {"load button, lock off", false, true, false, true, true},
        {"load button, lock on, playing", false, true, true, true, false},
        {"load button, lock on, paused", false, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        if (c.playing)
            playing(rig);
        rig.setSwitch("/Rovuve/Deck1/Track/SongLoading", c.songLoading);
        rig.setSwitch("/Rovuve/Deck1/Track/LoadButtonPressed", c.loadPressed);
        rig.setList(DeckRig::kPrefs + "LockPlayingDeck", c.lockOn ? 0 : 1);
        EXPECT_EQ(rig.control->loadAllowed(), c.allowed);
    }
}

TEST(PlayCueControl, ARecursiveFiringIsRefusedWithItsDebugLine)
{
    QLoggingCategory::setFilterRules("kiv.orvane.engine.playstatemachine.debug=true");
    kiv::testing::LogCapture log;
    DeckRig rig;
    cueing(rig);
    rig.recorder.take();
    rig.write("CueAction", false);
    EXPECT_EQ(log.count("Prevented recursive FSM call! Ignoring event."), 1);
    EXPECT_EQ(log.count("[with EventType = PlayPauseCueStutterMachine::CueDown]"), 1);
    EXPECT_EQ(rig.control->machineState(), S::PausedOnCuePoint) << "no second transition";
    EXPECT_EQ(log.count("[ Deck 1 ] Firing event: CueUp"), 1);
    QLoggingCategory::setFilterRules(QString());
}

// Fires AnalysisFinished then PlayPause from a second thread while the main
// thread is inside the LoadTrack transition's follow-up. Both must run, after
// LoadTrack and in their order: reversed, PlayPause would start the deck from
// Analyzing and AnalysisFinished would be ignored (no jump to the start).
TEST(PlayCueControl, EventsFiredFromAnotherThreadDuringAHandlerAreQueuedNotLost)
{
    DeckRig rig;
    bool fired = false;
    rig.sync->onDeckStateUpdate = [&] {
        if (fired)
            return;
        fired = true;
        std::thread other([&] {
            rig.control->processEventOnStateMachine(Machine::AnalysisFinished{});
            rig.control->processEventOnStateMachine(Machine::PlayPause{});
        });
        other.join();
        EXPECT_EQ(rig.control->machineState(), S::Analyzing) << "nothing runs on the other thread";
    };
    rig.control->processEventOnStateMachine(Machine::LoadTrack{});
    ASSERT_TRUE(fired);
    EXPECT_EQ(rig.control->machineState(), S::Playing);
    EXPECT_EQ(rig.recorder.take(), (Events{"Jump(0)", "Play", "Play"}));
}

TEST(PlayCueControl, EventsFiredFromAnotherThreadWhileIdleRunOnTheOwningThread)
{
    DeckRig rig;
    rig.load();
    rig.recorder.take();
    std::thread other([&] {
        rig.control->processEventOnStateMachine(Machine::PlayPause{});
        rig.control->processEventOnStateMachine(Machine::Pause{});
        rig.control->processEventOnStateMachine(Machine::UnloadTrack{});
    });
    other.join();
    EXPECT_EQ(rig.control->machineState(), S::Paused);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return rig.control->machineState() == S::Unloaded; }));
    EXPECT_EQ(rig.recorder.take(), (Events{"Play", "Play", "Stop"}));
}

TEST(PlayCueControl, PlayStateCodesReachTheScratchInterfaceOnChange)
{
    DeckRig rig;
    rig.load();
    EXPECT_TRUE(rig.deck->scratch->playStates.empty()) << "0 is where it starts";
    rig.write("PlayPause", true);
    rig.write("PlayPause", false);
    rig.write("PlayPause", true);
    rig.deck->slip = true;
    rig.setSwitch("/Rovuve/Deck1/Track/SlipModeActive", true);
    rig.write("CueAction", true);
    rig.write("CueAction", false);
    rig.write("CueAction", true);
    rig.write("CueAction", false);
    // Playing, stopped, slipping while paused, parked on the cue, cueing,
    // stopped at once by the return to the cue, parked again.
    EXPECT_EQ(rig.deck->scratch->playStates, (std::vector<int>{4, 0, 2, 0, 3, 1, 0}));
}

TEST(PlayCueControl, HotCuesPreviewFromAStopAndJumpWhilePlaying)
{
    {
        SCOPED_TRACE("paused: plays while held, stops on release");
        DeckRig rig;
        rig.load();
        rig.recorder.take();
        rig.control->fireQuickCueDown(2, 16.0);
        EXPECT_EQ(rig.recorder.take(), (Events{"TriggerQuickCue(16)"}));
        EXPECT_EQ(rig.control->machineState(), S::Cueing);
        rig.control->fireQuickCueUp(2, 16.0);
        EXPECT_EQ(rig.recorder.take(), (Events{"StopImmediately", "ReleaseQuickCue(16)"}));
        EXPECT_EQ(rig.control->machineState(), S::Paused);
    }
    {
        SCOPED_TRACE("playing: jumps, no restart, LEDs untouched");
        DeckRig rig;
        playing(rig);
        rig.recorder.take();
        rig.control->fireQuickCueDown(0, 8.0);
        EXPECT_EQ(rig.recorder.take(), (Events{"TriggerQuickCue(8)"}));
        EXPECT_EQ(rig.control->machineState(), S::Playing);
        EXPECT_TRUE(rig.on("PlayPauseLEDState"));
        EXPECT_FALSE(rig.control->quickCueFromPlaying());
    }
    {
        SCOPED_TRACE("while a hot cue sounds, cue press and release both set the cue point");
        DeckRig rig;
        playing(rig);
        rig.recorder.take();
        rig.deck->queue.push(CueEvents::StateChanged(true));
        rig.recorder.take();
        EXPECT_TRUE(rig.control->isHotCueActive());
        rig.write("CueAction", true);
        rig.write("CueAction", false);
        EXPECT_EQ(rig.recorder.take(), (Events{"RequestCue", "Play", "RequestCue", "Play"}));
        EXPECT_EQ(rig.control->machineState(), S::Playing);
    }
    {
        SCOPED_TRACE("a paused deck with paused hot-cue play keeps its flag");
        DeckRig rig;
        rig.load();
        rig.setSwitch(DeckRig::kPrefs + "PausedHotCueBehaviour", true);
        rig.deck->queue.push(CueEvents::StateChanged(true));
        rig.recorder.take();
        EXPECT_FALSE(rig.control->isHotCueActive());
    }
}

TEST(PlayCueControl, TriggeringAHotCueOnAPausedDeckStartsItByThePreference)
{
    struct Case
    {
        const char* name;
        bool preference;
        bool slip;
        bool playing;
        bool playAfter;
    };
    const Case cases[] = {
        {"preference on, slip off", true, false, false, true},
        {"preference on, slip on", true, true, false, false},
        {"preference off", false, false, false, false},
        {"already playing", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        rig.setSwitch(DeckRig::kPrefs + "PausedHotCueBehaviour", c.preference);
        rig.deck->slip = c.slip;
        rig.setSwitch("/Rovuve/Deck1/Play", c.playing);
        rig.deck->queue.push(CueEvents::TriggerQuickCue(4.0));
        rig.recorder.take();
        EXPECT_EQ(rig.twoState("/Rovuve/Deck1/Play")->state(), c.playAfter);
    }
}

TEST(PlayCueControl, PlaybackEventsKeepTheDeckFlags)
{
    DeckRig rig;
    playing(rig);
    rig.recorder.take();
    EXPECT_TRUE(rig.control->isPlayingFlag());
    EXPECT_TRUE(rig.control->isDeckAudible());
    rig.write("Pause", true);
    rig.recorder.take();
    EXPECT_FALSE(rig.control->isPlayingFlag());
    EXPECT_FALSE(rig.control->isDeckAudible());
    EXPECT_EQ(rig.deck->stoppedReports, 1);
}

TEST(PlayCueControl, APauseRequestFiresPauseOnce)
{
    DeckRig rig;
    playing(rig);
    rig.recorder.take();
    PlayCueControlInjection& injection = *rig.control;
    injection.requestPause();
    rig.control->firePauseIfRequested();
    rig.control->firePauseIfRequested();
    EXPECT_EQ(rig.recorder.take(), (Events{"Stop"}));
    EXPECT_EQ(rig.control->machineState(), S::Paused);
}

TEST(PlayCueControl, TheSongPositionSliderJumpsToTheBeatOfItsFrame)
{
    DeckRig rig;
    // 120 BPM from frame 0: 22050 frames a beat.
    rig.deck->grid = kiv::makeRef<BeatGrid>(std::vector<BeatAnchor>{{0.0, 0, 1000}, {22050000.0, 1000, 0}},
                                            44100.0, 22050000.0);
    rig.load();
    rig.recorder.take();
    rig.property("SetSongPosition")->getTranslator<NormalizedFloatTranslator>()->setValue(0.5f);
    EXPECT_EQ(rig.recorder.take(), (Events{"Jump(" + num(500000.0 / 22050.0) + ")"}));
}

TEST(PlayCueControl, SyncedStartsAndCueJumpsAskTheSyncControl)
{
    DeckRig rig;
    rig.sync->synced = true;
    rig.sync->state = PlayCueSyncLink::kBeatOrBarSync;
    rig.load();
    rig.sync->calls.clear();
    rig.write("PlayStutter", true);
    // Claim the master alone, hand the cue beat to the group, then the start
    // step finds no reason to change roles.
    EXPECT_EQ(rig.sync->calls, (std::vector<std::string>{"takeMasterRole", "requestGroupPhase(0)"}));

    DeckRig other;
    other.sync->synced = true;
    other.sync->otherPlaying = true;
    onCue(other);
    other.sync->calls.clear();
    other.write("CueAction", true);
    EXPECT_EQ(other.sync->calls, (std::vector<std::string>{"switchToTempoSync"}));
}

class FakeAutoPlay : public PlayCueAutoPlayLink, public kiv::refcounted
{
public:
    void updateTrackCollection() override { calls.push_back("update"); }
    bool holdsSingleTrack() override { return single; }
    bool isDeckEnabled(int) override { return enabled; }
    void advance(int deck, bool forward) override
    {
        calls.push_back(std::string(forward ? "forward(" : "backward(") + std::to_string(deck) + ")");
    }
    bool single = false;
    bool enabled = false;
    std::vector<std::string> calls;
};

TEST(PlayCueControl, TrackSkipButtonsAdvanceAutoPlayOrRestartTheTrack)
{
    constexpr uint64_t kTenSeconds = 441000;
    struct Case
    {
        const char* name;
        const char* button;
        float playedSeconds;
        bool single;
        bool enabled;
        std::vector<std::string> autoPlay;
        Events events;
    };
    const Case cases[] = {
        {"previous at 0.4 s goes back", "PreviousTrack", 0.4f, false, false, {"backward(0)"}, {}},
        {"previous at 0.6 s restarts the track", "PreviousTrack", 0.6f, false, false, {}, {"Jump(0)"}},
        {"previous with auto-play on the deck does nothing", "PreviousTrack", 0.6f, false, true, {}, {}},
        {"next advances", "NextTrack", 3.0f, false, false, {"update", "forward(0)"}, {}},
        {"next with a single track restarts it", "NextTrack", 3.0f, true, false, {"update"}, {"Jump(0)"}},
        {"next with a single track on auto-play advances", "NextTrack", 3.0f, true, true,
         {"update", "forward(0)"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        const auto autoPlay = kiv::makeRef<FakeAutoPlay>();
        autoPlay->single = c.single;
        autoPlay->enabled = c.enabled;
        rig.control->setAutoPlayLink(autoPlay.get());
        rig.load();
        rig.control->setTrackBounds(0, kTenSeconds);
        rig.property("PlayPosition")
            ->getTranslator<NormalizedFloatTranslator>()
            ->setValue(c.playedSeconds * 44100.0f / float(kTenSeconds));
        rig.recorder.take();
        rig.write(c.button, true);
        EXPECT_FALSE(rig.on(c.button)) << "the trigger is reset by the control";
        EXPECT_EQ(autoPlay->calls, c.autoPlay);
        EXPECT_EQ(rig.recorder.take(), c.events);
    }
    DeckRig rig;
    rig.write("NextTrack", true);
    EXPECT_FALSE(rig.on("NextTrack")) << "reset even without auto-play";
}

TEST(PlayCueControl, ReverseEndsWithAPlayPressOnlyWhileRunning)
{
    DeckRig rig;
    rig.load();
    EXPECT_FALSE(rig.control->endReversePlay()) << "forward already";
    rig.setSwitch("/Rovuve/Deck1/Track/Direction", true);
    EXPECT_TRUE(rig.control->endReversePlay());
    EXPECT_FALSE(rig.twoState("/Rovuve/Deck1/Track/Direction")->state());
    EXPECT_EQ(rig.control->machineState(), S::Paused);

    rig.write("PlayPause", true);
    rig.setSwitch("/Rovuve/Deck1/Track/Direction", true);
    const auto autoPlay = kiv::makeRef<FakeAutoPlay>();
    rig.control->setAutoPlayLink(autoPlay.get());
    rig.write("NextTrack", true);
    EXPECT_FALSE(rig.twoState("/Rovuve/Deck1/Track/Direction")->state());
    EXPECT_EQ(rig.control->machineState(), S::Paused) << "reverse cancelled with a play press";

    autoPlay->single = true;
    rig.write("PlayPause", true);
    rig.setSwitch("/Rovuve/Deck1/Track/Direction", true);
    rig.write("NextTrack", true);
    EXPECT_EQ(rig.control->machineState(), S::Playing) << "restarted forward, playing again";
}

TEST(PlayCueControl, DeckCopyCarriesTheStateAndLightsTheLeds)
{
    DeckRig source;
    playing(source);
    DeckRig target;
    target.load();
    target.recorder.take();
    ASSERT_TRUE(target.control->restoreMachineState(source.control->saveMachineState()));
    EXPECT_EQ(target.control->machineState(), S::Playing);
    EXPECT_EQ(target.recorder.take(), (Events{"Play"}));
    EXPECT_TRUE(target.on("PlayPauseLEDState"));
    EXPECT_FALSE(target.on("PauseLEDState")) << "the replaced machine left its state";
    EXPECT_FALSE(target.control->restoreMachineState("garbage"));
    EXPECT_EQ(target.control->machineState(), S::Playing);
}

} // namespace playcue_test
