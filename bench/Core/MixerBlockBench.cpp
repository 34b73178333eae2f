// A four-deck console mixer (trim, equaliser, cue send, meter, volume,
// crossfader and a low-pass sweep on every strip; cue mix, output volume, limiter and meter)
// rendering 256-frame blocks at 44.1 kHz on the audio thread and its three
// channel workers. Counters: the block's processing time as a fraction of
// its real-time length (5.8 ms), median and 99.9th percentile.
#include "Rovuve/Core/Mixer.h"
#include "Rovuve/Core/MixerChannelControl.h"
#include "Rovuve/Core/MixerControl.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kFrames = 256;
constexpr double kRate = 44100.0;
constexpr double kBlockSeconds = kFrames / kRate;

class Sine : public kiv::Dsp
{
public:
    explicit Sine(float hz) : m_step(float(2.0 * M_PI * hz / kRate)) {}
    void process(int32_t, float**, int32_t, float** out, int32_t frames, int32_t*, void*) override
    {
        for (int32_t f = 0; f < frames; ++f) {
            out[0][f] = out[1][f] = 0.3f * std::sin(m_phase);
            m_phase += m_step;
        }
        m_phase = std::fmod(m_phase, float(2.0 * M_PI));
    }
    void update() override {}
    void syncChanged(int32_t, double) override {}

private:
    float m_phase = 0.0f;
    float m_step;
};

void mixerBlock(benchmark::State& state)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    auto map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"Name", "TB36"}, {"NumberOfDecks", "4"},
                                                          {"InternalMixerMode", "true"}, {"Trim", "true"},
                                                          {"Equalizer", "true"}, {"CueChannel", "true"},
                                                          {"ChannelVolumeControl", "true"}, {"CrossFader", "true"},
                                                          {"Meter", "true"}, {"Limiter", "true"},
                                                          {"SweepFx", "true"}, {"SweepFx/DualFilter", "true"},
                                                          {"SweepFx/Default", "DualFilter"}})
        map->getProperty("/Configuration/" + key)->set(State::makeStringLiteral(value.c_str()), true);
    auto engine = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    auto control = kiv::makeRef<MixerControl>(engine.get(), map);
    auto mixer = control->mixer();
    mixer->setSampleRate(float(kRate));
    mixer->setRoutine(Mixer::Routine::InternalThreaded);
    std::vector<kiv::refptr<Sine>> sources;
    for (unsigned d = 0; d < 4; ++d) {
        sources.push_back(kiv::makeRef<Sine>(110.0f * float(d + 1)));
        control->channelControl(d)->registerDsp(MixerChannelControl::Track, sources.back());
        control->channelControl(d)->setDspType(MixerChannelControl::Track);
    }
    for (unsigned d = 1; d <= 4; ++d)
        map->getProperty("/Rovuve/Mixer/Channel" + std::to_string(d) + "/SweepFx/Value")
            ->getTranslator<NormalizedFloatTranslator>()
            ->setValue(0.3f, 0, 0);
    map->getProperty("/Rovuve/Mixer/Channel1/PFL")->getTranslator<TwoStateTranslator>()->sendTrue();

    std::vector<float> l(kFrames), r(kFrames), hl(kFrames), hr(kFrames);
    StereoPair mainPair{{l.data(), r.data()}}, headphonePair{{hl.data(), hr.data()}};
    Mixer::Block block;
    block.main = &mainPair;
    block.headphone = &headphonePair;
    block.frames = kFrames;
    for (int i = 0; i < 100; ++i) // ramps settle, workers warm up
        mixer->process(block);

    std::vector<double> fractions;
    fractions.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        mixer->process(block);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        if (fractions.size() < fractions.capacity())
            fractions.push_back(took.count() / kBlockSeconds);
        benchmark::DoNotOptimize(l.data());
    }
    std::sort(fractions.begin(), fractions.end());
    auto percentile = [&](double p) {
        return fractions.empty() ? 0.0 : fractions[std::min(fractions.size() - 1, std::size_t(p * fractions.size()))];
    };
    state.counters["rt_p50"] = percentile(0.5);
    state.counters["rt_p99.9"] = percentile(0.999);
}

} // namespace

BENCHMARK(mixerBlock)->UseManualTime()->MinTime(2.0);
