// The hot-cue properties of a deck following the loaded track's cue data.
#include "Rovuve/Transport/QuickCueControl.h"

#include "Rovuve/Transport/tests/PlayCueDeckFixture.h"
#include "Rovuve/Transport/tests/StubTrackData.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <gtest/gtest.h>

namespace playcue_test {

struct CueRig
{
    CueRig()
    {
        rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        deckNode = kiv::makeRef<StateNode>(rovuve.get(), "Deck1", map);
        trackNode = kiv::makeRef<StateNode>(deckNode.get(), "Track", map);
        // 120 BPM from frame 0: 22050 frames a beat.
        deck->grid = kiv::makeRef<BeatGrid>(std::vector<BeatAnchor>{{0.0, 0, 1000}, {22050000.0, 1000, 0}},
                                            44100.0, 22050000.0);
        control = kiv::makeRef<QuickCueControl>(trackNode.get(), map, deck);
    }
    bool exists(int n)
    {
        return map->getProperty("/Rovuve/Deck1/Track/QuickCue" + std::to_string(n) + "Exists")
            ->getTranslator<TwoStateTranslator>()
            ->state();
    }
    int position(int n)
    {
        return map->getProperty("/Rovuve/Deck1/Track/QuickCue" + std::to_string(n) + "Position")
            ->getTranslator<IntegerTranslator>()
            ->getUnnormalizedInt();
    }
    QString icon(int n)
    {
        return map->getProperty("/Rovuve/Deck1/Track/QuickCue" + std::to_string(n) + "Icon")
            ->getTranslator<StringTranslator>()
            ->text();
    }

    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<FakeDeck> deck = kiv::makeRef<FakeDeck>();
    EventRecorder recorder{deck->queue};
    kiv::refptr<StateNode> rovuve;
    kiv::refptr<StateNode> deckNode;
    kiv::refptr<StateNode> trackNode;
    kiv::refptr<QuickCueControl> control;
};

TEST(QuickCueControl, ATrackWithoutCuesShowsEightEmptyPads)
{
    CueRig rig;
    const auto track = kiv::makeRef<StubTrackData>();
    rig.control->setTrackData(track);
    EXPECT_TRUE(rig.control->boundToTrack());
    for (int n = 1; n <= QuickCueControl::kCueCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(rig.exists(n));
        EXPECT_EQ(rig.icon(n), "quickcue");
        const auto trigger = rig.map->getProperty("/Rovuve/Deck1/Track/QuickCue" + std::to_string(n))
                                 ->getTranslator<TwoStateTranslator>();
        EXPECT_TRUE(trigger->editable());
    }
    EXPECT_TRUE(rig.recorder.log.empty()) << "no pre-buffer request";
}

TEST(QuickCueControl, SetCuesShowTheirRoundedPositionAndArePrepared)
{
    struct Case
    {
        double position;
        int shown;
    };
    const Case cases[] = {{1000.4, 1000}, {1000.5, 1001}, {44100.0, 44100}, {1e12, 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        CueRig rig;
        const auto track = kiv::makeRef<StubTrackData>();
        track->cues.setQuickCuePosition(2, c.position);
        rig.control->setTrackData(track);
        EXPECT_TRUE(rig.exists(3));
        EXPECT_EQ(rig.icon(3), "");
        EXPECT_EQ(rig.position(3), c.shown);
        EXPECT_EQ(rig.recorder.log,
                  (std::vector<std::string>{"CreatePreBufferAt(" + num(c.position / 22050.0) + ",6)"}));
    }
}

TEST(QuickCueControl, DeletingOneCueEmptiesOnlyThatPadAndANewTrackReconnects)
{
    CueRig rig;
    const auto first = kiv::makeRef<StubTrackData>();
    first->cues.setQuickCuePosition(0, 500.0);
    first->cues.setQuickCuePosition(2, 700.0);
    rig.control->setTrackData(first);
    first->cues.setQuickCuePosition(2, -1.0);
    emit first->cues.changed();
    EXPECT_TRUE(rig.exists(1));
    EXPECT_FALSE(rig.exists(3));
    EXPECT_EQ(rig.icon(3), "quickcue");
    EXPECT_EQ(rig.position(3), 700) << "the position keeps its last value";

    const auto second = kiv::makeRef<StubTrackData>();
    rig.control->setTrackData(second);
    EXPECT_FALSE(rig.exists(1));
    first->cues.setQuickCuePosition(5, 900.0);
    emit first->cues.changed();
    EXPECT_FALSE(rig.exists(6)) << "the old track no longer reaches the pads";
}

} // namespace playcue_test
