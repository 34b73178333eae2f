// The channel filter: one knob, low-pass left of the centre, high-pass right
// of it, inaudible in a dead band around the centre; cut-off changes between
// the two modes cross-fade.
//
// Threads: the dual-filter control writes cut-offs, q, modes, smoother
// targets and the routine from the main thread (single stores) and then calls
// updateCoefficients; process runs on the audio thread. process never
// allocates, locks or throws; a NaN or infinite input is dropped from the
// filter state at the end of its block.
#pragma once

#include "Rovuve/Audio/Dsp.h"
#include "Rovuve/Audio/Dsp/EqualizerEngines.h"
#include "Rovuve/Audio/SmoothedValue.h"

class DualFilterEngine
{
public:
    enum class Routine : uint8_t { Lowpass, Highpass, Crossfade };

    static constexpr int64_t kRampMs = 30;
    static constexpr int32_t kNeutralHighpassHz = 20000;
    static constexpr int32_t kNeutralLowpassHz = 60;

    DualFilterEngine() { reset(44100.0f); }

    void reset(float sampleRate);
    void updateCoefficients();
    // AUDIO THREAD: one sample of channel ch through the current routine.
    float processSample(int ch, float x);
    void repairState();

    Routine sampleRoutine = Routine::Highpass;
    float sampleRate = 44100.0f;
    int32_t highpassCutoff = kNeutralHighpassHz;
    int32_t lowpassCutoff = kNeutralLowpassHz;
    float q = 0.7f;
    int32_t extremeMode = 0; // 0 kills the signal at the extremes
    djeq::Df1Coefficients lowpass;
    djeq::Df1State lowpassState[2];
    djeq::Df1State highpassState[2];
    djeq::Df1Coefficients highpass;
    bool lowpassMode = false;
    bool neutral = true;
    bool extreme = false;
    SmoothedValue effectMix, modeMix, outputGain;
};

class ChannelDualFilter : public kiv::Dsp
{
public:
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames, int32_t* flags,
                 void* context) override;
    void update() override {}
    void syncChanged(int32_t, double) override {}
    // Returns the filter to neutral for the new rate, whatever the knob says.
    bool setStreamInfo(vxStreamInfo* info) override;

    DualFilterEngine engine;
};
