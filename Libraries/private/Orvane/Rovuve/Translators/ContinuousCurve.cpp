#include "Rovuve/Translators/ContinuousCurve.h"

#include <algorithm>
#include <cmath>

namespace ContinuousCurve {

namespace {

float linearToNormalized(float lo, float hi, float u)
{
    if (lo == hi)
        return 0.0f;
    return (clampRange(u, lo, hi) - lo) / (hi - lo);
}

} // namespace

float toNormalized(int32_t curve, float lo, float hi, float u)
{
    float x = 0.0f;
    switch (curve) {
    case Bipolar:
        x = u > 0.0f ? u / (2.0f * hi) + 0.5f : (u - lo) / (-2.0f * lo);
        break;
    case Decibel:
        x = std::pow(10.0f, u / 20.0f);
        break;
    case SquareRootBipolar: {
        const float r = std::min(std::fabs(u) / hi, 1.0f);
        x = u < 0.0f ? 0.5f - 0.5f * std::sqrt(r) : 0.5f + 0.5f * std::sqrt(r);
        break;
    }
    case SquareRoot:
        x = lo == hi ? 0.0f : std::sqrt((clampRange(u, lo, hi) - lo) / (hi - lo));
        break;
    case Logarithmic:
        x = float(std::log(double(u) / double(lo)) / std::log(double(hi) / double(lo)));
        break;
    case GainWithHeadroom:
        x = float(std::log(double(u) / double(kHeadroomGainScale) + 1.0) / double(kHeadroomLogScale));
        break;
    case DecibelBelowMaximum:
        if (u <= kSilenceDecibels)
            x = 0.0f;
        else if (u > hi)
            x = 1.0f;
        else
            x = float(std::pow(10.0, (double(u) - double(hi)) / 20.0));
        break;
    case FaderGain:
        x = u > kFaderQuarterGain ? 20.0f * std::log10(u) / kFaderDecibelSpan + 1.0f
                                  : u / (4.0f * kFaderQuarterGain);
        break;
    case Linear:
    case Ratio:
    default:
        x = linearToNormalized(lo, hi, u);
        break;
    }
    return clampNormalized(x);
}

float toUnnormalized(int32_t curve, float lo, float hi, float x)
{
    switch (curve) {
    case Bipolar:
        return x <= 0.5f ? lo * (1.0f - 2.0f * x) : 2.0f * hi * (x - 0.5f);
    case Decibel:
        return 20.0f * std::log10(x);
    case SquareRootBipolar: {
        const float y = 2.0f * x - 1.0f;
        const float u = y * y * hi;
        return y < 0.0f ? -u : u;
    }
    case SquareRoot:
        return lo + (hi - lo) * x * x;
    case Logarithmic:
        return float(double(lo) * std::exp(double(x) * std::log(double(hi) / double(lo))));
    case GainWithHeadroom:
        return float((std::exp(double(kHeadroomLogScale) * double(x)) - 1.0) * double(kHeadroomGainScale));
    case DecibelBelowMaximum:
        return float(double(hi) + 20.0 * std::log10(std::max(double(x), kDecibelFloorGain)));
    case FaderGain:
        return x > 0.25f ? std::pow(10.0f, -(1.0f - x) * kFaderDecibelSpan / 20.0f)
                         : 4.0f * kFaderQuarterGain * x;
    case Linear:
    case Ratio:
    default:
        return lo + (hi - lo) * x;
    }
}

float roundToGrid(float u, float grid)
{
    if (!(grid > 0.0f))
        return u;
    return grid * std::floor(u / grid + 0.5f);
}

} // namespace ContinuousCurve
