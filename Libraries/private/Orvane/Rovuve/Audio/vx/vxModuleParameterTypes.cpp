#include "Rovuve/Audio/vx/vxModuleParameterTypes.h"

#include "kivUtils/CLocaleNumbers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kModCap = vxParameterType::kTextCapacity;

float clampUnit(double x)
{
    return static_cast<float>(x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x));
}

void putText(char* buffer, const char* text)
{
    kiv::formatC(buffer, kModCap, "%s", text ? text : "");
}

bool scanFloat(const char* text, float& v)
{
    return kiv::readFloatC(text, v);
}

// Normalised positions above which a few types switch to a limit text.
constexpr float kLimitTextFrom = 0.99f;

} // namespace

// ----------------------------------------------------------------- LFO rate

vxParameterTypeLfoRate::vxParameterTypeLfoRate(const char* format_, const char* unit_, float minimum_,
                                               float maximum_)
    : vxParameterTypeLfoRate(format_, unit_, minimum_, maximum_, 2.0f * (1.0f - minimum_),
                             4.0f * (maximum_ - 1.0f - (1.0f - minimum_)))
{
}

vxParameterTypeLfoRate::vxParameterTypeLfoRate(const char* format_, const char* unit_, float minimum_,
                                               float maximum_, float a_, float b_)
    : vxParameterTypeFloat(format_, unit_, minimum_, maximum_), a(a_), b(b_)
{
}

float vxParameterTypeLfoRate::normalizedToValue(float x) const
{
    const float y = x - 0.5f;
    if (y < 0.0f)
        return 1.0f + a * y;
    return 1.0f + a * y + b * y * y;
}

void vxParameterTypeLfoRate::valueToString(char* buffer, float x) const
{
    const double v = normalizedToValue(x);
    kiv::formatC(buffer, kModCap, v < 9.95 ? "%.2f" : "%.1f", v);
}

float vxParameterTypeLfoRate::valueToNormalized(const char* text, float current) const
{
    float v = 0.0f;
    if (!scanFloat(text, v))
        return current;
    if (v < 1.0f)
        return clampUnit(0.5 + (v - 1.0) / a);
    if (v > maximum)
        return 1.0f;
    // Upper half: solve 1 + a*y + b*y^2 = v; three Newton steps from the
    // linear guess are plenty for a display parser.
    double y = (v - 1.0) / (a + 0.5 * b);
    for (int i = 0; i < 3; ++i) {
        const double f = 1.0 + a * y + b * y * y - v;
        const double slope = a + 2.0 * b * y;
        if (slope == 0.0)
            break;
        y -= f / slope;
    }
    return clampUnit(0.5 + y);
}

// ----------------------------------------------------------------- Lin dB

float vxParameterTypeLin_dB::normalizedToValue(float x) const
{
    if (x < 1e-20f)
        return -200.0f;
    return static_cast<float>(maximum + 20.0 * std::log10(static_cast<double>(x)));
}

float vxParameterTypeLin_dB::dbToNormalized(float db) const
{
    if (db < minimum)
        return 0.0f;
    if (db > maximum)
        db = maximum;
    return clampUnit(std::pow(10.0, (static_cast<double>(db) - maximum) * 0.05));
}

// ------------------------------------------------------------ small texts

void vxParameterTypeModSourceMix::valueToString(char* buffer, float x) const
{
    const int n = static_cast<int>(100.0f * x + 0.5f);
    kiv::formatC(buffer, kModCap, "%d:%d", 100 - n, n);
}

void vxParameterTypeModSourceMix::unitString(char* buffer, float) const
{
    putText(buffer, "");
}

void ModMatrixRow::vxParameterTypeExpInf::valueToString(char* buffer, float x) const
{
    if (x >= kLimitTextFrom)
        putText(buffer, "inf");
    else
        vxParameterTypeExp::valueToString(buffer, x);
}

void ModMatrixRow::vxParameterTypeExpInf::unitString(char* buffer, float x) const
{
    if (x >= kLimitTextFrom)
        putText(buffer, "");
    else
        vxParameterTypeExp::unitString(buffer, x);
}

void vxParameterTypeVacuumWave::valueToString(char* buffer, float x) const
{
    const int n = static_cast<int>(300.0f * x + 0.5f);
    if (n <= 0) {
        putText(buffer, format);
    } else if (n < 100) {
        // Blend of the first shape and saw: name the larger share.
        if (n <= 50)
            kiv::formatC(buffer, kModCap, "%d%% %s", 100 - n, format ? format : "");
        else
            kiv::formatC(buffer, kModCap, "%d%% Saw", n);
    } else if (n == 100) {
        putText(buffer, "Saw");
    } else if (n < 200) {
        if (n <= 150)
            kiv::formatC(buffer, kModCap, "%d%% Saw", 200 - n);
        else
            kiv::formatC(buffer, kModCap, "%d%% Sqr", n - 100);
    } else if (n == 200) {
        putText(buffer, "Square");
    } else if (n >= 300) {
        putText(buffer, "1% Pulse");
    } else {
        kiv::formatC(buffer, kModCap, "%d%% Pulse", 50 - (n - 200) / 2);
    }
}

float vxParameterTypeWarpedExp::normalizedToValue(float x) const
{
    const double y = 2.0 * x - 1.0;
    return static_cast<float>(minimum * std::exp(logRange * 0.5 * (1.0 + y * std::fabs(y))));
}

float vxParameterTypeWarpedExp::valueToNormalized(const char* text, float current) const
{
    // Parse as a plain exponential type, then undo the S-shaped taper.
    const float marker = -1.0f;
    const float r = vxParameterTypeExp::valueToNormalized(text, marker);
    if (r == marker)
        return current;
    const double d = 2.0 * r - 1.0;
    const double sign = d < 0.0 ? -1.0 : 1.0;
    return clampUnit(0.5 * (1.0 + sign * std::sqrt(std::fabs(d))));
}

// ------------------------------------------------------------- delay times

namespace {
constexpr double kWholeSecondFromMs = 999.5;
} // namespace

void vxParameterTypeDelayTime::writeMilliseconds(char* buffer, float ms) const
{
    if (ms < kWholeSecondFromMs)
        kiv::formatC(buffer, kModCap, "%.0f", static_cast<double>(ms));
    else
        kiv::formatC(buffer, kModCap, "%.2f", ms * 0.001);
}

void vxParameterTypeDelayTime::valueToString(char* buffer, float x) const
{
    writeMilliseconds(buffer, normalizedToValue(x));
}

void vxParameterTypeDelayTime::unitString(char* buffer, float x) const
{
    putText(buffer, x < 0.5f ? unit : "s");
}

void ParameterInfoDelayTime::valueToString(char* buffer, float x) const
{
    float half = 0.5f * normalizedToValue(x);
    if (half < 1.5f)
        half = 1.0f;
    writeMilliseconds(buffer, half);
}

vxParameterTypeDelay::vxParameterTypeDelay(const char* format_, const char* unit_, float minimum_, float maximum_,
                                           bool tempoSynced_, bool squared_)
    : vxParameterTypeFloat(format_, unit_, minimum_, maximum_), tempoSynced(tempoSynced_ ? 1 : 0),
      squaredTaper(squared_ ? 1 : 0)
{
}

float vxParameterTypeDelay::normalizedToValue(float x) const
{
    if (!tempoSynced && squaredTaper)
        return maximum * x * x;
    return maximum * x;
}

void vxParameterTypeDelay::valueToString(char* buffer, float x) const
{
    const double v = normalizedToValue(x);
    if (tempoSynced)
        kiv::formatC(buffer, kModCap, "%.2f", v);
    else if (v < 0.9995)
        kiv::formatC(buffer, kModCap, "%.0f", v * 1000.0);
    else
        kiv::formatC(buffer, kModCap, "%.2f", v);
}

void vxParameterTypeDelay::unitString(char* buffer, float x) const
{
    if (tempoSynced)
        putText(buffer, "/16th");
    else
        putText(buffer, normalizedToValue(x) < 0.9995f ? " ms" : " s");
}

float vxParameterTypeDelay::valueToNormalized(const char* text, float current) const
{
    float v = 0.0f;
    if (!scanFloat(text, v))
        return current;
    if (v > maximum)
        v *= 0.001f;
    if (v <= 0.0f)
        return 0.0f;
    const double r = v / maximum;
    return clampUnit((!tempoSynced && squaredTaper) ? std::sqrt(r) : r);
}

void vxParameterTypeDelayRatio::valueToString(char* buffer, float x) const
{
    if (x > 0.5f)
        kiv::formatC(buffer, kModCap, "100:%.0f", 150.0 - 100.0 * x);
    else
        kiv::formatC(buffer, kModCap, "%.0f:100", 100.0 * x + 50.0);
}

// ------------------------------------------------------------- dynamics

namespace {
constexpr float kRatioColonFrom = 0.906f;
constexpr double kRatioInverseScale = 1.010101; // 1 / 0.99
} // namespace

void vxParameterTypeRatioDyn3::valueToString(char* buffer, float x) const
{
    kiv::formatC(buffer, kModCap, format ? format : "%.1f", 1.0 / (1.0 - 0.99 * x));
}

float vxParameterTypeRatioDyn3::valueToNormalized(const char* text, float current) const
{
    float r = 0.0f;
    if (!scanFloat(text, r))
        return current;
    if (r <= 1.0f)
        return 0.0f;
    return clampUnit((1.0 - 1.0 / r) * kRatioInverseScale);
}

void vxParameterTypeCompressorRatio::valueToString(char* buffer, float x) const
{
    if (x > kRatioColonFrom)
        kiv::formatC(buffer, kModCap, "%.0f:1", 1.0 / (1.0 - 0.99 * x));
    else
        vxParameterTypeRatioDyn3::valueToString(buffer, x);
}

void vxParameterTypeLoHiBal::valueToString(char* buffer, float x) const
{
    kiv::formatC(buffer, kModCap, "%.0f:%.0f", 100.0 * x, 100.0 - 100.0 * x);
}

void vxParameterTypeW2RevT::valueToString(char* buffer, float x) const
{
    if (x > kLimitTextFrom)
        putText(buffer, "+inf");
    else
        kiv::formatC(buffer, kModCap, format ? format : "%.2f", (x + 0.45) / (1.0 - x));
}

float vxParameterTypeW2RevT::valueToNormalized(const char* text, float current) const
{
    float v = 0.0f;
    if (!scanFloat(text, v))
        return current;
    return clampUnit((v - 0.45) / (v + 1.0));
}

namespace {
// The talk box's vowel names, in filter order.
const char* const kVowelNames[13] = {"A", "AE", "E", "EH", "I", "IH", "O", "OH", "OO", "U", "UH", "ER", "M"};
} // namespace

void vxParameterTypeVowel::valueToString(char* buffer, float x) const
{
    int i = static_cast<int>(12.9f * x);
    i = i < 0 ? 0 : (i > 12 ? 12 : i);
    putText(buffer, kVowelNames[i]);
}

void vxParameterTypeQ::valueToString(char* buffer, float x) const
{
    kiv::formatC(buffer, kModCap, format ? format : "%.2f", 1.0 / (2.0 - 1.9 * x));
}

float vxParameterTypeQ::valueToNormalized(const char* text, float current) const
{
    float q = 0.0f;
    if (!scanFloat(text, q))
        return current;
    if (q <= 0.5f)
        return 0.0f;
    return clampUnit((2.0 - 1.0 / q) / 1.9);
}

void vxParameterTypeFbkDel::valueToString(char* buffer, float x) const
{
    if (x > kLimitTextFrom)
        putText(buffer, "Linked");
    else
        vxParameterTypeExp::valueToString(buffer, x);
}

void vxParameterTypeWidthAllpass::valueToString(char* buffer, float x) const
{
    if (x > kLimitTextFrom)
        putText(buffer, "");
    else
        vxParameterTypeExp::valueToString(buffer, x);
}

void vxParameterTypeWidthAllpass::unitString(char* buffer, float x) const
{
    if (x > kLimitTextFrom)
        putText(buffer, "Off");
    else
        vxParameterTypeExp::unitString(buffer, x);
}
