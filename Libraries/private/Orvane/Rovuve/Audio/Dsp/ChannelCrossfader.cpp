#include "Rovuve/Audio/Dsp/ChannelCrossfader.h"

#include "Rovuve/Audio/vxStreamInfo.h"

#include <cstring>

// AUDIO THREAD
void ChannelCrossfader::process(int32_t, float** input, int32_t, float** output, int32_t frames, int32_t*,
                                void*)
{
    if (frames <= 0)
        return;
    if (m_gainRoutine.load(std::memory_order_relaxed)) {
        djfx::Fader<djfx::CrossfaderCurveProvider>::process(input, output, frames);
        return;
    }
    for (int ch = 0; ch < 2; ++ch)
        if (output[ch] != input[ch])
            std::memcpy(output[ch], input[ch], sizeof(float) * size_t(frames));
}

bool ChannelCrossfader::setStreamInfo(vxStreamInfo* info)
{
    if (info && info->getSampleRate() > 0.0f)
        gain.setTiming(kRampMs, info->getSampleRate());
    return kiv::Dsp::setStreamInfo(info);
}

void ChannelCrossfader::setPosition(int value)
{
    if (value < 0)
        value = 0;
    if (value > kTopPosition)
        value = kTopPosition;
    if (reversed)
        value = kTopPosition - value;
    appliedPosition = static_cast<uint8_t>(value);
    djfx::Fader<djfx::CrossfaderCurveProvider>::setValue(value);
}

void ChannelCrossfader::setSides(bool left, bool right)
{
    sendLeft = left;
    sendRight = right;
    if (!left && !right) {
        m_gainRoutine.store(0, std::memory_order_relaxed);
        return;
    }
    m_gainRoutine.store(1, std::memory_order_relaxed);
    if (sendLeft != reversed) {
        appliedPosition = static_cast<uint8_t>(kTopPosition - appliedPosition);
        djfx::Fader<djfx::CrossfaderCurveProvider>::setValue(appliedPosition);
        reversed = sendLeft;
    }
}
