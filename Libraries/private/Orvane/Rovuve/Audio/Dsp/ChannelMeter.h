// Peak meter of a mixer bus: a level per 16 ms update and a held peak that
// falls after one second.
//
// Threads: process on the audio thread; level and peakHold are read by the
// main thread without a lock (relaxed atomic floats). Never allocates or locks.
#pragma once

#include "Rovuve/Audio/Dsp.h"

#include <atomic>

namespace djfx {

class StereoMeter
{
public:
    struct Channel
    {
        // Written by the audio thread, read by the engine's idle pass.
        std::atomic<float> level{0.0f};
        std::atomic<float> peakHold{0.0f};
        float blockPeak = 0.0f;
        float decayStep = 0.0f;
        int32_t updateCountdown = 0;
        int32_t holdCountdown = 0;
        bool holdExpired = false;
    };

    // AUDIO THREAD
    void measure(const float* samples, int32_t frames, Channel& channel);

    Channel channels[2];
};

// Shared by every meter; written by each meter's setStreamInfo.
extern int32_t meterHoldSamples;
extern int32_t meterUpdateSamples;

} // namespace djfx

class ChannelMeter : public djfx::StereoMeter, public kiv::Dsp
{
public:
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames, int32_t* flags,
                 void* context) override;
    void update() override {}
    void syncChanged(int32_t, double) override {}
    bool setStreamInfo(vxStreamInfo* info) override;
};
