#include "Rovuve/Audio/Dsp.h"

#include "Rovuve/Audio/vxStreamInfo.h"

#include <cmath>

namespace kiv {

bool sampleRatesMatch(float a, float b)
{
    if (std::fabs(a - b) < 1.1920929e-7f)
        return true;
    if (std::fabs(b) > std::fabs(a) && b != 0.0f)
        return std::fabs((a - b) / b) <= 1e-5f;
    if (std::fabs(b) < std::fabs(a) && a != 0.0f)
        return std::fabs((a - b) / a) <= 1e-5f;
    return a == b;
}

Dsp::Dsp() = default;
Dsp::~Dsp() = default;

bool Dsp::setStreamInfo(vxStreamInfo* info)
{
    if (!info) {
        m_intervalPosition = 0;
        return true;
    }
    m_sampleRate = info->getSampleRate();
    // A description with rate 0 (a device not yet configured) must not put
    // infinities into every smoothing step downstream.
    if (m_sampleRate > 0.0f) {
        m_inverseSampleRate = 1.0f / m_sampleRate;
        m_smoothingStep = kSmoothingRate * m_inverseSampleRate;
        if (float(info->getBlockSize()) * m_smoothingStep > 1.0f)
            m_smoothingStep = 1.0f / float(info->getBlockSize());
    } else {
        m_inverseSampleRate = 0.0f;
        m_smoothingStep = 0.0f;
    }
    m_streamInfo = info;
    m_intervalLength = int32_t(m_sampleRate * kIntervalSeconds);
    m_intervalPosition = 0;
    return true;
}

} // namespace kiv
