// A playing deck's position, as a controller script sees it: the deck's
// blocks write their records into the ring of "/Private/Deck1/MidiSamplePosition"
// and the script's position item drains it.
#include "Rovuve/Loading/tests/DeckEngineRig.h"

#include "Assignments/PositionItem.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

// Later than any record's segment ends: the item shows where the last
// record left the deck.
constexpr double kAfterEverySegment = 1.0e12;

// A rig whose one deck plays a ten-second tone, heard already.
struct PlayingDeck
{
    PlayingDeck()
    {
        if (!dir.isValid() || !deckengine::writeToneWav(dir.filePath("tone.wav"), 10.0) ||
            !rig.load(0, dir.filePath("tone.wav")))
            return;
        rig.push(0, PlaybackEvents::Play{});
        playing = kiv::testing::waitFor([&] {
            rig.block();
            rig.idle();
            return rig.peak() > 0.2f;
        });
    }
    kiv::refptr<Property> ring() const { return rig.map->findProperty("/Private/Deck1/MidiSamplePosition"); }

    QTemporaryDir dir;
    deckengine::Rig rig{1, false};
    bool playing = false;
};

} // namespace

TEST(DeckPositionItem, APlayingDecksPositionsReachAControllerScriptsPositionItem)
{
    PlayingDeck playing;
    ASSERT_TRUE(playing.playing);
    deckengine::Rig& rig = playing.rig;
    TrackDeck& deck = *rig.decks[0];
    const kiv::refptr<Property> ring = playing.ring();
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

// The script's thread drains the ring while the audio thread fills it: every
// position it shows is a whole record's, so a playing deck never seems to
// go back, and at the end the item shows where the deck is.
TEST(DeckPositionItem, PositionsReadWhileTheDeckPlaysComeWholeAndInOrder)
{
    PlayingDeck playing;
    ASSERT_TRUE(playing.playing);
    deckengine::Rig& rig = playing.rig;
    kivAssignments::Midi::PositionItem item(playing.ring(), nullptr);
    item.updateAt(kAfterEverySegment);
    rig.block();
    item.updateAt(kAfterEverySegment);
    double last = item.currentPosition();

    constexpr int kBlocks = 1000; // under six seconds of the track
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int b = 0; b < kBlocks; ++b)
            rig.block();
        done.store(true);
    });
    long reads = 0;
    long backwards = 0;
    while (!done.load()) {
        item.updateAt(kAfterEverySegment);
        if (item.currentPosition() < last)
            ++backwards;
        last = item.currentPosition();
        ++reads;
    }
    audio.join();
    EXPECT_EQ(backwards, 0) << "of " << reads << " reads";
    // The ring may have been full at the end, dropping the newest records:
    // the next block's record follows the last one taken.
    item.updateAt(kAfterEverySegment);
    rig.block();
    item.updateAt(kAfterEverySegment);
    EXPECT_NEAR(item.currentPosition(), rig.decks[0]->positionInfo().recordedFrame, 0.01);
    EXPECT_GT(item.currentPosition(), last);
}
