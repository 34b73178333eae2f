#include "Rovuve/Audio/Dsp/ChannelMeter.h"

#include "Rovuve/Audio/vxStreamInfo.h"

#include <cmath>

namespace {
constexpr float kMeterUpdateSeconds = 0.016f; // one meter update
} // namespace

namespace djfx {

int32_t meterHoldSamples = 0;
int32_t meterUpdateSamples = 0;

namespace {
constexpr float kMeterFloor = 1e-6f;
constexpr float kPeakFallShare = 0.0175f; // of the held peak per update
} // namespace

// AUDIO THREAD
void StereoMeter::measure(const float* samples, int32_t n, Channel& c)
{
    float p = 0.0f;
    for (int32_t i = 0; i < n; ++i)
        p = std::fmax(p, std::fabs(samples[i])); // fmax skips a NaN sample
    if (!(p > kMeterFloor) || !std::isfinite(p))
        p = p > kMeterFloor ? 1.0f : 0.0f;
    c.blockPeak = std::fmax(c.blockPeak, p);
    bool expired = c.holdExpired;
    if (!expired) {
        c.holdCountdown -= n;
        if (c.holdCountdown <= 0) {
            c.holdExpired = true;
            c.holdCountdown += meterHoldSamples;
            expired = true;
        }
    }
    if (c.updateCountdown - n > 0) {
        c.updateCountdown -= n;
        return;
    }
    const float level = c.blockPeak;
    const float peakHold = c.peakHold.load(std::memory_order_relaxed);
    c.level.store(level, std::memory_order_relaxed);
    c.updateCountdown += meterUpdateSamples - n;
    c.blockPeak = 0.0f;
    if (level >= peakHold) {
        c.peakHold.store(level, std::memory_order_relaxed);
        c.holdExpired = false;
        c.holdCountdown = meterHoldSamples;
        c.decayStep = std::fmax(level * kPeakFallShare, 1e-6f);
    } else if (expired) {
        c.peakHold.store(std::fmax(peakHold - c.decayStep, 0.0f), std::memory_order_relaxed);
    }
}

} // namespace djfx

// AUDIO THREAD
void ChannelMeter::process(int32_t, float** input, int32_t, float**, int32_t frames, int32_t*, void*)
{
    measure(input[0], frames, channels[0]);
    measure(input[1], frames, channels[1]);
}

bool ChannelMeter::setStreamInfo(vxStreamInfo* info)
{
    if (info) {
        djfx::meterHoldSamples = static_cast<int32_t>(std::lround(info->getSampleRate()));
        djfx::meterUpdateSamples = static_cast<int32_t>(std::lround(info->getSampleRate() * kMeterUpdateSeconds));
    }
    return kiv::Dsp::setStreamInfo(info);
}
