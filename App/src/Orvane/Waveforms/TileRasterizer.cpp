#include "Orvane/Waveforms/TileRasterizer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBands = 3;
constexpr int kChannels = 4; // red, green, blue, alpha

inline uint32_t mul8(uint32_t a, uint32_t b)
{
    return (a * b) >> 8;
}

// The pixel of one column for one combination of covered bands (bit i set:
// band i covered). A band's colour does not depend on the row, so the eight
// combinations are all a column can show.
uint32_t combinePixel(const uint32_t colours[kBands][kChannels], unsigned covered)
{
    uint32_t m[kBands];
    for (int i = 0; i < kBands; ++i)
        m[i] = (covered & (1u << i)) ? colours[i][3] : 0;
    // High over mid over low.
    const uint32_t k = std::min<uint32_t>(mul8(m[1], m[2]) + 1 + 255 - m[1] - m[2], 255);
    const uint32_t w[kBands] = {mul8(k, m[0]), mul8(m[1], 255 - m[2]), m[2]};
    uint32_t out[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
        uint32_t sum = 0;
        for (int i = 0; i < kBands; ++i)
            sum += mul8(w[i], colours[i][ch]);
        out[ch] = sum & 0xff; // sums of bytes wrap
    }
    return (out[3] << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
}

} // namespace

uint32_t tileRowThreshold(int r, int height)
{
    const float t = std::fabs((float(r) * (1.0f / float(height)) - 0.5f) * 2.0f) * 255.0f;
    return static_cast<uint32_t>(t);
}

void rasterizeTile(uint32_t* destination, const uint32_t* heights, const uint32_t* strengths,
                   const TileBandColours& low, const TileBandColours& mid, const TileBandColours& high, int width,
                   int height)
{
    if (width <= 0 || height <= 0)
        return;
    const TileBandColours* bands[kBands] = {&low, &mid, &high};
    // Per column: the band heights and the eight pixels the column can show.
    // The source rows are read once per column instead of once per row.
    constexpr int kColumnsPerStep = 8;
    for (int x0 = 0; x0 < width; x0 += kColumnsPerStep) {
        const int columns = std::min(kColumnsPerStep, width - x0);
        uint32_t bandHeight[kColumnsPerStep][kBands];
        uint32_t shown[kColumnsPerStep][1 << kBands];
        for (int c = 0; c < columns; ++c) {
            const uint32_t h = heights[x0 + c];
            const uint32_t s = strengths[x0 + c];
            uint32_t colours[kBands][kChannels];
            for (int i = 0; i < kBands; ++i) {
                bandHeight[c][i] = (h >> (8 * i)) & 0xff;
                const uint32_t strength = (s >> (8 * i)) & 0xff;
                for (int ch = 0; ch < kChannels; ++ch)
                    colours[i][ch] = (mul8(255 - strength, bands[i]->height[ch]) +
                                      mul8(strength, bands[i]->strength[ch])) &
                                     0xff;
            }
            for (unsigned covered = 0; covered < (1u << kBands); ++covered)
                shown[c][covered] = combinePixel(colours, covered);
        }
        for (int row = 0; row < height; ++row) {
            const uint32_t t = tileRowThreshold(height - row, height);
            uint32_t* out = destination + std::size_t(row) * std::size_t(width) + x0;
            for (int c = 0; c < columns; ++c) {
                const unsigned covered = unsigned(bandHeight[c][0] > t) | (unsigned(bandHeight[c][1] > t) << 1) |
                                         (unsigned(bandHeight[c][2] > t) << 2);
                out[c] = shown[c][covered];
            }
        }
    }
}
