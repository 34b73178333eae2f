// The mixer channel's three-band equaliser: an Isolate and a Norm node, one
// of which runs, or both cross-faded while the user switches the character.
//
// Threads: the equaliser control writes gains, crossovers, useNorm, the
// typeMix target and the routine from the main thread (single stores); the
// audio thread runs process. process never allocates, locks or throws.
// Ownership: ChannelEqualizer holds both inner nodes and its cross-fade
// buffers; only ChannelEqualizer is an element of the channel's chain.
#pragma once

#include "Rovuve/Audio/Dsp.h"
#include "Rovuve/Audio/Dsp/EqualizerEngines.h"
#include "Rovuve/Audio/SmoothedValue.h"

#include <memory>

class ChannelEqualizerISO : public kiv::Dsp
{
public:
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames, int32_t* flags,
                 void* context) override;
    void update() override {}
    void syncChanged(int32_t, double) override {}
    bool setStreamInfo(vxStreamInfo* info) override;

    float rate = 44100.0f;
    djeq::IsolateEqualizerEngine engine;
};

class ChannelEqualizerNorm : public kiv::Dsp
{
public:
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames, int32_t* flags,
                 void* context) override;
    void update() override {}
    void syncChanged(int32_t, double) override {}
    bool setStreamInfo(vxStreamInfo* info) override;

    float rate = 44100.0f;
    djeq::NormEqualizerEngine engine;
};

class ChannelEqualizer : public kiv::Dsp
{
public:
    // The host hands the engine at most this many frames per call; the
    // cross-fade buffers hold that much so no switch ever needs more room.
    static constexpr int32_t kMaxHostBlockFrames = 1024;

    enum class Routine : uint8_t { Isolate, Norm, Crossfade };

    ChannelEqualizer();
    ~ChannelEqualizer() override;

    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames, int32_t* flags,
                 void* context) override;
    void update() override {}
    void syncChanged(int32_t, double) override {}
    bool setStreamInfo(vxStreamInfo* info) override;

    // Main thread: selects the character; a change cross-fades over one ramp.
    void setUseNorm(bool norm);

    virtual void crossfadeProcess(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames);
    virtual void normProcess(float** input, float** output, int32_t frames);
    virtual void isoProcess(float** input, float** output, int32_t frames);

    Routine routine() const { return processRoutine; }
    ChannelEqualizerISO& iso() { return *isoNode; }
    ChannelEqualizerNorm& norm() { return *normNode; }
    bool usesNorm() const { return useNorm; }

private:
    Routine processRoutine = Routine::Isolate;
    float rate = 44100.0f;
    bool useNorm = false;
    SmoothedValue typeMix;
    float* normBuffer[2] = {};
    float* isoBuffer[2] = {};
    std::unique_ptr<float[]> storage;
    kiv::refptr<ChannelEqualizerISO> isoNode;
    kiv::refptr<ChannelEqualizerNorm> normNode;
};
