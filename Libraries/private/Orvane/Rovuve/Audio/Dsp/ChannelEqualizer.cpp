#include "Rovuve/Audio/Dsp/ChannelEqualizer.h"

#include "Rovuve/Audio/vxStreamInfo.h"

#include <algorithm>

bool ChannelEqualizerISO::setStreamInfo(vxStreamInfo* info)
{
    if (info)
        rate = info->getSampleRate();
    return kiv::Dsp::setStreamInfo(info);
}

// AUDIO THREAD
void ChannelEqualizerISO::process(int32_t, float** input, int32_t, float** output, int32_t frames, int32_t*, void*)
{
    engine.process(input, output, frames);
}

bool ChannelEqualizerNorm::setStreamInfo(vxStreamInfo* info)
{
    if (info)
        rate = info->getSampleRate();
    return kiv::Dsp::setStreamInfo(info);
}

// AUDIO THREAD
void ChannelEqualizerNorm::process(int32_t, float** input, int32_t, float** output, int32_t frames, int32_t*, void*)
{
    engine.process(input, output, frames);
}

ChannelEqualizer::ChannelEqualizer()
    : storage(new float[4 * kMaxHostBlockFrames]()), isoNode(new ChannelEqualizerISO),
      normNode(new ChannelEqualizerNorm)
{
    normBuffer[0] = storage.get();
    normBuffer[1] = storage.get() + kMaxHostBlockFrames;
    isoBuffer[0] = storage.get() + 2 * kMaxHostBlockFrames;
    isoBuffer[1] = storage.get() + 3 * kMaxHostBlockFrames;
    typeMix.reset(0.0f);
}

ChannelEqualizer::~ChannelEqualizer() = default;

bool ChannelEqualizer::setStreamInfo(vxStreamInfo* info)
{
    if (info)
        rate = info->getSampleRate();
    return kiv::Dsp::setStreamInfo(info);
}

void ChannelEqualizer::setUseNorm(bool normWanted)
{
    if (normWanted == useNorm)
        return;
    useNorm = normWanted;
    typeMix.setTarget(normWanted ? 1.0f : 0.0f);
    processRoutine = Routine::Crossfade;
}

// AUDIO THREAD
void ChannelEqualizer::process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                               int32_t*, void*)
{
    switch (processRoutine) {
    case Routine::Isolate: isoProcess(input, output, frames); break;
    case Routine::Norm: normProcess(input, output, frames); break;
    case Routine::Crossfade: crossfadeProcess(mode, input, channelCount, output, frames); break;
    }
}

void ChannelEqualizer::normProcess(float** input, float** output, int32_t frames)
{
    normNode->engine.process(input, output, frames);
}

void ChannelEqualizer::isoProcess(float** input, float** output, int32_t frames)
{
    isoNode->engine.process(input, output, frames);
}

// AUDIO THREAD
void ChannelEqualizer::crossfadeProcess(int32_t mode, float** input, int32_t, float** output, int32_t frames)
{
    if (typeMix.settled() && typeMix.isIdle())
        processRoutine = useNorm ? Routine::Norm : Routine::Isolate;
    // A block longer than the buffers (a host that breaks its promise) is
    // cross-faded piece by piece rather than overrunning them.
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(frames - done, kMaxHostBlockFrames);
        float* in[2] = {input[0] + done, input[1] + done};
        isoNode->engine.process(in, isoBuffer, n);
        normNode->engine.process(in, normBuffer, n);
        for (int32_t f = 0; f < n; ++f) {
            typeMix.tick();
            const float m = typeMix.current();
            if (mode >= 1)
                output[0][done + f] = isoBuffer[0][f] + m * (normBuffer[0][f] - isoBuffer[0][f]);
            if (mode > 1)
                output[1][done + f] = isoBuffer[1][f] + m * (normBuffer[1][f] - isoBuffer[1][f]);
        }
        done += n;
    }
}
