#include "Fader.h"

#include <cmath>

namespace djfx {

namespace {

// Trim knob in dB per position; position 0 is silence.
constexpr float kTrimDb[TrimCurveProvider::kPositions] = {
    0.0f, -77, -74, -72, -70, -67, -64, -62, -60, -57, -54, -52, -50, -48, -46, -43,
    -40, -38, -36, -33, -30, -29, -28, -26, -24, -23, -22, -20.5f, -19, -18.5f, -18, -17,
    -16, -15, -14, -13, -12, -11.5f, -11, -10.5f, -10, -9.5f, -9, -8.5f, -8, -7.5f, -7, -6.5f,
    -6, -5.5f, -5, -4.5f, -4, -3.75f, -3.5f, -3.25f, -3, -2.5f, -2, -1.75f, -1.5f, -1, -0.5f, -0.1667f,
    0.0625f, 0.1875f, 0.3125f, 0.4375f, 0.5625f, 0.6875f, 0.8125f, 0.9375f, 1.0625f, 1.1875f, 1.3125f, 1.4375f,
    1.625f, 1.875f, 2.125f, 2.375f,
    2.5625f, 2.6875f, 2.875f, 3.125f, 3.375f, 3.625f, 3.8125f, 3.9375f, 4.125f, 4.375f, 4.625f, 4.875f, 5.125f,
    5.375f, 5.625f, 5.875f,
    6.125f, 6.375f, 6.625f, 6.875f, 7.125f, 7.375f, 7.625f, 7.875f, 8.1875f, 8.5625f, 8.8125f, 8.9375f, 9.625f,
    9.875f, 10.25f, 10.75f,
    11.25f, 11.75f, 12.25f, 12.75f, 13.25f, 13.75f, 14.25f, 14.75f, 15.25f, 15.75f, 16.25f, 16.75f, 17.25f,
    17.75f, 18.5f, 19.5f};

struct TrimTable
{
    float gains[TrimCurveProvider::kPositions];
    TrimTable()
    {
        gains[0] = 0.0f;
        for (int i = 1; i < TrimCurveProvider::kPositions; ++i)
            gains[i] = static_cast<float>(std::pow(10.0, kTrimDb[i] / 20.0));
    }
};

const TrimTable kTrimTable; // built before main; the audio thread only reads it

} // namespace

const float* TrimCurveProvider::table()
{
    return kTrimTable.gains;
}

float TrimCurveProvider::curve(int position)
{
    return kTrimTable.gains[position] * kHeadroom;
}

} // namespace djfx
