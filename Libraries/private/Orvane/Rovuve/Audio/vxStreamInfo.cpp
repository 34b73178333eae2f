#include "Rovuve/Audio/vxStreamInfo.h"

#include <cmath>
#include <limits>
#include <stdexcept>

vxStreamInfo::~vxStreamInfo()
{
    delete[] m_ownedArrayA;
    delete[] m_ownedArrayB;
}

bool vxStreamInfo::setTempo(double tempo)
{
    const bool changed = tempo != m_tempo;
    m_tempo = tempo;
    m_beatsPerSample = tempo / (double(m_sampleRate) * kSecondsPerMinute);
    // A sample rate of 0 gives an infinite or NaN rate here; only a rate above
    // 0 yields a finite beat length.
    m_samplesPerBeat = m_beatsPerSample > 0.0 ? 1.0 / m_beatsPerSample : std::numeric_limits<double>::infinity();
    return changed;
}

void vxStreamInfo::advance(int32_t samples)
{
    m_beatPosition += m_beatsPerSample * samples;
    updatePhase();
}

void vxStreamInfo::setSampleRate(const float& rate)
{
    m_sampleRate = rate;
    setTempo(m_tempo);
}

void vxStreamInfo::setBeatPosition(const double& beat)
{
    m_beatPosition = beat;
    updatePhase();
}

void vxStreamInfo::setCycleLength(const double& beats)
{
    if (!(beats > 0.0))
        throw std::runtime_error("Bad Value!");
    m_cycleLength = beats;
}

void vxStreamInfo::setTimeSignature(double numerator, double denominator)
{
    m_timeSignatureNumerator = numerator;
    m_timeSignatureDenominator = denominator;
    updatePhase();
}

void vxStreamInfo::updatePhase()
{
    m_beatPhase = std::fmod(m_beatPosition, m_timeSignatureNumerator / m_timeSignatureDenominator * 4.0);
}
