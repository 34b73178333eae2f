// The deck node's reactions to the events of its queue, one case per event
// sequence: each case starts from a fresh deck and checks every field the
// handlers can touch, so a handler that writes the wrong field shows too.
#include "Rovuve/Loading/ChunkDecodeOrder.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/Loading/tests/DeckTestSupport.h"
#include "Rovuve/TrackData/Modifiers/tests/ModifierTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace deckhandlers_test {

class RecordingSyncControl : public DeckSyncControlInjection
{
public:
    void requestSwitchToTempoSync() override { calls.push_back("switchToTempoSync"); }
    void requestDisableMaster(bool disable) override
    {
        calls.push_back(disable ? "disableMaster(true)" : "disableMaster(false)");
    }
    std::vector<std::string> calls;
};

using decktest::RecordingScratch;

kivDj::LoopRegion region(bool inSet, bool outSet)
{
    kivDj::LoopRegion loop(4.0, 8.0, inSet, outSet, inSet && outSet);
    return loop;
}

struct HandlerCase
{
    const char* name;
    bool otherSyncedDeckPlaying;
    std::function<void(EventManager&)> push;
    std::vector<std::string> syncCalls;
    bool participation = true;
    bool jumpPending = false;
    bool sliceLoopActive = false;
    std::vector<bool> keyLocks = {};
    double requestedPhase = NAN; // NAN: no group phase request
};

using E = EventManager;

const HandlerCase kHandlerCases[] = {
    {"tempo sync alone",
     false,
     [](E& e) { e.push(SyncEvents::RequestSwitchToTempoSync{}); },
     {"switchToTempoSync"}},
    {"tempo sync with another synced deck playing gives up master first",
     true,
     [](E& e) { e.push(SyncEvents::RequestSwitchToTempoSync{}); },
     {"disableMaster(false)", "switchToTempoSync"}},
    {"disable master false alone changes nothing",
     false,
     [](E& e) { e.push(SyncEvents::RequestDisableMaster(false)); },
     {}},
    {"disable master true alone",
     false,
     [](E& e) { e.push(SyncEvents::RequestDisableMaster(true)); },
     {"disableMaster(true)"}},
    {"disable master false with another deck playing",
     true,
     [](E& e) { e.push(SyncEvents::RequestDisableMaster(false)); },
     {"disableMaster(false)"}},
    {"disable master true with another deck playing",
     true,
     [](E& e) { e.push(SyncEvents::RequestDisableMaster(true)); },
     {"disableMaster(true)"}},
    {"phase reset asks the group",
     false,
     [](E& e) { e.push(SyncEvents::RequestPhaseReset(3.25)); },
     {},
     true,
     false,
     false,
     {},
     3.25},
    {"jump", false, [](E& e) { e.push(StackEvents::Jump{}); }, {}, true, true},
    {"transport running leaves passive participation",
     false,
     [](E& e) { e.push(SyncEvents::TransportRunningChanged(true)); },
     {},
     false},
    {"transport stopped",
     false,
     [](E& e) {
         e.push(SyncEvents::TransportRunningChanged(true));
         e.push(SyncEvents::TransportRunningChanged(false));
     },
     {},
     true},
    {"complete slice loop",
     false,
     [](E& e) { e.push(SlicerEvents::ActiveSliceLoopChanged(region(true, true))); },
     {},
     true,
     false,
     true},
    {"half-set slice loop is inactive",
     false,
     [](E& e) {
         e.push(SlicerEvents::ActiveSliceLoopChanged(region(true, true)));
         e.push(SlicerEvents::ActiveSliceLoopChanged(region(true, false)));
     },
     {},
     true,
     false,
     false},
    {"slicer deactivate after an active loop",
     false,
     [](E& e) {
         e.push(SlicerEvents::ActiveSliceLoopChanged(region(true, true)));
         e.push(SlicerEvents::Deactivate{});
     },
     {},
     true,
     false,
     false},
    {"unload clears the slice loop",
     false,
     [](E& e) {
         e.push(SlicerEvents::ActiveSliceLoopChanged(region(true, true)));
         e.push(TrackDeckEvents::UnLoad{});
     },
     {},
     true,
     false,
     false},
    {"key lock reaches the scratch control",
     false,
     [](E& e) {
         e.push(TimeStretchingEvents::KeyLockActive(true));
         e.push(TimeStretchingEvents::KeyLockActive(false));
     },
     {},
     true,
     false,
     false,
     {true, false}},
    {"load touches none of these", false, [](E& e) { e.push(TrackDeckEvents::Load{}); }, {}},
    {"a master phase reset between blocks asks the group for the deck's phase",
     false,
     [](E& e) {
         e.push(TrackDeckEvents::Load{});
         e.push(SyncEvents::ResetMasterPhase{});
     },
     {},
     true,
     false,
     false,
     {},
     0.0},
};

TEST(TrackDeckHandlers, EachEventSequenceLeavesTheExpectedDeckState)
{
    for (const HandlerCase& c : kHandlerCases) {
        SCOPED_TRACE(c.name);
        const kiv::refptr<TrackDeck> deck = kiv::makeRef<TrackDeck>();
        RecordingSyncControl sync;
        const kiv::refptr<RecordingScratch> scratch = kiv::makeRef<RecordingScratch>();
        const auto group = std::make_shared<kiv::SyncGroup>();
        deck->setSyncControl(&sync);
        deck->setScratchInterface(scratch);
        deck->setSyncGroup(group);
        deck->setAnyOtherSyncedDeckPlaying(c.otherSyncedDeckPlaying);

        c.push(deck->events());
        EXPECT_TRUE(sync.calls.empty()) << "queued events wait for the audio thread";
        deck->events().tryProcessEvents();

        EXPECT_EQ(sync.calls, c.syncCalls);
        EXPECT_EQ(deck->participationMode(), c.participation);
        EXPECT_EQ(deck->jumpPending(), c.jumpPending);
        EXPECT_EQ(deck->sliceLoopActive(), c.sliceLoopActive);
        EXPECT_EQ(scratch->keyLocks, c.keyLocks);
        double pending = NAN;
        if (std::isnan(c.requestedPhase)) {
            EXPECT_FALSE(deck->pendingGroupPhase(pending));
        } else {
            ASSERT_TRUE(deck->pendingGroupPhase(pending));
            EXPECT_DOUBLE_EQ(pending, c.requestedPhase);
        }
    }
}

TEST(TrackDeckHandlers, DirectDispatchRunsTheHandlerOnTheCallingThreadAtOnce)
{
    const kiv::refptr<TrackDeck> deck = kiv::makeRef<TrackDeck>();
    RecordingSyncControl sync;
    deck->setSyncControl(&sync);
    SyncEvents::RequestDisableMaster event(true);
    deck->events().dispatchImmediate(event);
    EXPECT_TRUE(event.delivered);
    EXPECT_EQ(sync.calls, std::vector<std::string>{"disableMaster(true)"});
    EXPECT_EQ(deck->events().queued(), 0u);
}

// Sync and key-lock events can arrive before the deck's controls are wired;
// they are dropped rather than followed through a null pointer.
TEST(TrackDeckHandlers, EventsBeforeWiringAreDropped)
{
    const kiv::refptr<TrackDeck> deck = kiv::makeRef<TrackDeck>();
    deck->setAnyOtherSyncedDeckPlaying(true);
    deck->events().push(SyncEvents::RequestSwitchToTempoSync{});
    deck->events().push(SyncEvents::RequestDisableMaster(true));
    deck->events().push(TimeStretchingEvents::KeyLockActive(true));
    deck->events().push(SyncEvents::RequestPhaseReset(1.0));
    deck->events().tryProcessEvents();
    deck->update();
    EXPECT_EQ(deck->events().queued(), 0u);
}

TEST(TrackDeckHandlers, TempoIsThePositionModifierStacksTempo)
{
    const kiv::refptr<TrackDeck> deck = kiv::makeRef<TrackDeck>();
    deck->positionModifiers().syncInfo()->tempo = 126.75;
    kiv::Syncable& participant = *deck;
    EXPECT_DOUBLE_EQ(participant.getTempo(), 126.75);
    EXPECT_DOUBLE_EQ(deck->tempo(), 126.75);
}

// A load hands the track's reader and grid to the deck's stack and sends
// the former ones back in the event; an unload stops the stack and leaves
// the empty deck's reader in place.
TEST(TrackDeckHandlers, LoadStartsTheStackOnTheTrackAndUnloadLeavesTheDummyReader)
{
    const kiv::refptr<TrackDeck> deck = kiv::makeRef<TrackDeck>();
    const std::shared_ptr<BeatAudioReaderBase> empty = PositionModifierStack::dummyReader();
    ASSERT_EQ(deck->reader(), empty);
    ASSERT_EQ(deck->positionModifiers().reader(), empty);

    const auto track = std::make_shared<modifiers_test::RecordingReader>(-10.0, 300.0);
    const kiv::refptr<BeatGrid> trackGrid = BeatGrid::create();
    track->gridValue = trackGrid;
    auto* load = new TrackDeckEvents::Load;
    load->reader = track;
    deck->events().pushEvent(load);
    deck->events().tryProcessEvents();
    EXPECT_TRUE(load->processed);
    EXPECT_EQ(load->reader, empty) << "the former reader leaves with the event";
    EXPECT_EQ(load->formerGrid, trackGrid) << "the reader's former grid leaves with the event";
    EXPECT_EQ(deck->reader(), track);
    EXPECT_EQ(deck->positionModifiers().reader(), track);
    EXPECT_TRUE(deck->positionModifiers().isRunning());
    EXPECT_EQ(deck->positionModifiers().maxPosition(), 300.0);
    deck->update();

    auto* unload = new TrackDeckEvents::UnLoad;
    deck->events().pushEvent(unload);
    deck->events().tryProcessEvents();
    EXPECT_TRUE(unload->processed);
    EXPECT_EQ(unload->reader, track);
    EXPECT_EQ(deck->reader(), empty) << "never a null reader on the audio thread";
    EXPECT_EQ(deck->positionModifiers().reader(), empty);
    EXPECT_FALSE(deck->positionModifiers().isRunning());
    EXPECT_TRUE(deck->positionModifiers().hasDefaultBeatGrid());
    deck->update();
    EXPECT_EQ(track.use_count(), 1) << "the idle pass released the event's reference";
}

TEST(TrackDeckHandlers, ALoadedTrackPlaysThroughTheStackIntoTheDecksOutput)
{
    const kiv::refptr<TrackDeck> deck = kiv::makeRef<TrackDeck>();
    const auto track = std::make_shared<modifiers_test::RecordingReader>(0.0, 300.0);
    auto* load = new TrackDeckEvents::Load;
    load->reader = track;
    deck->events().pushEvent(load);
    deck->events().push(PlaybackEvents::Play{});

    constexpr int32_t kFrames = 256;
    std::array<float, kFrames> left{};
    std::array<float, kFrames> right{};
    float* output[2] = {left.data(), right.data()};
    vxStreamInfo format;
    format.setSampleRate(48000.0f);
    ASSERT_TRUE(deck->setStreamInfo(&format));
    EXPECT_EQ(track->rateValue, 0.0) << "the reader is not the stack's until the load is delivered";
    deck->process(0, nullptr, 2, output, kFrames, nullptr, nullptr);
    EXPECT_EQ(track->rateValue, 48000.0);

    // The recording reader's audio is the beat it was asked for: 120 BPM at
    // 48 kHz advance 2/48000 beats per frame; the deck's 10 Hz high-pass
    // then shapes that ramp.
    const double perFrame = 2.0 / 48000.0;
    const double a1 = deck->highPassA1();
    const double b0 = deck->highPassB0();
    double state = 0.0;
    std::array<double, kFrames> expected{};
    for (int32_t i = 0; i < kFrames; ++i) {
        const double x = (i + 1) * perFrame;
        expected[std::size_t(i)] = b0 * x + state;
        state = -b0 * x - a1 * expected[std::size_t(i)];
    }
    EXPECT_NEAR(left[0], expected[0], 1e-7);
    EXPECT_NEAR(right[kFrames - 1], expected[kFrames - 1], 1e-5);
    deck->update();
}

struct ChunkOrderCase
{
    const char* name;
    std::vector<int32_t> startFrames;
    std::vector<int32_t> expected;
};

TEST(ChunkDecodeOrder, ChunksAreDecodedFromTheEarliestStartFrame)
{
    const ChunkOrderCase cases[] = {
        {"already ordered", {0, 4096, 8192}, {0, 4096, 8192}},
        {"behind the play head first", {81920, 40960, 61440, 0}, {0, 40960, 61440, 81920}},
        {"negative frames before the track start", {4096, -4096, 0}, {-4096, 0, 4096}},
        {"equal start frames stay together", {8192, 0, 8192, 4096}, {0, 4096, 8192, 8192}},
        {"one chunk", {12288}, {12288}},
        {"none", {}, {}},
    };
    struct Chunk
    {
        int32_t startFrame;
    };
    for (const ChunkOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Chunk> chunks;
        for (int32_t f : c.startFrames)
            chunks.push_back({f});
        std::vector<Chunk*> taken;
        for (Chunk& chunk : chunks)
            taken.push_back(&chunk);
        chunkorder::sortForDecoding(taken.begin(), taken.end(),
                                    [](const Chunk* chunk) { return chunk->startFrame; });
        std::vector<int32_t> order;
        for (const Chunk* chunk : taken)
            order.push_back(chunk->startFrame);
        EXPECT_EQ(order, c.expected);
    }
}

} // namespace deckhandlers_test
