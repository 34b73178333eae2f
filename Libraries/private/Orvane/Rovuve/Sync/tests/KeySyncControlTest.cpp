// The key master: chosen by known key and audible time, or by hand while the
// picked deck has a key, and handed to the key-following effects.
#include "Rovuve/Sync/KeySyncControl.h"
#include "Rovuve/Sync/tests/SyncTestSupport.h"

#include <gtest/gtest.h>

using namespace synctest;

namespace {

struct FakeRiser : KeyFollower, kiv::refcounted
{
    void setKeyInfo(const kiv::SyncInfo::KeyInfo& info) override
    {
        last = info;
        ++calls;
    }
    kiv::SyncInfo::KeyInfo last;
    int calls = 0;
};

struct KeySyncFixture : ::testing::Test
{
    KeySyncFixture() { unit.start(); }
    KeySyncControl& keySync() { return *unit.sync->keySyncControl(); }
    int current() { return SyncProperties::listIndex(unit.property("/Rovuve/Sync/KeySync/CurrentKeyMasterDeck").get(), -1); }
    Property* manual() { return unit.property("/Rovuve/Sync/KeySync/ManualKeyMasterDeck").get(); }

    Unit unit{4};
};

TEST_F(KeySyncFixture, AutomaticChoiceByKnownKeyAudibleTimeAndTheCurrentMastersBonus)
{
    struct Case
    {
        const char* name;
        std::array<int, 4> keys;
        std::array<float, 4> seconds;
        int expected;
    };
    const Case cases[] = {
        {"nothing known", {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {"a known key beats a longer audible deck", {0, 5, 0, 0}, {90, 1, 0, 0}, 1},
        {"the longest audible of the known keys", {3, 5, 0, 7}, {10, 1, 0, 20}, 3},
        {"the current master keeps its role against 5 ms more", {3, 0, 0, 7}, {20.005f, 0, 0, 20}, 3},
        {"but not against 20 ms more", {3, 0, 0, 7}, {20.02f, 0, 0, 20}, 0},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            unit.decks[std::size_t(i)]->key = c.keys[std::size_t(i)];
            unit.decks[std::size_t(i)]->seconds = c.seconds[std::size_t(i)];
        }
        keySync().update();
        EXPECT_EQ(keySync().currentKeyMaster(), c.expected) << c.name;
        EXPECT_EQ(current(), c.expected) << c.name;
    }
}

TEST_F(KeySyncFixture, EqualScoresGoToTheLowerDeck)
{
    unit.decks[2]->key = 4;
    unit.decks[3]->key = 9;
    keySync().update();
    EXPECT_EQ(keySync().currentKeyMaster(), 2);
}

TEST_F(KeySyncFixture, AHandPickedDeckLeadsWhileItHasAKey)
{
    auto a = kiv::makeRef<FakeRiser>();
    auto b = kiv::makeRef<FakeRiser>();
    keySync().setKeyFollowers(a, b);
    unit.decks[0]->key = 2;
    unit.decks[0]->seconds = 50;
    unit.decks[2]->key = 11;
    unit.decks[2]->keyMode = 2;
    unit.decks[2]->keyRatio = 1.06;
    keySync().update();
    EXPECT_EQ(keySync().currentKeyMaster(), 0);
    EXPECT_EQ(a->last.keyIndex, 2);

    SyncProperties::setListIndex(manual(), 3); // "Deck 3"
    keySync().update();
    EXPECT_EQ(keySync().currentKeyMaster(), 2);
    EXPECT_EQ(current(), 2);
    // Both effects get the same, matching key.
    for (FakeRiser* riser : {a.get(), b.get()}) {
        EXPECT_EQ(riser->last.keyIndex, 11);
        EXPECT_EQ(riser->last.keyOption, 2);
        EXPECT_EQ(riser->last.keyRatio, 1.06);
    }

    // Deck 3's track loses its key: back to "Auto", the master stays for
    // this step.
    unit.decks[2]->key = 0;
    const int calls = a->calls;
    keySync().update();
    EXPECT_EQ(SyncProperties::listIndex(manual(), -1), 0);
    EXPECT_EQ(keySync().currentKeyMaster(), 2);
    EXPECT_EQ(a->calls, calls);
    keySync().update();
    EXPECT_EQ(keySync().currentKeyMaster(), 0);
}

TEST(KeySyncControl, APickBeyondTheUnitsDecksFallsBackToAutoAndNoEffectIsNeeded)
{
    Unit unit(2);
    unit.start();
    KeySyncControl& keySync = *unit.sync->keySyncControl();
    Property* manual = unit.property("/Rovuve/Sync/KeySync/ManualKeyMasterDeck").get();
    SyncProperties::setListIndex(manual, 4); // "Deck 4" on a two-deck unit
    keySync.update();
    EXPECT_EQ(SyncProperties::listIndex(manual, -1), 0);
    unit.decks[1]->key = 3;
    keySync.update();
    EXPECT_EQ(keySync.currentKeyMaster(), 1);
    EXPECT_EQ(SyncProperties::listIndex(unit.property("/Rovuve/Sync/KeySync/CurrentKeyMasterDeck").get(), -1), 1);
}

} // namespace
