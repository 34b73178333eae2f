// One mixer channel strip (trim fader, equaliser, channel filter, meter) per
// 256-frame block at 44.1 kHz. The "rt_fraction" counter is the processing
// time as a share of the block's real-time length (256 / 44100 s = 5.8 ms).
#include "Rovuve/Audio/Dsp/ChannelCrossfader.h"
#include "Rovuve/Audio/Dsp/ChannelDualFilter.h"
#include "Rovuve/Audio/Dsp/ChannelEqualizer.h"
#include "Rovuve/Audio/Dsp/ChannelLimiter.h"
#include "Rovuve/Audio/Dsp/ChannelMeter.h"
#include "Rovuve/Audio/Dsp/ChannelMetronome.h"
#include "Rovuve/Audio/Dsp/CueMix.h"
#include "Rovuve/Audio/Dsp/Fader.h"
#include "Rovuve/Audio/vxStreamInfo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t kFrames = 256;
constexpr double kRate = 44100.0;
constexpr double kBlockSeconds = kFrames / kRate;

void channelStrip(benchmark::State& state)
{
    const bool norm = state.range(0) != 0;
    vxStreamInfo info;
    kiv::refptr<Fader<djfx::TrimCurveProvider>> trim(new Fader<djfx::TrimCurveProvider>);
    kiv::refptr<ChannelEqualizer> eq(new ChannelEqualizer);
    kiv::refptr<ChannelDualFilter> filter(new ChannelDualFilter);
    kiv::refptr<ChannelMeter> meter(new ChannelMeter);
    for (kiv::Dsp* node : {static_cast<kiv::Dsp*>(trim.get()), static_cast<kiv::Dsp*>(eq.get()),
                           static_cast<kiv::Dsp*>(filter.get()), static_cast<kiv::Dsp*>(meter.get())})
        node->setStreamInfo(&info);
    trim->setValue(64);
    eq->iso().engine.setGains(0.8f, 1.0f, 1.2f);
    eq->norm().engine.setBandGain(0, -3.0f);
    if (norm)
        eq->setUseNorm(true);
    DualFilterEngine& f = filter->engine;
    f.neutral = false;
    f.effectMix.setTarget(1.0f);
    f.lowpassMode = true;
    f.lowpassCutoff = 1200;
    f.sampleRoutine = DualFilterEngine::Routine::Lowpass;
    f.updateCoefficients();

    std::vector<float> l(kFrames), r(kFrames), ol(kFrames), orr(kFrames);
    for (int32_t i = 0; i < kFrames; ++i)
        l[i] = r[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    for (auto _ : state) {
        trim->process(2, in, 2, out, kFrames, nullptr, nullptr);
        eq->process(2, out, 2, out, kFrames, nullptr, nullptr);
        filter->process(2, out, 2, out, kFrames, nullptr, nullptr);
        meter->process(2, out, 2, out, kFrames, nullptr, nullptr);
        benchmark::DoNotOptimize(ol.data());
        benchmark::ClobberMemory();
    }
    state.counters["rt_fraction"] =
        benchmark::Counter(kBlockSeconds * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The rest of a channel's road and the master section: volume fader,
// crossfader, a cue send into the cue mix, the limiter and the metronome.
void mixerTail(benchmark::State& state)
{
    vxStreamInfo info;
    info.setBlockSize(kFrames);
    kiv::refptr<Fader<djfx::ChannelFaderCurveProvider>> volume(new Fader<djfx::ChannelFaderCurveProvider>);
    kiv::refptr<ChannelCrossfader> crossfader(new ChannelCrossfader);
    kiv::refptr<CueMix> cue(new CueMix);
    kiv::refptr<kiv::SideChainSenderDsp> send(new kiv::SideChainSenderDsp);
    kiv::refptr<ChannelLimiter> limiter(new ChannelLimiter);
    kiv::refptr<ChannelMetronome> metronome(new ChannelMetronome);
    for (kiv::Dsp* node : {static_cast<kiv::Dsp*>(volume.get()), static_cast<kiv::Dsp*>(crossfader.get()),
                           static_cast<kiv::Dsp*>(cue.get()), static_cast<kiv::Dsp*>(send.get()),
                           static_cast<kiv::Dsp*>(limiter.get()), static_cast<kiv::Dsp*>(metronome.get())})
        node->setStreamInfo(&info);
    volume->setValue(100);
    crossfader->setSides(true, false);
    crossfader->setPosition(40);
    send->setTarget(cue, 0);
    send->setGain(1.0f);
    limiter->thresholdTarget = -6.0f;
    limiter->changing = true;

    std::vector<float> l(kFrames), r(kFrames), ol(kFrames), orr(kFrames);
    for (int32_t i = 0; i < kFrames; ++i)
        l[i] = r[i] = static_cast<float>(0.9 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    for (auto _ : state) {
        volume->process(2, in, 2, out, kFrames, nullptr, nullptr);
        crossfader->process(2, out, 2, out, kFrames, nullptr, nullptr);
        send->process(2, out, 2, nullptr, kFrames, nullptr, nullptr);
        cue->process(2, out, 2, out, kFrames, nullptr, nullptr);
        int32_t flags = 0;
        limiter->process(2, out, 2, out, kFrames, &flags, nullptr);
        metronome->process(2, nullptr, 2, out, kFrames, nullptr, nullptr);
        metronome->advance(nullptr, nullptr, kFrames);
        benchmark::DoNotOptimize(ol.data());
        benchmark::ClobberMemory();
    }
    state.counters["rt_fraction"] =
        benchmark::Counter(kBlockSeconds * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(mixerTail);

// Argument 0: Isolate equaliser; 1: Norm equaliser (settled after the first blocks).
BENCHMARK(channelStrip)->Arg(0)->Arg(1);
