// The beat list: beats of every anchor segment, downbeats on beat numbers
// divisible by four, bar numbers counted from the cue's bar (which is bar 1)
// with no bar 0, the beats left out before the grid's offset value, and the
// anchor beats.
#include "Orvane/Waveforms/WaveFormItem.h"

#include "Rovuve/TrackData/tests/StubTrackData.h"

#include <gtest/gtest.h>

namespace beat_list_test {

constexpr double kSamplesPerBeat = 22050.0; // 120 BPM at 44100 Hz

// One anchor per segment start; beats[i] beats from anchor i to the next.
kiv::refptr<BeatGrid> grid(std::vector<uint32_t> segmentBeats, int64_t firstBeat = 0, double start = 0.0)
{
    std::vector<BeatAnchor> anchors;
    double sample = start;
    int64_t beat = firstBeat;
    for (uint32_t beats : segmentBeats) {
        anchors.push_back({sample, beat, beats});
        sample += beats * kSamplesPerBeat;
        beat += beats;
    }
    anchors.push_back({sample, beat, 0});
    auto g = kiv::makeRef<BeatGrid>(std::move(anchors), 44100.0, sample);
    g->isValid = true;
    return g;
}

std::vector<int64_t> downbeatBars(const std::vector<BeatRecord>& beats)
{
    std::vector<int64_t> bars;
    for (const BeatRecord& b : beats)
        if (b.beatInBar == 0)
            bars.push_back(b.bar);
    return bars;
}

TEST(BeatList, BarsCountFromTheCuesBarAndSkipZero)
{
    struct Case
    {
        const char* name;
        double cueBeat;
        std::vector<int64_t> bars; // of the downbeats at beats 0, 4, 8, 12
    };
    const Case cases[] = {
        {"cue on beat 5: its bar, the second, is bar 1", 5.0, {-1, 1, 2, 3}},
        {"cue on beat 9.9: its bar, the third, is bar 1", 9.9, {-2, -1, 1, 2}},
        {"cue six beats before the first: the first bar is bar 3", -6.0, {3, 4, 5, 6}},
        {"cue on beat 0", 0.0, {1, 2, 3, 4}},
    };
    const kiv::refptr<BeatGrid> g = grid({16});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BeatRecord> beats = buildBeatList(*g, 120.0, c.cueBeat * kSamplesPerBeat);
        ASSERT_EQ(beats.size(), 16u);
        for (std::size_t i = 0; i < beats.size(); ++i) {
            EXPECT_DOUBLE_EQ(beats[i].samplePosition, double(i) * kSamplesPerBeat);
            EXPECT_EQ(beats[i].index, int(i));
            EXPECT_EQ(beats[i].beatInBar, int(i % 4));
        }
        EXPECT_EQ(downbeatBars(beats), c.bars);
    }
}

TEST(BeatList, BeatsBeforeTheGridsOffsetAreLeftOut)
{
    struct Case
    {
        const char* name;
        double offsetBeats;
        bool hasOffset;
        std::size_t firstBeat;
    };
    const Case cases[] = {
        {"no offset", 0.0, false, 0},
        {"an offset three beats in", 3.0, true, 3},
        {"an offset 2.5 beats in rounds up", 2.5, true, 3},
        {"an offset five beats in is too far to skip", 5.0, true, 0},
        {"an offset before the first beat", -2.0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::refptr<BeatGrid> g = grid({16});
        g->hasSampleOffset = c.hasOffset;
        g->sampleOffset = c.offsetBeats * kSamplesPerBeat;
        const std::vector<BeatRecord> beats = buildBeatList(*g, 120.0, 0.0);
        ASSERT_EQ(beats.size(), 16u - c.firstBeat);
        EXPECT_DOUBLE_EQ(beats.front().samplePosition, double(c.firstBeat) * kSamplesPerBeat);
        EXPECT_EQ(beats.front().beatInBar, int(c.firstBeat % 4));
    }
}

TEST(BeatList, TheFirstBeatOfEveryLaterSegmentIsAnAnchor)
{
    // Segments of 6, 5 and 9 beats, the second one slower.
    std::vector<BeatAnchor> anchors{{0.0, 0, 6}, {6 * kSamplesPerBeat, 6, 5}, {11 * kSamplesPerBeat + 500.0, 11, 9},
                                    {20 * kSamplesPerBeat + 500.0, 20, 0}};
    auto g = kiv::makeRef<BeatGrid>(std::move(anchors), 44100.0, 20 * kSamplesPerBeat + 500.0);
    g->isValid = true;
    const std::vector<BeatRecord> beats = buildBeatList(*g, 120.0, 0.0);
    ASSERT_EQ(beats.size(), 20u);
    for (std::size_t i = 0; i < beats.size(); ++i)
        EXPECT_EQ(beats[i].isAnchor, i == 6 || i == 11) << i;
    EXPECT_DOUBLE_EQ(beats[11].samplePosition, 11 * kSamplesPerBeat + 500.0);
    EXPECT_NEAR(beats[7].samplePosition - beats[6].samplePosition, kSamplesPerBeat + 100.0, 1e-6);
    // Beat numbers go on across segments: beat 8 is a downbeat.
    EXPECT_EQ(beats[8].beatInBar, 0);
    EXPECT_EQ(beats[9].beatInBar, 1);
}

TEST(BeatList, AGridThatDoesNotStartOnBeatZeroKeepsItsBeatNumbers)
{
    const kiv::refptr<BeatGrid> g = grid({8}, 2, 10000.0);
    const std::vector<BeatRecord> beats = buildBeatList(*g, 120.0, 10000.0);
    ASSERT_EQ(beats.size(), 8u);
    EXPECT_EQ(beats[0].beatInBar, 2);
    EXPECT_EQ(beats[2].beatInBar, 0) << "beat number 4 is a downbeat";
}

TEST(BeatList, TheItemTakesEveryBeatWhenTheLibraryHasNoTempo)
{
    // A track outside the library answers a tempo of -1; the grid's own
    // tempo bounds the beats then.
    auto track = kiv::makeRef<kiv::testing::StubTrackData>();
    track->grid = grid({600});
    WaveFormItem item;
    item.setTrackData(track.get());
    EXPECT_EQ(item.publishedBeats().size(), 600u);
    item.setCuePosition(8 * kSamplesPerBeat);
    EXPECT_EQ(item.publishedBeats()[8].bar, 1) << "a cue change rebuilds the list";
}

TEST(BeatList, AnInvalidGridLeavesTheListAsItWas)
{
    auto track = kiv::makeRef<kiv::testing::StubTrackData>();
    track->grid = grid({16});
    WaveFormItem item;
    item.setTrackData(track.get());
    ASSERT_EQ(item.publishedBeats().size(), 16u);
    track->grid = grid({32});
    track->grid->isValid = false;
    emit track->beatDataChanged();
    EXPECT_EQ(item.publishedBeats().size(), 16u);
    track->grid->isValid = true;
    emit track->beatDataChanged();
    EXPECT_EQ(item.publishedBeats().size(), 32u);
}

} // namespace beat_list_test
