#include "Rovuve/Audio/Dsp/ChannelMetronome.h"

#include <cmath>
#include <cstdint>

namespace {
constexpr double kHalfBeatsPerWholeNote = 8.0;
constexpr float kDecayBase = 7.0f;
constexpr float kDecayRange = 4.5f;
constexpr float kClickBaseHz = 250.0f;       // twice the lowest click frequency
constexpr float kPitchRange = 2.7725887f;    // ln 16
constexpr float kAccentPitchRange = 1.3863f; // ln 4

// Whether half-beat boundary a falls on a multiple of k half beats. A
// divisor of 0 (a signature finer than 8ths) counts every boundary, -1 none.
bool onGrid(int64_t a, int64_t k)
{
    if (k == 0)
        return true;
    if (k == -1)
        return false;
    return a % k == 0;
}
} // namespace

ChannelMetronome::ChannelMetronome()
{
    recomputeDerived();
}

double ChannelMetronome::tempo() const
{
    // A reference of our own keeps the record alive while the connector may
    // replace it.
    const std::shared_ptr<kiv::SyncInfo> info = connector() ? connector()->syncInfo : nullptr;
    return info ? info->tempo : 0.0;
}

void ChannelMetronome::setDecay(float v)
{
    decay = v;
    if (m_described)
        recomputeDerived();
}

void ChannelMetronome::setPitch(float v)
{
    pitch = v;
    if (m_described)
        recomputeDerived();
}

void ChannelMetronome::setAccentPitch(float v)
{
    accentPitch = v;
    if (m_described)
        recomputeDerived();
}

void ChannelMetronome::recomputeDerived()
{
    const float rate = ownStreamInfo().getSampleRate();
    if (!(rate > 0.0f))
        return;
    decayFactor = std::exp(-std::exp(kDecayBase - kDecayRange * decay) / rate);
    beatHalfPeriod = rate / (kClickBaseHz * std::exp(kPitchRange * pitch));
    barHalfPeriod = beatHalfPeriod * std::exp(-kAccentPitchRange * accentPitch);
}

bool ChannelMetronome::setStreamInfo(vxStreamInfo* info)
{
    const bool result = kiv::SyncableDspChain::setStreamInfo(info);
    m_described = true;
    recomputeDerived();
    return result;
}

// AUDIO THREAD
void ChannelMetronome::render(float** output, int32_t start, int32_t frames)
{
    float* left = output[0] + start;
    float* right = output[1] + start;
    for (int32_t i = 0; i < frames; ++i) {
        countdown -= 1.0f;
        if (countdown < 0.0f) {
            countdown += halfPeriod;
            amplitude = -amplitude * decayFactor;
        } else {
            amplitude *= decayFactor;
        }
        left[i] += amplitude;
        right[i] += amplitude;
    }
}

// AUDIO THREAD
void ChannelMetronome::process(int32_t, float**, int32_t, float** output, int32_t frames, int32_t*,
                               void* context)
{
    if (!on || frames <= 0)
        return;
    if (level < kSilentLevel) {
        amplitude = 0.0f;
        return;
    }
    const vxStreamInfo& info = ownStreamInfo();
    int32_t s = static_cast<int32_t>(reinterpret_cast<intptr_t>(context));
    int32_t n = frames;
    const double b = info.getBeatPosition();
    const double o = info.getCycleStart();
    const double beta = info.getBeatsPerSample();
    const double samplesPerBeat = info.getSamplesPerBeat();
    const double numerator = info.timeSignatureNumerator();
    const double denominator = info.timeSignatureDenominator();

    // Half-beat boundaries relative to the cycle start, one sample before
    // the block.
    const double u = 2.0 * (b - o - beta);
    const double v = std::trunc(u);
    double w = u - v;
    const bool wasNonNegative = w >= 0.0;
    if (w < 0.0)
        w += 1.0;
    const int64_t a = static_cast<int64_t>(v) + (wasNonNegative ? 1 : 0);
    const int64_t k = static_cast<int64_t>(kHalfBeatsPerWholeNote / denominator);
    const bool isBeat = onGrid(a, k);
    const int64_t untilBoundary =
        isBeat ? static_cast<int64_t>((1.0 - w) * 0.5 * samplesPerBeat) : int64_t(n) + 1;

    bool audible = std::fabs(amplitude) > kSilentLevel;
    if (int64_t(n) >= untilBoundary) {
        const int32_t m = static_cast<int32_t>(untilBoundary);
        if (audible && m > 0)
            render(output, s, m);
        const bool barStart =
            onGrid(a, static_cast<int64_t>(numerator / denominator * kHalfBeatsPerWholeNote));
        amplitude = (barStart ? 1.0f + accent : 1.0f - accent) * level;
        halfPeriod = barStart ? barHalfPeriod : beatHalfPeriod;
        countdown = halfPeriod;
        audible = std::fabs(amplitude) > kSilentLevel;
        n -= m;
        s += m;
    }
    if (audible && n > 0)
        render(output, s, n);
}
