// The master tempo: its proxy, the step buttons, its editability, its
// distribution to the synced decks; and the global clock's phase jumps.
#include "Rovuve/Sync/GlobalSyncControl.h"
#include "Rovuve/Sync/tests/SyncTestSupport.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <vector>

using namespace synctest;
using namespace SyncControlDefinitions;

namespace {

struct GlobalSyncFixture : ::testing::Test
{
    GlobalSyncFixture()
    {
        put(*unit.map, "/Rovuve/Master/IncrementMasterTempo", State::makeHoldAction("Idle", "Held", 0));
        put(*unit.map, "/Rovuve/Master/DecrementMasterTempo", State::makeHoldAction("Idle", "Held", 0));
        unit.start();
    }
    GlobalSyncControl& global() { return *unit.sync->globalSyncControl(); }
    Property* at(const char* path) { return unit.property(path).get(); }
    double tempo() { return SyncProperties::unnormalized(at("/Rovuve/Master/MasterTempo")); }
    double proxy() { return SyncProperties::unnormalized(at("/Rovuve/Master/MasterTempoProxy")); }
    void setProxy(double bpm) { SyncProperties::setUnnormalized(at("/Rovuve/Master/MasterTempoProxy"), float(bpm)); }

    Unit unit{2};
};

TEST_F(GlobalSyncFixture, TheProxyMovesTheMasterTempoWithinItsRange)
{
    ASSERT_EQ(unit.sync->masterSource(), Global);
    setProxy(128.5);
    EXPECT_NEAR(tempo(), 128.5, 1e-3);
    EXPECT_NEAR(global().globalSyncable()->getTempo(), 128.5, 1e-3);
    setProxy(1200.0);
    EXPECT_NEAR(tempo(), 1000.0, 1e-3);
    EXPECT_NEAR(proxy(), 1000.0, 1e-3);
}

TEST_F(GlobalSyncFixture, StepButtonsStepByOneBpmAndStopAtTheirLimits)
{
    struct Case
    {
        const char* button;
        bool up;
        double start;
        double step;
    };
    const Case cases[] = {
        {"/Rovuve/Master/IncrementMasterTempo", true, 249.6, 251.0},
        {"/Rovuve/Master/DecrementMasterTempo", false, 30.4, 29.0},
    };
    for (const Case& c : cases) {
        setProxy(c.start);
        global().updateMasterTempoEditability();
        SyncProperties::setTwoState(at(c.button), true);
        SyncProperties::setTwoState(at(c.button), false);
        EXPECT_NEAR(tempo(), c.step, 1e-3) << c.button;
        // Beyond the limit the repeats step no further.
        global().stepMasterTempo(c.up);
        EXPECT_NEAR(tempo(), c.step, 1e-3) << c.button;
    }

    // Held, the button repeats after a second.
    setProxy(120.0);
    QElapsedTimer clock;
    clock.start();
    SyncProperties::setTwoState(at("/Rovuve/Master/IncrementMasterTempo"), true);
    EXPECT_NEAR(tempo(), 121.0, 1e-3);
    EXPECT_TRUE(kiv::testing::waitFor([&] { return tempo() > 122.5; }, 3000));
    SyncProperties::setTwoState(at("/Rovuve/Master/IncrementMasterTempo"), false);
    EXPECT_GE(clock.elapsed(), 1000);
    const double released = tempo();
    global().updateMasterTempoEditability();
    EXPECT_EQ(tempo(), released);
}

TEST_F(GlobalSyncFixture, WithADeckAsMasterTheMasterTempoCannotBeEditedAndHasItsWholeRangeBack)
{
    global().updateMasterTempoEditability();
    EXPECT_TRUE(SyncProperties::editable(at("/Rovuve/Master/MasterTempo")));
    EXPECT_TRUE(SyncProperties::editable(at("/Rovuve/Master/IncrementMasterTempo")));
    const auto range = at("/Rovuve/Master/MasterTempo")->getTranslator<NormalizedFloatTranslator>();
    ASSERT_NE(range, nullptr);
    range->setRange(60.0f, 180.0f);
    unit.decks[0]->playing = true;
    unit.press(0, "Sync");
    ASSERT_EQ(unit.sync->masterSource(), Deck1);
    for (const char* path : {"/Rovuve/Master/MasterTempo", "/Rovuve/Master/MasterTempoProxy",
                             "/Rovuve/Master/IncrementMasterTempo", "/Rovuve/Master/DecrementMasterTempo"})
        EXPECT_FALSE(SyncProperties::editable(at(path))) << path;
    EXPECT_EQ(range->minimum(), 0.0f);
    EXPECT_EQ(range->maximum(), 1000.0f);
}

TEST_F(GlobalSyncFixture, ANewMasterTempoReachesEverySyncedDeck)
{
    unit.decks[0]->playing = true;
    unit.press(0, "Sync");
    unit.press(1, "Sync");
    unit.sync->setMasterSource(Global);
    ASSERT_TRUE(global().isGlobalMaster());
    setProxy(133.0);
    for (int d = 0; d < 2; ++d)
        EXPECT_NEAR(unit.decks[std::size_t(d)]->slider->currentBpm(), 133.0, 1e-6) << d;
}

TEST(GlobalSyncable, APhaseJumpTakesTheShortWayAndMovesTheGroup)
{
    auto syncable = kiv::makeRef<GlobalSyncable>();
    auto group = std::make_shared<kiv::SyncInfo>();
    group->setBeatPhase(3.9);
    syncable->followMaster(group, true);
    EXPECT_EQ(syncable->syncInfo()->currentBeat, 3.9);
    syncable->requestPhaseJump(0.1);
    ASSERT_TRUE(syncable->jumpPending());
    syncable->followMaster(group, true);
    EXPECT_FALSE(syncable->jumpPending());
    EXPECT_EQ(syncable->syncInfo()->currentBeat, 0.1);
    EXPECT_EQ(group->currentBeat, 0.1);
    // A broken group beat leaves the clock where it was.
    group->currentBeat = std::nan("");
    EXPECT_NO_THROW(syncable->followMaster(group, false));
    EXPECT_EQ(syncable->syncInfo()->currentBeat, 0.1);
}

// The MIDI clock output starts on the first block past a bar line, the
// output's latency (less the user's offset) brought forward, and then
// follows the tempo; it does nothing while off or without a device.
TEST(GlobalSyncable, TheMidiClockStartsOnTheBarLineAheadOfItsLatencyAndFollowsTheTempo)
{
    struct Device : MidiClockDevice
    {
        double latency = 0.0;
        bool running = false;
        std::vector<double> starts, tempi;
        double latencySeconds(double) override { return latency; }
        void startClock(double bpm) override
        {
            starts.push_back(bpm);
            running = true;
        }
        void tempoChanged(double bpm) override { tempi.push_back(bpm); }
        bool isClockRunning() override { return running; }
    };
    struct Sync : MidiClockSync
    {
        bool active = true, pending = true, extra = false;
        double extraSeconds = 0.0, offset = 0.0;
        Device* output = nullptr;
        bool isActive() override { return active; }
        MidiClockDevice* device() override { return output; }
        bool isStartPending() override { return pending; }
        void setStartPending(bool p) override { pending = p; }
        bool addsExtraLatency() override { return extra; }
        double extraLatencySeconds() override { return extraSeconds; }
        double offsetSeconds() override { return offset; }
        bool takeRecomputeRequest() override { return false; }
    };
    struct Case
    {
        double latency;
        bool extra;
        double offset;
        bool active;
        bool withDevice;
        double startBeat; // the group's beat of the block that starts; < 0: none
    };
    // At 120 BPM a beat lasts 0.5 s: 0.05 s of latency is 0.1 beat.
    const Case cases[] = {
        {0.0, false, 0.0, true, true, 4.05},
        {0.05, false, 0.0, true, true, 3.95},
        {0.05, true, 0.0, true, true, 3.85},  // 0.05 s more on top
        {0.05, false, 0.1, true, true, 4.15}, // the offset takes it back, and more
        {0.05, false, 0.0, false, true, -1.0},
        {0.05, false, 0.0, true, false, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startBeat);
        Device device;
        device.latency = c.latency;
        Sync sync;
        sync.extra = c.extra;
        sync.extraSeconds = 0.05;
        sync.offset = c.offset;
        sync.active = c.active;
        sync.output = c.withDevice ? &device : nullptr;
        auto syncable = kiv::makeRef<GlobalSyncable>();
        syncable->setMidiSync(&sync);
        auto group = std::make_shared<kiv::SyncInfo>();
        group->tempo = 120.0;
        double startedAt = -1.0;
        for (int step = 25; step <= 45; ++step) {
            const double beat = step / 10.0 + 0.05;
            group->setBeatPhase(beat);
            syncable->followMaster(group, false);
            if (startedAt < 0.0 && !device.starts.empty())
                startedAt = beat;
        }
        EXPECT_NEAR(startedAt, c.startBeat, 1e-9);
        EXPECT_EQ(device.starts.size(), c.startBeat < 0.0 ? 0u : 1u);
        EXPECT_TRUE(device.tempi.empty());
        if (c.startBeat < 0.0)
            continue;
        EXPECT_FALSE(sync.pending);
        EXPECT_EQ(device.starts.front(), 120.0);
        // A new tempo reaches the running clock once.
        group->tempo = 126.0;
        syncable->followMaster(group, false);
        syncable->followMaster(group, false);
        EXPECT_EQ(device.tempi, std::vector<double>{126.0});
        syncable->setMidiSync(nullptr);
    }
}

} // namespace
