#include "Q7/Instruments/BPCSequencerSwing.h"

#include <cmath>

namespace BPCSequencerSwing {

namespace {
constexpr float kPeriodBeats = 0.5f;
constexpr float kQuartersPerBeat = 4.0f;
} // namespace

float swingCurve(float x)
{
    const float r = std::fmod(x, kPeriodBeats); // truncating division: sign of x
    const int k = static_cast<int>(r * kQuartersPerBeat);
    if (k == 0)
        return (r * kSwingPeak) * kQuartersPerBeat;
    if (k == 1)
        return (1.0f - (r - 0.25f) * kQuartersPerBeat) * kSwingPeak;
    return 0.0f;
}

float swungPosition(float beats, float swing)
{
    return beats + swing * swingCurve(beats);
}

} // namespace BPCSequencerSwing
