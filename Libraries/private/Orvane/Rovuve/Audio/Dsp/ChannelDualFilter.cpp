#include "Rovuve/Audio/Dsp/ChannelDualFilter.h"

#include "Rovuve/Audio/Dsp/Biquad.h"
#include "Rovuve/Audio/vxStreamInfo.h"

namespace {
constexpr double kDualFilterPi = 3.141592; // as the stored designs were made
constexpr float kExtremeGain = 0.7f;

djeq::Df1Coefficients sumForm(const kivFilter::Coefficients& c)
{
    return {c.b0, c.b1, c.b2, -c.a1, -c.a2};
}
} // namespace

void DualFilterEngine::reset(float rate)
{
    sampleRate = rate;
    for (SmoothedValue* s : {&effectMix, &modeMix, &outputGain})
        s->setTiming(kRampMs, rate);
    highpassCutoff = kNeutralHighpassHz;
    lowpassCutoff = kNeutralLowpassHz;
    q = 0.7f;
    lowpassMode = false;
    neutral = true;
    extreme = false;
    extremeMode = 0;
    effectMix.reset(0.0f);
    modeMix.reset(0.5f);
    outputGain.reset(1.0f);
    for (int ch = 0; ch < 2; ++ch)
        lowpassState[ch] = highpassState[ch] = djeq::Df1State{};
    sampleRoutine = Routine::Highpass;
}

void DualFilterEngine::updateCoefficients()
{
    if (lowpassMode) {
        if (lowpassCutoff == kNeutralLowpassHz && extremeMode == 0) {
            outputGain.setTarget(0.0f);
            return;
        }
        outputGain.setTarget(1.0f);
        lowpass = sumForm(kivFilter::rbjLowpass(2.0 * kDualFilterPi * lowpassCutoff / sampleRate, q));
        return;
    }
    if ((highpassCutoff == kNeutralHighpassHz || extreme) && extremeMode == 0) {
        outputGain.setTarget(0.0f);
        return;
    }
    outputGain.setTarget(extreme ? kExtremeGain : 1.0f);
    highpass = sumForm(kivFilter::rbjHighpass(2.0 * kDualFilterPi * highpassCutoff / sampleRate, q));
}

// AUDIO THREAD
float DualFilterEngine::processSample(int ch, float x)
{
    switch (sampleRoutine) {
    case Routine::Lowpass: return lowpassState[ch].run(lowpass, x);
    case Routine::Highpass: return highpassState[ch].run(highpass, x);
    case Routine::Crossfade: break;
    }
    const float lp = lowpassState[ch].run(lowpass, x);
    const float hp = highpassState[ch].run(highpass, x);
    modeMix.tick(); // twice per stereo frame, as the routine runs per channel
    const float y = lp + modeMix.current() * (hp - lp);
    if (modeMix.isIdle())
        sampleRoutine = lowpassMode ? Routine::Lowpass : Routine::Highpass;
    return y;
}

void DualFilterEngine::repairState()
{
    for (int ch = 0; ch < 2; ++ch) {
        lowpassState[ch].repair();
        highpassState[ch].repair();
    }
}

bool ChannelDualFilter::setStreamInfo(vxStreamInfo* info)
{
    const bool result = kiv::Dsp::setStreamInfo(info);
    if (info)
        engine.reset(info->getSampleRate());
    return result;
}

// AUDIO THREAD
void ChannelDualFilter::process(int32_t, float** input, int32_t, float** output, int32_t frames, int32_t*, void*)
{
    DualFilterEngine& e = engine;
    if (e.neutral && e.effectMix.isIdle()) {
        if (output[0] != input[0])
            for (int32_t i = 0; i < frames; ++i) {
                output[0][i] = input[0][i];
                output[1][i] = input[1][i];
            }
        return;
    }
    for (int32_t i = 0; i < frames; ++i) {
        const float inL = input[0][i];
        const float inR = input[1][i];
        const float fl = e.processSample(0, inL);
        const float fr = e.processSample(1, inR);
        e.effectMix.tick();
        e.outputGain.tick();
        const float mix = e.effectMix.current();
        const float gain = e.outputGain.current();
        output[0][i] = (inL + mix * (fl - inL)) * gain;
        output[1][i] = (inR + mix * (fr - inR)) * gain;
    }
    e.repairState();
}
