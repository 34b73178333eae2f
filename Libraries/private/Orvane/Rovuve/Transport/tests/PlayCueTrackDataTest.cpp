// The play/cue control and the loaded track: the main cue put in place when
// the analysis completes, cues moved on another deck, cue requests answered
// by the audio side.
#include "Rovuve/Transport/tests/PlayCueDeckFixture.h"
#include "Rovuve/Transport/tests/StubTrackData.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace playcue_test {

using Machine = PlayPauseCueStutterMachine;
using S = Machine::State;
using Events = std::vector<std::string>;

// 120 BPM with the first beat at frame 1000: 22050 frames a beat.
constexpr double kFirstBeatFrame = 1000.0;
constexpr double kFramesPerBeat = 22050.0;

kiv::refptr<BeatGrid> makeGrid()
{
    return kiv::makeRef<BeatGrid>(
        std::vector<BeatAnchor>{{kFirstBeatFrame, 0, 1000}, {kFirstBeatFrame + 1000 * kFramesPerBeat, 1000, 0}},
        44100.0, kFirstBeatFrame + 1000 * kFramesPerBeat);
}

kiv::refptr<StubTrackData> makeTrack()
{
    auto track = kiv::makeRef<StubTrackData>();
    track->grid = makeGrid();
    return track;
}

// A deck holding the track, between its load and its analysis.
void loadInto(DeckRig& rig, const kiv::refptr<StubTrackData>& track)
{
    rig.deck->grid = track->grid;
    rig.control->processEventOnStateMachine(Machine::LoadTrack{});
    rig.control->reconnectTrackData(track);
}

TEST(PlayCueTrackData, TheMainCueIsPutInPlaceWhenTheAnalysisCompletes)
{
    struct Case
    {
        const char* name;
        double storedCue;
        bool setByUser;
        bool analysedAtLoad;
        double expectedCue;
    };
    const Case cases[] = {
        {"no cue yet: the first beat", -1.0, false, true, kFirstBeatFrame},
        {"an automatic cue moves to the first beat", 9000.0, false, true, kFirstBeatFrame},
        {"a user cue is kept", 5000.0 + kFirstBeatFrame, true, true, 5000.0 + kFirstBeatFrame},
        {"analysis finishing after the load", -1.0, false, false, kFirstBeatFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        const auto track = makeTrack();
        track->cues.mainCuePosition = c.storedCue;
        track->cues.mainCueSetByUser = c.setByUser;
        track->analysed = c.analysedAtLoad;
        loadInto(rig, track);
        if (!c.analysedAtLoad) {
            EXPECT_EQ(rig.control->machineState(), S::Analyzing);
            emit track->detectionFinished(120.0);
        }
        EXPECT_EQ(rig.cuePosition(), c.expectedCue);
        EXPECT_EQ(track->cues.mainCuePosition, c.expectedCue);
        EXPECT_EQ(rig.control->machineState(), S::Paused);
        const double beat = (c.expectedCue - kFirstBeatFrame) / kFramesPerBeat;
        const std::string prebuffer = "CreatePreBufferAt(" + num(beat) + ",3)";
        const std::string toStart = "Jump(" + num(-kFirstBeatFrame / kFramesPerBeat) + ")";
        // A cue that moved is prepared twice: once by the move, once by the
        // deck's own echo of the cue data's change signal.
        const bool moved = c.storedCue != c.expectedCue;
        const Events expected =
            moved ? Events{prebuffer, prebuffer, "Analyzed", toStart} : Events{prebuffer, "Analyzed", toStart};
        EXPECT_EQ(rig.recorder.take(), expected);
        EXPECT_EQ(rig.control->mainCueBeat(), beat);
    }
}

TEST(PlayCueTrackData, ACueMovedOnOneDeckReachesTheOtherDeckHoldingTheTrack)
{
    DeckRig first(0);
    DeckRig second(1);
    const auto track = makeTrack();
    second.setList(DeckRig::kPrefs + "DefaultPlayBackPosition", 1);
    loadInto(first, track);
    loadInto(second, track);
    ASSERT_EQ(first.control->machineState(), S::Paused);
    ASSERT_EQ(second.control->machineState(), S::PausedOnCuePoint);
    first.recorder.take();
    second.recorder.take();

    QSignalSpy moved(&track->cues, &CueData::mainCueChanged);
    first.control->setCuePoint(true, 50000.0);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(track->cues.mainCueSetByUser);
    EXPECT_EQ(first.cuePosition(), 50000.0);
    EXPECT_EQ(first.control->machineState(), S::Paused) << "the deck that moved it fires nothing";
    EXPECT_EQ(second.cuePosition(), 50000.0);
    EXPECT_EQ(second.control->machineState(), S::Paused) << "NewCuePointFromOtherDeck leaves the old cue";

    first.control->setCuePoint(false, 50000.0 * (1.0 + 1e-6));
    EXPECT_EQ(moved.count(), 1) << "within the relative tolerance nothing moves";
    EXPECT_EQ(track->cues.mainCuePosition, 50000.0);
}

// The time-stretching stage takes pre-buffer requests in the deck's idle pass.
struct StretchingStage
{
    void take(const TimeStretchingEvents::CreatePreBufferAt& e) { purposes.push_back(e.purpose); }
    std::vector<int> purposes;
};

// Moving the main cue prepares the audio there through the deck's queue: the
// main thread runs none of the deck's handlers itself (they belong to the
// audio thread and the idle pass), and the stretching stage gets the request.
TEST(PlayCueTrackData, AMovedCueIsPreparedThroughTheDeckQueue)
{
    DeckRig rig;
    StretchingStage stage;
    rig.deck->queue.addDeferredHandler(&stage, &StretchingStage::take);
    const auto track = makeTrack();
    loadInto(rig, track);
    rig.recorder.take();
    stage.purposes.clear();

    rig.control->setCuePoint(true, kFirstBeatFrame + 2.0 * kFramesPerBeat);
    EXPECT_TRUE(rig.recorder.log.empty()) << "a deck handler ran on the main thread";
    EXPECT_TRUE(stage.purposes.empty());
    // Once by the move, once by the deck's own echo of the cue data's change.
    EXPECT_EQ(rig.recorder.take(), (Events{"CreatePreBufferAt(2,3)", "CreatePreBufferAt(2,3)"}));
    EXPECT_EQ(stage.purposes, (std::vector<int>{3, 3}));
    rig.deck->queue.removeDeferredHandler(&stage, &StretchingStage::take);
}

TEST(PlayCueTrackData, ACueRequestSetsTheCueAtTheAnsweredBeatAndParksOnIt)
{
    DeckRig rig;
    const auto track = makeTrack();
    loadInto(rig, track);
    rig.recorder.take();
    CueEvents::RequestCue request;
    request.position = 4.0;
    rig.deck->queue.push(request);
    const Events events = rig.recorder.take();
    const double frames = kFirstBeatFrame + 4.0 * kFramesPerBeat;
    EXPECT_EQ(rig.cuePosition(), frames);
    EXPECT_TRUE(track->cues.mainCueSetByUser);
    EXPECT_EQ(events, (Events{"RequestCue"}));
    // The cue's pre-buffer requests (the set and the deck's echo of it) and
    // the trigger are queued in the idle pass, for the next pass.
    EXPECT_EQ(rig.recorder.take(), (Events{"CreatePreBufferAt(4,3)", "CreatePreBufferAt(4,3)", "TriggerCue(4)"}));
}

TEST(PlayCueTrackData, ReplacingTheTrackDataDisconnectsTheOldOne)
{
    DeckRig rig;
    const auto track = makeTrack();
    track->analysed = false;
    loadInto(rig, track);
    rig.control->reconnectTrackData(nullptr);
    EXPECT_FALSE(rig.control->trackData());
    emit track->detectionFinished(120.0);
    EXPECT_EQ(rig.control->machineState(), S::Analyzing);
    EXPECT_EQ(rig.control->mainCueBeat(), 0.0);
    EXPECT_TRUE(rig.recorder.take().empty());
}

TEST(PlayCueTrackData, AStutterThatEndsUpPlayingMarksTheTrackPlayedAtOnce)
{
    DeckRig rig;
    rig.load();
    rig.setSwitch("/Rovuve/Deck1/Track/SongLoading", true);
    rig.write("PlayStutter", true);
    EXPECT_EQ(rig.control->machineState(), S::Primed);
    EXPECT_FALSE(rig.on("TrackWasPlayed")) << "primed, not playing";
    rig.setSwitch("/Rovuve/Deck1/Track/SongLoading", false);
    rig.control->processEventOnStateMachine(Machine::LoadTrack{});
    rig.write("PlayStutter", false);
    rig.write("PlayStutter", true);
    EXPECT_EQ(rig.control->machineState(), S::Playing);
    EXPECT_TRUE(rig.on("TrackWasPlayed"));
}

} // namespace playcue_test
