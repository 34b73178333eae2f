// Gain faders of the mixer: a control position 0..127 becomes a smoothed
// linear gain through a curve table.
//
// Threads: setValue runs on the main thread (the owning control), process on
// the audio thread; they share the SmoothedValue target, curveGain, position
// and curveSetting, each one 8- or 32-bit store. process never allocates,
// locks or throws. The curve tables are built before main and only read.
// Ownership: the node forms are kiv::refcounted and held by their controls.
#pragma once

#include "Rovuve/Audio/Dsp.h"
#include "Rovuve/Audio/SmoothedValue.h"

#include <cmath>
#include <cstdint>

namespace djfx {

constexpr int kFaderPositions = 128;
constexpr int kFaderCurveRows = 17;

// 17 gain curves over the positions 0..127 (linear gains 0..1, never falling
// along a row, 1.0 at position 127). Row 0 is the slowest curve, row 16 a hard
// cut. The crossfader picks its row by rounding the curve setting to 0..16.
class FaderCurveTable
{
public:
    static constexpr uint8_t kMaxSetting = 127;

    virtual ~FaderCurveTable() = default;
    virtual int curveIndex(int curveSetting) const;
    float gain(int row, int position) const { return curves[row][position]; }
    const float* row(int r) const { return curves[r]; }

    uint8_t maxSetting = kMaxSetting;
    float curves[kFaderCurveRows][kFaderPositions] = {};
};

// The channel fader's table picks its row by the number of thresholds at or
// below the curve setting.
class FaderCurveMap : public FaderCurveTable
{
public:
    int curveIndex(int curveSetting) const override;

    uint8_t thresholds[kFaderCurveRows] = {6,  12, 18, 24, 30, 36,  42,  48, 54,
                                           60, 66, 76, 86, 96, 106, 116, 128};
};

const FaderCurveTable& crossfaderCurveTable();
const FaderCurveMap& channelFaderCurveMap();

// Trim knob: 128 gains with a fixed headroom of -14 dB applied after the curve.
struct TrimCurveProvider
{
    static constexpr int kPositions = kFaderPositions;
    static constexpr float kHeadroom = 0.19952624f; // -14 dB
    static const float* table();                    // linear gains, entry 0 is silence
    static float curve(int curveSetting, int position);
};

struct ChannelFaderCurveProvider
{
    static constexpr int kPositions = kFaderPositions;
    static float curve(int curveSetting, int position);
};

struct CrossfaderCurveProvider
{
    static constexpr int kPositions = kFaderPositions;
    static float curve(int curveSetting, int position);
};

template <class Provider>
class Fader
{
public:
    static constexpr uint8_t kDefaultCurveSetting = 64;
    static constexpr uint8_t kDefaultPosition = 127;

    explicit Fader(float scale = 1.0f)
        : gainScale(scale)
    {
        gain.reset(0.0f);
    }
    virtual ~Fader() = default;

    // Main thread. Positions outside 0..127 are held at the ends.
    virtual void setValue(int value)
    {
        if (value < 0)
            value = 0;
        if (value >= Provider::kPositions)
            value = Provider::kPositions - 1;
        position = static_cast<uint8_t>(value);
        applyCurve();
    }

    // Main thread: a new curve takes effect at the current position at once.
    void setCurveSetting(int setting)
    {
        curveSetting = static_cast<uint8_t>(setting < 0 ? 0 : setting > 127 ? 127 : setting);
        applyCurve();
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
    uint8_t curveSetting = kDefaultCurveSetting; // unused by the trim
    uint8_t position = kDefaultPosition;         // unused by the trim
    float gainScale;

protected:
    void applyCurve()
    {
        const float g = Provider::curve(curveSetting, position);
        curveGain = g;
        gain.setTarget(g * gainScale);
    }
};

} // namespace djfx

// The node form that puts a fader into a chain: the trim and the channel
// volume fader.
template <class Provider>
class Fader : public djfx::Fader<Provider>, public kiv::Dsp
{
public:
    explicit Fader(float scale = 1.0f)
        : djfx::Fader<Provider>(scale)
    {}

    // AUDIO THREAD
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                 int32_t* flags, void* context) override
    {
        djfx::Fader<Provider>::process(input, output, frames);
    }
    void update() override {}
    void syncChanged(int32_t, double) override {}
};

// Normalised exponential curves that shape the waveform display values.
namespace kivInOutCurves {

class NormInOut
{
public:
    virtual ~NormInOut() = default;
    virtual void setShape(float shape) = 0;
    virtual float map(float x) = 0;
    virtual void update() = 0;
};

class NormExponential : public NormInOut
{
public:
    void setShape(float shape) override;
    // norm * e^(curvature x) - norm: 0 at 0, outputMax at 1; x is not clamped.
    float map(float x) override;
    void update() override;

    float outputMax = 1.0f;
    float shapeRange = 2.7f;
    float minCurvature = 0.05f;
    float maxCurvature = 50.0f;
    float curvature = 0.05f;
    float norm = 19.504173f;
};

template <int N>
class NormExponentialLookUp : public NormExponential
{
public:
    static_assert(N == 100, "the display uses the 100-entry table only");
    static constexpr float kStep = 0.01010101f; // 1/99

    NormExponentialLookUp() { update(); }
    ~NormExponentialLookUp() override = default;

    void update() override
    {
        NormExponential::update();
        for (int i = 0; i < N; ++i)
            table[i] = norm * std::exp(float(i) * kStep * curvature) - norm;
    }
    // Nearest lower entry, no interpolation; below 1/99 gives 0, from 1 on
    // gives outputMax.
    float map(float x) override
    {
        const float scaled = x * tableScale;
        if (!(scaled >= 1.0f)) // NaN and negatives included
            return table[0];
        if (scaled >= float(N - 1))
            return table[N - 1];
        return table[static_cast<int>(scaled)];
    }

    float table[N] = {};
    float tableScale = float(N - 1);
};

struct NormExponentialPair
{
    NormExponentialPair(float shapeA, float gainDbA, float shapeB, float gainDbB);

    NormExponentialLookUp<100> first;
    NormExponentialLookUp<100> second;
};

} // namespace kivInOutCurves
