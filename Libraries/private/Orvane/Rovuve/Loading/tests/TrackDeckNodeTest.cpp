// The deck node's own block work: the 10 Hz high-pass, the play-position
// records and their idle-time notification, and the values a block leaves
// for the deck control.
#include "Rovuve/Loading/PositionRecordRing.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/Modifiers/tests/ModifierTestSupport.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

constexpr int32_t kFrames = 256;

// 120 BPM from frame 0 at 44100 Hz: 22050 frames per beat.
kiv::refptr<BeatGrid> steadyGrid(double rate = 44100.0)
{
    const double framesPerBeat = rate / 2.0;
    std::vector<BeatAnchor> anchors{{0.0, 0, 1000}, {1000 * framesPerBeat, 1000, 0}};
    return kiv::makeRef<BeatGrid>(std::move(anchors), rate, 1000 * framesPerBeat);
}

class Block
{
public:
    void run(TrackDeck& deck) { deck.process(0, nullptr, 2, m_out, kFrames, nullptr, nullptr); }
    const std::array<float, kFrames>& left() const { return m_left; }

private:
    std::array<float, kFrames> m_left{};
    std::array<float, kFrames> m_right{};
    float* m_out[2] = {m_left.data(), m_right.data()};
};

// A deck with a reader whose audio is the beat it renders, its track
// installed by the deck's own load handler.
kiv::refptr<TrackDeck> deckWith(std::shared_ptr<modifiers_test::RecordingReader> reader, float rate = 44100.0f)
{
    auto deck = kiv::makeRef<TrackDeck>();
    auto* load = new TrackDeckEvents::Load;
    load->reader = std::move(reader);
    deck->events().pushEvent(load);
    vxStreamInfo format;
    format.setSampleRate(rate);
    deck->setStreamInfo(&format);
    return deck;
}

// As the waveform's position node takes them: from the ring in the
// SamplePosition property's State.
std::vector<TrackDeck::PositionRecord> takeRecords(TrackDeck& deck)
{
    std::vector<TrackDeck::PositionRecord> records;
    TrackDeck::PositionRecord record;
    const State ring = deck.samplePositionProperty()->getState();
    while (LockFreeRingBufferTranslator::readRecord(ring, &record, sizeof record))
        records.push_back(record);
    return records;
}

// As a controller script's position item takes them: from the ring in the
// property's State.
std::vector<TrackDeck::MidiPositionRecord> takeMidiRecords(TrackDeck& deck)
{
    std::vector<TrackDeck::MidiPositionRecord> records;
    TrackDeck::MidiPositionRecord record;
    const State ring = deck.midiSamplePositionProperty()->getState();
    while (LockFreeRingBufferTranslator::readRecord(ring, &record, sizeof record))
        records.push_back(record);
    return records;
}

class CountingObserver : public Property::Observer, public kiv::refcounted
{
public:
    void stateChanged(Property*) override { ++changes; }
    int changes = 0;
};

} // namespace

TEST(TrackDeckNode, TheHighPassCornerFollowsTheStreamRate)
{
    struct Case
    {
        float rate;
        float a1;
        float b0;
    };
    const Case cases[] = {{44100.0f, -0.99857622f, 0.99928808f}, {48000.0f, -0.9986918f, 0.9993459f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto deck = kiv::makeRef<TrackDeck>();
        vxStreamInfo format;
        format.setSampleRate(c.rate);
        deck->setStreamInfo(&format);
        EXPECT_NEAR(deck->highPassA1(), c.a1, 2e-7);
        EXPECT_NEAR(deck->highPassB0(), c.b0, 2e-7);
        EXPECT_FLOAT_EQ(deck->highPassB1(), -deck->highPassB0());
    }
}

TEST(TrackDeckNode, AStandingOffsetDiesAway)
{
    // A stopped deck renders its first beat, 0.5, on every frame: pure offset.
    auto deck = deckWith(std::make_shared<modifiers_test::RecordingReader>(0.5, 300.0));
    Block block;
    block.run(*deck);
    EXPECT_NEAR(block.left()[0], 0.5f, 1e-3f);
    for (int i = 0; i < 2 * 44100 / kFrames; ++i)
        block.run(*deck);
    EXPECT_LT(std::fabs(block.left()[kFrames - 1]), 0.01f) << "two seconds after the start the offset is gone";
}

TEST(TrackDeckNode, PositionRecordsFollowThePlayHeadAndStartAfreshAfterAJump)
{
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    auto deck = deckWith(std::make_shared<modifiers_test::RecordingReader>(0.0, 300.0));
    deck->attachPositionProperties(*map);
    ASSERT_EQ(deck->samplePositionProperty()->path(), "/Private/Deck1/SamplePosition");
    ASSERT_EQ(deck->midiSamplePositionProperty()->path(), "/Private/Deck1/MidiSamplePosition");
    auto observer = kiv::makeRef<CountingObserver>();
    deck->samplePositionProperty()->addObserver(observer.get());
    const int changesBefore = observer->changes;
    Block block;

    // Without a grid every frame is 0: one record, then none while nothing moves.
    block.run(*deck);
    block.run(*deck);
    std::vector<TrackDeck::PositionRecord> records = takeRecords(*deck);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].frame, 0.0);
    EXPECT_EQ(records[0].slipFrame, 0.0);
    EXPECT_DOUBLE_EQ(records[0].duration, kFrames / 44100.0);
    EXPECT_EQ(takeMidiRecords(*deck).size(), 2u) << "the controllers' record comes every block";
    deck->update();
    EXPECT_EQ(observer->changes, changesBefore + 1);
    deck->update();
    EXPECT_EQ(observer->changes, changesBefore + 1) << "no new record, no notification";

    // With a 48 kHz grid the frames are the grid's, the controllers' scaled to 44100 Hz.
    deck->positionModifiers().setBeatGrid(steadyGrid(48000.0));
    deck->events().push(PlaybackEvents::Play{});
    block.run(*deck);
    block.run(*deck);
    records = takeRecords(*deck);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_GT(records[1].frame, records[0].frame);
    EXPECT_EQ(records[1].previousFrame, records[0].frame);
    const double beat = deck->positionModifiers().position();
    EXPECT_NEAR(records[1].frame, beat * 24000.0, 1.0);
    const std::vector<TrackDeck::MidiPositionRecord> midi = takeMidiRecords(*deck);
    ASSERT_EQ(midi.size(), 2u);
    EXPECT_NEAR(midi[1].frame, records[1].frame * 44100.0 / 48000.0, 1e-6);
    EXPECT_NEAR(midi[1].previousFrame, records[1].previousFrame * 44100.0 / 48000.0, 1e-6);

    // A jump: the next record's previous positions are its current ones.
    deck->events().push(JumpEvents::Jump(64.0));
    block.run(*deck);
    records = takeRecords(*deck);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0].frame, 64.0 * 24000.0, 24000.0);
    EXPECT_EQ(records[0].previousFrame, records[0].frame);
    EXPECT_EQ(records[0].previousSlipFrame, records[0].slipFrame);

    const TrackDeck::PositionInfo info = deck->positionInfo();
    EXPECT_EQ(info.stackPosition, deck->positionModifiers().position());
    EXPECT_EQ(info.lastBeat, 300.0);
    EXPECT_EQ(info.recordedFrame, records[0].frame);
    deck->samplePositionProperty()->removeObserver(observer.get());
}

// The deck writes into the ring the property holds when it is attached (the
// deck control's), installing one only where there is none; either way a
// reader of the property finds the deck's records there.
TEST(TrackDeckNode, MidiRecordsGoIntoTheRingThePropertyHolds)
{
    for (const bool installedBefore : {true, false}) {
        SCOPED_TRACE(installedBefore ? "ring installed by the control" : "no ring before");
        kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
        const kiv::refptr<Property> property = map->getProperty("/Private/Deck1/MidiSamplePosition");
        if (installedBefore)
            property->set(LockFreeRingBufferTranslator::makeState(LockFreeRingBufferTranslator::kDeckRingBytes), true);
        const State before = property->getState();
        auto deck = deckWith(std::make_shared<modifiers_test::RecordingReader>(0.0, 300.0));
        deck->attachPositionProperties(*map);
        const State ring = property->getState();
        ASSERT_TRUE(LockFreeRingBufferTranslator::acceptsState(ring));
        EXPECT_EQ(ring.data == before.data, installedBefore);

        Block block;
        for (int i = 0; i < 3; ++i)
            block.run(*deck);
        EXPECT_EQ(LockFreeRingBufferTranslator::pendingBytes(ring), int32_t(3 * sizeof(TrackDeck::MidiPositionRecord)));
        // A full ring drops the newest records whole.
        for (int i = 0; i < 100; ++i)
            block.run(*deck);
        EXPECT_EQ(LockFreeRingBufferTranslator::pendingBytes(ring) % int32_t(sizeof(TrackDeck::MidiPositionRecord)), 0);
        EXPECT_EQ(takeMidiRecords(*deck).size(),
                  LockFreeRingBufferTranslator::kDeckRingBytes / sizeof(TrackDeck::MidiPositionRecord));
    }
}

TEST(TrackDeckNode, AFullRingDropsRecordsWholeAndTakesNewOnesOnceRead)
{
    // Room for two and a half records.
    PositionRecordRing ring(5 * sizeof(TrackDeck::MidiPositionRecord) / 2);
    TrackDeck::MidiPositionRecord record;
    for (int i = 0; i < 3; ++i) {
        record.frame = i;
        EXPECT_EQ(ring.append(&record, sizeof record), i < 2) << i;
    }
    TrackDeck::MidiPositionRecord out;
    ASSERT_TRUE(ring.take(&out, sizeof out));
    EXPECT_EQ(out.frame, 0.0);
    // The next record straddles the end of the buffer and reads back whole.
    record.frame = 7;
    ASSERT_TRUE(ring.append(&record, sizeof record));
    std::vector<double> frames;
    while (ring.take(&out, sizeof out))
        frames.push_back(out.frame);
    EXPECT_EQ(frames, (std::vector<double>{1.0, 7.0}));
}

namespace {

struct PhaseRequests
{
    void onRequest(const SyncEvents::RequestPhaseReset& event) { phases.push_back(event.value); }
    std::vector<double> phases;
};

// Asks for a master-phase reset from inside the deck's block, as a sync
// group running on the audio thread may.
class ResettingScratch : public ScratchControlAudioInterface, public kiv::refcounted
{
public:
    explicit ResettingScratch(TrackDeck& deck) : m_deck(deck) {}
    void setDeckTempo(double) override
    {
        SyncEvents::ResetMasterPhase reset;
        m_deck.events().dispatchImmediate(reset);
    }
    double deckTempo() const override { return 0.0; }
    void setScratchParameter(int32_t, double) override {}
    void setKeyLockActive(bool) override {}

private:
    TrackDeck& m_deck;
};

} // namespace

TEST(TrackDeckNode, AMasterPhaseResetDuringABlockIsDeliveredOnceAtItsEnd)
{
    auto deck = deckWith(std::make_shared<modifiers_test::RecordingReader>(0.0, 300.0));
    PhaseRequests requests;
    deck->events().addHandler(&requests, &PhaseRequests::onRequest);
    deck->positionModifiers().syncInfo()->beatPhase = 3.25;

    SyncEvents::ResetMasterPhase reset;
    deck->events().dispatchImmediate(reset);
    EXPECT_EQ(requests.phases, (std::vector<double>{3.25})) << "outside a block: at once";

    // A queued reset is handled while the queue drains, before the block renders.
    deck->events().push(SyncEvents::ResetMasterPhase{});
    Block block;
    block.run(*deck);
    EXPECT_EQ(requests.phases.size(), 2u);

    auto scratch = kiv::makeRef<ResettingScratch>(*deck);
    deck->setScratchInterface(scratch);
    block.run(*deck);
    EXPECT_EQ(requests.phases.size(), 3u) << "one request, at the block's end";
    EXPECT_FALSE(deck->phaseResetPending());
    deck->setScratchInterface(nullptr);
    deck->applyDeferredPhaseReset();
    EXPECT_EQ(requests.phases.size(), 3u) << "nothing left over";

    deck->resetPhaseTo(1.5);
    deck->events().removeHandler(&requests, &PhaseRequests::onRequest);
}

namespace {

// The group hands every block's role to the deck on the audio thread: a group
// beat that is not a number neither throws out of the call nor reaches the
// deck's own sync information.
TEST(TrackDeckSync, ABrokenGroupBeatNeitherThrowsNorSpreads)
{
    auto deck = kiv::makeRef<TrackDeck>(0, 2);
    auto group = std::make_shared<kiv::SyncInfo>();
    group->currentBeat = std::nan("");
    for (bool asMaster : {false, true, false}) {
        EXPECT_NO_THROW(deck->followMaster(group, asMaster)) << asMaster;
        EXPECT_TRUE(std::isfinite(deck->positionModifiers().syncInfo()->currentBeat)) << asMaster;
    }
}

} // namespace
