#include "Rovuve/Audio/Dsp/ChannelCrossfader.h"
#include "Rovuve/Audio/Dsp/ChannelDualFilter.h"
#include "Rovuve/Audio/Dsp/ChannelEqualizer.h"
#include "Rovuve/Audio/Dsp/ChannelLimiter.h"
#include "Rovuve/Audio/Dsp/ChannelMeter.h"
#include "Rovuve/Audio/Dsp/ChannelMetronome.h"
#include "Rovuve/Audio/Dsp/ChannelSweepFx.h"
#include "Rovuve/Audio/Dsp/ChannelWash.h"
#include "Rovuve/Audio/Dsp/CueMix.h"
#include "Rovuve/Audio/Dsp/Fader.h"
#include "Rovuve/Audio/Dsp/StereoDualFilter.h"
#include "Rovuve/Audio/vxStreamInfo.h"

#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace {

struct StereoBlock
{
    explicit StereoBlock(int32_t frames, float value = 0.0f)
        : l(frames, value)
        , r(frames, value)
    {
        ch[0] = l.data();
        ch[1] = r.data();
    }
    void fill(float v)
    {
        std::fill(l.begin(), l.end(), v);
        std::fill(r.begin(), r.end(), v);
    }
    void sine(double freq, double rate, int64_t start = 0)
    {
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] =
                static_cast<float>(0.5 * std::sin(2.0 * M_PI * freq * double(start + int64_t(i)) / rate));
    }
    bool finite() const
    {
        for (size_t i = 0; i < l.size(); ++i)
            if (!std::isfinite(l[i]) || !std::isfinite(r[i]))
                return false;
        return true;
    }
    std::vector<float> l, r;
    float* ch[2];
};

constexpr int32_t kBlock = 256;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void engageDualFilter(ChannelDualFilter& node, bool lowpass, int32_t cutoff)
{
    DualFilterEngine& e = node.engine;
    e.neutral = false;
    e.effectMix.setTarget(1.0f);
    e.lowpassMode = lowpass;
    e.modeMix.setTarget(lowpass ? 0.0f : 1.0f);
    (lowpass ? e.lowpassCutoff : e.highpassCutoff) = cutoff;
    e.sampleRoutine = DualFilterEngine::Routine::Crossfade;
    e.updateCoefficients();
}

} // namespace

// A NaN or infinite block may come out as garbage, but the next clean block
// must be clean again in every filter.
TEST(ChannelDsp, NonFiniteInputNeverSticks)
{
    for (float poison : {kNaN, kInf, -kInf}) {
        kiv::refptr<ChannelEqualizer> eq(new ChannelEqualizer);
        eq->iso().engine.setGains(1.0f, 1.0f, 1.0f);
        kiv::refptr<ChannelEqualizer> eqNorm(new ChannelEqualizer);
        eqNorm->norm().engine.setBandGain(0, 6.0f);
        eqNorm->setUseNorm(true);
        kiv::refptr<ChannelDualFilter> filter(new ChannelDualFilter);
        engageDualFilter(*filter, true, 900);
        StereoDualFilter dual;
        dual.setPosition(0.2f, 0.5f);
        kiv::refptr<ChannelLimiter> limiter(new ChannelLimiter);
        limiter->thresholdTarget = -12.0f;
        limiter->changing = true;
        kiv::refptr<ChannelWash> wash(new ChannelWash);
        wash->off = false;
        wash->wet.setTarget(1.0f);
        wash->echo.feedback.setTarget(0.8f);
        wash->echo.setEchoTime(5.0f);
        kiv::Dsp* nodes[] = {eq.get(), eqNorm.get(), filter.get(), limiter.get(), wash.get()};

        StereoBlock bad(kBlock, poison), clean(kBlock), out(kBlock);
        for (kiv::Dsp* node : nodes)
            node->process(2, bad.ch, 2, out.ch, kBlock, nullptr, nullptr);
        dual.process(bad.ch, kBlock);
        for (int block = 0; block < 4; ++block) {
            clean.sine(440.0, 44100.0, block * kBlock);
            for (kiv::Dsp* node : nodes) {
                node->process(2, clean.ch, 2, out.ch, kBlock, nullptr, nullptr);
                EXPECT_TRUE(out.finite()) << "poison " << poison;
            }
            StereoBlock inPlace(kBlock);
            inPlace.sine(440.0, 44100.0, block * kBlock);
            dual.process(inPlace.ch, kBlock);
            EXPECT_TRUE(inPlace.finite()) << "poison " << poison;
        }
    }
}

TEST(ChannelDsp, ProcessingAllocatesNothing)
{
    kiv::refptr<ChannelEqualizer> eq(new ChannelEqualizer);
    kiv::refptr<ChannelDualFilter> filter(new ChannelDualFilter);
    kiv::refptr<ChannelMeter> meter(new ChannelMeter);
    kiv::refptr<Fader<djfx::TrimCurveProvider>> trim(new Fader<djfx::TrimCurveProvider>);
    kiv::refptr<Fader<djfx::ChannelFaderCurveProvider>> volume(
        new Fader<djfx::ChannelFaderCurveProvider>(0.9f));
    kiv::refptr<ChannelCrossfader> crossfader(new ChannelCrossfader);
    kiv::refptr<ChannelLimiter> limiter(new ChannelLimiter);
    kiv::refptr<CueMix> cue(new CueMix(2));
    kiv::refptr<kiv::SideChainSenderDsp> sender(new kiv::SideChainSenderDsp);
    kiv::refptr<ChannelSweepFx> sweep(new ChannelSweepFx);
    kiv::refptr<ChannelDualFilter> sweepFilter(new ChannelDualFilter);
    kiv::refptr<ChannelWash> wash(new ChannelWash);
    kiv::refptr<ChannelMetronome> metronome(new ChannelMetronome);
    sweep->addEffect(ChannelSweepFx::DualFilter, sweepFilter);
    sweep->addEffect(ChannelSweepFx::Wash, wash);
    sweep->setWashNode(wash);
    sweep->select(ChannelSweepFx::Wash);
    vxStreamInfo info;
    info.setBlockSize(ChannelEqualizer::kMaxHostBlockFrames);
    for (kiv::Dsp* node : {static_cast<kiv::Dsp*>(limiter.get()), static_cast<kiv::Dsp*>(cue.get()),
                           static_cast<kiv::Dsp*>(sender.get()), static_cast<kiv::Dsp*>(crossfader.get()),
                           static_cast<kiv::Dsp*>(metronome.get())})
        node->setStreamInfo(&info);
    sender->setTarget(cue, 1);
    sender->setGain(0.5f);
    cue->mixValue = 0.3f;
    cue->updateTargets();
    limiter->thresholdTarget = -6.0f;
    limiter->changing = true;
    crossfader->setSides(true, false);
    crossfader->setPosition(30);
    volume->setValue(100);
    wash->off = false;
    wash->wet.setTarget(0.7f);
    wash->echo.feedback.setTarget(0.5f);

    StereoDualFilter dual;
    StereoBlock in(ChannelEqualizer::kMaxHostBlockFrames), out(ChannelEqualizer::kMaxHostBlockFrames);
    in.sine(1000.0, 44100.0);
    trim->setValue(80);
    engageDualFilter(*filter, false, 2000);
    eq->setUseNorm(true); // a character switch runs both engines
    dual.setPosition(0.8f, 0.3f);
    // From here the test thread plays the audio thread: the no-allocation
    // rule of the process calls is checked, not assumed.
    kiv::testing::ScopedRealtimeWatch audioThread;
    sweep->setStreamInfo(&info); // the chain may describe its effects on the audio thread
    for (int block = 0; block < 20; ++block) {
        const int32_t n = block % 2 ? ChannelEqualizer::kMaxHostBlockFrames : 100;
        trim->process(2, in.ch, 2, out.ch, n, nullptr, nullptr);
        eq->process(2, out.ch, 2, out.ch, n, nullptr, nullptr);
        filter->process(2, out.ch, 2, out.ch, n, nullptr, nullptr);
        meter->process(2, out.ch, 2, out.ch, n, nullptr, nullptr);
        dual.process(out.ch, n);
        volume->process(2, out.ch, 2, out.ch, n, nullptr, nullptr);
        crossfader->process(2, out.ch, 2, out.ch, n, nullptr, nullptr);
        sweep->process(2, out.ch, 2, out.ch, n, nullptr, nullptr);
        int32_t flags = 0;
        limiter->process(2, out.ch, 2, out.ch, n, &flags, nullptr);
        sender->process(2, out.ch, 2, nullptr, n, nullptr, nullptr);
        cue->process(2, out.ch, 2, out.ch, n, nullptr, nullptr);
        metronome->process(2, nullptr, 2, out.ch, n, nullptr, nullptr);
        metronome->advance(nullptr, nullptr, n);
    }
    EXPECT_EQ(audioThread.stop().allocations, 0);
}

TEST(ChannelEqualizer, CharacterSwitchCrossfadesAnyBlockLength)
{
    struct Case
    {
        int32_t frames;
    } cases[] = {
        {64}, {ChannelEqualizer::kMaxHostBlockFrames}, {3 * ChannelEqualizer::kMaxHostBlockFrames + 7}};
    for (const Case& c : cases) {
        kiv::refptr<ChannelEqualizer> eq(new ChannelEqualizer);
        eq->iso().engine.setGains(1.0f, 1.0f, 1.0f);
        // Flat Norm: after the switch the output is the input.
        StereoBlock in(c.frames, 0.25f), out(c.frames);
        EXPECT_EQ(eq->routine(), ChannelEqualizer::Routine::Isolate);
        eq->setUseNorm(true);
        EXPECT_EQ(eq->routine(), ChannelEqualizer::Routine::Crossfade);
        for (int i = 0; i < 3000 / c.frames + 3; ++i)
            eq->process(2, in.ch, 2, out.ch, c.frames, nullptr, nullptr);
        EXPECT_EQ(eq->routine(), ChannelEqualizer::Routine::Norm) << c.frames;
        EXPECT_NEAR(out.l.back(), 0.25f, 1e-4f) << c.frames;
    }
}

TEST(ChannelEqualizer, MonoModeWritesOnlyTheLeftChannel)
{
    kiv::refptr<ChannelEqualizer> eq(new ChannelEqualizer);
    eq->setUseNorm(true);
    StereoBlock in(kBlock, 0.5f), out(kBlock, -7.0f);
    eq->process(1, in.ch, 1, out.ch, kBlock, nullptr, nullptr);
    EXPECT_NE(out.l[kBlock - 1], -7.0f);
    EXPECT_EQ(out.r[kBlock - 1], -7.0f);
    StereoBlock untouched(kBlock, -7.0f);
    eq->process(0, in.ch, 0, untouched.ch, kBlock, nullptr, nullptr);
    EXPECT_EQ(untouched.l[0], -7.0f);
}

TEST(ChannelEqualizer, NewIsolateEqualizerIsSilentUntilGainsAreSet)
{
    kiv::refptr<ChannelEqualizer> eq(new ChannelEqualizer);
    StereoBlock in(kBlock), out(kBlock);
    in.sine(300.0, 44100.0);
    eq->process(2, in.ch, 2, out.ch, kBlock, nullptr, nullptr);
    EXPECT_EQ(*std::max_element(out.l.begin(), out.l.end()), 0.0f);
}

TEST(ChannelMeter, PeakHoldsOneSecondThenFalls)
{
    vxStreamInfo info;
    kiv::refptr<ChannelMeter> meter(new ChannelMeter);
    meter->setStreamInfo(&info);
    const int32_t update = djfx::meterUpdateSamples;
    ASSERT_EQ(update, 706);
    StereoBlock peak(update, 0.8f), silence(update);
    meter->process(2, peak.ch, 2, peak.ch, update, nullptr, nullptr);
    EXPECT_FLOAT_EQ(meter->channels[0].peakHold.load(), 0.8f);
    int updates = 0;
    int firstFall = -1;
    while (meter->channels[0].peakHold.load() > 0.0f && updates < 200) {
        meter->process(2, silence.ch, 2, silence.ch, update, nullptr, nullptr);
        ++updates;
        if (firstFall < 0 && meter->channels[0].peakHold.load() < 0.8f)
            firstFall = updates;
    }
    // One second of hold (plus up to one update), then 1.75 % of the peak per
    // update: 1 / 0.0175 = 57.1 updates to reach zero.
    EXPECT_NEAR(firstFall * update, 44100, update);
    EXPECT_NEAR(updates - firstFall + 1, 57, 1);
    EXPECT_EQ(meter->channels[0].level.load(), 0.0f);
}

TEST(StereoDualFilter, NeutralFilterSwitchesItselfOut)
{
    StereoDualFilter dual;
    StereoBlock block(kBlock);
    block.sine(200.0, 44100.0);
    // First block after prepare: filtered at the neutral cut-off, then fading out.
    dual.process(block.ch, kBlock);
    EXPECT_EQ(dual.lowFilter.routine(), StereoDualFilter::Filter::Routine::Mixing);
    dual.process(block.ch, kBlock);
    EXPECT_EQ(dual.lowFilter.routine(), StereoDualFilter::Filter::Routine::Bypass);
    EXPECT_EQ(dual.highFilter.routine(), StereoDualFilter::Filter::Routine::Bypass);

    // Moving away fades the filter in, ramps the cut-off, and settles.
    dual.setPosition(0.1f, 0.25f);
    EXPECT_EQ(dual.lowFilter.routine(), StereoDualFilter::Filter::Routine::Mixing);
    for (int i = 0; i < 400; ++i)
        dual.process(block.ch, kBlock);
    EXPECT_EQ(dual.lowFilter.routine(), StereoDualFilter::Filter::Routine::Steady);
    EXPECT_NEAR(dual.lowFilter.currentFrequency(), 20.0 * std::pow(1000.0, 0.1 / 0.48), 0.5);
    EXPECT_EQ(dual.lowFilter.currentMix(), 1.0f);
}

TEST(StereoDualFilter, StepIntervalFollowsTheRate)
{
    StereoDualFilter at44(44100.0f), at48(48000.0f);
    EXPECT_EQ(at44.lowFilter.interval(), 16);
    EXPECT_EQ(at48.lowFilter.interval(), 17);
    EXPECT_FLOAT_EQ(at48.lowFilter.factor(), 0.6f / 17.0f);
}

TEST(ChannelDualFilter, SampleRateChangeReturnsToNeutral)
{
    kiv::refptr<ChannelDualFilter> filter(new ChannelDualFilter);
    engageDualFilter(*filter, true, 500);
    vxStreamInfo info;
    float rate = 48000.0f;
    info.setSampleRate(rate);
    filter->setStreamInfo(&info);
    StereoBlock in(kBlock), out(kBlock);
    in.sine(5000.0, 48000.0);
    filter->process(2, in.ch, 2, out.ch, kBlock, nullptr, nullptr);
    EXPECT_EQ(out.l, in.l); // neutral: a plain copy
}
