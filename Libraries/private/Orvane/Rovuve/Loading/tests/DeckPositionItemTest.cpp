// A playing deck's position, as a controller script sees it: the deck's
// blocks write their records into the ring of "/Private/Deck1/MidiSamplePosition"
// and the script's position item drains it.
#include "Rovuve/Loading/tests/DeckEngineRig.h"

#include "Assignments/PositionItem.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Later than any record's segment ends: the item shows where the last
// record left the deck.
constexpr double kAfterEverySegment = 1.0e12;

} // namespace

TEST(DeckPositionItem, APlayingDecksPositionsReachAControllerScriptsPositionItem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString track = dir.filePath("tone.wav");
    ASSERT_TRUE(deckengine::writeToneWav(track, 10.0));

    deckengine::Rig rig(1, false);
    TrackDeck& deck = *rig.decks[0];
    ASSERT_TRUE(rig.load(0, track));
    rig.push(0, PlaybackEvents::Play{});
    ASSERT_TRUE(kiv::testing::waitFor([&] {
        rig.block();
        rig.idle();
        return rig.peak() > 0.2f;
    }));

    const kiv::refptr<Property> ring = rig.map->findProperty("/Private/Deck1/MidiSamplePosition");
    ASSERT_TRUE(ring);
    kivAssignments::Midi::PositionItem item(ring, nullptr);
    struct Stretch
    {
        const char* name;
        int blocks;
    };
    // Each stretch fits the ring (75 records), so none is dropped.
    const Stretch stretches[] = {{"one block", 1}, {"a stretch", 20}, {"nearly a full ring", 70}};
    // The ring filled up while nobody drained it: the first drain shows an
    // old position, the next one where the deck is.
    item.updateAt(kAfterEverySegment);
    rig.block();
    item.updateAt(kAfterEverySegment);
    double shown = item.currentPosition();
    EXPECT_NEAR(shown, deck.positionInfo().recordedFrame, 0.01);
    for (const Stretch& s : stretches) {
        SCOPED_TRACE(s.name);
        for (int b = 0; b < s.blocks; ++b)
            rig.block();
        item.updateAt(kAfterEverySegment);
        // The grid is the file's 44.1 kHz one, so the controllers' frames
        // are the deck's own; a float holds these frames to a hundredth.
        const double frame = deck.positionInfo().recordedFrame;
        EXPECT_NEAR(item.currentPosition(), frame, 0.01);
        EXPECT_NEAR(item.currentSlipPosition(), frame, 0.01) << "no slip: the slip position is the position";
        EXPECT_NEAR(item.currentPosition() - shown, s.blocks * deckengine::kBlockFrames, 0.5)
            << "the deck plays at its grid's speed";
        shown = item.currentPosition();
    }
    EXPECT_GT(shown, 0.0);
}
