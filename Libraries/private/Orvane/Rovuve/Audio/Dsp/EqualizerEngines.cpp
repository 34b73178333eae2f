#include "Rovuve/Audio/Dsp/EqualizerEngines.h"

#include "Rovuve/Audio/Dsp/Biquad.h"

#include <cmath>

namespace djeq {

const std::array<int32_t, kCrossoverCount> kLowCrossoversHz = {100, 110, 130, 140, 160, 180, 200, 220, 250, 280,
                                                               320, 360, 400, 450, 500, 560, 630, 710, 800};

void Df1State::repair()
{
    if (!std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(y1) || !std::isfinite(y2))
        x1 = x2 = y1 = y2 = 0.0f;
}

namespace {

constexpr double kIsolateQ = 0.5;
constexpr int32_t kHighCrossoverScale = 10;

Df1Coefficients toDf1(const kivFilter::Coefficients& c)
{
    return {c.b0, c.b1, c.b2, -c.a1, -c.a2};
}

// The four crossover tables, built once before main for 44.1 kHz.
struct IsolateTables
{
    Df1Coefficients lowLowpass[kCrossoverCount];
    Df1Coefficients lowHighpass[kCrossoverCount];
    Df1Coefficients highLowpass[kCrossoverCount];
    Df1Coefficients highHighpass[kCrossoverCount];

    IsolateTables()
    {
        constexpr double twoPi = 6.283185307179586;
        for (int i = 0; i < kCrossoverCount; ++i) {
            const double low = twoPi * kLowCrossoversHz[i] / kEqDesignRate;
            const double high = twoPi * kLowCrossoversHz[i] * kHighCrossoverScale / kEqDesignRate;
            lowLowpass[i] = toDf1(kivFilter::rbjLowpass(low, kIsolateQ));
            lowHighpass[i] = toDf1(kivFilter::rbjHighpass(low, kIsolateQ));
            highLowpass[i] = toDf1(kivFilter::rbjLowpass(high, kIsolateQ));
            highHighpass[i] = toDf1(kivFilter::rbjHighpass(high, kIsolateQ));
        }
    }
};

const IsolateTables& isolateTables()
{
    static const IsolateTables tables;
    return tables;
}
// Touch the tables during static initialisation so the audio thread never builds them.
[[maybe_unused]] const IsolateTables& kIsolateTablesAtStart = isolateTables();

int crossoverIndex(int32_t hz, int32_t scale)
{
    for (int i = 0; i < kCrossoverCount; ++i)
        if (kLowCrossoversHz[i] * scale == hz)
            return i;
    return -1;
}

} // namespace

IsolateEqualizerEngine::IsolateEqualizerEngine()
{
    loadBand(LowLowpass, lowCrossover);
    loadBand(LowHighpass, lowCrossover);
    loadBand(HighLowpass, highCrossover);
    loadBand(HighHighpass, highCrossover);
    gainLow.reset(0.0f);
    gainMid.reset(0.0f);
    gainHigh.reset(0.0f);
}

void IsolateEqualizerEngine::setGains(float low, float mid, float high)
{
    gainLow.setTarget(low);
    gainMid.setTarget(mid);
    gainHigh.setTarget(high);
}

bool IsolateEqualizerEngine::loadBand(int band, int32_t crossoverHz)
{
    const bool highSplit = band == HighLowpass || band == HighHighpass;
    const int i = crossoverIndex(crossoverHz, highSplit ? kHighCrossoverScale : 1);
    if (i < 0 || band < 0 || band > 3)
        return false;
    const IsolateTables& t = isolateTables();
    const Df1Coefficients* table[4] = {t.lowLowpass, t.lowHighpass, t.highLowpass, t.highHighpass};
    bands[band].c = table[band][i];
    return true;
}

bool IsolateEqualizerEngine::setLowCrossover(int32_t hz)
{
    if (crossoverIndex(hz, 1) < 0)
        return false;
    lowCrossover = hz;
    return loadBand(LowLowpass, hz) && loadBand(LowHighpass, hz);
}

bool IsolateEqualizerEngine::setHighCrossover(int32_t hz)
{
    if (crossoverIndex(hz, kHighCrossoverScale) < 0)
        return false;
    highCrossover = hz;
    return loadBand(HighLowpass, hz) && loadBand(HighHighpass, hz);
}

// AUDIO THREAD
void IsolateEqualizerEngine::process(float** input, float** output, int32_t frames)
{
    for (int32_t f = 0; f < frames; ++f) {
        gainLow.tick();
        gainMid.tick();
        gainHigh.tick();
        const float gl = gainLow.current();
        const float gm = gainMid.current();
        const float gh = gainHigh.current();
        for (int ch = 0; ch < 2; ++ch) {
            const float x = input[ch][f];
            const float low = bands[LowLowpass].state[ch].run(bands[LowLowpass].c, x);
            const float above = bands[LowHighpass].state[ch].run(bands[LowHighpass].c, x);
            const float mid = bands[HighLowpass].state[ch].run(bands[HighLowpass].c, above);
            const float high = bands[HighHighpass].state[ch].run(bands[HighHighpass].c, x);
            // The mid band enters inverted so that the three bands sum flat.
            output[ch][f] = gl * low + gh * high - gm * mid;
        }
    }
    for (Df1Band& b : bands)
        for (Df1State& s : b.state)
            s.repair();
}

// -------------------------------------------------------------------- Norm

namespace {
constexpr double kNormPi = 3.141592;            // as the stored designs were made
constexpr double kNormQ = 1.0 / 1.4285715;      // 0.7

// Bilinear transform of s² + (k/Q)s + k² with prewarped k.
void section(double k, double out[3])
{
    out[0] = 1.0 + k / kNormQ + k * k;
    out[1] = 2.0 * (k * k - 1.0);
    out[2] = 1.0 - k / kNormQ + k * k;
}
} // namespace

Df1Coefficients normShelf(bool lowShelf, float frequency, float gainDb, float rate)
{
    const double k = std::tan(frequency * kNormPi / rate);
    const double a = std::pow(10.0, std::fabs(gainDb) / 40.0);
    const bool boost = gainDb >= 0.0f;
    double zeros[3], poles[3];
    double scale = 1.0;
    if (lowShelf) {
        // DC gain (k/(k/A))² = A², Nyquist 1.
        section(boost ? k : k / a, zeros);
        section(boost ? k / a : k, poles);
    } else {
        // Zeros at k, poles at kA give DC 1/A²; the scale moves that to Nyquist.
        section(boost ? k : k * a, zeros);
        section(boost ? k * a : k, poles);
        scale = boost ? a * a : 1.0 / (a * a);
    }
    const double n = 1.0 / poles[0];
    Df1Coefficients c;
    c.b0 = static_cast<float>(scale * zeros[0] * n);
    c.b1 = static_cast<float>(scale * zeros[1] * n);
    c.b2 = static_cast<float>(scale * zeros[2] * n);
    c.a1 = static_cast<float>(-poles[1] * n);
    c.a2 = static_cast<float>(-poles[2] * n);
    return c;
}

NormEqualizerEngine::NormEqualizerEngine()
{
    for (int b = 0; b < kBands; ++b) {
        gains[b].reset(0.0f);
        designBand(b);
    }
}

void NormEqualizerEngine::setBandGain(int band, float db)
{
    if (band >= 0 && band < kBands)
        gains[band].setTarget(db);
}

void NormEqualizerEngine::designBand(int band)
{
    bands[band].c = normShelf(band == 0, frequencies[band], gains[band].current(), designRate);
}

// AUDIO THREAD
void NormEqualizerEngine::process(float** input, float** output, int32_t frames)
{
    for (int32_t f = 0; f < frames; ++f) {
        for (int b = 0; b < kBands; ++b) {
            if (!gains[b].settled() || !gains[b].isIdle()) {
                gains[b].tick();
                designBand(b);
            }
        }
        for (int ch = 0; ch < 2; ++ch) {
            float x = input[ch][f];
            for (int b = 0; b < kBands; ++b)
                x = bands[b].state[ch].run(bands[b].c, x);
            output[ch][f] = x;
        }
    }
    for (Df1Band& b : bands)
        for (Df1State& s : b.state)
            s.repair();
}

} // namespace djeq
