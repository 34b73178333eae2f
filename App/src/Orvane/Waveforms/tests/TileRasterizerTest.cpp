// The tile rasterizer's integer arithmetic: row thresholds, band coverage,
// the high-over-mid-over-low weights, and whole tiles against the numpy
// reference of tests/reference/make_reference.py.
#include "Orvane/Waveforms/TileRasterizer.h"
#include "Orvane/Waveforms/tests/ReferenceFile.h"

#include <gtest/gtest.h>

#include <vector>

namespace rasterizer_test {

const TileBandColours kNone = {{0, 0, 0, 0}, {0, 0, 0, 0}};
const TileBandColours kOpaqueWhite = {{255, 255, 255, 255}, {255, 255, 255, 255}};

// Band values as a source pixel holds them: low, mid, high in bytes 0 to 2.
uint32_t bands(uint32_t low, uint32_t mid, uint32_t high)
{
    return low | (mid << 8) | (high << 16);
}

std::vector<uint32_t> draw(uint32_t heights, uint32_t strengths, const TileBandColours& low,
                           const TileBandColours& mid, const TileBandColours& high, int width, int height)
{
    std::vector<uint32_t> h(std::size_t(width), heights);
    std::vector<uint32_t> s(std::size_t(width), strengths);
    std::vector<uint32_t> out(std::size_t(width * height), 0xdeadbeef);
    rasterizeTile(out.data(), h.data(), s.data(), low, mid, high, width, height);
    return out;
}

TEST(TileRasterizer, RowThresholdsFallFromTheEdgesToTheMiddle)
{
    struct Case
    {
        int height;
        std::vector<uint32_t> thresholds; // top row first
    };
    const Case cases[] = {
        {3, {255, 85, 84}},
        {6, {255, 170, 85, 0, 84, 169}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        for (int row = 0; row < c.height; ++row)
            EXPECT_EQ(tileRowThreshold(c.height - row, c.height), c.thresholds[std::size_t(row)]) << "row " << row;
    }
}

TEST(TileRasterizer, ABandCoversTheRowsWhoseThresholdLiesBelowIt)
{
    // Width 24, height 3: thresholds 255, 85, 84 from the top.
    struct Case
    {
        uint32_t value;
        std::vector<bool> covered; // top row first
    };
    const Case cases[] = {
        {84, {false, false, false}},
        {85, {false, false, true}},
        {86, {false, true, true}},
        {255, {false, true, true}}, // 255 > 255 is false: never the top row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::vector<uint32_t> out = draw(bands(c.value, 0, 0), 0, kOpaqueWhite, kNone, kNone, 24, 3);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(out[std::size_t(row * 24)] != 0, c.covered[std::size_t(row)]) << "row " << row;
    }
}

TEST(TileRasterizer, ColoursAndWeightsUseShiftsNotDivisions)
{
    struct Case
    {
        const char* name;
        uint32_t heights;
        uint32_t strengths;
        TileBandColours low;
        TileBandColours mid;
        TileBandColours high;
        uint32_t pixel; // the bottom row's
    };
    const TileBandColours whiteHeight = {{255, 255, 255, 255}, {0, 0, 0, 0}};
    const TileBandColours strengthColour = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    const Case cases[] = {
        {"nothing covered is transparent", 0, 0, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, 0u},
        // C = 254 on every channel, m = 254, k = 255, w = 253: 253 * 254 >> 8.
        {"the low band alone", bands(200, 0, 0), 0, whiteHeight, kNone, kNone, 0xfbfbfbfbu},
        // m = 254 each, k = 0, w_mid = 0, w_high = 254: 254 * 254 >> 8.
        {"the high band hides the others", bands(200, 200, 200), 0, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite,
         0xfcfcfcfcu},
        // Strength 255 takes the strength colour only: (255 * 255) >> 8 = 254
        // on every channel, alpha included, then the low band alone as above.
        {"strength 255", bands(200, 0, 0), bands(255, 0, 0), strengthColour, kNone, kNone, 0xfbfbfbfbu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> out = draw(c.heights, c.strengths, c.low, c.mid, c.high, 24, 3);
        EXPECT_EQ(out[std::size_t(2 * 24)], c.pixel) << std::hex << out[std::size_t(2 * 24)];
    }
}

TEST(TileRasterizer, WholeTilesMatchTheReference)
{
    const std::vector<waveform_testing::ReferenceCase> cases =
        waveform_testing::readReferenceCases(QStringLiteral("rasterizer.txt"));
    ASSERT_EQ(cases.size(), 3u) << "tests/reference/rasterizer.txt";
    for (const waveform_testing::ReferenceCase& c : cases) {
        const int width = int(c.header[0]);
        const int height = int(c.header[1]);
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(width).arg(height).toStdString());
        TileBandColours colours[3];
        for (int band = 0; band < 3; ++band) {
            const std::vector<double> v = c.numberLine(band);
            for (int ch = 0; ch < 4; ++ch) {
                colours[band].height[ch] = uint8_t(v[std::size_t(ch)]);
                colours[band].strength[ch] = uint8_t(v[std::size_t(4 + ch)]);
            }
        }
        const std::vector<uint32_t> heights = c.hexLine(3);
        const std::vector<uint32_t> strengths = c.hexLine(4);
        const std::vector<uint32_t> expected = c.hexLine(5);
        std::vector<uint32_t> out(std::size_t(width * height));
        rasterizeTile(out.data(), heights.data(), strengths.data(), colours[0], colours[1], colours[2], width,
                      height);
        ASSERT_EQ(out.size(), expected.size());
        int mismatches = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i] != expected[i] && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << i % std::size_t(width) << "," << i / std::size_t(width) << ": "
                              << std::hex << out[i] << " != " << expected[i];
        }
        EXPECT_EQ(mismatches, 0);
    }
}

} // namespace rasterizer_test
