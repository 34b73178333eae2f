// The mixer graph: building, the four routines over test-tone decks, the
// channel workers and the real-time rules of a block.
#include "Rovuve/Core/Mixer.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "Rovuve/Audio/vxStreamInfo.h"

#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <atomic>
#include <thread>

namespace {

using ChannelBuffer = coretest::StereoBuffer;
using coretest::ToneSource;

constexpr int kFrames = 256;
constexpr int kCapacity = 2048;

struct Outputs
{
    explicit Outputs(unsigned decks) : main(kCapacity), headphone(kCapacity), zone(kCapacity), speaker(kCapacity)
    {
        for (unsigned i = 0; i < decks; ++i)
            deck.emplace_back(kCapacity);
        for (unsigned i = 0; i < decks; ++i)
            deckPairs.push_back(pair(deck[i]));
    }
    static StereoPair pair(ChannelBuffer& b) { return StereoPair{{b.left.data(), b.right.data()}}; }
    Mixer::Block block(int frames = kFrames)
    {
        mainPair = pair(main);
        headphonePair = pair(headphone);
        zonePair = pair(zone);
        speakerPair = pair(speaker);
        Mixer::Block b;
        b.main = &mainPair;
        b.outputPairs = deckPairs.data();
        b.headphone = &headphonePair;
        b.zone = &zonePair;
        b.speaker = &speakerPair;
        b.frames = frames;
        return b;
    }
    void clear()
    {
        for (auto* b : {&main, &headphone, &zone, &speaker}) {
            std::fill(b->left.begin(), b->left.end(), 0.0f);
            std::fill(b->right.begin(), b->right.end(), 0.0f);
        }
    }
    ChannelBuffer main, headphone, zone, speaker;
    std::vector<ChannelBuffer> deck;
    std::vector<StereoPair> deckPairs;
    StereoPair mainPair, headphonePair, zonePair, speakerPair;
};

// Decks with constant tones 1/8, 1/4, ... so every sum is exact in float.
std::vector<kiv::refptr<ToneSource>> placeTones(Mixer& mixer, float frequency = 0.0f)
{
    std::vector<kiv::refptr<ToneSource>> tones;
    for (unsigned i = 0; i < mixer.channelCount(); ++i) {
        tones.push_back(kiv::makeRef<ToneSource>(0.125f * float(1u << i), frequency));
        mixer.channel(i)->setElement(tones.back(), 0);
    }
    return tones;
}

TEST(Mixer, WorkersOnePerDeckBeyondTheFirstOnCpusTwoOneZero)
{
    struct Case { unsigned decks; std::vector<int> cpus; };
    const Case cases[] = {{1, {}}, {2, {2}}, {4, {2, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decks);
        auto mixer = kiv::makeRef<Mixer>(c.decks);
        ASSERT_EQ(mixer->workerCount(), c.cpus.size());
        for (unsigned k = 0; k < mixer->workerCount(); ++k)
            EXPECT_EQ(mixer->worker(k)->cpu(), c.cpus[k]);
        EXPECT_EQ(mixer->routine(), Mixer::Routine::Default);
    }
    EXPECT_EQ(Mixer::routineFor(false, 1), Mixer::Routine::ExternalSingle);
    EXPECT_EQ(Mixer::routineFor(false, 2), Mixer::Routine::ExternalThreaded);
    EXPECT_EQ(Mixer::routineFor(true, 1), Mixer::Routine::InternalThreaded);
}

TEST(Mixer, SampleRateReachesEveryDescriptionOnlyWhenItChanges)
{
    auto mixer = kiv::makeRef<Mixer>(2);
    mixer->setSampleRate(48000.0f);
    for (int i = 0; i < Mixer::kStreamInfoCount; ++i)
        EXPECT_EQ(mixer->streamInfo(i)->getSampleRate(), 48000.0f);
    EXPECT_EQ(mixer->channel(1)->streamInfo(), mixer->streamInfo(1));
    EXPECT_EQ(mixer->headphone()->streamInfo(), mixer->streamInfo(Mixer::HeadphoneInfo));
    EXPECT_EQ(mixer->recorder()->sampleRate(), 48000.0);
}

TEST(Mixer, TempoReachesEveryDescriptionWhenItChangesOrARedistributionIsPending)
{
    struct Case
    {
        const char* name;
        bool pending;    // a redistribution is still owed when the tempo is set again
        float first, second;
        double expectedInStrayDescription;
    };
    // Description 3 is moved behind the mixer's back between the calls: it
    // shows whether the second call rewrote the descriptions.
    const Case cases[] = {
        {"same tempo, nothing pending: untouched", false, 128.0f, 128.0f, 100.0},
        {"same tempo, pending: redistributed", true, 128.0f, 128.0f, 128.0},
        {"new tempo: redistributed", false, 128.0f, 126.5f, 126.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mixer = kiv::makeRef<Mixer>(2);
        // A new mixer owes its nodes their descriptions: the default tempo
        // still goes out once.
        ASSERT_TRUE(mixer->streamInfoPending());
        mixer->setTempo(float(vxStreamInfo::kDefaultTempo));
        EXPECT_FALSE(mixer->streamInfoPending());
        EXPECT_EQ(mixer->channel(1)->streamInfo(), mixer->streamInfo(1));
        mixer->setTempo(c.first);
        for (int i = 0; i < Mixer::kStreamInfoCount; ++i)
            EXPECT_EQ(mixer->streamInfo(i)->getTempo(), double(c.first)) << i;
        mixer->streamInfo(3)->setTempo(100.0);
        if (c.pending)
            mixer->requestStreamInfoRedistribution();
        mixer->setTempo(c.second);
        EXPECT_EQ(mixer->streamInfo(3)->getTempo(), c.expectedInStrayDescription);
        EXPECT_EQ(mixer->streamInfo(Mixer::RecorderInfo)->getTempo(), double(c.second));
        EXPECT_FALSE(mixer->streamInfoPending());
    }
}

TEST(Mixer, RoutinesSumTheDeckTonesSampleExactly)
{
    struct Case { const char* name; Mixer::Routine routine; bool monoMain; float main; float deckOut[4]; };
    // Four decks: 0.125 + 0.25 + 0.5 + 1.0 = 1.875.
    const Case cases[] = {
        {"default", Mixer::Routine::Default, false, 1.875f, {0, 0, 0, 0}},
        {"default, mono main", Mixer::Routine::Default, true, 1.875f, {0, 0, 0, 0}},
        {"internal", Mixer::Routine::InternalThreaded, false, 1.875f, {0, 0, 0, 0}},
        {"external", Mixer::Routine::ExternalThreaded, false, 0.0f, {0.125f, 0.25f, 0.5f, 1.0f}},
        // One thread renders every deck into its own pair; the main mix is the card's.
        {"external, single thread", Mixer::Routine::ExternalSingle, false, 0.0f, {0.125f, 0.25f, 0.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mixer = kiv::makeRef<Mixer>(4);
        mixer->setSampleRate(44100.0f);
        auto tones = placeTones(*mixer);
        mixer->setRoutine(c.routine);
        Outputs out(4);
        Mixer::Block b = out.block();
        StereoPair mono{{out.main.left.data(), out.main.left.data()}};
        if (c.monoMain)
            b.main = &mono;
        for (int pass = 0; pass < 3; ++pass) {
            out.clear();
            mixer->process(b);
            for (int f = 0; f < kFrames; ++f) {
                ASSERT_EQ(out.main.left[f], c.main) << "frame " << f;
                if (!c.monoMain) {
                    ASSERT_EQ(out.main.right[f], c.main);
                }
                for (unsigned d = 0; d < 4; ++d) {
                    ASSERT_EQ(out.deck[d].left[f], c.deckOut[d]) << "deck " << d;
                    ASSERT_EQ(out.deck[d].right[f], c.deckOut[d]) << "deck " << d;
                }
            }
        }
    }
}

TEST(Mixer, SineDecksOnTheWorkersMatchTheirReference)
{
    auto mixer = kiv::makeRef<Mixer>(4);
    mixer->setSampleRate(44100.0f);
    auto tones = placeTones(*mixer, 440.0f);
    mixer->setRoutine(Mixer::Routine::InternalThreaded);
    Outputs out(4);
    for (int pass = 0; pass < 4; ++pass) {
        out.clear();
        mixer->process(out.block());
        for (int f = 0; f < kFrames; ++f) {
            const int64_t n = int64_t(pass) * kFrames + f;
            float expected = 0.0f;
            for (const auto& t : tones)
                expected += t->sample(n);
            ASSERT_FLOAT_EQ(out.main.left[f], expected) << "pass " << pass << " frame " << f;
        }
    }
}

TEST(Mixer, AMissingOutputSkipsOnlyItsOwnChain)
{
    auto mixer = kiv::makeRef<Mixer>(2);
    mixer->setSampleRate(44100.0f);
    auto tones = placeTones(*mixer);
    Outputs out(2);
    struct Case { Mixer::Routine routine; };
    for (Mixer::Routine r : {Mixer::Routine::Default, Mixer::Routine::InternalThreaded}) {
        mixer->setRoutine(r);
        out.clear();
        Mixer::Block b = out.block();
        b.zone = nullptr;
        b.headphone = nullptr;
        mixer->process(b);
        EXPECT_EQ(out.main.left[10], 0.375f);
        EXPECT_EQ(out.speaker.left[10], 0.375f); // the speaker carries the main mix
    }
    // No output pairs at all: the external routine touches nothing.
    mixer->setRoutine(Mixer::Routine::ExternalThreaded);
    Mixer::Block none;
    none.frames = kFrames;
    mixer->process(none);
}

TEST(Mixer, PreviewGoesToTheChosenDeckPairOnlyWhenThatPairExists)
{
    auto mixer = kiv::makeRef<Mixer>(2);
    mixer->setSampleRate(44100.0f);
    auto tones = placeTones(*mixer);
    mixer->preview()->setElement(kiv::makeRef<ToneSource>(2.0f), 0);
    mixer->setRoutine(Mixer::Routine::ExternalThreaded);
    Outputs out(2);
    for (unsigned index : {1u, 7u}) {
        SCOPED_TRACE(index);
        mixer->setPreviewSourceIndex(index);
        mixer->process(out.block());
        EXPECT_EQ(out.deck[0].left[0], 0.125f);
        EXPECT_EQ(out.deck[1].left[0], index == 1 ? 2.25f : 0.25f);
    }
}

TEST(Mixer, BlocksLongerThanASliceRenderWhole)
{
    auto mixer = kiv::makeRef<Mixer>(2);
    mixer->setSampleRate(44100.0f);
    auto tones = placeTones(*mixer, 100.0f);
    mixer->setRoutine(Mixer::Routine::InternalThreaded);
    const int frames = 2 * Mixer::kMaxSliceFrames + 100;
    ChannelBuffer main(frames);
    StereoPair mainPair{{main.left.data(), main.right.data()}};
    Mixer::Block b;
    b.main = &mainPair;
    b.frames = frames;
    mixer->process(b);
    for (int f = 0; f < frames; f += 97)
        ASSERT_FLOAT_EQ(main.left[f], tones[0]->sample(f) + tones[1]->sample(f)) << f;
}

TEST(Mixer, DestroyingWakesWaitingWorkers)
{
    for (int i = 0; i < 20; ++i) {
        auto mixer = kiv::makeRef<Mixer>(4);
        mixer.reset(); // joins three workers that wait for a block
    }
}

// Counts its renders; the deck's thread is whichever took it.
struct CountingNode : ToneSource
{
    CountingNode() : ToneSource(0.5f) {}
    void process(int32_t m, float** in, int32_t c, float** o, int32_t f, int32_t* fl, void* x) override
    {
        renders.fetch_add(1);
        ToneSource::process(m, in, c, o, f, fl, x);
    }
    std::atomic<int> renders{0};
};

TEST(MixerJobBoard, EveryDeckIsRenderedOnceByWhicheverThreadTakesIt)
{
    auto mixer = kiv::makeRef<Mixer>(4);
    mixer->setSampleRate(44100.0f);
    std::vector<kiv::refptr<CountingNode>> nodes;
    MixerJobBoard board;
    for (unsigned i = 0; i < 4; ++i) {
        nodes.push_back(kiv::makeRef<CountingNode>());
        mixer->channel(i)->setElement(nodes.back(), 0);
        board.bind(i, kiv::refptr<MixerChannel>(mixer->channel(i)));
    }
    Outputs out(4);
    auto openBlock = [&] {
        for (unsigned i = 0; i < 4; ++i)
            board.set(i, out.deckPairs[i], kFrames);
        board.open(4);
    };

    // Nobody else comes: the audio thread renders all four decks itself and
    // does not wait; a worker that turns up after the block takes nothing.
    openBlock();
    EXPECT_EQ(board.take(0, -1), 4u);
    board.waitForOthers(4, std::chrono::milliseconds(1));
    EXPECT_EQ(board.take(1, 0), 0u);
    for (const auto& n : nodes)
        EXPECT_EQ(n->renders.load(), 1);

    // Three threads race the audio thread for the decks of many blocks:
    // each deck once per block, never twice, never skipped.
    constexpr int kBlocks = 2000;
    std::array<kiv::SpinSignal, 3> start;
    std::atomic<bool> stop{false};
    std::vector<std::thread> takers;
    for (int k = 0; k < 3; ++k)
        takers.emplace_back([&, k] {
            for (;;) {
                start[std::size_t(k)].wait(std::chrono::microseconds(20));
                if (stop.load())
                    return;
                board.take(unsigned(k) + 1, k);
            }
        });
    for (int block = 0; block < kBlocks; ++block) {
        openBlock();
        for (auto& s : start)
            s.post();
        const unsigned own = board.take(0, -1);
        board.waitForOthers(own, std::chrono::milliseconds(1));
        for (unsigned i = 0; i < 4; ++i)
            ASSERT_EQ(nodes[i]->renders.load(), block + 2) << "deck " << i << " block " << block;
    }
    stop.store(true);
    for (auto& s : start)
        s.post();
    for (auto& t : takers)
        t.join();
}

TEST(Mixer, BlocksNeitherAllocateNorLockOnTheAudioAndChannelThreads)
{
    auto mixer = kiv::makeRef<Mixer>(4);
    mixer->setSampleRate(44100.0f);
    auto tones = placeTones(*mixer, 330.0f);
    Outputs out(4);
    // Every thread that renders a deck watches itself from then on (a deck
    // goes to whichever thread takes it first).
    struct WatchNode : ToneSource
    {
        WatchNode() : ToneSource(0.1f, 50.0f) {}
        void process(int32_t m, float** in, int32_t c, float** o, int32_t f, int32_t* fl, void* x) override
        {
            static thread_local bool watching = false;
            if (!watching) {
                kiv::testing::watchThisThread(true);
                watching = true;
            }
            ToneSource::process(m, in, c, o, f, fl, x);
        }
    };
    std::vector<kiv::refptr<WatchNode>> watchers;
    for (unsigned i = 1; i < 4; ++i) {
        watchers.push_back(kiv::makeRef<WatchNode>());
        mixer->channel(i)->setElement(watchers.back(), 1);
    }
    for (Mixer::Routine r : {Mixer::Routine::InternalThreaded, Mixer::Routine::ExternalThreaded,
                             Mixer::Routine::Default, Mixer::Routine::ExternalSingle}) {
        mixer->setRoutine(r);
        mixer->process(out.block()); // lets the workers mark themselves
        kiv::testing::ScopedRealtimeWatch watch;
        for (int pass = 0; pass < 50; ++pass)
            mixer->process(out.block(pass % 2 ? kFrames : 3 * Mixer::kMaxSliceFrames / 2));
        const kiv::testing::RealtimeCounts counts = watch.stop();
        EXPECT_EQ(counts.allocations, 0) << int(r);
        EXPECT_EQ(counts.locks, 0) << int(r);
    }
}

} // namespace
