// The beat-grid lock as the grid-editing operations read it.
#include "Rovuve/Transport/BeatGridControl.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct LockCase
{
    const char* name;
    std::function<void(TwoStateTranslator&)> act;
    bool locked;
};

TEST(BeatGridControl, LockFollowsTheTwoStateProperty)
{
    const LockCase cases[] = {
        {"unlocked at start", [](TwoStateTranslator&) {}, false},
        {"locked", [](TwoStateTranslator& t) { t.sendTrue(); }, true},
        {"locked then unlocked",
         [](TwoStateTranslator& t) {
             t.sendTrue();
             t.sendFalse();
         },
         false},
        {"written as a controller value", [](TwoStateTranslator& t) { t.setValue(1.0f, 0, 0); }, true},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const kiv::refptr<StateMap> map =
            kiv::testing::makeTestStateMap();
        const kiv::refptr<StateNode> deck = kiv::makeRef<StateNode>(nullptr, "Deck1", map);
        const kiv::refptr<BeatGridControl> grid = kiv::makeRef<BeatGridControl>(deck.get(), "Track", map);
        const kiv::refptr<Property> property = map->getProperty("/Deck1/Track/IsBeatGridLocked");
        ASSERT_EQ(property, grid->lockedProperty());
        const auto translator = property->getTranslator<TwoStateTranslator>();
        ASSERT_TRUE(translator);
        EXPECT_EQ(translator->stringForState(false), "Unlocked");
        EXPECT_EQ(translator->stringForState(true), "Locked");
        c.act(*translator);
        EXPECT_EQ(grid->isBeatGridLocked(), c.locked);
    }
}

} // namespace

#include "Rovuve/Transport/tests/PerformanceFixture.h"
#include "Rovuve/Transport/tests/PlayCueDeckFixture.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/PropertyValues.h"

#include "kivUtils/testing/LogCapture.h"

namespace playcue_test {

// Beats, frames and tempos of the segments of a grid: anchors at the given
// beats with the given tempos between them, beat 0 at frame 0.
kiv::refptr<BeatGrid> segmentedGrid(const std::vector<int64_t>& beats, const std::vector<double>& bpms,
                                    double lengthFrames)
{
    std::vector<BeatAnchor> anchors;
    double frame = 0.0;
    // Frame of the first anchor: beat 0 sits at frame 0 on the first segment.
    frame = double(beats[0]) * 60.0 / bpms[0] * 44100.0;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const uint32_t toNext = i + 1 < beats.size() ? uint32_t(beats[i + 1] - beats[i]) : 0u;
        anchors.push_back({frame, beats[i], toNext});
        if (i + 1 < beats.size())
            frame += double(toNext) * 60.0 / bpms[i] * 44100.0;
    }
    return kiv::makeRef<BeatGrid>(std::move(anchors), 44100.0, lengthFrames);
}

struct GridRig
{
    GridRig()
    {
        rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        deckNode = kiv::makeRef<StateNode>(rovuve.get(), "Deck1", map);
        trackNode = kiv::makeRef<StateNode>(deckNode.get(), "Track", map);
        uint8_t* payload = nullptr;
        map->createProperty("/Rovuve/Deck1/Track/PlayPosition",
                            State::makeContinuousValue("%.2f", 0, &payload, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f), true);
        map->createProperty("/Rovuve/Deck1/Track/SlipModePosition", State::makeIntegerRange(0, 2147483647), true);
        PerformanceDeckHooks hooks;
        hooks.speedRatio = [this] { return rate; };
        control = kiv::makeRef<BeatGridControl>(trackNode.get(), std::string(), map, deck, 0, hooks);
        deck->queue.addHandler(this, &GridRig::onUpdated);
    }
    ~GridRig() { deck->queue.removeHandler(this, &GridRig::onUpdated); }
    void onUpdated(const BeatGridEvents::BeatGridUpdated&) { ++updates; }
    kiv::refptr<PerformanceTrack> bind(kiv::refptr<BeatGrid> grid)
    {
        track = kiv::makeRef<PerformanceTrack>(grid->lengthInSamples);
        track->grid = std::move(grid);
        control->setTrackData(track);
        return track;
    }
    void playAtBeat(double beat)
    {
        const kiv::refptr<BeatGrid> grid = control->grid();
        map->getProperty("/Rovuve/Deck1/Track/PlayPosition")
            ->getTranslator<NormalizedFloatTranslator>()
            ->setValue(float(grid->beatToSample(beat) / grid->lengthInSamples));
    }
    kiv::refptr<Property> property(const char* name) { return map->getProperty(std::string("/Rovuve/Deck1/Track/") + name); }
    bool editable(const char* name) { return PropertyValues::editable(property(name).get()); }
    void trigger(const char* name) { property(name)->getTranslator<TwoStateTranslator>()->setIndex(1); }
    void deliver()
    {
        deck->queue.tryProcessEvents();
        deck->queue.processEvents();
    }
    double tempo() { return PropertyValues::unnormalized(property("OriginalTempo").get()); }

    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<FakeDeck> deck = kiv::makeRef<FakeDeck>();
    kiv::refptr<StateNode> rovuve, deckNode, trackNode;
    kiv::refptr<BeatGridControl> control;
    kiv::refptr<PerformanceTrack> track;
    int updates = 0;
    double rate = 1.0;
};

TEST(BeatGridControl, EditableFlagsFollowTheGridAndThePlayPosition)
{
    constexpr double kLength = 120.0 * 44100.0;
    struct Case
    {
        const char* name;
        kiv::refptr<BeatGrid> grid;
        bool locked;
        double beat;
        bool offset, insert, remove, tempoProxy, halve, doubleTempo;
    };
    const auto oneSegment = [&](double bpm) { return segmentedGrid({-4, 400}, {bpm}, kLength); };
    const auto threeSegments = [&] { return segmentedGrid({-4, 16, 48, 400}, {120.0, 120.0, 124.0}, kLength); };
    const Case cases[] = {
        {"120 BPM", oneSegment(120.0), false, 8.0, true, true, false, true, true, true},
        {"59.9 BPM cannot be halved", oneSegment(59.9), false, 8.0, true, true, false, true, false, true},
        {"125.1 BPM cannot be doubled", oneSegment(125.1), false, 8.0, true, true, false, true, true, false},
        {"locked: nothing", oneSegment(120.0), true, 8.0, false, false, false, false, false, false},
        {"an early segment: no tempo edit", threeSegments(), false, 8.0, true, true, false, false, false, false},
        {"within a beat of an inner anchor", threeSegments(), false, 47.5, true, false, true, false, false, false},
        {"0.1 beat before the last segment", threeSegments(), false, 47.95, true, false, true, true, true, true},
        {"just over a beat away", threeSegments(), false, 49.01, true, true, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridRig rig;
        rig.bind(c.grid);
        rig.track->locked = c.locked;
        rig.control->setGridLocked(c.locked);
        rig.playAtBeat(c.beat);
        EXPECT_EQ(rig.editable("OffsetPhaseForward"), c.offset);
        EXPECT_EQ(rig.editable("InsertAnchorAtPlayPosition"), c.insert);
        EXPECT_EQ(rig.editable("DeleteAnchorAtPlayPosition"), c.remove);
        EXPECT_EQ(rig.editable("OriginalTempoProxy"), c.tempoProxy);
        EXPECT_EQ(rig.editable("HalveTempo"), c.halve);
        EXPECT_EQ(rig.editable("DoubleTempo"), c.doubleTempo);
    }
}

TEST(BeatGridControl, EditsCommitANewGridOrNothing)
{
    constexpr double kLength = 120.0 * 44100.0;
    struct Case
    {
        const char* name;
        kiv::refptr<BeatGrid> grid;
        std::function<void(GridRig&)> edit;
        int commits;
        std::function<void(const BeatGrid&)> check;
    };
    const auto oneSegment = [&] { return segmentedGrid({-4, 400}, {120.0}, kLength); };
    const auto threeSegments = [&] { return segmentedGrid({-4, 16, 48, 400}, {120.0, 120.0, 128.0}, kLength); };
    const auto lastTempo = [](const BeatGrid& g) {
        const auto& a = g.collection.anchors;
        const BeatAnchor& p = a[a.size() - 2];
        return double(a.back().beatNumber - p.beatNumber) / (a.back().samplePosition - p.samplePosition) * 44100.0
               * 60.0;
    };
    const Case cases[] = {
        {"slide forward a beat", oneSegment(), [](GridRig& r) { r.trigger("OffsetPhaseForward"); }, 1,
         [](const BeatGrid& g) { EXPECT_EQ(g.beatToSample(4.0), 5.0 * kBeatFrames); }},
        {"slide back a beat", oneSegment(), [](GridRig& r) { r.trigger("OffsetPhaseBackward"); }, 1,
         [](const BeatGrid& g) { EXPECT_EQ(g.beatToSample(4.0), 3.0 * kBeatFrames); }},
        {"a segmented grid does not slide", threeSegments(), [](GridRig& r) { r.trigger("OffsetPhaseForward"); }, 0,
         nullptr},
        {"a tempo above the maximum is the maximum", oneSegment(),
         [](GridRig& r) { r.control->tempoChangeAtCursor(300.0); }, 1,
         [&](const BeatGrid& g) { EXPECT_NEAR(lastTempo(g), 250.0, 1e-6); }},
        {"double", oneSegment(), [](GridRig& r) { r.trigger("DoubleTempo"); }, 1,
         [&](const BeatGrid& g) { EXPECT_NEAR(lastTempo(g), 240.0, 1e-6); }},
        {"halve", oneSegment(), [](GridRig& r) { r.trigger("HalveTempo"); }, 1,
         [&](const BeatGrid& g) { EXPECT_NEAR(lastTempo(g), 60.0, 1e-6); }},
        {"delete the nearer inner anchor", threeSegments(), [](GridRig& r) { r.control->deleteAnchorAt(47.2); }, 1,
         [](const BeatGrid& g) {
             ASSERT_EQ(g.collection.anchors.size(), 3u);
             EXPECT_EQ(g.collection.anchors[1].beatNumber, 16);
         }},
        {"between two inner anchors the first goes", segmentedGrid({-4, 16, 17, 400}, {120.0, 120.0, 128.0}, kLength),
         [](GridRig& r) { r.control->deleteAnchorAt(16.5); }, 1,
         [](const BeatGrid& g) { EXPECT_EQ(g.collection.anchors[1].beatNumber, 17); }},
        {"nothing within a beat: nothing deleted", threeSegments(),
         [](GridRig& r) { r.control->deleteAnchorAt(49.0); }, 0, nullptr},
        {"insertion on an anchor is refused", threeSegments(), [](GridRig& r) { r.control->insertAnchorAt(16.0); },
         0, nullptr},
        {"insertion between anchors", threeSegments(), [](GridRig& r) { r.control->insertAnchorAt(30.0); }, 1,
         [](const BeatGrid& g) { EXPECT_EQ(g.collection.anchors.size(), 5u); }},
        {"reset restores the analysed tempo", oneSegment(),
         [](GridRig& r) {
             r.trigger("DoubleTempo");
             r.trigger("ResetTempo");
         },
         2, [&](const BeatGrid& g) { EXPECT_NEAR(lastTempo(g), 120.0, 1e-6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridRig rig;
        rig.bind(c.grid);
        c.edit(rig);
        rig.deliver();
        EXPECT_EQ(rig.updates, c.commits);
        EXPECT_EQ(int(rig.track->handedGrids.size()), c.commits) << "every commit reaches the track";
        if (c.check)
            c.check(*rig.control->grid());
    }
}

TEST(BeatGridControl, AnEditGoesToTheTrackItWasMadeOnOrNowhere)
{
    constexpr double kLength = 60.0 * 44100.0;
    GridRig rig;
    // No track: an edit commits nothing.
    rig.trigger("OffsetPhaseForward");
    rig.deliver();
    EXPECT_EQ(rig.updates, 0);

    const auto first = rig.bind(segmentedGrid({-4, 200}, {120.0}, kLength));
    rig.trigger("OffsetPhaseForward");
    const auto second = rig.bind(segmentedGrid({-4, 200}, {120.0}, kLength));
    rig.deliver();
    ASSERT_EQ(first->handedGrids.size(), 1u);
    EXPECT_EQ(first->grid->beatToSample(4.0), 5.0 * kBeatFrames);
    EXPECT_TRUE(second->handedGrids.empty());
    EXPECT_EQ(second->grid->beatToSample(4.0), 4.0 * kBeatFrames);

    // An anchor request made on the first track and answered after the next
    // one came is dropped with one line.
    rig.bind(segmentedGrid({-4, 16, 200}, {120.0, 128.0}, kLength));
    rig.playAtBeat(30.0);
    rig.trigger("InsertAnchorAtPlayPosition");
    const auto third = rig.bind(segmentedGrid({-4, 200}, {120.0}, kLength));
    kiv::testing::LogCapture log;
    rig.deliver();
    EXPECT_EQ(log.count("dropped a grid edit"), 1);
    EXPECT_TRUE(third->handedGrids.empty());
}

TEST(BeatGridControl, TheLockGoesToTheTrackAndStopsEdits)
{
    GridRig rig;
    rig.bind(segmentedGrid({-4, 200}, {120.0}, 60.0 * 44100.0));
    rig.trigger(BeatGridControl::kLockedProperty);
    EXPECT_TRUE(rig.track->locked);
    EXPECT_FALSE(rig.editable("OffsetPhaseForward"));
    EXPECT_NEAR(rig.tempo(), 120.0, 1e-3);
}

} // namespace playcue_test

namespace playcue_test {

TEST(BeatGridControl, TapsSetTheTempo)
{
    struct Case
    {
        const char* name;
        std::vector<double> taps; // seconds
        double rate;
        double tempo;
    };
    const Case cases[] = {
        {"four taps 0.5 s apart at rate 1", {0.0, 0.5, 1.0, 1.5}, 1.0, 120.0},
        {"at rate 0.8 the same taps are 150 BPM of the track", {0.0, 0.5, 1.0, 1.5}, 0.8, 150.0},
        {"a slow tap starts a new series", {0.0, 0.5, 3.0, 3.4, 3.8}, 1.0, 150.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridRig rig;
        rig.bind(segmentedGrid({-4, 200}, {100.0}, 60.0 * 44100.0));
        double now = 0.0;
        rig.control->setTapClock([&] { return now; });
        rig.rate = c.rate;
        for (double t : c.taps) {
            now = t;
            rig.trigger("TapTempo");
            EXPECT_FALSE(rig.property("TapTempo")->getTranslator<TwoStateTranslator>()->state());
        }
        EXPECT_NEAR(rig.tempo(), c.tempo, 1e-3);
    }
}

} // namespace playcue_test

namespace playcue_test {

TEST(BeatGridControl, AGridTheTrackGetsElsewhereIsTheOneEditsStartFrom)
{
    GridRig rig;
    rig.bind(segmentedGrid({-4, 200}, {120.0}, 60.0 * 44100.0));
    // The analysis hands the track a 100 BPM grid.
    rig.track->grid = segmentedGrid({-4, 200}, {100.0}, 60.0 * 44100.0);
    emit rig.track->beatDataChanged();
    EXPECT_EQ(rig.control->grid(), rig.track->grid);
    EXPECT_NEAR(rig.tempo(), 100.0, 1e-3);
    rig.trigger("DoubleTempo");
    EXPECT_NEAR(rig.tempo(), 200.0, 1e-3);
}

} // namespace playcue_test

namespace playcue_test {

TEST(BeatGridControl, ATempoDragRoundsToTheStepOfItsChangeAndSnapsToQuarters)
{
    struct Case
    {
        const char* name;
        double bpm;
        double change; // what the drag amount asks for
        double tempo;
    };
    const Case cases[] = {
        {"0.03 BPM at 120: steps of 0.01", 120.0, 0.03, 120.03},
        {"0.3 BPM at 120: steps of 0.1", 120.0, 0.3, 120.3},
        {"down 0.03 BPM at 120", 120.0, -0.03, 119.97},
        {"off the quarters, the first step lands on one", 120.1, 0.2, 120.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridRig rig;
        rig.bind(segmentedGrid({-4, 400}, {c.bpm}, 200.0 * 44100.0));
        // The play head at the track's start: e = 2 s after the grid's first
        // (and last inner) anchor, 4 beats earlier; the change is
        // e T / (e - amount) - T.
        rig.playAtBeat(0.0);
        const double e = 4.0 * 60.0 / c.bpm;
        const double amount = e * c.change / (c.bpm + c.change);
        rig.control->startTempoDrag(amount / BeatGridControl::kTempoStep);
        EXPECT_TRUE(rig.control->tempoDragActive());
        EXPECT_NEAR(rig.tempo(), c.tempo, 1e-3);
        rig.control->stopTempoDrag();
    }
}

} // namespace playcue_test

namespace playcue_test {

// What a grid control tells the deck's speed slider, playback and sync.
struct LinkRecord
{
    explicit LinkRecord(GridRig& rig)
        : rig(rig)
    {
        GridTempoLink link;
        link.setTrackTempo = [this](double bpm) {
            trackTempos.push_back(bpm);
            sliderTempo = bpm;
        };
        link.trackTempo = [this] { return sliderTempo; };
        link.speedRatio = [&rig] { return rig.rate; };
        link.playbackTempoChanged = [this](double bpm) { playbackTempos.push_back(bpm); };
        link.resync = [this] { ++resyncs; };
        link.gridCommitted = [this](bool multi) { committed.push_back(multi); };
        rig.control->setTempoLink(std::move(link));
        rig.deck->queue.addHandler(this, &LinkRecord::onTempo);
        rig.deck->queue.addHandler(this, &LinkRecord::onOriginal);
    }
    ~LinkRecord()
    {
        rig.deck->queue.removeHandler(this, &LinkRecord::onTempo);
        rig.deck->queue.removeHandler(this, &LinkRecord::onOriginal);
    }
    void onTempo(const PlaybackEvents::PlaybackTempoChange& e) { pushed.push_back({e.tempo, e.originalTempo}); }
    void onOriginal(const BeatGridEvents::OriginalTempoChanged& e) { originals.push_back(e.originalTempo); }
    void clear()
    {
        rig.deliver();
        trackTempos.clear();
        playbackTempos.clear();
        pushed.clear();
        originals.clear();
        committed.clear();
        resyncs = 0;
    }

    GridRig& rig;
    double sliderTempo = 0.0;
    std::vector<double> trackTempos;
    std::vector<double> playbackTempos;
    std::vector<std::pair<double, double>> pushed;
    std::vector<double> originals;
    std::vector<bool> committed;
    int resyncs = 0;
};

TEST(BeatGridControl, ACommitTellsTheSliderThePlaybackAndSyncTheNewTempo)
{
    constexpr double kLength = 120.0 * 44100.0;
    struct Case
    {
        const char* name;
        kiv::refptr<BeatGrid> grid;
        double rate;
        double playBeat;
        std::function<void(GridRig&)> edit;
        double trackTempo; // the segment's at the play head
        int resyncs;
        bool multiSegment;
    };
    const auto oneSegment = [&] { return segmentedGrid({-4, 400}, {120.0}, kLength); };
    const auto threeSegments = [&] { return segmentedGrid({-4, 16, 48, 400}, {120.0, 100.0, 128.0}, kLength); };
    const Case cases[] = {
        {"doubled at speed 1", oneSegment(), 1.0, 8.0, [](GridRig& r) { r.trigger("DoubleTempo"); }, 240.0, 1, false},
        {"a slide at +10 %", oneSegment(), 1.1, 8.0, [](GridRig& r) { r.trigger("OffsetPhaseForward"); }, 120.0, 1,
         false},
        {"a nudge does not ask for a resync", oneSegment(), 1.0, 8.0,
         [](GridRig& r) { r.control->shiftGridFrames(0, 100.0); }, 120.0, 0, false},
        {"the lock commits without a resync", oneSegment(), 1.0, 8.0,
         [](GridRig& r) { r.trigger(BeatGridControl::kLockedProperty); }, 120.0, 0, false},
        {"an anchor inserted in the middle segment", threeSegments(), 0.5, 30.0,
         [](GridRig& r) { r.control->insertAnchorAt(30.0); }, 100.0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridRig rig;
        LinkRecord link(rig);
        rig.rate = c.rate;
        rig.bind(c.grid);
        rig.playAtBeat(c.playBeat);
        link.clear();
        c.edit(rig);
        rig.deliver();
        ASSERT_EQ(link.trackTempos.size(), 1u);
        EXPECT_NEAR(link.trackTempos[0], c.trackTempo, 1e-6);
        ASSERT_EQ(link.pushed.size(), 1u);
        EXPECT_NEAR(link.pushed[0].first, c.trackTempo * c.rate, 1e-6) << "the deck plays at the slider's speed";
        EXPECT_NEAR(link.pushed[0].second, c.trackTempo, 1e-6);
        ASSERT_EQ(link.playbackTempos.size(), 1u);
        EXPECT_NEAR(link.playbackTempos[0], c.trackTempo * c.rate, 1e-6);
        EXPECT_EQ(link.resyncs, c.resyncs);
        EXPECT_EQ(link.committed, std::vector<bool>{c.multiSegment});
    }
}

TEST(BeatGridControl, TheSliderTakesTheTempoOfALoadedOrAnalysedGridAndResetPutsTheTracksOwnBack)
{
    constexpr double kLength = 60.0 * 44100.0;
    GridRig rig;
    LinkRecord link(rig);
    rig.bind(segmentedGrid({-4, 200}, {126.0}, kLength));
    ASSERT_EQ(link.trackTempos.size(), 1u);
    EXPECT_NEAR(link.trackTempos[0], 126.0, 1e-6);

    rig.track->grid = segmentedGrid({-4, 200}, {100.0}, kLength);
    emit rig.track->beatDataChanged();
    ASSERT_EQ(link.trackTempos.size(), 2u);
    EXPECT_NEAR(link.trackTempos[1], 100.0, 1e-6);

    struct Case
    {
        const char* name;
        double sliderTempo; // what the slider holds when reset is pressed
        std::vector<double> announced;
    };
    const Case cases[] = {
        {"a library tempo on the slider goes back to the grid's", 128.0, {100.0}},
        {"the slider already at the track's tempo: nothing more", 100.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.trigger("DoubleTempo");
        link.clear();
        // The slider's tempo as something outside the grid left it.
        rig.control->setTempoLink([&] {
            GridTempoLink l;
            l.setTrackTempo = [&](double bpm) { link.trackTempos.push_back(bpm); };
            l.trackTempo = [&] { return c.sliderTempo; };
            return l;
        }());
        rig.trigger("ResetTempo");
        rig.deliver();
        EXPECT_NEAR(rig.tempo(), 100.0, 1e-3);
        EXPECT_EQ(link.originals, c.announced);
        ASSERT_FALSE(link.trackTempos.empty());
        EXPECT_NEAR(link.trackTempos.back(), 100.0, 1e-6);
    }
}

TEST(BeatGridControl, SlipBeatsHandOnANewSegmentsTempoAndShowTheSlipFrame)
{
    constexpr double kLength = 120.0 * 44100.0;
    struct Case
    {
        const char* name;
        kiv::refptr<BeatGrid> grid;
        std::vector<double> beats;
        std::vector<double> tempos; // handed to the slider, in order
    };
    const Case cases[] = {
        {"one segment: every slip beat", segmentedGrid({-4, 400}, {120.0}, kLength), {8.0, 9.5}, {120.0, 120.0}},
        {"three segments: only a new segment",
         segmentedGrid({-4, 16, 48, 400}, {120.0, 100.0, 128.0}, kLength),
         {8.0, 15.9, 16.0, 30.0, 60.0, 2.0},
         {100.0, 128.0, 120.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridRig rig;
        LinkRecord link(rig);
        rig.bind(c.grid);
        link.clear();
        for (double beat : c.beats) {
            SlipModeEvents::BeatChanged changed(beat);
            rig.deck->queue.dispatchDeferred(changed);
        }
        ASSERT_EQ(link.trackTempos.size(), c.tempos.size());
        for (std::size_t i = 0; i < c.tempos.size(); ++i)
            EXPECT_NEAR(link.trackTempos[i], c.tempos[i], 1e-6) << i;
        const double frame = c.grid->beatToSample(c.beats.back());
        EXPECT_EQ(PropertyValues::integer(rig.property("SlipModePosition").get()), int(std::llround(frame)));
    }

    // An empty deck hands nothing on.
    GridRig empty;
    LinkRecord link(empty);
    SlipModeEvents::BeatChanged changed(8.0);
    empty.deck->queue.dispatchDeferred(changed);
    EXPECT_TRUE(link.trackTempos.empty());
    EXPECT_TRUE(link.playbackTempos.empty());
}

TEST(BeatGridControl, ShiftHalvesTheNudgeTheTempoStepAndTheDrag)
{
    struct Case
    {
        bool shift;
        double nudgeSpeed;
        double steppedTempo;
        double draggedTempo;
    };
    // The drag asks for +0.3 BPM at 120 without Shift (see the drag test).
    const Case cases[] = {{false, 0.6, 120.03, 120.3}, {true, 0.3, 120.015, 120.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift ? "Shift held" : "no Shift");
        GridRig rig;
        rig.control->setShiftSource([&] { return c.shift; });
        rig.bind(segmentedGrid({-4, 400}, {120.0}, 200.0 * 44100.0));
        rig.playAtBeat(0.0);

        rig.trigger("NudgePhaseForward");
        EXPECT_NEAR(rig.control->nudgeSpeed(), c.nudgeSpeed, 1e-9);
        rig.property("NudgePhaseForward")->getTranslator<TwoStateTranslator>()->setIndex(0);

        rig.control->setTrackData(nullptr);
        rig.bind(segmentedGrid({-4, 400}, {120.0}, 200.0 * 44100.0));
        rig.trigger("IncrementTempo");
        EXPECT_NEAR(rig.tempo(), c.steppedTempo, 1e-3);
        rig.property("IncrementTempo")->getTranslator<TwoStateTranslator>()->setIndex(0);

        rig.bind(segmentedGrid({-4, 400}, {120.0}, 200.0 * 44100.0));
        rig.playAtBeat(0.0);
        const double e = 4.0 * 60.0 / 120.0;
        rig.control->startTempoDrag(e * 0.3 / 120.3 / BeatGridControl::kTempoStep);
        EXPECT_NEAR(rig.tempo(), c.draggedTempo, 1e-3);
        rig.control->stopTempoDrag();
    }
}

TEST(BeatGridControl, ADeckListenedToHandsOnItsEditedGrid)
{
    constexpr double kLength = 60.0 * 44100.0;
    struct Case
    {
        const char* name;
        bool listen;
        bool stopAgain;
        int options;
        bool follows;
    };
    const Case cases[] = {
        {"listened: its grid is this deck's", true, false, BeatGridControl::kOptionResync, true},
        {"not in the listened set", false, false, BeatGridControl::kOptionResync, false},
        {"listening ended", true, true, BeatGridControl::kOptionResync, false},
        {"a grid handed on from another deck is not taken again", true, false,
         BeatGridControl::kOptionFromOtherDeck, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridRig rig;
        const auto shared = rig.bind(segmentedGrid({-4, 200}, {120.0}, kLength));
        const kiv::refptr<StateNode> deck2 = kiv::makeRef<StateNode>(rig.rovuve.get(), "Deck2", rig.map);
        const kiv::refptr<StateNode> track2 = kiv::makeRef<StateNode>(deck2.get(), "Track", rig.map);
        const kiv::refptr<FakeDeck> other = kiv::makeRef<FakeDeck>();
        const kiv::refptr<BeatGridControl> otherGrid =
            kiv::makeRef<BeatGridControl>(track2.get(), std::string(), rig.map, other, 1);
        otherGrid->setTrackData(shared);

        // The load pairs the two decks that hold one track.
        StackEvents::StartListeningToOtherDeck start;
        start.deckIndex = 1;
        if (c.listen)
            rig.deck->queue.dispatchDeferred(start);
        rig.control->startListening(&other->queue);
        if (c.stopAgain) {
            StackEvents::StopListeningToOtherDeck stop;
            stop.deckIndex = 1;
            rig.deck->queue.dispatchDeferred(stop);
            rig.control->stopListening(&other->queue);
        }
        EXPECT_EQ(rig.control->isListeningTo(1), c.listen && !c.stopAgain);

        const kiv::refptr<BeatGrid> before = rig.control->grid();
        kiv::refptr<BeatGrid> edited = otherGrid->editableCopy();
        for (BeatAnchor& anchor : edited->collection.anchors)
            anchor.samplePosition += kBeatFrames;
        otherGrid->commitBeatGrid(edited, c.options);
        other->queue.tryProcessEvents();
        other->queue.processEvents();
        EXPECT_EQ(rig.control->grid() == edited, c.follows);
        if (!c.follows) {
            EXPECT_EQ(rig.control->grid(), before);
        }
        rig.control->stopListening(&other->queue);
    }
}

} // namespace playcue_test
