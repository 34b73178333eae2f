#include "Rovuve/Audio/AudioDelegate.h"

#include <algorithm>
#include <cmath>

MultiChannelBuffer::MultiChannelBuffer(int32_t count, int32_t frames) : channelCount(count)
{
    reserve(frames);
}

MultiChannelBuffer::~MultiChannelBuffer()
{
    destroy();
}

void MultiChannelBuffer::reserve(int32_t frames)
{
    if (capacity < frames || !channels) {
        destroy();
        capacity = std::max(frames, capacity);
        channels = new float*[std::size_t(channelCount)];
        for (int32_t ch = 0; ch < channelCount; ++ch)
            channels[ch] = new float[std::size_t(capacity)];
    }
    clear();
}

void MultiChannelBuffer::clear()
{
    if (!channels)
        return;
    for (int32_t ch = 0; ch < channelCount; ++ch)
        std::fill_n(channels[ch], capacity, 0.0f);
}

void MultiChannelBuffer::destroy()
{
    if (!channels)
        return;
    for (int32_t ch = 0; ch < channelCount; ++ch)
        delete[] channels[ch];
    delete[] channels;
    channels = nullptr;
}

namespace kiv {

AudioDelegate::AudioDelegate()
    : m_buffer(kChannels, kInitialFrames)
    , m_targetGains(kChannels)
    , m_currentGains(kChannels, 1.0f)
{
    for (auto& g : m_targetGains)
        g.store(1.0f);
}

AudioDelegate::~AudioDelegate() = default;

void AudioDelegate::setTargetGain(int32_t channel, float gain)
{
    if (channel >= 0 && channel < int32_t(m_targetGains.size()))
        m_targetGains[std::size_t(channel)].store(gain, std::memory_order_relaxed);
}

float AudioDelegate::targetGain(int32_t channel) const
{
    return m_targetGains[std::size_t(channel)].load(std::memory_order_relaxed);
}

float AudioDelegate::currentGain(int32_t channel) const
{
    return m_currentGains[std::size_t(channel)];
}

// AUDIO THREAD
void AudioDelegate::mixInto(int32_t channelCount, float** output, int32_t frames)
{
    // A consumer with more channels than the tap carries only gets the tap's
    // channels; reading past them would run off the buffer.
    const int32_t n = std::min({channelCount, m_buffer.channelCount, int32_t(m_currentGains.size())});
    frames = std::min(frames, m_buffer.capacity);
    const float rampStep = m_rampStep.load(std::memory_order_relaxed);
    for (int32_t ch = 0; ch < n; ++ch) {
        const float target = m_targetGains[std::size_t(ch)].load(std::memory_order_relaxed);
        float g = m_currentGains[std::size_t(ch)];
        const float* in = m_buffer.channels[ch];
        float* out = output[ch];
        if (g != target) {
            const float d = (target - g) * rampStep;
            for (int32_t f = 0; f < frames; ++f) {
                out[f] += in[f] * g;
                g += d;
            }
            if (std::fabs(target - g) < kSettleDistance)
                g = target;
            m_currentGains[std::size_t(ch)] = g;
        } else if (target > 0.0f) {
            for (int32_t f = 0; f < frames; ++f)
                out[f] += target * in[f];
        }
    }
}

} // namespace kiv
