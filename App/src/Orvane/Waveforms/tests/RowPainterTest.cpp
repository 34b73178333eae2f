// The row painter (entries to two one-pixel rows) and the waveform curves,
// against values worked out independently: the numpy reference of
// tests/reference/make_reference.py and the curve table's own formula.
#include "Orvane/Waveforms/WaveFormRowPainter.h"
#include "Orvane/Waveforms/tests/ReferenceFile.h"

#include "Rovuve/TrackData/tests/StubTrackData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace row_painter_test {

struct Rows
{
    QImage heights;
    QImage colours;
};

Rows paint(const RowSegment& segment, const WaveformEntries& entries)
{
    WaveformCurves curves;
    Rows rows{QImage(segment.imageWidth, 1, QImage::Format_ARGB32), QImage(segment.imageWidth, 1, QImage::Format_ARGB32)};
    rows.heights.fill(0xdeadbeef);
    rows.colours.fill(0xdeadbeef);
    paintWaveformRows(segment, entries, curves, rows.heights, rows.colours);
    return rows;
}

bool channelsWithin(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance && qAlpha(a) == qAlpha(b);
}

TEST(RowPainter, RowsMatchTheReference)
{
    const std::vector<waveform_testing::ReferenceCase> cases =
        waveform_testing::readReferenceCases(QStringLiteral("rowpainter.txt"));
    ASSERT_EQ(cases.size(), 4u) << "tests/reference/rowpainter.txt";
    for (const waveform_testing::ReferenceCase& c : cases) {
        const RowSegment segment{int(c.header[0]), int(c.header[1]), int(c.header[2])};
        SCOPED_TRACE(segment.key);
        const std::vector<double> factors = c.numberLine(0);
        std::vector<uint8_t> bytes;
        for (const QString& word : c.lines[1])
            for (int k = 0; k < 6; ++k)
                bytes.push_back(uint8_t(word.mid(2 * k, 2).toUInt(nullptr, 16)));
        WaveformEntries entries;
        entries.entries = bytes.data();
        entries.count = int(c.header[3]);
        for (int k = 0; k < 6; ++k)
            entries.factors[std::size_t(k)] = float(factors[std::size_t(k)]);
        const Rows rows = paint(segment, entries);
        const std::vector<uint32_t> heights = c.hexLine(2);
        const std::vector<uint32_t> colours = c.hexLine(3);
        for (int x = 0; x < segment.imageWidth; ++x) {
            // The curve tables are computed in single precision here and in
            // double there: a byte may round the other way.
            EXPECT_TRUE(channelsWithin(rows.heights.pixel(x, 0), heights[std::size_t(x)], 1))
                << "height pixel " << x << ": " << std::hex << rows.heights.pixel(x, 0) << " vs " << heights[std::size_t(x)];
            EXPECT_TRUE(channelsWithin(rows.colours.pixel(x, 0), colours[std::size_t(x)], 1))
                << "colour pixel " << x << ": " << std::hex << rows.colours.pixel(x, 0) << " vs " << colours[std::size_t(x)];
        }
    }
}

TEST(RowPainter, SegmentEdges)
{
    // Entry i has all six bytes i + 1, so a pixel tells which entry it shows.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 100; ++i)
        bytes.insert(bytes.end(), 6, uint8_t(i + 1));
    WaveformEntries entries;
    entries.entries = bytes.data();
    struct Case
    {
        const char* name;
        int key;
        int available;
        int firstTransparent; // the first pixel left transparent
        int firstEntryShown;  // the entry of pixel 0
    };
    // Tile step 16, image 64: the segment starts 24 entries before its key.
    const Case cases[] = {
        {"segment 0 repeats entry 0 for its first 25 pixels", 0, 100, 64, 0},
        {"a segment at the loaded end paints nothing", 100, 100, 0, -1},
        {"a segment beyond the loaded end paints nothing", 160, 100, 0, -1},
        {"a segment reaching past the loaded end stops there", 80, 100, 44, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entries.count = c.available;
        const Rows rows = paint(RowSegment{c.key, 16, 64}, entries);
        for (int x = 0; x < 64; ++x)
            EXPECT_EQ(qAlpha(rows.heights.pixel(x, 0)) == 0, x >= c.firstTransparent) << "pixel " << x;
        if (c.firstEntryShown >= 0) {
            // Blue is byte 0 taken linearly.
            EXPECT_EQ(qBlue(rows.heights.pixel(0, 0)), c.firstEntryShown + 1);
        }
    }
    entries.count = 100;
    const Rows first = paint(RowSegment{0, 16, 64}, entries);
    for (int x = 0; x <= 24; ++x)
        EXPECT_EQ(first.heights.pixel(x, 0), first.heights.pixel(0, 0)) << "pixel " << x << " shows entry 0";
    EXPECT_NE(first.heights.pixel(25, 0), first.heights.pixel(0, 0)) << "pixel 25 shows entry 1";
}

TEST(RowPainter, FactorsNormaliseOnlyACompleteWaveform)
{
    struct Case
    {
        const char* name;
        int total;
        std::array<uint8_t, 6> maxima;
        std::array<float, 6> factors;
    };
    const Case cases[] = {
        {"complete", 2, {255, 200, 100, 51, 255, 1}, {1.0f, 1.275f, 2.55f, 5.0f, 1.0f, 255.0f}},
        {"still loading", 3, {255, 200, 100, 51, 255, 1}, {1, 1, 1, 1, 1, 1}},
        {"no total", 0, {255, 200, 100, 51, 255, 1}, {1, 1, 1, 1, 1, 1}},
        // A zero maximum would divide by zero: its byte keeps factor 1.
        {"a zero maximum", 2, {255, 0, 100, 51, 255, 1}, {1.0f, 1.0f, 2.55f, 5.0f, 1.0f, 255.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = kiv::makeRef<kiv::testing::StubTrackData>();
        HighResolutionWaveform& waveform = track->highResolutionWaveform();
        waveform.entries.resize(2);
        waveform.totalEntryCount = c.total;
        waveform.referenceEntry = c.maxima;
        const WaveformEntries entries = readWaveformEntries(*track);
        EXPECT_EQ(entries.count, 2);
        EXPECT_EQ(entries.entries, waveform.entries.front().data());
        for (int k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ(entries.factors[std::size_t(k)], c.factors[std::size_t(k)]) << "byte " << k;
    }
}

// The curves against their formula, in double: entry i of a curve with
// scale s and exponent x is s (e^(x i / 99) - 1) / (e^x - 1), the exponent
// 0.05 + (e^(2.7 shape) - 1) / (e^2.7 - 1) * 49.95 and s = 10^(gain / 20).
// The overview's telling rows pin the first pair.
TEST(RowPainter, CurvesFollowTheirFormula)
{
    WaveformCurves curves;
    struct Case
    {
        const char* name;
        kivInOutCurves::NormExponentialLookUp<100>* curve;
        double shape;
        double gainDb;
    };
    const Case cases[] = {
        {"C0", &curves.heights.first, 0.116, 0.854},
        {"C1", &curves.heights.second, 0.214, 2.006},
        {"C2", &curves.strengths.first, 0.268, 11.546},
        {"C3", &curves.strengths.second, 0.046, 5.367},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double scale = std::pow(10.0, c.gainDb / 20.0);
        const double x = 0.05 + (std::exp(2.7 * c.shape) - 1.0) / (std::exp(2.7) - 1.0) * 49.95;
        for (int i : {0, 1, 10, 50, 90, 98, 99}) {
            const double expected = scale * (std::exp(x * i / 99.0) - 1.0) / (std::exp(x) - 1.0);
            EXPECT_NEAR(c.curve->table[i], expected, 1e-4 * std::max(1.0, expected)) << "entry " << i;
        }
        // A value reads entry trunc(u * 99), clamped.
        EXPECT_EQ(c.curve->map(-0.5f), c.curve->table[0]);
        EXPECT_EQ(c.curve->map(0.5f), c.curve->table[49]);
        EXPECT_EQ(c.curve->map(3.0f), c.curve->table[99]);
    }
    struct Row
    {
        int index;
        float mid;
        float high;
    };
    const Row telling[] = {{10, 0.0557f, 0.0256f}, {50, 0.3745f, 0.2475f}, {90, 0.9299f, 0.9535f}, {99, 1.1033f, 1.2598f}};
    for (const Row& r : telling) {
        EXPECT_NEAR(curves.heights.first.table[r.index], r.mid, 5e-4) << r.index;
        EXPECT_NEAR(curves.heights.second.table[r.index], r.high, 5e-4) << r.index;
    }
    EXPECT_LT(curves.heights.first.table[93], 1.0f);
    EXPECT_GE(curves.heights.first.table[94], 1.0f);
    EXPECT_LT(curves.heights.second.table[91], 1.0f);
    EXPECT_GE(curves.heights.second.table[92], 1.0f);
}

} // namespace row_painter_test
