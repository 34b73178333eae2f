// The per-block trace: each deck's thread, times and kit work land in the
// record of the block in progress, from whichever thread renders the deck;
// kit work outside a deck, and every mark while disarmed, is dropped.
#include "kivUtils/BlockTrace.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using kiv::BlockTrace;

TEST(BlockTrace, DeckWorkIsCountedForTheDeckAndThreadThatRenderedIt)
{
    BlockTrace& trace = BlockTrace::instance();
    trace.arm(4);
    for (int block = 0; block < 2; ++block) {
        trace.beginBlock(256);
        // Deck 0 on the audio thread: two steps and a collect.
        trace.markDeck(0, 0, false);
        trace.noteKit(BlockTrace::KitSteps, 2);
        trace.noteKit(BlockTrace::KitCollects);
        trace.markDeck(0, 0, true);
        // Not inside a deck: belongs to none.
        trace.noteKit(BlockTrace::KitResets);
        // Deck 3 on worker 1 (thread 2), in the second block only.
        if (block == 1) {
            std::thread worker([&] {
                trace.markDeck(3, 2, false);
                trace.noteKit(BlockTrace::KitSteps, 5);
                trace.noteKit(BlockTrace::KitCatchUps);
                trace.markDeck(3, 2, true);
            });
            worker.join();
        }
        trace.endBlock();
    }
    trace.disarm();
    // Disarmed: nothing is recorded.
    trace.beginBlock(256);
    trace.markDeck(1, 0, false);
    trace.noteKit(BlockTrace::KitSteps);
    trace.markDeck(1, 0, true);
    trace.endBlock();

    const std::vector<BlockTrace::Record> records = trace.records();
    ASSERT_EQ(records.size(), 2u);
    for (int block = 0; block < 2; ++block) {
        SCOPED_TRACE(block);
        const BlockTrace::Record& r = records[std::size_t(block)];
        EXPECT_EQ(r.deckThread[0], 0);
        EXPECT_GT(r.deckEnd[0], 0);
        EXPECT_GE(r.deckEnd[0], r.deckStart[0]);
        EXPECT_EQ(r.kitWork[0][BlockTrace::KitSteps], 2);
        EXPECT_EQ(r.kitWork[0][BlockTrace::KitCollects], 1);
        EXPECT_EQ(r.deckThread[1], -1);
        EXPECT_EQ(r.deckThread[2], -1);
        for (int d = 0; d < BlockTrace::kMaxDecks; ++d)
            EXPECT_EQ(r.kitWork[d][BlockTrace::KitResets], 0) << d;
    }
    EXPECT_EQ(records[0].deckThread[3], -1);
    EXPECT_EQ(records[0].kitWork[3][BlockTrace::KitSteps], 0);
    EXPECT_EQ(records[1].deckThread[3], 2);
    EXPECT_EQ(records[1].kitWork[3][BlockTrace::KitSteps], 5);
    EXPECT_EQ(records[1].kitWork[3][BlockTrace::KitCatchUps], 1);
    EXPECT_GE(records[1].deckEnd[3], records[1].deckStart[3]);
}

} // namespace
