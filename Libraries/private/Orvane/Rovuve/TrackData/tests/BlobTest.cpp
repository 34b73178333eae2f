// The stored blobs of a track (beat grid, hot cues, loops, track data and
// waveforms): byte-exact round trips, the short forms of older writers, and
// hostile blobs that must be refused rather than read past their end.
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/CueData.h"
#include "Rovuve/TrackData/KeyNotation.h"
#include "Rovuve/TrackData/LoopData.h"
#include "Rovuve/TrackData/TrackDataChunk.h"

#include "kivUtils/testing/LogCapture.h"

#include <QDataStream>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

std::vector<BeatAnchor> anchorsOf(const BeatGrid& g)
{
    return g.collection.anchors;
}

void expectAnchors(const std::vector<BeatAnchor>& got, const std::vector<BeatAnchor>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].samplePosition, want[i].samplePosition) << "anchor " << i;
        EXPECT_EQ(got[i].beatNumber, want[i].beatNumber) << "anchor " << i;
        EXPECT_EQ(got[i].beatsToNextAnchor, want[i].beatsToNextAnchor) << "anchor " << i;
    }
}

kiv::refptr<BeatGrid> threeSegmentGrid()
{
    // 120 BPM for 8 beats, then 125 BPM for 4, then 110 BPM for 16.
    std::vector<BeatAnchor> a{{1000.0, 0, 8}, {1000.0 + 8 * 22050.0, 8, 4},
                              {1000.0 + 8 * 22050.0 + 4 * 21168.0, 12, 16},
                              {1000.0 + 8 * 22050.0 + 4 * 21168.0 + 16 * 24054.5, 28, 0}};
    return kiv::makeRef<BeatGrid>(std::move(a), 44100.0, 600000.0);
}

// Builds a beat-grid blob field by field, so hostile variants are easy to make.
struct GridBlob {
    static constexpr qint64 kActualCount = std::numeric_limits<qint64>::min();
    double sampleRate = 44100.0;
    double length = 441000.0;
    bool valid = true;
    std::vector<BeatAnchor> original{{-88199.0, -4, 24}, {441001.0, 20, 0}};
    qint64 originalCount = kActualCount;
    std::vector<BeatAnchor> anchors{{-88199.0, -4, 24}, {441001.0, 20, 0}};
    qint64 anchorCount = kActualCount;
    int tail = 2; // 0: ends after the anchors, 1: after source, 2: full
    qint8 source = 3;
    double offset = 12.5;

    QByteArray bytes() const
    {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s << sampleRate << length << valid;
        auto put = [&](const std::vector<BeatAnchor>& v, qint64 count) {
            s << (count != kActualCount ? count : static_cast<qint64>(v.size()));
            for (const BeatAnchor& a : v)
                s.writeRawData(reinterpret_cast<const char*>(&a), sizeof a);
        };
        put(original, originalCount);
        put(anchors, anchorCount);
        if (tail >= 1)
            s << source;
        if (tail >= 2)
            s << offset;
        return out;
    }
};

} // namespace

TEST(BeatGrid, ConstantTempoOnTheDefaultCollection)
{
    BeatAnchorCollection c;
    c.setConstantTempo(120.0, 441000.0, 44100.0, 0.0);
    expectAnchors(c.anchors, {{-88199.0, -4, 24}, {441001.0, 20, 0}});
    EXPECT_DOUBLE_EQ(c.beatToSample(0.0), 1.0);
    EXPECT_DOUBLE_EQ(c.beatToSample(1.0), 22051.0);
}

TEST(BeatGrid, ConversionsExtrapolateAndSnapToWholeSamples)
{
    BeatAnchorCollection c;
    c.anchors = {{0.0, 0, 3}, {3000.0000000000003, 3, 0}};
    EXPECT_EQ(c.beatToSample(1.0), 1000.0) << "1000.0000000000001 is snapped";
    c.anchors = {{0.0, 0, 1}, {1000.000000001, 1, 0}};
    EXPECT_EQ(c.beatToSample(1.0), 1000.000000001) << "1e-9 off a whole number stays";
    const auto grid = threeSegmentGrid();
    EXPECT_DOUBLE_EQ(grid->beatToSample(-2.0), 1000.0 - 2 * 22050.0) << "first segment's tempo before the grid";
    EXPECT_DOUBLE_EQ(grid->beatToSample(30.0), grid->beatToSample(28.0) + 2 * 24054.5) << "last segment's after it";
}

TEST(BeatGrid, BeatToSampleAndBackIsTheIdentity)
{
    auto constant = BeatGrid::create(44100.0, 441000.0 * 20, 30000.0, true, 0.0);
    const auto segmented = threeSegmentGrid();
    for (const BeatGrid* g : {constant.get(), segmented.get()}) {
        for (double beat = -3.0; beat < 40.0; beat += 0.37) {
            const double back = g->sampleToBeat(g->beatToSample(beat));
            EXPECT_NEAR(back, beat, 1e-9) << "beat " << beat;
        }
        for (double beat = -3.0; beat < 40.0; beat += 1.0)
            EXPECT_EQ(g->sampleToBeat(g->beatToSample(beat)), beat) << "whole beats come back whole";
    }
}

TEST(BeatGrid, InsertAnchorPinsTheNearestWholeBeat)
{
    std::vector<BeatAnchor> a{{-88200.0, -4, 8}, {4 * 22050.0, 4, 4}, {8 * 22050.0, 8, 0}};
    BeatGrid grid(std::move(a), 44100.0, 8 * 22050.0);
    const double at = grid.beatToSample(7.4);
    EXPECT_TRUE(grid.collection.insertAnchorAtBeat(7.4, 0.0));
    ASSERT_EQ(grid.collection.anchors.size(), 4u);
    const BeatAnchor& inserted = grid.collection.anchors[2];
    EXPECT_EQ(inserted.beatNumber, 7);
    EXPECT_DOUBLE_EQ(inserted.samplePosition, at);
    EXPECT_EQ(grid.collection.anchors[1].beatsToNextAnchor, 3u);
    EXPECT_EQ(inserted.beatsToNextAnchor, 1u);
    EXPECT_FALSE(grid.collection.insertAnchorAtBeat(4.2, 0.0)) << "beat 4 is an anchor already";
}

TEST(BeatGrid, RelativeTempoChangeKeepsToItsBounds)
{
    BeatAnchorCollection c;
    const double spb499 = 60.0 / 499.0 * 44100.0;
    c.anchors = {{0.0, 0, 100}, {100 * spb499, 100, 0}};
    const auto before = c.anchors;
    BeatGridMutator::relativeTempoChange(c, 1.01, 100 * spb499, 44100.0, 10.0, 500.0, 0.0);
    expectAnchors(c.anchors, before);

    kiv::testing::LogCapture log;
    BeatAnchorCollection broken;
    broken.anchors.resize(1);
    BeatGridMutator::relativeTempoChange(broken, 1.01, 1000.0, 44100.0, 10.0, 500.0, 0.0);
    EXPECT_TRUE(log.contains("BeatGridMutator::relativeTempoChange BeatGrid invalid."));

    auto grid = BeatGrid::create(44100.0, 441000.0, 0.0, true, 0.0);
    const double zero = grid->beatToSample(0.0);
    BeatGridMutator::relativeTempoChange(grid->collection, 1.1, 441000.0, 44100.0, 10.0, 500.0, 0.0);
    EXPECT_NEAR(grid->averageBpm(), 132.0, 1e-6);
    EXPECT_NEAR(grid->beatToSample(0.0), zero, 1e-6) << "beat 0 keeps its place on a constant grid";
}

// Grid edits over a grid whose last segment has no beat length, or with an
// end that is not a number, change nothing: no NaN position, no beat count
// from an infinite or NaN floor (UBSan's float-cast-overflow in the sanitizer
// build).
TEST(BeatGrid, EditsOfAHostileGridLeaveItAsItWas)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* name;
        std::vector<BeatAnchor> anchors;
        double length;
    } cases[] = {
        {"last segment of no span", {{0.0, 0, 8}, {22050.0 * 8, 8, 4}, {22050.0 * 8, 12, 0}}, 441000.0},
        {"two anchors at one place", {{1000.0, 0, 4}, {1000.0, 4, 0}}, 441000.0},
        {"last segment of no beats", {{0.0, 0, 8}, {22050.0 * 8, 8, 0}, {22050.0 * 12, 8, 0}}, 441000.0},
        {"a NaN position", {{0.0, 0, 8}, {nan, 8, 0}}, 441000.0},
        {"an infinite position", {{0.0, 0, 8}, {inf, 8, 0}}, 441000.0},
        {"an end that is not a number", {{0.0, 0, 8}, {22050.0 * 8, 8, 0}}, nan},
        {"an infinite end", {{0.0, 0, 8}, {22050.0 * 8, 8, 0}}, inf},
    };
    const auto sameBytes = [](const std::vector<BeatAnchor>& a, const std::vector<BeatAnchor>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(BeatAnchor)) == 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BeatAnchorCollection fit;
        fit.anchors = c.anchors;
        fit.fitEndTo(c.length, 0.0);
        EXPECT_TRUE(sameBytes(fit.anchors, c.anchors)) << "fitEndTo";

        BeatAnchorCollection tempo;
        tempo.anchors = c.anchors;
        BeatGridMutator::relativeTempoChange(tempo, 1.01, c.length, 44100.0, 10.0, 500.0, 0.0);
        EXPECT_TRUE(sameBytes(tempo.anchors, c.anchors)) << "relativeTempoChange";
    }
}

TEST(BeatGrid, BlobRoundTripsByteExactIncludingOlderShortForms)
{
    for (int tail : {0, 1, 2}) {
        SCOPED_TRACE(tail);
        GridBlob b;
        b.tail = tail;
        const QByteArray blob = b.bytes();
        const auto grid = BeatGrid::fromByteArray(blob);
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->source, tail >= 1 ? 3 : 0);
        EXPECT_EQ(grid->hasSampleOffset, tail == 2);
        EXPECT_DOUBLE_EQ(grid->sampleOffset, tail == 2 ? 12.5 : 0.0);
        expectAnchors(anchorsOf(*grid), b.anchors);
        if (tail == 2) {
            EXPECT_EQ(BeatGrid::toByteArray(*grid), blob);
        }
        // Written again, a short form gains the fields it lacked, and reads back equal.
        const QByteArray again = BeatGrid::toByteArray(*grid);
        EXPECT_EQ(BeatGrid::toByteArray(*BeatGrid::fromByteArray(again)), again);
    }
    const auto segmented = threeSegmentGrid();
    const QByteArray blob = BeatGrid::toByteArray(*segmented);
    EXPECT_EQ(blob.size(), 8 + 8 + 1 + 8 + 4 * 24 + 8 + 4 * 24 + 1 + 8);
    EXPECT_EQ(BeatGrid::toByteArray(*BeatGrid::fromByteArray(blob)), blob);
}

TEST(BeatGrid, HostileBlobsAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(GridBlob&)> spoil;
        int cutBytes;
    };
    const Case cases[] = {
        {"anchor count far beyond the data", [](GridBlob& b) { b.anchorCount = 1LL << 40; }, 0},
        {"original count beyond the data", [](GridBlob& b) { b.originalCount = 3; }, 0},
        {"negative count", [](GridBlob& b) { b.anchorCount = -5; }, 0},
        {"zero anchors", [](GridBlob& b) { b.anchors.clear(); }, 0},
        {"one anchor", [](GridBlob& b) { b.anchors.resize(1); }, 0},
        {"NaN first anchor", [&](GridBlob& b) { b.anchors[0].samplePosition = nan; }, 0},
        {"NaN last anchor", [&](GridBlob& b) { b.anchors[1].samplePosition = nan; }, 0},
        {"NaN original anchor", [&](GridBlob& b) { b.original[1].samplePosition = nan; }, 0},
        {"NaN sample rate", [&](GridBlob& b) { b.sampleRate = nan; }, 0},
        {"NaN offset", [&](GridBlob& b) { b.offset = nan; }, 0},
        {"infinite length", [](GridBlob& b) { b.length = HUGE_VAL; }, 0},
        {"anchors out of order", [](GridBlob& b) { std::swap(b.anchors[0], b.anchors[1]); }, 0},
        {"beat count not leading to the next anchor", [](GridBlob& b) { b.anchors[0].beatsToNextAnchor = 5; }, 0},
        // Ascending, yet a beat of the segment is no number of samples.
        {"anchors 5e-324 apart", [](GridBlob& b) { b.anchors = {{0.0, 0, 4}, {5e-324, 4, 0}}; }, 0},
        {"a beat shorter than the smallest normal number",
         [](GridBlob& b) { b.anchors = {{0.0, 0, 1000}, {1e-306, 1000, 0}}; }, 0},
        {"a span beyond the largest double",
         [](GridBlob& b) { b.anchors = {{-1.5e308, 0, 4}, {1.5e308, 4, 0}}; }, 0},
        {"truncated inside the anchors", [](GridBlob&) {}, 8 + 1 + 24},
        {"truncated header", [](GridBlob&) {}, 8 + 1 + 24 * 4 + 8 + 8 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridBlob b;
        c.spoil(b);
        QByteArray blob = b.bytes();
        blob.chop(c.cutBytes);
        EXPECT_FALSE(BeatGrid::fromByteArray(blob));
    }
    EXPECT_FALSE(BeatGrid::fromByteArray(QByteArray()));
}

// A reset installs the originals, so they obey the same rule as the working
// anchors; but they only serve that reset: a blob whose originals break the
// rule keeps its grid, and the originals become the grid as it was read.
TEST(BeatGrid, UnusableOriginalAnchorsFallBackToTheStoredGrid)
{
    struct Case {
        const char* name;
        std::function<void(GridBlob&)> spoil;
    };
    const Case cases[] = {
        {"original anchors with zero beats between them",
         [](GridBlob& b) { b.original = {{0.0, 0, 0}, {1000.0, 0, 0}}; }},
        {"original beat count of zero", [](GridBlob& b) { b.original[0].beatsToNextAnchor = 0; }},
        {"one original anchor", [](GridBlob& b) { b.original.resize(1); }},
        {"no original anchors", [](GridBlob& b) { b.original.clear(); }},
        {"original anchors out of order", [](GridBlob& b) { std::swap(b.original[0], b.original[1]); }},
        {"original anchors 5e-324 apart", [](GridBlob& b) { b.original = {{0.0, 0, 4}, {5e-324, 4, 0}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridBlob b;
        c.spoil(b);
        const auto grid = BeatGrid::fromByteArray(b.bytes());
        ASSERT_TRUE(grid);
        expectAnchors(anchorsOf(*grid), b.anchors);
        expectAnchors(grid->collection.originalAnchors, b.anchors);
        // The reset of an edit must land on a grid the conversions can use.
        grid->collection.anchors = grid->collection.originalAnchors;
        EXPECT_TRUE(std::isfinite(grid->sampleToBeat(100000.0)));
    }
}

TEST(CueData, BlobRoundTripsAndRefusesWrongCounts)
{
    CueData empty;
    EXPECT_EQ(CueData::toByteArray(empty).size(), 129);

    CueData cues;
    cues.setQuickCueName(0, std::string(300, 'x'));
    cues.setQuickCueName(3, "Drop");
    cues.setQuickCuePosition(3, 123456.5);
    cues.setQuickCuePosition(7, 0.0);
    cues.setQuickCueColor(3, QColor(10, 20, 30, 200));
    cues.mainCuePosition = 4410.0;
    cues.mainCueSetByUser = true;
    cues.autoMainCuePosition = 1.0;
    const QByteArray blob = CueData::toByteArray(cues);

    CueData read;
    CueData::fromByteArray(read, blob);
    EXPECT_EQ(read.quickCues[0].name, std::string(255, 'x')) << "names are cut to 255 bytes";
    EXPECT_EQ(read.quickCues[3].name, "Drop");
    EXPECT_TRUE(read.exists(7)) << "position 0 is a cue";
    EXPECT_FALSE(read.exists(1));
    EXPECT_EQ(read.quickCueColor(3), QColor(10, 20, 30, 200));
    EXPECT_TRUE(read.mainCueSetByUser);
    EXPECT_EQ(CueData::toByteArray(read), blob);

    for (qint64 count : {qint64(7), qint64(9), qint64(-1), qint64(1) << 40}) {
        QByteArray bad = blob;
        QDataStream(&bad, QIODevice::WriteOnly) << count;
        EXPECT_THROW(CueData::fromByteArray(read, bad), std::length_error) << count;
    }
    for (int keep : {9, 30, 300, 350}) {
        EXPECT_THROW(CueData::fromByteArray(read, blob.left(keep)), std::length_error) << keep;
        EXPECT_EQ(CueData::toByteArray(read), blob) << "a refused blob leaves the cues as they were";
    }
}

TEST(CueData, PositionChangesAreFuzzyAndIndexesChecked)
{
    CueData cues;
    cues.setQuickCuePosition(0, 1000.0 + 1e-10);
    QSignalSpy changed(&cues, &CueData::changed);
    cues.setQuickCuePosition(0, 1000.0);
    EXPECT_EQ(changed.count(), 0);
    cues.setQuickCuePosition(0, 1001.0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_THROW(cues.setQuickCuePosition(8, 1.0), std::out_of_range);
}

TEST(LoopData, BlobRoundTripsAndRefusesShortOrMiscountedBlobs)
{
    LoopData empty;
    EXPECT_EQ(LoopData::toBlob(empty).size(), 192u);

    LoopData loops;
    loops.setLoopRegion(2, 44100.0, 88200.0, true);
    loops.setName(2, "Verse");
    loops.setColor(2, QColor(1, 2, 3, 4));
    loops.setLoopIn(5, 10.0);
    loops.lockLoop(2);
    const std::vector<char> blob = LoopData::toBlob(loops);

    LoopData read;
    QSignalSpy changed(&read, &LoopData::changed);
    LoopData::fromBlob(read, blob);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(read.name(2), "Verse");
    EXPECT_TRUE(read.isFilled(2));
    EXPECT_FALSE(read.isLoopLocked(2)) << "the lock is not stored";
    EXPECT_TRUE(read.loopInSet(5));
    EXPECT_FALSE(read.isFilled(5));
    EXPECT_EQ(LoopData::toBlob(read), blob);

    std::vector<char> miscounted = blob;
    miscounted[0] = 9;
    EXPECT_THROW(LoopData::fromBlob(read, miscounted), std::length_error);
    for (std::size_t keep : {std::size_t(4), std::size_t(9), std::size_t(60), blob.size() - 1}) {
        std::vector<char> cut(blob.begin(), blob.begin() + static_cast<long>(keep));
        EXPECT_THROW(LoopData::fromBlob(read, cut), std::length_error) << keep;
    }
    EXPECT_EQ(LoopData::toBlob(read), blob) << "refused blobs change nothing";
    LoopData::fromBlob(read, {});
    EXPECT_EQ(LoopData::toBlob(read), blob) << "an empty blob changes nothing";
}

TEST(LoopData, EditsSignalOnceAndOutOfRangeIndexesWarn)
{
    LoopData loops;
    QSignalSpy changed(&loops, &LoopData::changed);
    loops.setLoopRegion(0, 1.0, 2.0, true);
    loops.setLoopRegion(0, 1.0, 2.0, true);
    EXPECT_EQ(changed.count(), 1);
    loops.setColor(0, Qt::red);
    loops.lockLoop(0);
    EXPECT_FALSE(loops.lockLoop(0));
    loops.removeLoopRegion(0);
    EXPECT_FALSE(loops.isFilled(0));
    EXPECT_FALSE(loops.isLoopLocked(0));
    EXPECT_EQ(loops.color(0), QColor(Qt::red)) << "the colour stays";

    kiv::testing::LogCapture log;
    EXPECT_EQ(loops.loopIn(8), 0.0);
    EXPECT_TRUE(log.contains("loopRegionIndex exceeds _loopRegions size"));
    EXPECT_EQ(loops.loopRegion(8), nullptr);
}

TEST(Waveform, ChunksAppendUpToTheAnnouncedTotal)
{
    auto chunk = [](qint64 n, qint64 m, uint8_t fill, int extraBytes = 0) {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s << n << m << 441.0;
        out.append(QByteArray(static_cast<int>(std::max<qint64>(n, 0) * 3 + 3 + extraBytes), static_cast<char>(fill)));
        return out;
    };
    OverviewWaveform w;
    ASSERT_TRUE(readOverviewWaveChunk(w, chunk(100, 1000, 1)));
    EXPECT_EQ(w.entries.size(), 100u);
    EXPECT_EQ(w.totalEntryCount, 1000);
    ASSERT_TRUE(readOverviewWaveChunk(w, chunk(950, 1000, 2)));
    EXPECT_EQ(w.entries.size(), 1000u) << "900 taken, 50 skipped";
    EXPECT_EQ(w.entries.back()[0], 2);
    ASSERT_TRUE(readOverviewWaveChunk(w, chunk(10, 1000, 3)));
    EXPECT_EQ(w.entries.size(), 1000u);

    const QByteArray stored = writeWaveform(w);
    OverviewWaveform again;
    ASSERT_TRUE(readOverviewWaveChunk(again, stored));
    EXPECT_EQ(writeWaveform(again), stored);
    EXPECT_TRUE(writeWaveform(OverviewWaveform()).isEmpty());

    OverviewWaveform hostile;
    QByteArray huge = chunk(1, 1LL << 40, 0);
    QDataStream(&huge, QIODevice::WriteOnly) << (1LL << 40);
    EXPECT_FALSE(readOverviewWaveChunk(hostile, huge)) << "a count beyond the bytes present";
    EXPECT_FALSE(readOverviewWaveChunk(hostile, chunk(5, 10, 0).left(20)));
    EXPECT_FALSE(readOverviewWaveChunk(hostile, chunk(-5, 10, 0)));
    EXPECT_TRUE(hostile.entries.empty());

    HighResolutionWaveform high;
    QByteArray h;
    QDataStream(&h, QIODevice::WriteOnly) << qint64(2) << qint64(2) << 35.0;
    h.append(QByteArray(18, '\x07'));
    ASSERT_TRUE(readHighResolutionWaveChunk(high, h));
    EXPECT_EQ(writeWaveform(high), h);
}

// The analyser may announce a smaller total in a later chunk than the
// entries already held. What is held stays, and the stored waveform reads
// back with every entry (the reader takes no more than the stored total).
TEST(Waveform, ALaterSmallerTotalNeverCutsTheStoredWaveformShort)
{
    auto chunk = [](qint64 n, qint64 m, uint8_t fill) {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s << n << m << 441.0;
        out.append(QByteArray(static_cast<int>(n * 3 + 3), static_cast<char>(fill)));
        return out;
    };
    struct Case {
        const char* name;
        qint64 firstCount, firstTotal, laterCount, laterTotal;
        std::size_t held; // entries afterwards: the first chunk's (fill 1), then the later one's (fill 2)
        std::size_t fromLater;
        int total;
    };
    const Case cases[] = {
        {"total lowered below the entries held", 100, 1000, 10, 50, 100, 0, 100},
        {"total lowered to the entries held", 100, 1000, 10, 100, 100, 0, 100},
        {"total lowered, still room for some", 100, 1000, 10, 105, 105, 5, 105},
        {"total lowered, room for all", 100, 1000, 10, 500, 110, 10, 500},
        {"total raised", 100, 100, 10, 1000, 110, 10, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverviewWaveform w;
        ASSERT_TRUE(readOverviewWaveChunk(w, chunk(c.firstCount, c.firstTotal, 1)));
        ASSERT_TRUE(readOverviewWaveChunk(w, chunk(c.laterCount, c.laterTotal, 2)));
        EXPECT_EQ(w.entries.size(), c.held);
        EXPECT_EQ(w.totalEntryCount, c.total);

        OverviewWaveform stored;
        ASSERT_TRUE(readOverviewWaveChunk(stored, writeWaveform(w)));
        ASSERT_EQ(stored.entries.size(), c.held) << "the stored waveform reads back whole";
        for (std::size_t i = 0; i < c.held; ++i)
            ASSERT_EQ(stored.entries[i][0], i < c.held - c.fromLater ? 1 : 2) << "entry " << i;
        EXPECT_EQ(stored.totalEntryCount, c.total);
    }
}

TEST(TrackDataChunk, RoundTripsAndKeepsTheKey)
{
    TrackDataChunk c;
    c.sampleRate = 48000.0;
    c.sampleCount = 123456789;
    c.level = 0.25f;
    c.key = 13;
    const QByteArray blob = c.toByteArray();
    EXPECT_EQ(blob.size(), 28);
    const TrackDataChunk read(blob);
    EXPECT_EQ(read.sampleRate, 48000.0);
    EXPECT_EQ(read.sampleCount, 123456789);
    EXPECT_EQ(read.level, 0.25f);
    EXPECT_EQ(read.key, 13);
    EXPECT_EQ(read.toByteArray(), blob);
    const TrackDataChunk shortOne(blob.left(10));
    EXPECT_EQ(shortOne.sampleCount, 0) << "missing fields read as zero";
}

TEST(KeyNotation, ConversionsAndNames)
{
    struct Case {
        int key, from, to, want;
    };
    const Case cases[] = {
        {21, 1, 2, 1}, {9, 1, 2, 6}, {-1, 0, 2, -1}, {0, 2, 1, 0}, {7, 2, 1, 6}, {23, 0, 2, 23},
        {23, 0, 1, 2}, {1, 1, 0, 14}, {24, 0, 2, -1}, {30, 1, 2, -1}, {5, 7, 1, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertKeyNotation(c.key, c.from, c.to), c.want) << c.key << " " << c.from << "->" << c.to;
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(convertKeyNotation(convertKeyNotation(k, 2, 1) + (k % 2 ? 12 : 0), 1, 2), k);
    EXPECT_EQ(keyNameVariant(7, 4).toString(), "11A");
    EXPECT_EQ(keyNameVariant(14, 1).toString(), "C#");
    EXPECT_EQ(keyNameVariant(7, 2).toString(), "Gbm");
    EXPECT_TRUE(keyNameVariant(7, 5).toString().isEmpty());
    EXPECT_TRUE(keyNameVariant(24, 0).toString().isEmpty());
}
