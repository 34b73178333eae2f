#include "Rovuve/Audio/Resampler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

struct Feed {
    std::vector<uint32_t> requests;
    float value = 0.0f;
    bool ramp = false;
    float next = 0.0f;
    kiv::Resampler::Source source()
    {
        return [this](float* const* out, uint32_t n) {
            requests.push_back(n);
            for (uint32_t i = 0; i < n; ++i) {
                out[0][i] = ramp ? next : value;
                next += 1.0f;
            }
        };
    }
};

} // namespace

TEST(Resampler, FetchesExactlyWhatEachCallNeeds)
{
    Feed unit;
    kiv::Resampler same(1, 1, 64, 44100.0f, 44100.0f, unit.source(), kiv::Resampler::FourPointClamped);
    std::vector<float> out(64);
    float* outs[1] = {out.data()};
    for (int i = 0; i < 4; ++i)
        same.processFloat(outs);
    // The read position starts at 1.0, so the first call takes one extra frame.
    EXPECT_EQ(unit.requests, (std::vector<uint32_t>{65, 64, 64, 64}));

    for (float target : {96000.0f, 48000.0f, 22050.0f}) {
        Feed feed;
        kiv::Resampler r(1, 1, 64, 44100.0f, target, feed.source(), kiv::Resampler::FourPointClamped);
        std::vector<float> big(64);
        float* bigs[1] = {big.data()};
        uint32_t total = 0;
        for (int i = 0; i < 100; ++i) {
            r.processFloat(bigs);
            total += feed.requests.back();
        }
        const double expected = 100.0 * 64.0 * 44100.0 / target;
        EXPECT_NEAR(double(total), expected, 1.5) << target;
    }
}

TEST(Resampler, HalfRatioAddsTheExtraFrameWhenThePositionWraps)
{
    Feed feed;
    kiv::Resampler r(1, 1, 5, 1.0f, 2.0f, feed.source(), kiv::Resampler::Linear);
    std::vector<float> out(5);
    float* outs[1] = {out.data()};
    for (int i = 0; i < 4; ++i)
        r.processFloat(outs);
    // 5 × 0.5 = 2.5 frames per call: 2 or 3, averaging 2.5.
    uint32_t total = 0;
    for (uint32_t n : feed.requests) {
        EXPECT_TRUE(n == 2 || n == 3) << n;
        total += n;
    }
    EXPECT_EQ(total, 10u + 1u);
}

TEST(Resampler, UnitRatioReproducesADelayedRamp)
{
    Feed feed;
    feed.ramp = true;
    kiv::Resampler r(1, 1, 16, 44100.0f, 44100.0f, feed.source(), kiv::Resampler::FourPoint);
    std::vector<float> out(16);
    float* outs[1] = {out.data()};
    r.processFloat(outs);
    r.processFloat(outs);
    // A four-point interpolator at integer positions returns the sample
    // itself; the output lags the input by the kept history.
    for (int j = 1; j < 16; ++j)
        EXPECT_FLOAT_EQ(out[j] - out[j - 1], 1.0f) << j;
}

TEST(Resampler, ClampedIntegerOutputSaturates)
{
    for (float level : {1.5f, -1.5f}) {
        Feed feed;
        feed.value = level;
        kiv::Resampler r(2, 2, 8, 44100.0f, 44100.0f, [&](float* const* out, uint32_t n) {
            for (uint32_t i = 0; i < n; ++i)
                out[0][i] = out[1][i] = level;
        }, kiv::Resampler::FourPointClamped);
        std::vector<int32_t> out(16);
        r.processInterleaved24(out.data());
        r.processInterleaved24(out.data());
        for (int32_t v : out)
            EXPECT_EQ(v, level > 0 ? 8388607 : -8388607);
    }
}

TEST(Resampler, UnsupportedModesThrow)
{
    for (uint32_t mode : {3u, 5u}) {
        EXPECT_THROW(kiv::Resampler(1, 1, 8, 1.0f, 1.0f, {}, mode), std::runtime_error);
    }
    kiv::Resampler nearest(1, 1, 8, 1.0f, 1.0f, [](float* const*, uint32_t) {}, kiv::Resampler::Nearest);
    std::vector<int32_t> out(8);
    EXPECT_THROW(nearest.processInterleaved24(out.data()), std::runtime_error);
}
