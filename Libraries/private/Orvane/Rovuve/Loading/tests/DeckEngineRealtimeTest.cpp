// A scripted minute of deck work through the engine's audio block: loads
// and reloads while playing, unloads, plays, absolute and beat jumps, tempo
// changes with key lock on and off. The block function runs on one thread
// that is watched only while it is inside the block; the control and idle
// steps run on the same thread between blocks, unwatched. The audio side
// must neither allocate nor take a blocking lock in any block: with every
// deck on the block's thread, and with the decks handed to the mixer's
// channel workers (each watches itself from its first deck on).
#include "Rovuve/Loading/tests/DeckEngineRig.h"

#include "kivUtils/testing/WaitFor.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace {

using deckengine::Rig;

constexpr int kBlocksPerSecond = int(deckengine::kRate) / deckengine::kBlockFrames;
constexpr int kIdleEveryBlocks = 6; // the engine's 35 ms idle pass

struct Step
{
    int block;
    std::function<void(Rig&)> action;
};

// Last in a deck channel: leaves the audio alone and watches every thread
// that renders the deck.
class WatchingNode : public kiv::Dsp
{
public:
    void process(int32_t, float**, int32_t, float**, int32_t, int32_t*, void*) override
    {
        static thread_local bool watching = false;
        if (!watching) {
            kiv::testing::watchThisThread(true);
            watching = true;
        }
    }
    void update() override {}
    void syncChanged(int32_t, double) override {}
};

struct Case
{
    Mixer::Routine routine;
    // Decks beyond the first two play key-locked and jump as well: with four
    // decks on the internal mixer every channel worker hands over every block.
    int decks;
};

class DeckEngineRealtime : public ::testing::TestWithParam<Case>
{};

} // namespace

INSTANTIATE_TEST_SUITE_P(Routines, DeckEngineRealtime,
                         ::testing::Values(Case{Mixer::Routine::Default, 2}, Case{Mixer::Routine::InternalThreaded, 2},
                                           Case{Mixer::Routine::InternalThreaded, 4}));

TEST_P(DeckEngineRealtime, AScriptedMinuteOfDeckWorkNeitherAllocatesNorLocksOnTheAudioThread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath("a.wav");
    const QString b = dir.filePath("b.wav");
    ASSERT_TRUE(deckengine::writeToneWav(a, 40.0));
    ASSERT_TRUE(deckengine::writeToneWav(b, 25.0));

    const int deckCount = GetParam().decks;
    Rig rig(deckCount, false);
    rig.engine->mixer()->setRoutine(GetParam().routine);
    constexpr unsigned kFreeSlot = 10; // the player pad, absent on this console
    for (unsigned d = 0; d < unsigned(deckCount); ++d)
        rig.engine->mixer()->channel(d)->setElement(kiv::makeRef<WatchingNode>(), kFreeSlot);
    ASSERT_EQ(rig.decks[0]->positionModifiers().sampleRate(), deckengine::kRate);
    // Deck 1 leads a sync group that deck 2 follows: the block's group
    // passes run over real members.
    rig.engine->syncUpdater()->setMaster(1, rig.decks[0].get());
    rig.engine->syncUpdater()->join(1, rig.decks[1].get());

    const auto second = [](double s) { return int(s * kBlocksPerSecond); };
    std::vector<Step> script{
        {0, [&](Rig& r) { ASSERT_TRUE(r.load(0, a)); r.setSpeed(0, 1.08, true); r.push(0, PlaybackEvents::Play{}); }},
        {0, [&](Rig& r) { ASSERT_TRUE(r.load(1, b)); r.setSpeed(1, 1.0, false); r.push(1, PlaybackEvents::Play{}); }},
    };
    for (int d = 2; d < deckCount; ++d) {
        script.push_back({0, [&, d](Rig& r) {
                              ASSERT_TRUE(r.load(d, d % 2 ? b : a));
                              r.setSpeed(d, 1.08, true);
                              r.push(d, PlaybackEvents::Play{});
                          }});
        for (int k = 0; k < 14; ++k)
            script.push_back({second(4.0 * (k + 1) + 0.25 * d),
                              [d, k](Rig& r) { r.push(d, JumpEvents::Jump(4.0 + 8.0 * ((k + d) % 4))); }});
    }
    for (int k = 0; k < 14; ++k) {
        const double at = 4.0 * (k + 1);
        script.push_back({second(at), [k](Rig& r) { r.push(0, JumpEvents::Jump(8.0 * (k % 5))); }});
        script.push_back({second(at + 0.5), [k](Rig& r) { r.push(1, JumpEvents::JumpByBeats(k % 2 ? 16.0 : -4.0)); }});
        script.push_back({second(at + 1.0), [k](Rig& r) { r.setSpeed(1, 0.92 + 0.02 * (k % 9), k % 2 == 0); }});
        script.push_back({second(at + 1.5), [k](Rig& r) { r.setSpeed(0, 1.08 - 0.01 * (k % 4), true); }});
        if (k % 3 == 1) // a new track replaces the playing one
            script.push_back({second(at + 2.0), [&, k](Rig& r) {
                                  ASSERT_TRUE(r.load(1, k % 2 ? a : b));
                                  r.push(1, PlaybackEvents::Play{});
                              }});
        if (k % 4 == 2) { // unload, then load and play again a little later
            script.push_back({second(at + 2.5), [](Rig& r) { r.decks[0]->unloadTrack(); }});
            script.push_back({second(at + 3.0), [&](Rig& r) {
                                  ASSERT_TRUE(r.load(0, a));
                                  r.push(0, PlaybackEvents::Play{});
                              }});
        }
    }
    std::stable_sort(script.begin(), script.end(), [](const Step& x, const Step& y) { return x.block < y.block; });

    // The first tracks are decoded before the clock starts, as a deck is
    // loaded well before it plays; later loads decode while the decks play.
    for (const Step& step : script) {
        if (step.block == 0)
            step.action(rig);
    }
    rig.block();
    ASSERT_TRUE(kiv::testing::waitFor([&] {
        rig.block();
        return rig.peak() > 0.2f;
    }));

    // This thread may have rendered a deck already; it is watched only
    // inside the blocks below.
    kiv::testing::watchThisThread(false);
    kiv::testing::ScopedRealtimeWatch watch(kiv::testing::ScopedRealtimeWatch::WatchedThreadsOnly);
    std::size_t next = 0;
    while (next < script.size() && script[next].block == 0)
        ++next;
    int audible = 0;
    const int blocks = second(60.0);
    for (int i = 1; i <= blocks; ++i) {
        while (next < script.size() && script[next].block <= i)
            script[next++].action(rig);
        kiv::testing::watchThisThread(true);
        rig.block();
        kiv::testing::watchThisThread(false);
        if (rig.peak() > 0.05f)
            ++audible;
        if (i % kIdleEveryBlocks == 0)
            rig.idle();
    }
    const kiv::testing::RealtimeCounts counts = watch.stop();
    EXPECT_EQ(next, script.size());
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    // The run played: the decks were heard in most blocks and moved.
    EXPECT_GT(audible, blocks * 3 / 4);
    EXPECT_GT(rig.decks[0]->positionInfo().stackPosition, 0.0);
    EXPECT_GT(rig.decks[1]->positionInfo().stackPosition, 0.0);
    EXPECT_GT(rig.engine->syncUpdater()->group(1)->phase.load(), 0.0);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
