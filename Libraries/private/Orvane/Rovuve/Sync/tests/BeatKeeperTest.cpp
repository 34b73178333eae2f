// The tempo driver's index and the beat keeper's beat numbers.
#include "Rovuve/Sync/BeatKeeperControl.h"
#include "Rovuve/Sync/TempoDriverControl.h"
#include "Rovuve/Sync/tests/SyncTestSupport.h"

#include <gtest/gtest.h>

using namespace synctest;

namespace {

struct Writes : Property::Observer, kiv::refcounted
{
    void stateChanged(Property*) override { ++count; }
    void translatorChanged(Property*, kiv::refptr<Translator>) override {}
    int count = 0;
};

TEST(TempoDriverControl, WritesTheDriverIndexClampedToItsRange)
{
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    auto root = kiv::makeRef<RefcountedStateNode>(nullptr, "Rovuve", map);
    auto driver = kiv::makeRef<TempoDriverControl>(root.get(), map);
    EXPECT_EQ(driver->currentIndex(), -1);
    const std::string path = "/Rovuve/TempoDriver/DriverIndex";
    struct Case
    {
        int index;
        int written;
    };
    for (const Case& c : {Case{2, 2}, Case{-1, -1}, Case{20000000, 16777216}, Case{-20000000, -16777216}}) {
        driver->setDriverIndex(c.index);
        EXPECT_EQ(SyncProperties::integer(map->getProperty(path).get(), 0), c.written) << c.index;
        EXPECT_EQ(driver->currentIndex(), c.written);
    }
    EXPECT_TRUE(map->getProperty("/Rovuve/TempoDriver/FlexiSync")->getTranslator());
}

TEST(BeatKeeperControl, BeatNumbersOfPositions)
{
    struct Case
    {
        double beat;
        int number;
    };
    for (const Case& c : {Case{6.5, 2}, Case{-0.25, 3}, Case{-1.0, 3}, Case{0.0, 0}, Case{7.999, 3}, Case{-4.5, 3}})
        EXPECT_EQ(BeatKeeperControl::beatNumber(c.beat), c.number) << c.beat;
}

struct BeatKeeperFixture : ::testing::Test
{
    BeatKeeperFixture()
    {
        for (int i = 0; i < 2; ++i) {
            put(*unit.map, SyncProperties::deckPath(i) + "BeatNumber", State::makeInteger(-1, -1, 3));
            put(*unit.map, SyncProperties::deckPath(i) + "Track/SongAnalyzed", State::makeTwoState("No", "Yes", 0));
        }
        unit.start();
        std::vector<kiv::refptr<SyncDeck>> decks(unit.decks.begin(), unit.decks.end());
        keeper = kiv::makeRef<BeatKeeperControl>(unit.rovuve.get(), unit.map, decks, unit.sync);
        masterWrites = kiv::makeRef<Writes>();
        deckWrites = kiv::makeRef<Writes>();
        unit.property("/Rovuve/BeatKeeper/SyncBeatNumber")->addObserver(masterWrites.get());
        unit.deckProperty(1, "BeatNumber")->addObserver(deckWrites.get());
    }
    ~BeatKeeperFixture() override
    {
        unit.property("/Rovuve/BeatKeeper/SyncBeatNumber")->removeObserver(masterWrites.get());
        unit.deckProperty(1, "BeatNumber")->removeObserver(deckWrites.get());
    }
    int masterNumber() { return SyncProperties::integer(unit.property("/Rovuve/BeatKeeper/SyncBeatNumber").get(), -9); }
    int deckNumber(int deck) { return SyncProperties::integer(unit.deckProperty(deck, "BeatNumber"), -9); }
    void analyzed(int deck, bool on) { SyncProperties::setTwoState(unit.deckProperty(deck, "Track/SongAnalyzed"), on); }

    Unit unit{2};
    kiv::refptr<BeatKeeperControl> keeper;
    kiv::refptr<Writes> masterWrites, deckWrites;
};

TEST_F(BeatKeeperFixture, WithNobodySyncedTheMasterShowsThreeOnce)
{
    EXPECT_EQ(masterNumber(), -1);
    keeper->update();
    EXPECT_EQ(masterNumber(), 3);
    const int writes = masterWrites->count;
    keeper->setMasterBeat(6.5);
    keeper->update();
    keeper->update();
    EXPECT_EQ(masterWrites->count, writes);
    EXPECT_EQ(masterNumber(), 3);
}

TEST_F(BeatKeeperFixture, DecksTakeTheMastersFractionUnlessTheirOwnIsClearlyBelow)
{
    // Deck 1 synced and playing: the master's beat counts.
    unit.decks[0]->playing = true;
    unit.press(0, "Sync");
    ASSERT_TRUE(unit.control(0)->isSynced());
    analyzed(1, true);
    keeper->setMasterBeat(10.3);
    struct Case
    {
        double deckBeat;
        double shown;
        int number;
    };
    for (const Case& c : {Case{21.2999, 21.3, 1}, Case{21.1, 21.1, 1}, Case{20.9, 20.3, 0}}) {
        keeper->setDeckBeat(0, 1, c.deckBeat);
        keeper->update();
        EXPECT_EQ(masterNumber(), 2) << c.deckBeat;
        EXPECT_NEAR(keeper->publishedBeat(0, 1), c.shown, 1e-9) << c.deckBeat;
        EXPECT_EQ(deckNumber(1), c.number) << c.deckBeat;
    }
}

TEST_F(BeatKeeperFixture, ADeckThatLosesItsAnalysisShowsThreeOnceAndAnInactiveDeckIsNeverWritten)
{
    analyzed(1, true);
    keeper->setDeckBeat(0, 1, 5.0);
    keeper->update();
    EXPECT_EQ(deckNumber(1), 1);
    analyzed(1, false);
    keeper->update();
    EXPECT_EQ(deckNumber(1), 3);
    const int writes = deckWrites->count;
    keeper->update();
    EXPECT_EQ(deckWrites->count, writes);
    // Deck 0 was never active.
    EXPECT_EQ(deckNumber(0), -1);

    // Sampler and drum decks are active while they play.
    unit.decks[0]->type = SyncDeck::SamplerDeckType;
    unit.decks[0]->playing = true;
    keeper->setDeckBeat(1, 0, 2.0);
    keeper->update();
    EXPECT_EQ(deckNumber(0), 2);
}

} // namespace
