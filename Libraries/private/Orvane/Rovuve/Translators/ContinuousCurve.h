#pragma once

// The mappings between the normalised value (0..1) of a continuous control and
// its value in the control's own unit, one per curve code.
//
// Threads: any; pure functions. Never allocate, never throw, never loop
// without bound (audio and controller threads call them).

#include <cstdint>

namespace ContinuousCurve {

enum Code : int32_t {
    Linear = 0,
    Bipolar = 1,
    Decibel = 2,
    Ratio = 3,
    SquareRootBipolar = 4,
    SquareRoot = 5,
    Logarithmic = 6,
    GainWithHeadroom = 7,
    DecibelBelowMaximum = 8,
    FaderGain = 9,
};

// Gain of -14 dB: the fader-gain curve puts it at a quarter of the travel.
constexpr float kFaderQuarterGain = 0.19952623f;
constexpr float kFaderDecibelSpan = 18.666666f;
constexpr float kHeadroomGainScale = 0.044282302f;
constexpr float kHeadroomLogScale = 4.515f;
// Levels at or below this many dB map to 0 on the below-maximum curve.
constexpr float kSilenceDecibels = -200.0f;
constexpr double kDecibelFloorGain = 1e-10;

// Clamps into [lo, hi]; lo wins when lo > hi (nothing orders the range).
inline float clampRange(float u, float lo, float hi)
{
    if (u > hi)
        u = hi;
    if (u < lo)
        u = lo;
    return u;
}

// Above 1 gives 1, above 0 stays, anything else (0, negative, NaN) gives 0.
inline float clampNormalized(float x)
{
    if (x > 1.0f)
        return 1.0f;
    if (x > 0.0f)
        return x;
    return 0.0f;
}

// Unnormalised to normalised, clamped to 0..1. A code outside the table
// behaves as linear.
float toNormalized(int32_t curve, float minimum, float maximum, float u);

// Normalised to unnormalised, without grid rounding.
float toUnnormalized(int32_t curve, float minimum, float maximum, float x);

// Nearest multiple of grid, halves upward; unchanged when grid <= 0.
float roundToGrid(float u, float grid);

} // namespace ContinuousCurve
