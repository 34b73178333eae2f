#include "Rovuve/Audio/Dsp/ChannelLimiter.h"

#include "Rovuve/Audio/vxStreamInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
constexpr float kDenormalGuard = 1e-20f;
constexpr float kThresholdSnap = 7e-5f;
constexpr float kKneeSnap = 4e-5f;
constexpr float kMakeUpSnap = 5e-5f;
constexpr float kReleaseSnap = 1e-6f;
constexpr float kGainSnap = 1.3e-6f;
constexpr float kDefaultRate = 44100.0f;

float decayCoefficient(float ms, float rate)
{
    return std::exp(-1000.0f / (rate * ms));
}

float sanitized(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}
} // namespace

ChannelLimiter::ChannelLimiter()
{
    m_linToDbScale = 1.0f / (m_linToDbHigh - m_linToDbLow);
    for (int i = 0; i < kLinToDbEntries; ++i) {
        const double level =
            double(m_linToDbLow) + double(i) / kLinToDbLast * double(m_linToDbHigh - m_linToDbLow);
        m_linToDb[i] = float(20.0 * std::log10(level));
    }
    for (int j = 0; j < kDbToLinEntries; ++j)
        m_dbToLin[j] = float(std::pow(10.0, double(j) * 10.0 / kDbToLinLast - 5.0));
    computeTimeConstants(kDefaultRate);
    releaseTarget = m_releaseOneMinus;
    deriveLevels();
}

float ChannelLimiter::dbFromLinear(float linear) const
{
    float index = (linear - m_linToDbLow) * m_linToDbScale * float(kLinToDbLast);
    index = std::clamp(index, 0.0f, float(kLinToDbLast));
    const int i = static_cast<int>(index);
    const float frac = index - float(i);
    return m_linToDb[i] + frac * (m_linToDb[i + 1] - m_linToDb[i]);
}

float ChannelLimiter::linearFromDb(float db) const
{
    float index = kDbToLinCentre + kDbToLinPerDb * db;
    index = std::clamp(index, 0.0f, float(kDbToLinLast));
    const int i = static_cast<int>(index);
    const float frac = index - float(i);
    return m_dbToLin[i] + frac * (m_dbToLin[i + 1] - m_dbToLin[i]);
}

void ChannelLimiter::computeTimeConstants(float rate)
{
    m_rate = rate;
    m_envelopeDecay = decayCoefficient(m_envelopeReleaseMs, rate);
    const int32_t d = std::max<int32_t>(1, static_cast<int32_t>(m_holdMs * 0.001f * rate));
    int32_t bits = 0;
    while ((d >> bits) != 0)
        ++bits;
    m_holdBits = bits;
    m_holdReset = (int32_t(1) << bits) - d;
    m_holdCounter = m_holdReset;
    m_attack = decayCoefficient(m_attackMs, rate);
    m_releaseOneMinus = 1.0f - decayCoefficient(releaseMs, rate);
}

void ChannelLimiter::deriveLevels()
{
    const float knee = std::max(softKnee, kMinimumKneeDb);
    m_thresholdLinear = linearFromDb(threshold);
    m_makeUpLinear = linearFromDb(makeUpGain);
    m_kneeLowLinear = linearFromDb(threshold - knee);
    m_kneeHighLinear = linearFromDb(threshold + knee);
    m_kneeQuadratic = -0.25f / knee;
    m_kneeLinear = -0.5f;
    m_kneeConstant = makeUpGain - 0.25f * knee;
}

bool ChannelLimiter::setStreamInfo(vxStreamInfo* info)
{
    kiv::Dsp::setStreamInfo(info);
    const float rate = m_sampleRate > 0.0f ? m_sampleRate : kDefaultRate;
    m_delayLength =
        std::clamp(static_cast<int32_t>(kLookaheadMs * 0.001f * rate), int32_t(1), kMaxDelayFrames);
    std::memset(m_delay, 0, sizeof(m_delay));
    m_writeIndex = 0;
    envelope = 0.0f;
    computeTimeConstants(rate);
    releaseTarget = m_releaseOneMinus;
    gain = 1.0f;
    return true;
}

void ChannelLimiter::setReleaseMs(float ms)
{
    releaseMs = ms;
    releaseTarget = 1.0f - decayCoefficient(ms, m_rate);
    changing = true;
}

void ChannelLimiter::setEnabled(bool on)
{
    if (on && !enabled) {
        envelope = 0.0f;
        threshold = 0.0f;
        makeUpGain = 0.0f;
        softKnee = 0.1f;
        m_holdCounter = m_holdReset;
    }
    enabled = on;
    changing = true;
}

float ChannelLimiter::targetGain() const
{
    if (envelope < m_kneeLowLinear)
        return m_makeUpLinear;
    if (envelope > m_kneeHighLinear)
        return m_makeUpLinear * m_thresholdLinear / envelope;
    const float y = dbFromLinear(envelope) - threshold;
    return linearFromDb(m_kneeConstant + y * (m_kneeLinear + y * m_kneeQuadratic));
}

// AUDIO THREAD
// The oldest frame is read before its slot is overwritten, so the delay is
// exactly delayLength frames.
void ChannelLimiter::passFrame(float& left, float& right)
{
    const float oldLeft = m_delay[0][m_writeIndex];
    const float oldRight = m_delay[1][m_writeIndex];
    m_delay[0][m_writeIndex] = sanitized(left);
    m_delay[1][m_writeIndex] = sanitized(right);
    if (++m_writeIndex >= m_delayLength)
        m_writeIndex = 0;
    left = oldLeft * gain;
    right = oldRight * gain;
}

// AUDIO THREAD
void ChannelLimiter::limitFrame(float& left, float& right)
{
    const float x = std::max(std::fabs(sanitized(left)), std::fabs(sanitized(right)));
    if (x >= envelope) {
        envelope = x;
        m_holdCounter = m_holdReset;
    } else {
        const int32_t h = m_holdCounter;
        if ((h >> m_holdBits) != 0)
            envelope *= m_envelopeDecay; // the counter stays put once the hold has run out
        else
            m_holdCounter = h + 1;
        envelope += kDenormalGuard;
    }
    const float t = targetGain();
    if (t <= gain)
        gain = m_attack * gain + (1.0f - m_attack) * t;
    else {
        const float m = 1.0f - m_releaseOneMinus;
        gain = m * gain + m_releaseOneMinus * t;
    }
    passFrame(left, right);
}

// AUDIO THREAD
void ChannelLimiter::process(int32_t, float** input, int32_t, float** output, int32_t frames, int32_t* flags,
                             void* context)
{
    if (frames <= 0)
        return;
    const int32_t first = static_cast<int32_t>(reinterpret_cast<intptr_t>(context));
    const bool silentInput = flags && (*flags & kFlagInputSilent);
    if (!silentInput) {
        m_intervalPosition = m_intervalLength;
        if (flags)
            *flags &= ~kFlagOutputSilent;
    } else if (m_intervalPosition > 0) {
        m_intervalPosition -= frames;
        *flags &= ~kFlagOutputSilent;
    } else {
        *flags |= kFlagOutputSilent;
        if (!changing)
            return;
    }

    float* inL = input[0] + first;
    float* inR = input[1] + first;
    float* outL = output[0] + first;
    float* outR = output[1] + first;

    if (!enabled) {
        float step = 0.0f;
        if (changing) {
            changing = false;
            step = (1.0f - gain) * m_smoothingStep;
            if (std::fabs(step) < kGainSnap) {
                gain = 1.0f;
                step = 0.0f;
            } else {
                changing = true;
            }
        }
        for (int32_t i = 0; i < frames; ++i) {
            gain += step;
            float l = inL[i], r = inR[i];
            passFrame(l, r);
            outL[i] = l;
            outR[i] = r;
        }
        return;
    }

    if (!changing) {
        for (int32_t i = 0; i < frames; ++i) {
            float l = inL[i], r = inR[i];
            limitFrame(l, r);
            outL[i] = l;
            outR[i] = r;
        }
        return;
    }

    changing = false;
    auto stepOf = [&](float target, float& current, float snap) {
        const float step = (target - current) * m_smoothingStep;
        if (std::fabs(step) < snap) {
            current = target;
            return 0.0f;
        }
        changing = true;
        return step;
    };
    const float thresholdStep = stepOf(thresholdTarget, threshold, kThresholdSnap);
    const float kneeStep = stepOf(softKneeTarget, softKnee, kKneeSnap);
    const float makeUpStep = stepOf(makeUpTarget, makeUpGain, kMakeUpSnap);
    const float releaseStep = stepOf(releaseTarget, m_releaseOneMinus, kReleaseSnap);
    deriveLevels();
    for (int32_t i = 0; i < frames; ++i) {
        threshold += thresholdStep;
        softKnee += kneeStep;
        makeUpGain += makeUpStep;
        m_releaseOneMinus += releaseStep;
        deriveLevels();
        float l = inL[i], r = inR[i];
        limitFrame(l, r);
        outL[i] = l;
        outR[i] = r;
    }
    shownGain.store(gain, std::memory_order_relaxed);
}
