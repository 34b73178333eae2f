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
