// The sync modifier on a running stack: how a slave deck takes the master's
// tempo and phase, what breaks a phase relationship, the requests it sends
// to the deck's sync control, and that a failing computation leaves the
// deck playing free instead of throwing out of the audio thread. Also the
// beat-grid and instant-double modifiers and the other-stack listener.
#include "Rovuve/TrackData/Modifiers/BeatGridModifier.h"
#include "Rovuve/TrackData/Modifiers/DeckPairing.h"
#include "Rovuve/TrackData/Modifiers/InstantDoubleModifier.h"
#include "Rovuve/TrackData/Modifiers/JumpModifier.h"
#include "Rovuve/TrackData/Modifiers/LoopModifier.h"
#include "Rovuve/TrackData/Modifiers/OtherStackListener.h"
#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"
#include "Rovuve/TrackData/Modifiers/SyncModifier.h"
#include "Rovuve/TrackData/Modifiers/tests/ModifierTestSupport.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace modifiers_test {
namespace {

using Mode = kiv::SyncDefinitions::Mode;

// What the modifier sends out, in order.
struct SyncRecorder
{
    // Room enough that recording never allocates while a test watches.
    SyncRecorder()
    {
        for (auto* v : {&corrections, &tempoChanges, &phaseResets, &slipOffsets, &originalTempi})
            v->reserve(1024);
        disableMaster.reserve(1024);
        transport.reserve(1024);
    }
    std::vector<double> corrections;
    std::vector<double> tempoChanges;
    std::vector<bool> disableMaster;
    std::vector<double> phaseResets;
    std::vector<bool> transport;
    std::vector<double> slipOffsets;
    std::vector<double> originalTempi;
    int tempoSyncRequests = 0;
    int masterPhaseResets = 0;

    void onCorrection(const PlaybackEvents::TempoCorrection& e) { corrections.push_back(e.value); }
    void onTempo(const PlaybackEvents::PlaybackTempoChange& e) { tempoChanges.push_back(e.tempo); }
    void onDisable(const SyncEvents::RequestDisableMaster& e) { disableMaster.push_back(e.value); }
    void onPhaseReset(const SyncEvents::RequestPhaseReset& e) { phaseResets.push_back(e.value); }
    void onTransport(const SyncEvents::TransportRunningChanged& e) { transport.push_back(e.value); }
    void onSlipOffset(const SlipModeEvents::OffsetSlipModePosition& e) { slipOffsets.push_back(e.value); }
    void onOriginalTempo(const BeatGridEvents::OriginalTempoChanged& e) { originalTempi.push_back(e.originalTempo); }
    void onTempoSync(const SyncEvents::RequestSwitchToTempoSync&) { ++tempoSyncRequests; }
    void onMasterPhase(const SyncEvents::ResetMasterPhase&) { ++masterPhaseResets; }
};

// A constant grid at 44.1 kHz: beat b lies at b * samplesPerBeat.
kiv::refptr<BeatGrid> constantGrid(double samplesPerBeat, uint32_t beats = 2000)
{
    std::vector<BeatAnchor> anchors{{0.0, 0, beats}, {beats * samplesPerBeat, int64_t(beats), 0}};
    auto grid = kiv::makeRef<BeatGrid>(std::move(anchors), 44100.0, beats * samplesPerBeat);
    grid->isValid = true;
    return grid;
}

class SyncFixture : public StackFixture
{
protected:
    static constexpr double kSamplesPerBeat = 22050.0; // 120 BPM at 44.1 kHz
    static constexpr unsigned kBlockFrames = 480;

    void SetUp() override
    {
        StackFixture::SetUp();
        EventManager& events = stack->eventManager();
        events.addHandler(&out, &SyncRecorder::onCorrection);
        events.addHandler(&out, &SyncRecorder::onTempo);
        events.addHandler(&out, &SyncRecorder::onDisable);
        events.addHandler(&out, &SyncRecorder::onPhaseReset);
        events.addHandler(&out, &SyncRecorder::onTransport);
        events.addHandler(&out, &SyncRecorder::onSlipOffset);
        events.addHandler(&out, &SyncRecorder::onOriginalTempo);
        events.addHandler(&out, &SyncRecorder::onTempoSync);
        events.addHandler(&out, &SyncRecorder::onMasterPhase);
        StackEvents::SetDeckIndex own;
        own.deckIndex = 0;
        events.dispatchDeferred(own);
        startTrack(constantGrid(kSamplesPerBeat));
        tempo(kTempo);
    }
    void TearDown() override
    {
        EventManager& events = stack->eventManager();
        events.removeHandler(&out, &SyncRecorder::onCorrection);
        events.removeHandler(&out, &SyncRecorder::onTempo);
        events.removeHandler(&out, &SyncRecorder::onDisable);
        events.removeHandler(&out, &SyncRecorder::onPhaseReset);
        events.removeHandler(&out, &SyncRecorder::onTransport);
        events.removeHandler(&out, &SyncRecorder::onSlipOffset);
        events.removeHandler(&out, &SyncRecorder::onOriginalTempo);
        events.removeHandler(&out, &SyncRecorder::onTempoSync);
        events.removeHandler(&out, &SyncRecorder::onMasterPhase);
        StackFixture::TearDown();
    }

    SyncModifier& sync() { return *stack->syncModifier(); }

    void slaveBlock(double masterBeat, Mode mode = kiv::SyncDefinitions::BarPhaseLock, double masterTempo = kTempo)
    {
        master->currentBeat = masterBeat;
        master->tempo = masterTempo;
        SyncEvents::SyncAsSlave block;
        block.SyncEvents::SyncInfoAspect::value = master;
        block.SyncEvents::SyncModeAspect::value = mode;
        block.SyncEvents::NumSamplesAspect::value = kBlockFrames;
        send(block);
    }
    void masterBlock()
    {
        SyncEvents::SyncAsMaster block;
        block.SyncEvents::NumSamplesAspect::value = kBlockFrames;
        send(block);
    }
    void otherSyncedDeckPlaying(bool value)
    {
        SyncEvents::AnyOtherSyncedDeckPlaying event;
        event.value = value;
        send(event);
    }
    // A slave that plays and is in phase with its master at the position.
    void playingInPhase()
    {
        play();
        slaveBlock(stack->position());
        frames(int(kBlockFrames));
    }

    std::shared_ptr<kiv::SyncInfo> master = std::make_shared<kiv::SyncInfo>();
    SyncRecorder out;
};

TEST_F(SyncFixture, ASlaveJumpsIntoPhaseOnItsFirstBlockAndIsPulledInLater)
{
    ASSERT_TRUE(play());
    const double start = stack->position();
    // Whatever the size of the error, the first playing block jumps.
    slaveBlock(start + 1.7);
    EXPECT_NEAR(stack->position(), start + 1.7, 1e-9);
    EXPECT_TRUE(out.corrections.empty());

    frames(int(kBlockFrames));
    struct Case
    {
        double error; // beats the master is ahead
        double correction;
        bool jumps;
    };
    const double window = (std::trunc(kRate * 0.1 / kBlockFrames) + 1.0) * kBlockFrames;
    const Case cases[] = {
        {0.0001, 1.0, false},                                        // within the tolerance
        {0.01, (0.01 * kSamplesPerBeat + window) / window, false},  // pulled in by speed
        {-0.01, (-0.01 * kSamplesPerBeat + window) / window, false},
        {0.4, 1.1, false},                                           // limited
        {-0.4, 0.9, false},
        {1.0, 1.0, true},                                            // too far: jumps again
    };
    for (const Case& c : cases) {
        const double before = stack->position();
        slaveBlock(before + c.error);
        EXPECT_NEAR(sync().speedCorrection(), c.correction, 1e-3) << c.error;
        EXPECT_NEAR(stack->position(), c.jumps ? before + c.error : before, 1e-9) << c.error;
    }
    // Each change of the factor went out once.
    ASSERT_FALSE(out.corrections.empty());
    EXPECT_EQ(out.corrections.back(), 1.0);
}

TEST_F(SyncFixture, TempoSyncAndReversePlayTakeTheTempoOnly)
{
    playingInPhase();
    const double before = stack->position();
    slaveBlock(before + 0.3, kiv::SyncDefinitions::TempoOnly, 126.0);
    EXPECT_NEAR(stack->position(), before, 1e-9);
    EXPECT_EQ(sync().speedCorrection(), 1.0);
    ASSERT_FALSE(out.tempoChanges.empty());
    EXPECT_EQ(out.tempoChanges.back(), 126.0);
    EXPECT_EQ(sync().syncInfo()->tempo, 126.0);
    EXPECT_FALSE(sync().phaseSyncLost());

    // Reverse: tempo only, and the reported position is mirrored in its bar.
    direction(1);
    EXPECT_TRUE(sync().phaseSyncLost());
    const double p = stack->position();
    slaveBlock(p + 0.3, kiv::SyncDefinitions::BarPhaseLock, 130.0);
    EXPECT_NEAR(stack->position(), p, 1e-9);
    EXPECT_EQ(out.tempoChanges.back(), 130.0);
    const double q = stack->position();
    const double m = std::fmod(q, 4.0);
    EXPECT_NEAR(sync().syncPosition(), q - m + 4.0 - m, 1e-9);
}

TEST_F(SyncFixture, AStoppedSlaveDoesNothingAndKeepsItsLastCorrection)
{
    playingInPhase();
    slaveBlock(stack->position() + 0.01);
    const double sent = sync().sentSpeedCorrection();
    ASSERT_NE(sent, 1.0);
    const auto beat = sync().syncInfo()->currentBeat;
    PlaybackEvents::Stop stop;
    send(stop);
    const std::size_t corrections = out.corrections.size();
    slaveBlock(stack->position() + 0.3);
    EXPECT_EQ(out.corrections.size(), corrections);
    EXPECT_EQ(sync().sentSpeedCorrection(), sent);
    EXPECT_EQ(sync().syncInfo()->currentBeat, beat);
}

TEST_F(SyncFixture, JumpsKeepOrBreakThePhaseByTheirLength)
{
    struct Case
    {
        const char* name;
        double jump;
        bool otherPlaying;
        int tempoSyncRequests;
        int masterPhaseResets;
    };
    const Case cases[] = {
        {"eight beats with others", 8.0, true, 0, 0},
        {"two beats with others", 2.0, true, 1, 0},
        {"two beats alone", 2.0, false, 0, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        playingInPhase();
        otherSyncedDeckPlaying(c.otherPlaying);
        out = SyncRecorder();
        stack->jump(c.jump, stack->jumpModifier());
        EXPECT_EQ(out.tempoSyncRequests, c.tempoSyncRequests) << c.name;
        EXPECT_EQ(out.masterPhaseResets, c.masterPhaseResets) << c.name;
        // A second reason while the flag stands sends nothing more.
        stack->jump(c.jump, stack->jumpModifier());
        EXPECT_EQ(out.tempoSyncRequests, c.tempoSyncRequests) << c.name;
        TearDown();
    }
}

TEST_F(SyncFixture, LoopsThatDoNotFitThePeriodConflict)
{
    struct Case
    {
        const char* name;
        Mode mode;
        kivDj::LoopRegion loop;
        bool conflict;
    };
    // The play head stands at 0 (bar mode period 4, tempo mode period 0).
    const Case cases[] = {
        {"3-beat loop holding the head", kiv::SyncDefinitions::BarPhaseLock, {-1.0, 2.0, true, true, true}, true},
        {"3-beat loop 4 beats ahead", kiv::SyncDefinitions::BarPhaseLock, {4.0, 7.0, true, true, true}, true},
        {"3-beat loop 5 beats ahead", kiv::SyncDefinitions::BarPhaseLock, {5.0, 8.0, true, true, true}, false},
        {"8-beat loop", kiv::SyncDefinitions::BarPhaseLock, {-1.0, 7.0, true, true, true}, false},
        {"loop without its end", kiv::SyncDefinitions::BarPhaseLock, {-1.0, 2.0, true, false, true}, false},
        {"inactive 3-beat loop", kiv::SyncDefinitions::BarPhaseLock, {-1.0, 2.0, true, true, false}, false},
        {"8-beat loop in tempo sync", kiv::SyncDefinitions::TempoOnly, {-1.0, 7.0, true, true, true}, true},
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_EQ(stack->position(), 0.0);
        SyncEvents::SyncModeOnActivationChanged mode;
        mode.value = c.mode;
        send(mode);
        masterBlock();
        LoopEvents::LoopChanged changed;
        changed.loop = c.loop;
        send(changed);
        EXPECT_EQ(sync().loopConflict(), c.conflict) << c.name;
        TearDown();
    }
}

TEST_F(SyncFixture, MastershipIsGivenUpOnAStopAndAtTheTracksEnd)
{
    SyncEvents::CanHaveSlaves slaves;
    slaves.value = true;
    send(slaves);
    play();
    masterBlock();
    EXPECT_EQ(out.transport, std::vector<bool>{true});
    PlaybackEvents::Stop stop;
    send(stop);
    EXPECT_EQ(out.disableMaster, std::vector<bool>{true});
    EXPECT_EQ(out.transport, (std::vector<bool>{true, false}));

    // Serving the group at the end of the track.
    out = SyncRecorder();
    stack->jump(reader->lastBeatValue - stack->position(), stack->jumpModifier());
    SyncEvents::RequestMasterSyncInfo request;
    request.SyncEvents::SyncInfoAspect::value = master;
    master->currentBeat = 3.0;
    send(request);
    EXPECT_EQ(out.disableMaster, std::vector<bool>{false});
    // At the end the group's beat is left alone.
    EXPECT_EQ(master->currentBeat, 3.0);
    EXPECT_EQ(master->tempo, kTempo);
}

TEST_F(SyncFixture, AMasterFillsTheGroupsBeatUnlessItsPhaseStands)
{
    play();
    frames(1000);
    masterBlock();
    for (bool stopped : {false, true}) {
        master->currentBeat = -7.0;
        SyncEvents::RequestMasterSyncInfo request;
        request.SyncEvents::SyncInfoAspect::value = master;
        request.SyncEvents::MasterPhaseStoppedAspect::value = stopped;
        send(request);
        EXPECT_EQ(master->currentBeat, stopped ? -7.0 : stack->position()) << stopped;
        EXPECT_EQ(sync().syncInfo()->currentBeat, stack->position());
    }
}

TEST_F(SyncFixture, ASyncFailureNeverLeavesTheHandlersAndLetsTheDeckPlayFree)
{
    kiv::testing::LogCapture log;
    playingInPhase();
    slaveBlock(stack->position() + 0.01);
    ASSERT_NE(sync().sentSpeedCorrection(), 1.0);

    // A grid without beats between its anchors cannot convert a beat: the
    // gradual correction's conversion throws.
    std::vector<BeatAnchor> broken{{0.0, 0, 0}, {44100.0, 4000, 0}};
    stack->setBeatGrid(kiv::makeRef<BeatGrid>(std::move(broken), 44100.0, 44100.0));
    EXPECT_NO_THROW(slaveBlock(stack->position() + 0.01));
    EXPECT_TRUE(sync().playsFree());
    EXPECT_EQ(sync().sentSpeedCorrection(), 1.0);
    EXPECT_EQ(out.corrections.back(), 1.0);
    // A master beat that is no number: no throw either, no new correction.
    EXPECT_NO_THROW(slaveBlock(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_NO_THROW(send(SyncEvents::ResetPhaseTo{}));
    SyncEvents::ResetPhaseTo nan;
    nan.value = std::numeric_limits<double>::infinity();
    EXPECT_NO_THROW(send(nan));
    EXPECT_GE(sync().failures(), 1);

    // The idle pass logs the first cause once.
    sync().idle();
    sync().idle();
    EXPECT_EQ(log.count(QStringLiteral("plays free of its sync group")), 1);
    // Playing free: later blocks correct nothing until the deck starts again.
    stack->setBeatGrid(constantGrid(kSamplesPerBeat));
    const double before = stack->position();
    slaveBlock(before + 0.3);
    EXPECT_EQ(stack->position(), before);
    send(PlaybackEvents::Stop{});
    play();
    EXPECT_FALSE(sync().playsFree());
}

TEST_F(SyncFixture, SyncBlocksNeitherAllocateNorLock)
{
    playingInPhase();
    otherSyncedDeckPlaying(true);
    kiv::testing::ScopedRealtimeWatch watch;
    for (int i = 0; i < 50; ++i) {
        slaveBlock(stack->position() + (i % 2 ? 0.01 : -0.01));
        masterBlock();
        frames(int(kBlockFrames));
    }
    const kiv::testing::RealtimeCounts counts = watch.stop();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
}

// --- The beat-grid modifier ------------------------------------------------

TEST_F(SyncFixture, AMultiSegmentGridAnnouncesEachSegmentsTempoOnce)
{
    // 8 beats at 120 BPM, then 8 beats at 44100 * 60 / 20000 BPM, then the end.
    std::vector<BeatAnchor> anchors{{0.0, 0, 8}, {8 * 22050.0, 8, 8}, {8 * 22050.0 + 8 * 20000.0, 16, 0}};
    auto grid = kiv::makeRef<BeatGrid>(std::move(anchors), 44100.0, 400000.0);
    EXPECT_FALSE(stack->beatGridModifier()->checksSegments()); // quiet after the start
    BeatGridEvents::BeatGridUpdated update;
    update.newGrid = grid;
    update.deckIndex = 0;
    update.options = 1;
    send(update);
    ASSERT_TRUE(stack->beatGridModifier()->checksSegments());
    ASSERT_EQ(out.originalTempi.size(), 1u);
    EXPECT_NEAR(out.originalTempi[0], 120.0, 1e-9);
    EXPECT_NEAR(update.playbackTempo, 120.0, 1e-9);
    EXPECT_EQ(update.gridInForce.get() != grid.get(), true);

    play();
    // Half a frame before the bound: the next frame's advance crosses it, and
    // the first frame that starts beyond it announces the new tempo.
    frames(100);
    EXPECT_EQ(out.originalTempi.size(), 1u);
    stack->shift(8.0 - 0.5 * kSpeed - stack->position(), nullptr);
    frames(1);
    ASSERT_GT(stack->position(), 8.0);
    EXPECT_EQ(out.originalTempi.size(), 1u);
    frames(1);
    EXPECT_EQ(out.originalTempi.size(), 2u);
    // Through the second segment and beyond the grid's end: nothing more.
    frames(48000 * 6);
    ASSERT_GT(stack->position(), 16.5);
    ASSERT_EQ(out.originalTempi.size(), 2u);
    EXPECT_NEAR(out.originalTempi[1], 44100.0 * 60.0 / 20000.0, 1e-9);
}

TEST_F(SyncFixture, AGridUpdateMovesTheBeatOfTheAudibleSampleAndListenersIgnoreMarkedUpdates)
{
    // The reader plays sample 0; the new grid puts beat -1 there.
    std::vector<BeatAnchor> anchors{{-22050.0, -2, 100}, {99 * 22050.0, 98, 0}};
    auto grid = kiv::makeRef<BeatGrid>(std::move(anchors), 44100.0, 99 * 22050.0);
    struct Case
    {
        int deck;
        bool listened;
        int options;
        bool installed;
    };
    const Case cases[] = {{0, false, 3, true}, {2, true, 1, true}, {2, true, 3, false}, {1, false, 1, false}};
    for (const Case& c : cases) {
        SetUp();
        if (c.listened) {
            StackEvents::StartListeningToOtherDeck listen;
            listen.deckIndex = c.deck;
            stack->eventManager().dispatchDeferred(listen);
        }
        BeatGridEvents::BeatGridUpdated update;
        update.newGrid = grid;
        update.deckIndex = c.deck;
        update.options = c.options;
        send(update);
        EXPECT_EQ(stack->beatGrid().get() == grid.get(), c.installed) << c.deck << " " << c.options;
        EXPECT_EQ(stack->position(), c.installed ? -1.0 : 0.0) << c.deck << " " << c.options;
        TearDown();
    }
}

TEST_F(SyncFixture, AnchorRequestsAreStampedOnlyInsideTheTrack)
{
    for (double at : {10.0, 2000.0}) {
        SetUp();
        reader->lastBeatValue = 3000.0; // the stack's bounds reach past the track
        stack->updateBounds();
        reader->lastBeatValue = 1000.0;
        stack->shift(at - stack->position(), nullptr);
        const auto insert = send(BeatGridEvents::InsertAnchorAtPlayPosition{});
        const auto erase = send(BeatGridEvents::DeleteAnchorAtPlayPosition{});
        const bool inside = at < 1000.0;
        EXPECT_EQ(insert.accepted, inside) << at;
        EXPECT_EQ(erase.accepted, inside) << at;
        if (inside) {
            EXPECT_EQ(insert.value, at);
        }
        TearDown();
    }
}

// --- Instant double and the listener --------------------------------------

TEST_F(SyncFixture, AnInstantDoubleJumpLandsOnTheSourcesPosition)
{
    stack->shift(10.0, nullptr);
    InstantDoubleEvents::Jump jump(64.0);
    send(jump);
    EXPECT_EQ(stack->position(), 64.0);
    InstantDoubleEvents::Jump beyond(5000.0);
    send(beyond);
    EXPECT_EQ(stack->position(), 1000.0); // clamped to the track
}

TEST(OtherStackListener, KeepsTheDecksItListensToAndIgnoresUnknownDecks)
{
    EventManager events;
    OtherStackListener listener(events, 4);
    const auto dispatch = [&](auto event, int deck) {
        event.deckIndex = deck;
        events.dispatchDeferred(event);
    };
    EXPECT_EQ(listener.ownDeckIndex(), -1);
    dispatch(StackEvents::StartListeningToOtherDeck{}, 2);
    EXPECT_TRUE(listener.isListeningTo(2));
    dispatch(StackEvents::StopListeningToOtherDeck{}, 2);
    EXPECT_FALSE(listener.isListeningTo(2));
    dispatch(StackEvents::StartListeningToOtherDeck{}, 1);
    EXPECT_TRUE(listener.isListeningTo(1));
    EXPECT_FALSE(listener.isListeningTo(2));
    dispatch(StackEvents::StartListeningToOtherDeck{}, 7);
    dispatch(StackEvents::StartListeningToOtherDeck{}, -1);
    EXPECT_FALSE(listener.isListeningTo(7));
    dispatch(StackEvents::SetDeckIndex{}, 3);
    EXPECT_EQ(listener.ownDeckIndex(), 3);
}


// Three decks, 0 and 2 holding one track: a grid edited on either reaches the
// other and never deck 1, until one of them takes another track.
TEST(DeckPairing, DecksHoldingOneTrackFollowEachOthersGridsUntilOneLeaves)
{
    struct TestDeck
    {
        kiv::refptr<PositionModifierStack> stack;
        std::shared_ptr<RecordingReader> reader = std::make_shared<RecordingReader>(-100.0, 1000.0);
    };
    std::vector<TestDeck> decks(3);
    for (int i = 0; i < 3; ++i) {
        TestDeck& d = decks[std::size_t(i)];
        d.stack = kiv::makeRef<PositionModifierStack>(i, 3);
        d.stack->setSampleRate(44100.0);
        StackEvents::SetDeckIndex own;
        own.deckIndex = i;
        d.stack->eventManager().dispatchDeferred(own);
        StackEvents::Start start;
        start.beatGrid = BeatGrid::create();
        start.reader = d.reader;
        d.stack->eventManager().dispatchImmediate(start);
    }
    int trackA = 0, trackB = 0;
    const auto holding = [&](const void* t0, const void* t1, const void* t2) {
        return std::vector<DeckPairing::Deck>{{t0, decks[0].stack}, {t1, decks[1].stack}, {t2, decks[2].stack}};
    };
    // A grid sent on deck `from`; which decks took it.
    const auto edit = [&](int from) {
        auto grid = constantGrid(20000.0);
        BeatGridEvents::BeatGridUpdated update;
        update.newGrid = grid;
        update.deckIndex = from;
        update.options = 1;
        decks[std::size_t(from)].stack->eventManager().dispatchImmediate(update);
        std::vector<bool> took;
        for (const TestDeck& d : decks)
            took.push_back(d.stack->beatGrid().get() == grid.get());
        return took;
    };

    DeckPairing pairing;
    pairing.update(holding(&trackA, &trackB, &trackA));
    EXPECT_TRUE(pairing.arePaired(0, 2));
    EXPECT_TRUE(pairing.arePaired(2, 0));
    EXPECT_FALSE(pairing.arePaired(0, 1));
    EXPECT_TRUE(decks[2].stack->syncModifier()->isListeningTo(0));
    EXPECT_TRUE(decks[0].stack->beatGridModifier()->isListeningTo(2));
    EXPECT_EQ(edit(0), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(edit(2), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(edit(1), (std::vector<bool>{false, true, false}));
    // A second pass changes nothing: no handler is added twice.
    pairing.update(holding(&trackA, &trackB, &trackA));
    EXPECT_EQ(edit(0), (std::vector<bool>{true, false, true}));

    // Deck 2 takes deck 1's track: the pairs follow.
    pairing.update(holding(&trackA, &trackB, &trackB));
    EXPECT_FALSE(pairing.arePaired(0, 2));
    EXPECT_TRUE(pairing.arePaired(1, 2));
    EXPECT_FALSE(decks[2].stack->syncModifier()->isListeningTo(0));
    EXPECT_EQ(edit(0), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(edit(1), (std::vector<bool>{false, true, true}));

    // Empty decks pair with nobody; parting everything leaves no listener.
    pairing.update(holding(nullptr, nullptr, &trackB));
    EXPECT_FALSE(pairing.arePaired(1, 2));
    pairing.update(holding(&trackB, &trackB, &trackB));
    pairing.partAll();
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_FALSE(a != b && decks[std::size_t(a)].stack->beatGridModifier()->isListeningTo(b)) << a << b;
    EXPECT_EQ(edit(1), (std::vector<bool>{false, true, false}));
}

} // namespace
} // namespace modifiers_test
