// The vector routine that draws one supersampled waveform tile from its two
// source rows (band heights and band colour strengths, one pixel per column).
//
// Threads: any; pure function of its arguments. Never allocates.
#pragma once

#include <cstdint>

// One band's two colours, 8 bytes: the height colour's red, green, blue,
// alpha, then the strength colour's red, green, blue, alpha.
struct TileBandColours
{
    uint8_t height[4];
    uint8_t strength[4];
};

// The coverage threshold of a destination row: r runs from `height` (top row)
// down to 1 (bottom row). 255 at the edges, near 0 in the middle.
uint32_t tileRowThreshold(int r, int height);

// Draws width x height premultiplied ARGB pixels (rows consecutive, width * 4
// bytes each). Band i of a source pixel is its byte i (the blue, green and red
// components of the 32-bit value); bands low, mid, high. Every product of two
// 8-bit values is shifted right by 8, never divided by 255.
void rasterizeTile(uint32_t* destination, const uint32_t* heights, const uint32_t* strengths,
                   const TileBandColours& low, const TileBandColours& mid, const TileBandColours& high, int width,
                   int height);
