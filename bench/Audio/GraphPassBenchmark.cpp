// One pass of a chain with 1, 8 and 32 nodes over a 256-frame stereo block at
// 44.1 kHz. "rt_fraction" is the pass's time divided by the block's real-time
// length (256 / 44100 s = 5.8 ms): 0.01 means the pass takes 1 % of the time
// the audio thread has for the block.
#include "Rovuve/Audio/DspChain.h"
#include "Rovuve/Audio/SmoothedValue.h"
#include "Rovuve/Audio/vxStreamInfo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kFrames = 256;
constexpr double kSampleRate = 44100.0;

// A node with the per-sample work of a channel fader: a smoothed gain.
class FaderNode : public kiv::Dsp
{
public:
    FaderNode() { gain.setTarget(0.8f); }
    void process(int32_t, float** in, int32_t channels, float** out, int32_t frames, int32_t*, void*) override
    {
        for (int32_t f = 0; f < frames; ++f) {
            gain.tick();
            const float g = gain.current();
            for (int32_t ch = 0; ch < channels; ++ch)
                out[ch][f] = in[ch][f] * g;
        }
    }
    void update() override {}
    void syncChanged(int32_t, double) override {}
    SmoothedValue gain;
};

void GraphPass(benchmark::State& state)
{
    const int nodes = int(state.range(0));
    vxStreamInfo info;
    info.setBlockSize(kFrames);
    auto chain = kiv::makeRef<kiv::DspChain>();
    chain->setStreamInfo(&info);
    for (int i = 0; i < nodes; ++i)
        chain->setElement(kiv::makeRef<FaderNode>(), i);
    std::vector<float> inL(kFrames, 0.25f), inR(kFrames, -0.25f), outL(kFrames), outR(kFrames);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        chain->process(2, in, 2, out, kFrames, nullptr, nullptr);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perPass = seconds / double(state.iterations());
    state.counters["rt_fraction"] = perPass / (kFrames / kSampleRate);
}

} // namespace

BENCHMARK(GraphPass)->Arg(1)->Arg(8)->Arg(32);
