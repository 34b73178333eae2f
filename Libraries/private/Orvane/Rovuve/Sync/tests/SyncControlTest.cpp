#include "Rovuve/Sync/tests/SyncTestSupport.h"

#include "Rovuve/Sync/GlobalSyncControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace synctest;
using namespace SyncControlDefinitions;

namespace {

struct DeckSetup
{
    int mode;         // Bar, Beat, Tempo or NoSync (not synced)
    bool playing;
    float seconds;
    bool syncable = true; // at the election; sync is switched on with a syncable track
};

struct ElectionCase
{
    const char* name;
    std::vector<DeckSetup> decks;
    int masterBefore; // a deck index made master before the election, or -1
    bool locked;
    SyncSource expected;
};

const ElectionCase kElectionCases[] = {
    {"the longer-playing deck wins", {{Beat, true, 40.0f}, {Beat, true, 35.0f}}, -1, false, Deck1},
    {"a beat-synced deck outranks a tempo-synced one", {{Tempo, true, 40.0f}, {Beat, true, 35.0f}}, -1, false, Deck2},
    {"bar sync counts as phase sync", {{Tempo, true, 40.0f}, {Bar, true, 35.0f}}, -1, false, Deck2},
    {"more than 30 s outranks phase sync below 30 s", {{Tempo, true, 31.0f}, {Beat, true, 30.0f}}, -1, false, Deck1},
    {"equal scores go to the lower index", {{Beat, true, 40.0f}, {Beat, true, 40.0f}}, -1, false, Deck1},
    {"a deck that has just started never wins", {{Beat, true, 0.0f}, {NoSync, false, 0.0f}}, -1, false, Global},
    {"a stopped deck is no candidate", {{Beat, false, 100.0f}, {Beat, true, 5.0f}}, -1, false, Deck2},
    {"an unsynced deck is no candidate", {{NoSync, true, 100.0f}, {Beat, true, 5.0f}}, -1, false, Deck2},
    {"a deck whose track cannot be synced is no candidate",
     {{Beat, true, 100.0f, false}, {Beat, true, 5.0f}}, -1, false, Deck2},
    {"the current master is never re-elected", {{Beat, true, 100.0f}, {Beat, true, 5.0f}}, 0, false, Deck2},
    {"the current master alone hands over to the global clock", {{Beat, true, 100.0f}, {NoSync, true, 5.0f}}, 0, false,
     Global},
    {"a locked master tempo keeps the global clock", {{Beat, true, 40.0f}, {Beat, true, 35.0f}}, -1, true, Global},
    {"four decks: the long-playing tempo deck beats short phase-synced ones",
     {{Beat, true, 10.0f}, {Tempo, true, 45.0f}, {Bar, true, 20.0f}, {NoSync, true, 500.0f}}, -1, false, Deck2},
    {"four decks: two long-playing, the phase-synced one wins",
     {{Beat, true, 10.0f}, {Tempo, true, 45.0f}, {Bar, true, 40.0f}, {Tempo, true, 500.0f}}, -1, false, Deck3},
};

} // namespace

TEST(SyncControl, ElectionPicksTheMasterByPlayingTimeAndSyncMode)
{
    for (const ElectionCase& c : kElectionCases) {
        SCOPED_TRACE(c.name);
        Unit unit(int(c.decks.size()));
        unit.start();
        ASSERT_EQ(unit.sync->masterSource(), Global) << "nobody plays at start";

        for (std::size_t i = 0; i < c.decks.size(); ++i) {
            if (c.decks[i].mode < NoSync)
                unit.control(int(i))->enableSync(c.decks[i].mode, false);
        }
        for (std::size_t i = 0; i < c.decks.size(); ++i) {
            FakeDeck& d = *unit.decks[i];
            d.playing = c.decks[i].playing;
            d.seconds = c.decks[i].seconds;
            d.syncable = c.decks[i].syncable;
        }
        if (c.masterBefore >= 0) {
            unit.decks[std::size_t(c.masterBefore)]->syncable = true;
            ASSERT_TRUE(unit.sync->setMasterSource(toSyncSource(c.masterBefore)));
        }
        if (c.locked)
            SyncProperties::setTwoState(unit.property("/Rovuve/Master/MasterTempoLock").get(), true);
        for (const auto& d : unit.decks)
            d->takeEvents();

        unit.sync->electMaster();

        EXPECT_EQ(unit.sync->masterSource(), c.expected);
        for (std::size_t i = 0; i < c.decks.size(); ++i) {
            const bool master = int(c.expected) == int(i);
            EXPECT_EQ(unit.isMaster(int(i)), master) << "DeckIsMaster of deck " << i;
            EXPECT_EQ(unit.control(int(i))->isMaster(), master) << "deck " << i;
        }
        kiv::Syncable* leader = unit.globalGroupMaster();
        if (isDeck(c.expected))
            EXPECT_EQ(leader, unit.decks[std::size_t(c.expected)]->trackNode.get());
        else
            EXPECT_EQ(leader, unit.sync->globalSyncControl()->globalSyncable().get());
        EXPECT_EQ(unit.sync->globalSyncControl()->isGlobalMaster(), c.expected == Global);
    }
}

TEST(SyncControl, MasterScoreRanksPlayingTimeAndPhaseSync)
{
    Unit unit(2);
    unit.start();
    unit.control(0)->enableSync(Tempo, false);
    unit.control(1)->enableSync(Beat, false);
    unit.decks[0]->seconds = 40.0f;
    unit.decks[1]->seconds = 35.0f;
    EXPECT_FLOAT_EQ(unit.sync->masterScore(0), 40000.0f);
    EXPECT_FLOAT_EQ(unit.sync->masterScore(1), 35000000.0f);
    unit.decks[1]->seconds = 30.0f;
    EXPECT_FLOAT_EQ(unit.sync->masterScore(1), 30000.0f);
}

TEST(SyncControl, SettingTheSameMasterAgainChangesNothing)
{
    Unit unit(2);
    unit.start();
    EXPECT_FALSE(unit.sync->setMasterSource(Global));
    for (const auto& d : unit.decks)
        EXPECT_TRUE(d->takeEvents().empty());

    EXPECT_TRUE(unit.sync->setMasterSource(External));
    for (const auto& d : unit.decks) {
        const std::vector<std::string> events = d->takeEvents();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "GlobalTempoLock off");
    }
    EXPECT_EQ(unit.globalGroupMaster(), nullptr);
}

TEST(SyncControl, ATempoSyncedMasterTurnsPhaseSyncedFollowersToTempoSync)
{
    Unit unit(3);
    unit.start();
    for (int i = 0; i < 3; ++i)
        unit.control(i)->enableSync(i == 1 ? Tempo : Beat, false);
    for (const auto& d : unit.decks)
        d->playing = true;
    ASSERT_TRUE(unit.sync->setMasterSource(Deck1));
    ASSERT_EQ(unit.syncMode(2), BeatOrBarSync);

    ASSERT_TRUE(unit.sync->setMasterSource(Deck2));
    EXPECT_EQ(unit.syncMode(2), TempoSync);
    EXPECT_TRUE(unit.isMaster(1));
    EXPECT_FALSE(unit.isMaster(0));
}

TEST(SyncControl, ARefusedMasterLeavesEverythingAsItWas)
{
    Unit unit(2);
    unit.start();
    unit.control(0)->enableSync(Beat, false);
    unit.decks[0]->syncable = false;
    EXPECT_FALSE(unit.sync->setMasterSource(Deck1));
    EXPECT_EQ(unit.sync->masterSource(), Global);
    EXPECT_FALSE(unit.isMaster(0));
}

TEST(SyncControl, MasterRequestsFromADeckFollowThePreferenceAndTheLock)
{
    struct Case
    {
        const char* name;
        int showMasterStatus;
        bool locked;
        bool playing;
        SyncSource expected;
    };
    const Case cases[] = {
        {"honoured", 1, false, true, Deck2},
        {"preference off", 0, false, true, Global},
        {"master tempo locked", 1, true, true, Global},
        {"deck stopped", 1, false, false, Global},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit unit(2);
        unit.start();
        SyncProperties::setListIndex(unit.property("/Client/Preferences/ShowSyncMasterStatus").get(),
                                     c.showMasterStatus);
        if (c.locked)
            SyncProperties::setTwoState(unit.property("/Rovuve/Master/MasterTempoLock").get(), true);
        unit.control(1)->enableSync(Beat, false);
        unit.decks[1]->playing = c.playing;

        unit.press(1, "SetDeckToSyncMaster");

        EXPECT_FALSE(SyncProperties::twoState(unit.deckProperty(1, "SetDeckToSyncMaster"))) << "the button resets";
        EXPECT_EQ(unit.sync->masterSource(), c.expected);
        EXPECT_EQ(unit.isMaster(1), c.expected == Deck2);
    }
}

TEST(SyncControl, TheMasterTempoLockForcesTheGlobalClockAndItsReleaseElects)
{
    Unit unit(2);
    unit.start();
    unit.control(0)->enableSync(Beat, false);
    unit.decks[0]->playing = true;
    unit.decks[0]->seconds = 50.0f;
    ASSERT_TRUE(unit.sync->setMasterSource(Deck1));
    Property* lock = unit.property("/Rovuve/Master/MasterTempoLock").get();

    SyncProperties::setTwoState(lock, true);
    EXPECT_EQ(unit.sync->masterSource(), Global);
    EXPECT_FALSE(unit.isMaster(0));
    EXPECT_FALSE(unit.sync->electMaster()) << "the lock keeps the global clock";

    SyncProperties::setTwoState(lock, false);
    EXPECT_EQ(unit.sync->masterSource(), Deck1);
    EXPECT_TRUE(unit.isMaster(0));
    EXPECT_FALSE(SyncProperties::twoState(lock));
}

TEST(SyncControl, PressingSyncOnAPlayingDeckWithoutALeaderMakesItMasterAndTempoDriver)
{
    Unit unit(2);
    unit.start();
    unit.decks[0]->playing = true;
    unit.press(0, "Sync");
    EXPECT_EQ(unit.syncMode(0), BeatOrBarSync);
    EXPECT_TRUE(SyncProperties::twoState(unit.deckProperty(0, "SyncLEDState")));
    EXPECT_EQ(unit.sync->masterSource(), Deck1);
    EXPECT_TRUE(unit.isMaster(0));
    EXPECT_EQ(SyncProperties::integer(unit.property("/Rovuve/Sync/GlobalSync/TempoDriver/DriverIndex").get()), 0);
    EXPECT_EQ(unit.globalGroupMaster(), unit.decks[0]->trackNode.get());
    EXPECT_FALSE(unit.decks[0]->gridEditing);

    // A second deck syncs as follower; the first keeps the lead.
    unit.decks[1]->playing = true;
    unit.press(1, "Sync");
    EXPECT_EQ(unit.syncMode(1), BeatOrBarSync);
    EXPECT_FALSE(unit.isMaster(1));
    EXPECT_EQ(unit.sync->masterSource(), Deck1);

    // Off on the tempo driver and master: the other synced deck takes both.
    unit.decks[1]->seconds = 10.0f;
    unit.press(0, "UnSync");
    EXPECT_EQ(unit.syncMode(0), Off);
    EXPECT_EQ(unit.sync->masterSource(), Deck2);
    EXPECT_EQ(SyncProperties::integer(unit.property("/Rovuve/Sync/GlobalSync/TempoDriver/DriverIndex").get()), 1);
    EXPECT_TRUE(unit.decks[0]->gridEditing);
}

TEST(SyncControl, SwitchingSyncOffOnTheLastSyncedDeckLeavesNoTempoDriver)
{
    Unit unit(2);
    unit.start();
    unit.press(0, "Sync");
    ASSERT_EQ(SyncProperties::integer(unit.property("/Rovuve/Sync/GlobalSync/TempoDriver/DriverIndex").get()), 0);
    unit.press(0, "UnSync");
    EXPECT_EQ(SyncProperties::integer(unit.property("/Rovuve/Sync/GlobalSync/TempoDriver/DriverIndex").get()), -1);
    // Off, the deck leads its own group again.
    EXPECT_EQ(unit.updater->groupForWriting(1)->writerState().master.get(), unit.decks[0]->trackNode.get());
}

TEST(SyncControl, SyncStaysOffWhileTheMixerChannelPlaysAnotherInput)
{
    Unit unit(1);
    unit.start();
    SyncProperties::setListIndex(unit.property("/Rovuve/Mixer/Channel1/DSPType").get(), 1);
    unit.press(0, "Sync");
    EXPECT_EQ(unit.syncMode(0), Off);
}

TEST(SyncControl, PressingSyncAgainUpgradesTempoSyncToPhaseSync)
{
    Unit unit(1);
    unit.start();
    unit.control(0)->enableSync(Tempo, false);
    ASSERT_EQ(unit.syncMode(0), TempoSync);
    unit.press(0, "Sync");
    EXPECT_EQ(unit.syncMode(0), BeatOrBarSync);
}

TEST(SyncControl, AProfileSyncModeChangeSwitchesARunningSyncOff)
{
    Unit unit(1);
    unit.start();
    unit.press(0, "Sync");
    ASSERT_EQ(unit.syncMode(0), BeatOrBarSync);
    unit.decks[0]->takeEvents();
    SyncProperties::setListIndex(unit.property("/Client/Preferences/Profile/Application/SyncMode").get(), Tempo);
    EXPECT_EQ(unit.syncMode(0), Off);
    const std::vector<std::string> events = unit.decks[0]->takeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "SyncModeOnActivationChanged 2");
    unit.press(0, "Sync");
    EXPECT_EQ(unit.syncMode(0), TempoSync) << "the new mode applies at the next sync-on";
}

TEST(SyncControl, SyncAllAndUnSyncAll)
{
    Unit unit(3);
    unit.start();
    unit.decks[2]->syncable = false;
    SyncProperties::setTwoState(unit.property("/Rovuve/Sync/SyncAll").get(), true);
    EXPECT_FALSE(SyncProperties::twoState(unit.property("/Rovuve/Sync/SyncAll").get()));
    EXPECT_EQ(unit.syncMode(0), BeatOrBarSync);
    EXPECT_EQ(unit.syncMode(1), BeatOrBarSync);
    EXPECT_EQ(unit.syncMode(2), Off) << "a track without a grid cannot sync";

    SyncProperties::setTwoState(unit.property("/Rovuve/Sync/UnSyncAll").get(), true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(unit.syncMode(i), Off);
}

TEST(SyncControl, DeckTempoFollowsTheMasterAndIgnoresFuzzyEqualChanges)
{
    Unit unit(2);
    unit.start();
    for (const auto& d : unit.decks)
        d->playing = true;
    unit.press(0, "Sync");
    unit.press(1, "Sync");
    ASSERT_EQ(unit.sync->masterSource(), Deck1);

    SpeedSliderControl& master = *unit.decks[0]->slider;
    master.setTempo(126.0);
    EXPECT_NEAR(unit.decks[1]->slider->currentBpm(), 126.0, 1e-9) << "the follower takes the tempo";
    EXPECT_NEAR(SyncProperties::unnormalized(unit.property("/Rovuve/Master/MasterTempo").get()), 126.0, 1e-3);

    const double before = unit.sync->deckTempo(1);
    unit.sync->setDeckTempo(1, before * (1.0 + 1e-6));
    EXPECT_EQ(unit.sync->deckTempo(1), before);
    unit.sync->setDeckTempo(1, 130.0);
    EXPECT_NEAR(unit.decks[0]->slider->currentBpm(), 130.0, 1e-9) << "a synced deck's tempo moves the master";
}

TEST(SyncControl, SpeedEditabilityFollowsTheLoadedTrackAndTheConfiguration)
{
    for (const bool editableWithoutTrack : {false, true}) {
        SCOPED_TRACE(editableWithoutTrack);
        Unit unit(2, {{"SpeedEditableWhenNoTrackLoaded", editableWithoutTrack ? "true" : "false"}});
        unit.decks[1]->loaded = false;
        unit.start();
        unit.sync->updateDeckSyncStates();
        EXPECT_TRUE(SyncProperties::editable(unit.decks[0]->slider->speedProperty().get()));
        EXPECT_EQ(SyncProperties::editable(unit.decks[1]->slider->speedProperty().get()), editableWithoutTrack);
        EXPECT_EQ(SyncProperties::editable(unit.decks[1]->slider->currentBpmProperty().get()), editableWithoutTrack);
    }
}

TEST(SyncControl, PendingTempoSyncRequestsAreSettledByThePeriodicUpdate)
{
    struct Case
    {
        const char* name;
        bool otherPlaying;
        int stateAfter;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"with another synced deck playing it switches to tempo sync", true, TempoSync,
         {"TempoSyncAccepted"}},
        {"alone it keeps its phase sync", false, BeatOrBarSync, {"TempoSyncDiscarded"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit unit(2);
        unit.start();
        unit.decks[0]->playing = true;
        unit.decks[0]->seconds = 60.0f;
        unit.press(0, "Sync");
        unit.control(1)->enableSync(Beat, false);
        unit.decks[1]->playing = c.otherPlaying;
        unit.sync->update();
        for (const auto& d : unit.decks)
            d->takeEvents();

        unit.control(0)->requestSwitchToTempoSync();
        unit.sync->update();

        EXPECT_EQ(unit.syncMode(0), c.stateAfter);
        std::vector<std::string> events;
        for (const std::string& e : unit.decks[0]->takeEvents()) {
            if (e.rfind("TempoSync", 0) == 0)
                events.push_back(e);
        }
        EXPECT_EQ(events, c.events);
        EXPECT_FALSE(unit.control(0)->pendingTempoSync());
    }
}

TEST(SyncControl, ThePeriodicUpdateTellsDecksWhenAnotherSyncedDeckPlays)
{
    Unit unit(2);
    unit.start();
    unit.control(0)->enableSync(Beat, false);
    unit.control(1)->enableSync(Beat, false);
    unit.sync->update();
    for (const auto& d : unit.decks)
        d->takeEvents();

    unit.decks[1]->playing = true;
    unit.sync->update();
    EXPECT_EQ(unit.decks[0]->takeEvents(), (std::vector<std::string>{"AnyOtherSyncedDeckPlaying on"}));
    EXPECT_TRUE(unit.decks[0]->trackNode->anyOtherSyncedDeckPlaying());
    EXPECT_TRUE(unit.decks[1]->takeEvents().empty()) << "only changes are pushed";
    unit.sync->update();
    EXPECT_TRUE(unit.decks[0]->takeEvents().empty());
}

TEST(SyncControl, SyncSourceConversionRefusesUnknownValues)
{
    EXPECT_EQ(toSyncSource(5), External);
    for (const int bad : {-1, 6, 7}) {
        try {
            toSyncSource(bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "tried to convert invalid int to SyncSource");
        }
    }
    EXPECT_TRUE(fuzzyEqual(120.0, 120.0 * (1.0 + 1e-6)));
    EXPECT_FALSE(fuzzyEqual(120.0, 120.0 * (1.0 + 1e-4)));
    EXPECT_TRUE(fuzzyEqual(0.0, 0.0));
    EXPECT_FALSE(fuzzyEqual(0.0, 1e-9));
}

TEST(DeckSyncControl, PhaseAlignmentByMode)
{
    struct Case
    {
        const char* name;
        bool engaged;
        double deckBeat;
        double referenceBeat;
        int mode;
        bool aligned;
    };
    const Case cases[] = {
        {"4 beats behind is bar-aligned", true, 6.0, 10.0, Bar, true},
        {"1 beat behind is beat-aligned", true, 9.0, 10.0, Beat, true},
        {"1 beat behind is not bar-aligned", true, 9.0, 10.0, Bar, false},
        {"half a beat off: beat mode", true, 9.5, 10.0, Beat, false},
        {"half a beat off: bar mode", true, 9.5, 10.0, Bar, false},
        {"tempo mode is always aligned", true, 9.5, 10.0, Tempo, true},
        {"not engaged: any mode", false, 9.5, 10.0, 7, true},
    };
    Unit unit(1);
    unit.start();
    auto* control = dynamic_cast<TrackDeckSyncControl*>(unit.control(0).get());
    ASSERT_NE(control, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control->setSyncStatus({c.referenceBeat, c.deckBeat, true, true, c.engaged});
        EXPECT_EQ(control->isPhaseAligned(c.mode), c.aligned);
    }
    control->setSyncStatus({0.0, 0.0, true, true, true});
    try {
        control->isPhaseAligned(7);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Got invalid sync mode!");
    }
}

TEST(DeckSyncControl, LinksAndTheDeckTypeChecker)
{
    Unit unit(1);
    unit.start();
    const kiv::refptr<DeckSyncControl> control = unit.control(0);
    EXPECT_EQ(control->deckNumber(), 1);
    EXPECT_EQ(control->requestTempoDriverProperty()->path(), "/DeckSync1/RequestTempoDriver");
    EXPECT_TRUE(control->isOnDeckInput());
    EXPECT_EQ(unit.decks[0]->trackNode->syncControl(), control.get()) << "the deck reaches its sync control";

    EXPECT_EQ(lockDeckSyncControl(kiv::WeakLink(control)), control);
    EXPECT_EQ(lockDeckSyncControl(kiv::WeakLink(unit.sync)), nullptr) << "another class of object";
    kiv::WeakLink expired;
    {
        const auto gone = kiv::makeRef<TrackDeckSyncControl>(0, unit.map, 0, unit.updater, unit.sync.get(), nullptr);
        expired = kiv::WeakLink(gone);
    }
    EXPECT_EQ(lockDeckSyncControl(expired), nullptr);

    EXPECT_TRUE(makeDeckTypeChecker(unit.map.get(), 0)->isTrackDeck());
    SyncProperties::setListIndex(unit.property("/Rovuve/Mixer/Channel1/DSPType").get(), 1);
    EXPECT_FALSE(makeDeckTypeChecker(unit.map.get(), 0)->isTrackDeck());
    EXPECT_FALSE(makeDeckTypeChecker(unit.map.get(), 5)->isTrackDeck()) << "no such channel";
}

namespace {

// Where a deck's syncable sits: "own master", "global follower", "global
// master" or "none".
std::string placement(Unit& unit, int deck)
{
    kiv::Syncable* node = unit.decks[std::size_t(deck)]->trackNode.get();
    std::string result;
    for (int g = 0; g < kiv::SyncUpdater::kGroupCount; ++g) {
        const kiv::SyncGroup::Slot slot = unit.updater->groupForWriting(g)->writerState();
        const bool member = std::any_of(slot.members.begin(), slot.members.end(),
                                        [node](const kiv::refptr<kiv::Syncable>& m) { return m.get() == node; });
        const bool master = slot.master.get() == node;
        if (!member && !master)
            continue;
        const std::string group = g == 0 ? "global" : g == deck + 1 ? "own" : "group " + std::to_string(g);
        result += (result.empty() ? "" : ", ") + group + (master ? " master" : " follower");
    }
    return result.empty() ? "none" : result;
}

} // namespace

TEST(DeckSyncControl, TheDeckSitsInTheGroupItsSyncStateAsksFor)
{
    Unit unit(2);
    unit.start();
    EXPECT_EQ(placement(unit, 0), "own master") << "sync off";

    unit.decks[0]->playing = true;
    unit.press(0, "Sync");
    ASSERT_TRUE(unit.isMaster(0));
    EXPECT_EQ(placement(unit, 0), "global master");

    unit.decks[1]->playing = true;
    unit.press(1, "Sync");
    EXPECT_EQ(placement(unit, 1), "global follower");

    // The channel switches to another source: the deck leaves every group,
    // and comes back where its state says when the channel plays it again.
    unit.control(1)->onChannelInputChanged(1);
    EXPECT_EQ(placement(unit, 1), "none");
    unit.control(1)->onChannelInputChanged(0);
    EXPECT_EQ(placement(unit, 1), "global follower");

    unit.decks[1]->seconds = 10.0f;
    unit.press(0, "UnSync");
    EXPECT_EQ(placement(unit, 0), "own master");
    EXPECT_EQ(placement(unit, 1), "global master") << "the other synced deck was elected";
}

TEST(DeckSyncControl, TouchingTheJogWheelOfAPlayingMasterDropsToTempoSyncUnlessInSlipMode)
{
    for (const bool slip : {false, true}) {
        SCOPED_TRACE(slip ? "slip mode" : "normal");
        Unit unit(2);
        unit.start();
        for (const auto& d : unit.decks)
            d->playing = true;
        unit.decks[1]->seconds = 20.0f;
        unit.press(0, "Sync");
        unit.press(1, "Sync");
        ASSERT_TRUE(unit.isMaster(0));
        SyncProperties::setTwoState(unit.deckProperty(0, "Track/SlipMode"), slip);

        SyncProperties::setTwoState(unit.deckProperty(0, "Track/ExternalScratchWheelTouch"), true);

        EXPECT_EQ(unit.isMaster(0), slip);
        EXPECT_EQ(unit.syncMode(0), slip ? BeatOrBarSync : TempoSync);
        EXPECT_EQ(unit.sync->masterSource(), slip ? Deck1 : Deck2);
    }
}

namespace {

class ScriptedNetwork : public kiv::refcounted, public NetworkSyncControlBase
{
public:
    void updateSyncState() override { ++syncStateUpdates; }
    bool isNetworkMaster() override { return false; }
    void setNetworkMaster(bool) override {}
    void delegateMaster() override {}
    bool isAnyOtherDeviceSynced() override { return following; }
    bool isAnyOtherDeviceSyncedAndPlaying() override { return following; }
    bool isFollowingNetworkMaster() override { return following; }
    double networkTempo() override { return tempo; }

    bool following = false;
    double tempo = 0.0;
    int syncStateUpdates = 0;
};

} // namespace

TEST(SyncControl, FollowingANetworkedMasterLocksTheSyncedDecksSpeedAndCarriesItsTempo)
{
    Unit unit(2);
    unit.start();
    const kiv::refptr<ScriptedNetwork> network = kiv::makeRef<ScriptedNetwork>();
    unit.sync->setNetworkSyncControl(network);
    unit.press(0, "Sync");
    EXPECT_GT(network->syncStateUpdates, 0) << "a sync state change reaches the linked units";

    network->following = true;
    network->tempo = 128.0;
    unit.sync->updateDeckSyncStates();
    unit.sync->update();

    EXPECT_FALSE(SyncProperties::editable(unit.decks[0]->slider->speedProperty().get())) << "synced";
    EXPECT_TRUE(SyncProperties::editable(unit.decks[1]->slider->speedProperty().get())) << "not synced";
    EXPECT_NEAR(SyncProperties::unnormalized(unit.property("/Rovuve/Master/MasterTempoProxy").get()), 128.0, 1e-3);

    // A tempo-sync request is kept while another unit is synced.
    unit.sync->setMasterSource(External);
    unit.decks[0]->takeEvents();
    unit.control(0)->requestSwitchToTempoSync();
    unit.sync->update();
    const std::vector<std::string> events = unit.decks[0]->takeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "TempoSyncAccepted"), events.end());
    EXPECT_EQ(std::find(events.begin(), events.end(), "TempoSyncDiscarded"), events.end());
}

TEST(SyncControl, BeatDetectionHandsTheDeckAProvisionalTempo)
{
    struct Case
    {
        double speed;
        double tempo;
    };
    for (const Case c : {Case{1.0, 120.0}, Case{1.08, 129.6}, Case{0.001, 0.3}}) {
        SCOPED_TRACE(c.speed);
        Unit unit(1);
        unit.start();
        unit.decks[0]->slider->setSpeed(c.speed);
        unit.sync->beatDetectionStarted(0);
        EXPECT_NEAR(unit.sync->deckTempo(0), c.tempo, 1e-9);
    }
}

namespace {

class FakeChannel : public kiv::refcounted, public SyncSourceKindChannel
{
public:
    int sourceKindIndex() override { return kind; }
    int kind = 0;
};

class LinkedSyncable : public kiv::refcounted, public kiv::Syncable
{
public:
    explicit LinkedSyncable(bool& destroyed) : m_destroyed(destroyed) {}
    ~LinkedSyncable() override { m_destroyed = true; }
    double getTempo() override { return 120.0; }
    void followMaster(const std::shared_ptr<kiv::SyncInfo>&, bool) override {}
    void becomeMaster() override {}
    void resetPhase(double&) override {}

private:
    bool& m_destroyed;
};

class LooperSyncControl : public TrackDeckSyncControl
{
public:
    using TrackDeckSyncControl::TrackDeckSyncControl;
    int sourceKind() override { return 1; }
};

} // namespace

TEST(SyncControl, TheLinkedObjectIsHeldByTheControlAndItsCompanionUntilReplaced)
{
    Unit unit(1);
    unit.start();
    bool destroyed = false;
    auto linked = kiv::makeRef<LinkedSyncable>(destroyed);
    linked->setSyncMode(2);
    unit.sync->setLinkedSyncable(linked);
    linked.reset();
    EXPECT_FALSE(destroyed) << "the control and its companion hold it";
    // The same reference again: counted before the old one is let go.
    unit.sync->setLinkedSyncable(unit.sync->linkedSyncable());
    unit.sync->companion()->setTarget(unit.sync->companion()->target());
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(unit.sync->forwardedSyncMode(), 2);

    unit.sync->setLinkedSyncable(nullptr);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(unit.sync->linkedSyncable(), nullptr);
    EXPECT_EQ(unit.sync->companion()->target(), nullptr);
    EXPECT_EQ(unit.sync->forwardedSyncMode(), 0);
}

TEST(SyncControl, ADeckLinksItsSyncOnlyOnAMatchingChannelWhenReadyAndNotHeld)
{
    struct Case
    {
        const char* name;
        bool looperControl;  // the control serves the looper source kind
        int channelKind;     // -1: the channel control is gone
        bool ready, held;
        int32_t mode;
        bool expectedMatch, expectedLink;
    };
    const Case cases[] = {
        {"track control on a track channel", false, 0, true, false, 0, true, true},
        {"track control on a looper channel", false, 1, true, false, 0, false, true},
        {"looper control on a looper channel", true, 1, true, false, 0, true, true},
        {"channel control destroyed", false, -1, true, false, 0, false, true},
        {"deck not ready", false, 0, false, false, 0, true, false},
        {"linking held centrally", false, 0, true, true, 0, true, false},
        {"a mode of its own", false, 0, true, false, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit unit(1);
        unit.start();
        const auto& deck = unit.decks[0];
        deck->syncable = c.ready;
        kiv::refptr<TrackDeckSyncControl> control =
            c.looperControl ? kiv::makeRef<LooperSyncControl>(0, unit.map, 0, unit.updater, unit.sync.get(), deck.get())
                            : kiv::makeRef<TrackDeckSyncControl>(0, unit.map, 0, unit.updater, unit.sync.get(), deck.get());
        auto channel = kiv::makeRef<FakeChannel>();
        channel->kind = std::max(c.channelKind, 0);
        control->setMixerChannelControl(channel.get());
        if (c.channelKind < 0)
            channel.reset();
        unit.sync->setLinkingHeld(c.held);
        control->setLinkMode(c.mode);
        EXPECT_EQ(control->channelMatchesSourceKind(), c.expectedMatch);
        EXPECT_EQ(control->canLinkSync(), c.expectedLink);
    }
}
