// The preview and zone-out players on their own, driven as their owners
// drive them (requests queued as events, the test standing in for the audio
// thread and the idle pass), with tracks written by the test: levels that
// make every gain ramp readable in the output.
#include "Rovuve/Audio/vxStreamInfo.h"
#include "Rovuve/Core/AudioFileWriter.h"
#include "Rovuve/Core/SimplePlayer.h"
#include "Rovuve/Core/ZonePlayerList.h"
#include "Rovuve/Core/tests/WavTestSupport.h"

#include "kivUtils/testing/WaitFor.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

constexpr int kPlayerRate = 44100;
constexpr int kPlayerBlock = 1024;

struct EndCounter
{
    void preview(const PlayerEvents::TrackEnded&) { ++ended; }
    int ended = 0;
};

struct PlayerFixture : ::testing::Test
{
    QTemporaryDir dir;
    vxStreamInfo info;
    std::vector<float> left = std::vector<float>(kPlayerBlock), right = std::vector<float>(kPlayerBlock);

    void SetUp() override { info.setSampleRate(kPlayerRate); }

    // A track of constant levels: left at level, right at minus half of it.
    QString makeLevel(const QString& name, double seconds, float level)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(wavtest::writeLevelTrack(path, kPlayerRate, seconds, level, -level / 2));
        return path;
    }
    static std::unique_ptr<kivAudioFormatReader> open(const QString& path)
    {
        return createAudioFileReader(std::make_shared<kivFileFactory>(), path);
    }
    // The chunks the next block reads are decoded (the streaming threads work
    // ahead of a real audio clock, not of a test that runs flat out).
    static void settle(SimplePlayer& player, PlayerTrackSource* second = nullptr)
    {
        for (PlayerTrackSource* t : {&player.track(), second}) {
            if (t && !t->pending() && t->hasTrack() && t->position() + kPlayerBlock < double(t->length())) {
                ASSERT_TRUE(kiv::testing::waitFor([t] { return t->isReady(); }));
            }
        }
    }
    void block(SimplePlayer& player)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        float* out[2] = {left.data(), right.data()};
        player.process(0, nullptr, 2, out, kPlayerBlock, nullptr, nullptr);
    }
    // One block and one idle pass, as the engine runs them.
    void turn(SimplePlayer& player, PlayerTrackSource* second = nullptr)
    {
        settle(player, second);
        block(player);
        player.update();
    }
    bool silent() const
    {
        return std::all_of(left.begin(), left.end(), [](float v) { return v == 0.0f; }) &&
               std::all_of(right.begin(), right.end(), [](float v) { return v == 0.0f; });
    }
};

TEST_F(PlayerFixture, ThePreviewStartsAndStopsWithAOneBlockFadeAndReportsTheEndOncePerTrack)
{
    auto player = kiv::makeRef<SimplePlayer>(std::make_shared<EventManager>());
    player->setStreamInfo(&info);
    EndCounter ends;
    player->events()->addDeferredHandler(&ends, &EndCounter::preview);

    // Play without a track: the fade-in waits, silent, without moving.
    player->playPause();
    turn(*player);
    EXPECT_TRUE(player->playing());
    EXPECT_TRUE(silent());
    EXPECT_EQ(player->track().position(), 0.0);

    const QString tone = makeLevel("preview.wav", 0.5, 0.5f);
    player->load(open(tone));
    ASSERT_TRUE(kiv::testing::waitFor([&] {
        turn(*player);
        return !silent();
    }));
    // The first block rises from nothing, one step per frame.
    for (int i = 0; i < kPlayerBlock; ++i) {
        ASSERT_NEAR(left[std::size_t(i)], 0.5f * float(i) / kPlayerBlock, 1e-6f) << i;
        ASSERT_NEAR(right[std::size_t(i)], -0.25f * float(i) / kPlayerBlock, 1e-6f) << i;
    }
    {
        // The audio side of a playing player neither allocates nor locks.
        settle(*player);
        kiv::testing::ScopedRealtimeWatch watch;
        block(*player);
        const auto counts = watch.stop();
        EXPECT_EQ(counts.allocations, 0);
        EXPECT_EQ(counts.locks, 0);
        player->update();
    }
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return v == 0.5f; }));

    // Deactivate (here through the channel's stop) fades the next block out
    // and silence follows.
    player->stop();
    turn(*player);
    EXPECT_FALSE(player->playing());
    EXPECT_NEAR(left[0], 0.5f, 1e-6f);
    EXPECT_NEAR(left[kPlayerBlock - 1], 0.5f / kPlayerBlock, 1e-6f);
    turn(*player);
    EXPECT_TRUE(silent());

    // Two toggles before one block: in, then out; playing ends false.
    player->playPause();
    player->playPause();
    turn(*player);
    EXPECT_FALSE(player->playing());
    turn(*player);
    EXPECT_TRUE(silent());

    // Played to its end, the track is reported once; a track installed
    // again (the same file) is reported again.
    player->playPause();
    for (int expected : {1, 2}) {
        ASSERT_TRUE(kiv::testing::waitFor([&] {
            turn(*player);
            return ends.ended == expected;
        })) << expected;
        for (int i = 0; i < 5; ++i)
            turn(*player);
        EXPECT_EQ(ends.ended, expected);
        player->load(open(tone));
    }
    player->events()->removeDeferredHandler(&ends, &EndCounter::preview);
}

TEST_F(PlayerFixture, TheZonePlayerFollowsItsListCrossfadingIntoLongTracks)
{
    constexpr double kFadeSeconds = 2.0;
    // Long tracks crossfade near their end; a track of 30 s or less plays to
    // its end and the next follows at once; after the last, the player stops.
    // Levels that 24 bits hold exactly.
    const std::vector<float> levels{0.125f, 0.375f, 0.25f, 0.5f};
    const QStringList list{makeLevel("a.wav", 31.0, levels[0]), makeLevel("b.wav", 31.0, levels[1]),
                           makeLevel("c.wav", 4.0, levels[2]), makeLevel("d.wav", 2.0, levels[3])};
    auto player = kiv::makeRef<ZonePlayer>(std::make_shared<EventManager>());
    player->setStreamInfo(&info);
    ZonePlayerList controller(player, &PlayerFixture::open);
    controller.setCrossfadeSeconds(kFadeSeconds);
    EXPECT_EQ(player->crossfadeFrames.load(), uint32_t(kFadeSeconds * kPlayerRate));
    controller.play(list);

    // The level of every block, and which list entry was current.
    std::vector<float> heard;
    std::vector<int> index;
    const std::size_t limit = std::size_t(80.0 * kPlayerRate / kPlayerBlock);
    while (!(controller.finished() && silent())) {
        ASSERT_LT(heard.size(), limit) << "the list never ended";
        turn(*player, player->crossfading() ? &player->other() : nullptr);
        heard.push_back(left[kPlayerBlock / 2]);
        index.push_back(controller.currentIndex());
    }

    // The plateaus in order are the list's tracks.
    std::vector<float> plateaus;
    std::vector<std::size_t> plateauStart, plateauEnd;
    for (std::size_t b = 0; b < heard.size(); ++b) {
        for (float level : levels) {
            if (heard[b] != level)
                continue;
            if (plateaus.empty() || plateaus.back() != level) {
                plateaus.push_back(level);
                plateauStart.push_back(b);
                plateauEnd.push_back(b);
            }
            plateauEnd.back() = b;
        }
    }
    ASSERT_EQ(plateaus, levels);
    const double blocksPerSecond = double(kPlayerRate) / kPlayerBlock;
    // a → b: a crossfade of its set length, with both heard in between.
    const double fadeBlocks = double(plateauStart[1] - plateauEnd[0] - 1);
    EXPECT_NEAR(fadeBlocks, kFadeSeconds * blocksPerSecond, 3.0);
    const float middle = heard[(plateauStart[1] + plateauEnd[0]) / 2];
    EXPECT_GT(middle, levels[0]);
    EXPECT_LT(middle, levels[1]);
    // b → c: c is short, yet the fade into it starts at b's fade point.
    EXPECT_NEAR(double(plateauStart[2] - plateauEnd[1] - 1), kFadeSeconds * blocksPerSecond, 3.0);
    // c → d: c plays to its end, d follows within a few blocks.
    EXPECT_LE(plateauStart[3] - plateauEnd[2], 4u);
    EXPECT_NEAR(double(plateauEnd[2] - plateauStart[2] + 1), 4.0 * blocksPerSecond - fadeBlocks, 4.0);
    EXPECT_EQ(index[plateauStart[3]], 3);
    EXPECT_EQ(controller.currentIndex(), -1);
    EXPECT_FALSE(player->playing());
}

} // namespace
