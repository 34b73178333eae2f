// Fader curves, the limiter's threshold and knee and the metronome's clicks
// against values computed independently with numpy/scipy
// (reference/make_reference.py writes expected.txt).
#include "Rovuve/Audio/Dsp/ChannelLimiter.h"
#include "Rovuve/Audio/Dsp/ChannelMetronome.h"
#include "Rovuve/Audio/Dsp/Fader.h"
#include "Rovuve/Audio/Dsp/tests/ReferenceValues.h"
#include "Rovuve/Audio/vxStreamInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace mixer_reference {

double toDb(double linear)
{
    return 20.0 * std::log10(linear);
}

struct StereoBuffer
{
    explicit StereoBuffer(int32_t frames)
        : l(size_t(frames))
        , r(size_t(frames))
    {
        ch[0] = l.data(), ch[1] = r.data();
    }
    std::vector<float> l, r;
    float* ch[2];
};

TEST(MixerReference, FaderCurvesAtTheirTablePoints)
{
    for (const char* kind : {"xfader", "chfader"}) {
        const auto lines = dsp_reference::referenceLines(kind);
        ASSERT_GT(lines.size(), 40u) << "no reference values for " << kind;
        const djfx::FaderCurveTable& table =
            std::string(kind) == "xfader" ? djfx::crossfaderCurveTable() : djfx::channelFaderCurveMap();
        for (const std::string& line : lines) {
            std::istringstream in(line);
            int row, position;
            double expected;
            in >> row >> position >> expected;
            const double actual = table.gain(row, position);
            if (expected == 0.0 || expected == 1.0)
                EXPECT_EQ(actual, expected) << kind << " row " << row << " position " << position;
            else
                EXPECT_NEAR(toDb(actual), toDb(expected), 0.01)
                    << kind << " row " << row << " position " << position;
        }
    }
}

TEST(MixerReference, LimiterThresholdAndKnee)
{
    const auto lines = dsp_reference::referenceLines("limiter");
    ASSERT_GT(lines.size(), 20u);
    constexpr int32_t kBlock = 256;
    constexpr int kBlocks = 260; // 1.5 s: every ramp and the gain have settled
    vxStreamInfo info;
    info.setBlockSize(kBlock);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        double threshold, knee, makeUp, input, expected;
        in >> threshold >> knee >> makeUp >> input >> expected;
        kiv::refptr<ChannelLimiter> limiter(new ChannelLimiter);
        limiter->setStreamInfo(&info);
        limiter->thresholdTarget = float(threshold);
        limiter->softKneeTarget = float(knee);
        limiter->makeUpTarget = float(makeUp);
        limiter->changing = true;
        const float level = float(std::pow(10.0, input / 20.0));
        StereoBuffer buffer(kBlock);
        for (int b = 0; b < kBlocks; ++b) {
            std::fill(buffer.l.begin(), buffer.l.end(), level);
            std::fill(buffer.r.begin(), buffer.r.end(), -level);
            int32_t flags = 0;
            limiter->process(2, buffer.ch, 2, buffer.ch, kBlock, &flags, nullptr);
        }
        EXPECT_FALSE(limiter->changing);
        EXPECT_NEAR(toDb(buffer.l.back()), expected, 0.05) << line;
        EXPECT_NEAR(toDb(-buffer.r.back()), expected, 0.05) << line;
    }
}

TEST(MixerReference, MetronomeClicksAtTheExpectedSamples)
{
    const auto lines = dsp_reference::referenceLines("metronome");
    ASSERT_GE(lines.size(), 27u);
    struct Click
    {
        double onset;
        bool accented;
        double amplitude, halfPeriod;
    };
    struct Setup
    {
        double rate, bpm;
        int numerator, denominator;
        std::vector<Click> clicks;
    };
    std::vector<Setup> setups;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        Setup s;
        int index, accented;
        Click c;
        in >> s.rate >> s.bpm >> s.numerator >> s.denominator >> index >> c.onset >> accented >>
            c.amplitude >> c.halfPeriod;
        c.accented = accented != 0;
        if (setups.empty() || setups.back().rate != s.rate || setups.back().numerator != s.numerator ||
            setups.back().denominator != s.denominator)
            setups.push_back(s);
        setups.back().clicks.push_back(c);
    }
    for (const Setup& s : setups) {
        SCOPED_TRACE(testing::Message()
                     << s.rate << " Hz " << s.bpm << " BPM " << s.numerator << "/" << s.denominator);
        constexpr int32_t kBlock = 256;
        vxStreamInfo host;
        const float rate = float(s.rate);
        host.setSampleRate(rate);
        host.setBlockSize(kBlock);
        kiv::refptr<ChannelMetronome> metronome(new ChannelMetronome);
        metronome->ownStreamInfo().setTempo(s.bpm);
        metronome->ownStreamInfo().setTimeSignature(s.numerator, s.denominator);
        metronome->connector()->syncInfo->tempo = s.bpm;
        metronome->setStreamInfo(&host);

        const int64_t total = int64_t(s.clicks.back().onset) + 4 * kBlock;
        std::vector<float> out;
        StereoBuffer block(kBlock);
        for (int64_t done = 0; done < total; done += kBlock) {
            std::fill(block.l.begin(), block.l.end(), 0.0f);
            std::fill(block.r.begin(), block.r.end(), 0.0f);
            metronome->process(2, nullptr, 2, block.ch, kBlock, nullptr, nullptr);
            metronome->advance(nullptr, nullptr, kBlock);
            out.insert(out.end(), block.l.begin(), block.l.end());
            for (int32_t i = 0; i < kBlock; ++i)
                ASSERT_EQ(block.l[size_t(i)], block.r[size_t(i)]);
        }
        std::vector<size_t> onsets;
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] != 0.0f && (i == 0 || out[i - 1] == 0.0f))
                onsets.push_back(i);
        ASSERT_GE(onsets.size(), s.clicks.size());
        for (size_t c = 0; c < s.clicks.size(); ++c) {
            const Click& click = s.clicks[c];
            EXPECT_NEAR(double(onsets[c]), click.onset, 1.0) << "click " << c;
            EXPECT_NEAR(out[onsets[c]], click.amplitude, 1e-4 * click.amplitude) << "click " << c;
            size_t flip = onsets[c];
            while (flip < out.size() && out[flip] > 0.0f)
                ++flip;
            EXPECT_NEAR(double(flip - onsets[c]), std::floor(click.halfPeriod), 1.0) << "click " << c;
        }
    }
}

} // namespace mixer_reference
