// A fixed -4 dB attenuation stage for the channel chains of player units.
// AUDIO THREAD: process never allocates, locks or throws.
// Ownership: kiv::refcounted, held by the control that made it and its chain.
#pragma once

#include "Rovuve/Audio/Dsp.h"

class ChannelPad : public kiv::Dsp
{
public:
    static constexpr float kGain = 0.63095701f; // 10^(-4/20)

    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames, int32_t* flags,
                 void* context) override;
    void update() override {}
    void syncChanged(int32_t, double) override {}

    const float gain = kGain;
};
