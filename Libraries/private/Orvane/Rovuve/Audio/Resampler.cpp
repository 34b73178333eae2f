#include "Rovuve/Audio/Resampler.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kiv {

Resampler::Resampler(uint32_t channelCount, uint32_t interleaveStride, uint32_t framesPerCall, float sourceRate,
                     float targetRate, Source source, uint32_t mode)
    : m_source(std::move(source))
    , m_sourceRate(sourceRate)
    , m_targetRate(targetRate)
    , m_framesPerCall(framesPerCall)
    , m_channelCount(channelCount)
    , m_interleaveStride(interleaveStride)
    , m_mode(mode)
{
    if (channelCount < interleaveStride)
        qFatal("Number of output channels has to be >= number of input channels!");
    switch (mode) {
    case Linear:
        m_keep = 2;
        m_floatRoutine = &Resampler::floatLinear;
        m_integerRoutine = &Resampler::intFourPoint;
        break;
    case FourPoint:
        m_floatRoutine = &Resampler::floatFourPoint;
        m_integerRoutine = &Resampler::intFourPoint;
        break;
    case FourPointClamped:
        m_floatRoutine = &Resampler::floatFourPointClamped;
        m_integerRoutine = &Resampler::intFourPointClamped;
        break;
    case Nearest:
        m_floatRoutine = &Resampler::floatNearest;
        m_integerRoutine = nullptr;
        break;
    default:
        throw std::runtime_error("Unknown interpolation mode selected!");
    }
    // A target rate of 0 would make the ratio infinite; such a resampler
    // fetches nothing and yields silence instead of sizing an endless history.
    m_ratio = targetRate > 0.0f ? sourceRate / targetRate : 0.0f;
    m_historyLength = uint32_t(std::ceil(double(framesPerCall) * m_ratio)) + 6;
    m_history.assign(channelCount, std::vector<float>(m_historyLength, 0.0f));
    m_writePositions.resize(channelCount);
    for (uint32_t ch = 0; ch < channelCount; ++ch)
        m_writePositions[ch] = &m_history[ch][m_keep];
}

Resampler::~Resampler() = default;

void Resampler::processFloat(float* const* outputs)
{
    (this->*m_floatRoutine)(outputs);
}

void Resampler::processInterleaved24(int32_t* output)
{
    if (!m_integerRoutine)
        throw std::runtime_error("not implemented!");
    (this->*m_integerRoutine)(output);
}

uint32_t Resampler::prepareFetch(float& startPosition)
{
    const float p = m_readPosition;
    const float q = p + float(m_framesPerCall) * m_ratio;
    float next = q - std::floor(q);
    if (next >= 1.0f)
        next -= 1.0f;
    m_readPosition = next;
    startPosition = p;
    return uint32_t(float(m_framesPerCall) * m_ratio) + (next < p ? 1 : 0);
}

void Resampler::fetch(uint32_t frames)
{
    for (uint32_t ch = 0; ch < m_channelCount; ++ch) {
        float* h = m_history[ch].data();
        for (uint32_t j = 0; j < m_keep; ++j)
            h[j] = h[m_lastFetched + j];
    }
    m_source(m_writePositions.data(), frames);
    m_lastFetched = frames;
}

float Resampler::fourPoint(const float* h, uint32_t i, float u) const
{
    const float r = h[i], o = h[i + 1], t = h[i + 2], s = h[i + 3];
    const float d1 = (r + t) * 0.5f - o;
    const float d2 = (o + s) * 0.5f - t;
    const float x1 = u + 1.0f;
    const float q1 = r + (o - r - d1) * x1 + d1 * x1 * x1;
    const float q2 = o + (t - o - d2) * u + d2 * u * u;
    return (1.0f - u) * q1 + u * q2;
}

void Resampler::floatLinear(float* const* outputs)
{
    float p = 0.0f;
    fetch(prepareFetch(p));
    for (uint32_t ch = 0; ch < m_channelCount; ++ch) {
        const float* h = m_history[ch].data();
        float m = p;
        for (uint32_t j = 0; j < m_framesPerCall; ++j, m += m_ratio) {
            const uint32_t i = uint32_t(m);
            const double u = double(m) - i;
            outputs[ch][j] = float(double(h[i]) * (1.0 - u) + u * double(h[i + 1]));
        }
    }
}

void Resampler::floatNearest(float* const* outputs)
{
    float p = 0.0f;
    fetch(prepareFetch(p));
    for (uint32_t ch = 0; ch < m_channelCount; ++ch) {
        const float* h = m_history[ch].data();
        float m = p;
        for (uint32_t j = 0; j < m_framesPerCall; ++j, m += m_ratio)
            outputs[ch][j] = h[uint32_t(m)];
    }
}

template <class Store>
void Resampler::fourPointPass(Store&& store)
{
    float p = 0.0f;
    fetch(prepareFetch(p));
    for (uint32_t ch = 0; ch < m_channelCount; ++ch) {
        float m = p;
        for (uint32_t j = 0; j < m_framesPerCall; ++j, m += m_ratio) {
            const uint32_t i = uint32_t(m);
            store(ch, j, fourPoint(m_history[ch].data(), i, m - float(i)));
        }
    }
}

void Resampler::floatFourPoint(float* const* outputs)
{
    fourPointPass([&](uint32_t ch, uint32_t j, float y) { outputs[ch][j] = y; });
}

void Resampler::floatFourPointClamped(float* const* outputs)
{
    fourPointPass([&](uint32_t ch, uint32_t j, float y) { outputs[ch][j] = std::clamp(y, -1.0f, 1.0f); });
}

void Resampler::intFourPoint(int32_t* output)
{
    fourPointPass([&](uint32_t ch, uint32_t j, float y) {
        output[j * m_interleaveStride + ch] = int32_t(double(y) * kInt24Scale);
    });
}

void Resampler::intFourPointClamped(int32_t* output)
{
    fourPointPass([&](uint32_t ch, uint32_t j, float y) {
        int32_t v;
        if (y < -1.0f)
            v = -kInt24Max;
        else if (y > 1.0f)
            v = kInt24Max;
        else
            v = int32_t(double(y) * kInt24Scale);
        output[j * m_interleaveStride + ch] = v;
    });
}

} // namespace kiv
