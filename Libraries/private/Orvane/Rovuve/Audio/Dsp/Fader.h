// Gain faders of the mixer: a control position 0..127 becomes a smoothed
// linear gain through a curve table.
//
// Threads: setValue runs on the main thread (the owning control), process on
// the audio thread; they share the SmoothedValue target, curveGain and
// position, each one 32-bit store. process never allocates, locks or throws.
// Ownership: the node forms are kiv::refcounted and held by their controls.
#pragma once

#include "Dsp.h"
#include "SmoothedValue.h"

#include <cstdint>

namespace djfx {

// Trim knob: 128 gains with a fixed headroom of -14 dB applied after the curve.
struct TrimCurveProvider
{
    static constexpr int kPositions = 128;
    static constexpr float kHeadroom = 0.19952624f; // -14 dB
    static const float* table();                     // linear gains, entry 0 is silence
    static float curve(int position);
};

template <class Provider>
class Fader
{
public:
    explicit Fader(float scale = 1.0f) : gainScale(scale) { gain.reset(0.0f); }
    virtual ~Fader() = default;

    // Main thread.
    virtual void setValue(int position)
    {
        if (position < 0)
            position = 0;
        if (position >= Provider::kPositions)
            position = Provider::kPositions - 1;
        const float g = Provider::curve(position);
        curveGain = g;
        gain.setTarget(g * gainScale);
    }

    // AUDIO THREAD: exactly two channels.
    virtual void process(float** input, float** output, int32_t frames)
    {
        for (int32_t i = 0; i < frames; ++i) {
            gain.tick();
            const float g = gain.current();
            output[0][i] = input[0][i] * g;
            output[1][i] = input[1][i] * g;
        }
    }

    SmoothedValue gain;
    float curveGain = 1.0f;
    float gainScale;
};

} // namespace djfx

// The node form that puts a fader into a chain.
template <class Provider>
class Fader : public djfx::Fader<Provider>, public kiv::Dsp
{
public:
    explicit Fader(float scale = 1.0f) : djfx::Fader<Provider>(scale) {}

    // AUDIO THREAD
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames, int32_t* flags,
                 void* context) override
    {
        djfx::Fader<Provider>::process(input, output, frames);
    }
    void update() override {}
    void syncChanged(int32_t, double) override {}
};
