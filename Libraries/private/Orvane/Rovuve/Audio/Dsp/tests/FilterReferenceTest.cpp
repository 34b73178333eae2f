// Filters, equalisers and the trim curve against values computed from the
// formulas with numpy/scipy (reference/make_reference.py writes expected.txt).
#include "Rovuve/Audio/Dsp/Biquad.h"
#include "Rovuve/Audio/Dsp/EqualizerEngines.h"
#include "Rovuve/Audio/Dsp/Fader.h"
#include "Rovuve/Audio/Dsp/tests/ReferenceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kImpulseFrames = 1 << 16;
constexpr double kRate = 44100.0;

using dsp_reference::referenceLines;

// Magnitude of an impulse response at freq (0 = DC, negative = Nyquist).
double magnitudeAt(const std::vector<float>& ir, double freq, double rate)
{
    const double w = freq < 0 ? M_PI : 2.0 * M_PI * freq / rate;
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < ir.size(); ++n)
        sum += static_cast<double>(ir[n]) * std::polar(1.0, -w * static_cast<double>(n));
    return std::abs(sum);
}

template <class Engine>
std::vector<float> stereoImpulseResponse(Engine& engine)
{
    std::vector<float> l(kImpulseFrames, 0.0f), r(kImpulseFrames, 0.0f), ol(kImpulseFrames), orr(kImpulseFrames);
    l[0] = r[0] = 1.0f;
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    engine.process(in, out, kImpulseFrames);
    return ol;
}

} // namespace

TEST(FilterReference, RbjDesignsAtTheirCutoff)
{
    const auto lines = referenceLines("rbj_lowpass");
    const auto high = referenceLines("rbj_highpass");
    ASSERT_FALSE(lines.empty()) << "reference file missing; DSP_REFERENCE_DIR not set?";
    for (const auto* set : {&lines, &high}) {
        for (const std::string& line : *set) {
            std::istringstream s(line);
            double fs, fc, q, expected;
            s >> fs >> fc >> q >> expected;
            kivFilter::FilterRbjBase* designer = nullptr;
            kivFilter::FilterRbjLowpass lp;
            kivFilter::FilterRbjHighpass hp;
            designer = set == &lines ? static_cast<kivFilter::FilterRbjBase*>(&lp) : &hp;
            designer->sampleRate = static_cast<float>(fs);
            designer->omega = static_cast<float>(2.0 * M_PI * fc / fs);
            designer->q = static_cast<float>(q);
            kivFilter::FilterSecondOrder section;
            designer->design(section.c);
            std::vector<float> ir(kImpulseFrames);
            for (int n = 0; n < kImpulseFrames; ++n)
                ir[n] = section.process(n == 0 ? 1.0f : 0.0f);
            const double actual = magnitudeAt(ir, fc, fs);
            EXPECT_NEAR(actual, expected, 2e-3 * expected) << (set == &lines ? "low" : "high") << "-pass " << line;
        }
    }
}

TEST(FilterReference, IsolateGainsAtDcNyquistAndMid)
{
    const auto lines = referenceLines("isolate");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        std::istringstream s(line);
        int lo, hi;
        double gl, gm, gh, freq, expected;
        s >> lo >> hi >> gl >> gm >> gh >> freq >> expected;
        djeq::IsolateEqualizerEngine engine;
        ASSERT_TRUE(engine.setLowCrossover(lo));
        ASSERT_TRUE(engine.setHighCrossover(hi));
        engine.gainLow.reset(static_cast<float>(gl));
        engine.gainMid.reset(static_cast<float>(gm));
        engine.gainHigh.reset(static_cast<float>(gh));
        const double actual = magnitudeAt(stereoImpulseResponse(engine), freq, kRate);
        EXPECT_NEAR(actual, expected, 1e-3 * std::max(1.0, expected)) << line;
    }
}

TEST(FilterReference, NormGainsAtDcNyquistAndMid)
{
    const auto lines = referenceLines("norm");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        std::istringstream s(line);
        double g[4], freq, expected;
        s >> g[0] >> g[1] >> g[2] >> g[3] >> freq >> expected;
        djeq::NormEqualizerEngine engine;
        for (int b = 0; b < 4; ++b) {
            engine.gains[b].reset(static_cast<float>(g[b]));
            engine.designBand(b);
        }
        const double actual = magnitudeAt(stereoImpulseResponse(engine), freq, kRate);
        EXPECT_NEAR(actual, expected, 2e-3 * std::max(1.0, expected)) << line;
    }
}

TEST(FilterReference, TrimCurveAtTablePoints)
{
    const auto lines = referenceLines("trim");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        std::istringstream s(line);
        int position;
        double expected;
        s >> position >> expected;
        Fader<djfx::TrimCurveProvider> fader;
        fader.setValue(position);
        EXPECT_NEAR(fader.gain.target(), expected, 1e-6 + 1e-5 * expected) << "position " << position;
    }
}
