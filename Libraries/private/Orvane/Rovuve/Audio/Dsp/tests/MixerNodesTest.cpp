// Behaviour of the mixer nodes: crossfader sides, curve tables, meter,
// limiter timing, side chains and cue mix, wash, sweep slot and metronome.
#include "Rovuve/Audio/Dsp/ChannelCrossfader.h"
#include "Rovuve/Audio/Dsp/ChannelDualFilter.h"
#include "Rovuve/Audio/Dsp/ChannelLimiter.h"
#include "Rovuve/Audio/Dsp/ChannelMeter.h"
#include "Rovuve/Audio/Dsp/ChannelMetronome.h"
#include "Rovuve/Audio/Dsp/ChannelPad.h"
#include "Rovuve/Audio/Dsp/ChannelSweepFx.h"
#include "Rovuve/Audio/Dsp/ChannelWash.h"
#include "Rovuve/Audio/Dsp/CueMix.h"
#include "Rovuve/Audio/Dsp/Fader.h"
#include "Rovuve/Audio/Dsp/SideChain.h"
#include "Rovuve/Audio/vxStreamInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mixer_nodes {

struct Stereo
{
    explicit Stereo(int32_t frames, float value = 0.0f)
        : l(size_t(frames), value)
        , r(size_t(frames), value)
    {
        ch[0] = l.data();
        ch[1] = r.data();
    }
    void fill(float left, float right)
    {
        std::fill(l.begin(), l.end(), left);
        std::fill(r.begin(), r.end(), right);
    }
    std::vector<float> l, r;
    float* ch[2];
};

vxStreamInfo& stream44k(int32_t block = 256)
{
    static vxStreamInfo info;
    info.setBlockSize(block);
    return info;
}

TEST(FaderCurves, EveryRowRisesToUnityWhereItShould)
{
    const int crossfaderUnity[17] = {127, 117, 115, 113, 109, 102, 93, 73, 60, 58, 58, 56, 54, 51, 46, 37, 3};
    const djfx::FaderCurveTable& xf = djfx::crossfaderCurveTable();
    const djfx::FaderCurveMap& ch = djfx::channelFaderCurveMap();
    for (int r = 0; r < djfx::kFaderCurveRows; ++r) {
        for (int p = 1; p < djfx::kFaderPositions; ++p) {
            EXPECT_GE(xf.gain(r, p), xf.gain(r, p - 1)) << "crossfader row " << r << " position " << p;
            EXPECT_GE(ch.gain(r, p), ch.gain(r, p - 1)) << "channel row " << r << " position " << p;
        }
        EXPECT_EQ(xf.gain(r, 127), 1.0f);
        EXPECT_EQ(ch.gain(r, 127), 1.0f);
        EXPECT_EQ(xf.gain(r, 2), 0.0f);
        EXPECT_GT(xf.gain(r, 3), 0.0f) << r;
        EXPECT_LT(xf.gain(r, crossfaderUnity[r] - 1), 1.0f) << r;
        EXPECT_EQ(xf.gain(r, crossfaderUnity[r]), 1.0f) << r;
        if (r >= 1 && r <= 15) {
            EXPECT_GT(ch.gain(r, 1), 0.0f) << r;
        }
        if (r >= 1 && r <= 14) {
            EXPECT_LT(ch.gain(r, 126), 1.0f) << r;
        }
        // A derived row lies between the measured rows around it.
        const int measuredX[] = {0, 8, 15, 16};
        const int measuredC[] = {0, 8, 10, 15, 16};
        for (int i = 0; i + 1 < 4; ++i)
            if (r > measuredX[i] && r < measuredX[i + 1])
                for (int p = 0; p < 128; ++p) {
                    EXPECT_GE(xf.gain(r, p), xf.gain(measuredX[i], p) * 0.9999f) << r << " " << p;
                    EXPECT_LE(xf.gain(r, p), xf.gain(measuredX[i + 1], p) * 1.0001f) << r << " " << p;
                }
        for (int i = 0; i + 1 < 5; ++i)
            if (r > measuredC[i] && r < measuredC[i + 1])
                for (int p = 0; p < 128; ++p) {
                    const float a = ch.gain(measuredC[i], p), b = ch.gain(measuredC[i + 1], p);
                    EXPECT_GE(ch.gain(r, p), std::fmin(a, b) * 0.9999f) << r << " " << p;
                    EXPECT_LE(ch.gain(r, p), std::fmax(a, b) * 1.0001f) << r << " " << p;
                }
    }
    EXPECT_EQ(ch.gain(0, 124), 0.0f);
    EXPECT_EQ(ch.gain(0, 125), 1.0f);
    EXPECT_EQ(ch.gain(16, 2), 0.0f);
    EXPECT_EQ(ch.gain(15, 50), 1.0f);
    EXPECT_LT(ch.gain(15, 49), 1.0f);
}

TEST(FaderCurves, CurveSettingsPickTheirRows)
{
    struct Case
    {
        int setting, channelRow, crossfaderRow;
    } cases[] = {{0, 0, 0},   {3, 0, 0},   {5, 0, 1},   {6, 1, 1},     {60, 10, 8},   {64, 10, 8},
                 {65, 10, 8}, {66, 11, 8}, {75, 11, 9}, {116, 16, 15}, {120, 16, 15}, {127, 16, 16}};
    for (const Case& c : cases) {
        EXPECT_EQ(djfx::channelFaderCurveMap().curveIndex(c.setting), c.channelRow) << c.setting;
        EXPECT_EQ(djfx::crossfaderCurveTable().curveIndex(c.setting), c.crossfaderRow) << c.setting;
    }
    djfx::Fader<djfx::ChannelFaderCurveProvider> volume(0.5f);
    volume.setValue(127);
    EXPECT_FLOAT_EQ(volume.gain.target(), 0.5f);
    volume.setCurveSetting(0);
    volume.setValue(124);
    EXPECT_EQ(volume.curveGain, 0.0f);
    volume.setCurveSetting(127); // takes effect at the current position at once
    EXPECT_EQ(volume.curveGain, 1.0f);
    djfx::Fader<djfx::TrimCurveProvider> trim;
    trim.setValue(0);
    EXPECT_EQ(trim.curveGain, 0.0f);
    trim.setValue(64);
    EXPECT_NEAR(20.0 * std::log10(trim.curveGain), -13.9375, 1e-3);
}

TEST(ChannelCrossfader, SidesDecideWhetherAndFromWhichEndItFades)
{
    kiv::refptr<ChannelCrossfader> xf(new ChannelCrossfader);
    xf->setStreamInfo(&stream44k());
    Stereo in(64, 0.5f), out(64);
    xf->setPosition(0);
    xf->process(2, in.ch, 2, out.ch, 64, nullptr, nullptr);
    EXPECT_EQ(out.l, in.l); // neither side: unchanged
    EXPECT_TRUE(xf->passesThrough());

    xf->setSides(true, false); // the left side mirrors the travel at once
    EXPECT_EQ(xf->appliedPosition, 127);
    EXPECT_EQ(xf->gain.target(), 1.0f);
    EXPECT_TRUE(xf->reversed);
    xf->setPosition(127); // all the way right: the left channel is gone
    EXPECT_EQ(xf->appliedPosition, 0);
    EXPECT_EQ(xf->gain.target(), 0.0f);
    for (int i = 0; i < 100; ++i)
        xf->process(2, in.ch, 2, out.ch, 64, nullptr, nullptr);
    EXPECT_EQ(out.l.back(), 0.0f);

    xf->setSides(false, true); // the right side: travel no longer mirrored
    EXPECT_FALSE(xf->reversed);
    EXPECT_EQ(xf->appliedPosition, 127);
    EXPECT_EQ(xf->gain.target(), 1.0f);
    xf->setCurveSetting(0);
    xf->setPosition(64);
    EXPECT_NEAR(20.0 * std::log10(xf->gain.target()), -5.91, 0.2);
}

TEST(ChannelMeter, WithoutStreamInformationEveryBlockUpdates)
{
    djfx::meterHoldSamples = 0;
    djfx::meterUpdateSamples = 0;
    kiv::refptr<ChannelMeter> meter(new ChannelMeter);
    Stereo block(32);
    for (float peak : {0.5f, 0.25f, 0.0f}) {
        block.fill(peak, -peak);
        meter->process(2, block.ch, 2, nullptr, 32, nullptr, nullptr);
        EXPECT_EQ(meter->channels[0].level.load(), peak);
        EXPECT_EQ(meter->channels[1].level.load(), peak);
    }
}

TEST(ChannelLimiter, LooksAheadByTheDelayAndFadesBackWhenOff)
{
    struct Rate
    {
        float rate;
        int32_t delay;
    } rates[] = {{44100.0f, 61}, {48000.0f, 67}};
    for (const Rate& r : rates) {
        vxStreamInfo info;
        info.setSampleRate(r.rate);
        info.setBlockSize(256);
        kiv::refptr<ChannelLimiter> limiter(new ChannelLimiter);
        limiter->setStreamInfo(&info);
        EXPECT_EQ(limiter->delayLength(), r.delay);

        // A step to +6 dB: the gain starts falling at once, the step itself
        // arrives delayLength samples later, already turned down.
        Stereo block(256);
        for (int32_t i = 0; i < 256; ++i)
            block.l[size_t(i)] = block.r[size_t(i)] = i < 10 ? 0.0f : 2.0f;
        int32_t flags = 0;
        limiter->process(2, block.ch, 2, block.ch, 256, &flags, nullptr);
        for (int32_t i = 0; i < 10 + r.delay; ++i)
            EXPECT_EQ(block.l[size_t(i)], 0.0f) << i;
        EXPECT_GT(block.l[size_t(10 + r.delay)], 0.0f);
        EXPECT_LT(block.l[size_t(10 + r.delay)], 2.0f);
        EXPECT_LT(limiter->gain, 0.6f);
    }
    // Disabled: the input, delayed, with the gain back at unity.
    kiv::refptr<ChannelLimiter> limiter(new ChannelLimiter);
    limiter->setStreamInfo(&stream44k());
    limiter->setEnabled(false);
    Stereo block(256);
    for (int pass = 0; pass < 40; ++pass) {
        for (int32_t i = 0; i < 256; ++i)
            block.l[size_t(i)] = block.r[size_t(i)] = float(pass * 256 + i);
        int32_t flags = 0;
        limiter->process(2, block.ch, 2, block.ch, 256, &flags, nullptr);
    }
    EXPECT_EQ(limiter->gain, 1.0f);
    EXPECT_EQ(block.l[100], float(39 * 256 + 100 - limiter->delayLength()));
}

TEST(ChannelLimiter, SwitchingOnRampsFromNeutralValues)
{
    kiv::refptr<ChannelLimiter> limiter(new ChannelLimiter);
    limiter->setStreamInfo(&stream44k());
    limiter->setEnabled(false);
    limiter->thresholdTarget = -20.0f;
    limiter->makeUpTarget = 6.0f;
    limiter->softKneeTarget = 4.0f;
    limiter->threshold = -20.0f;
    limiter->setEnabled(true);
    EXPECT_EQ(limiter->threshold, 0.0f);
    EXPECT_EQ(limiter->makeUpGain, 0.0f);
    EXPECT_EQ(limiter->softKnee, 0.1f);
    Stereo block(256);
    int32_t flags = 0;
    limiter->process(2, block.ch, 2, block.ch, 256, &flags, nullptr);
    EXPECT_LT(limiter->threshold, 0.0f);
    EXPECT_GT(limiter->threshold, -20.0f);
    EXPECT_TRUE(limiter->changing);
    for (int i = 0; i < 300; ++i)
        limiter->process(2, block.ch, 2, block.ch, 256, &flags, nullptr);
    EXPECT_EQ(limiter->threshold, -20.0f);
    EXPECT_EQ(limiter->makeUpGain, 6.0f);
    EXPECT_EQ(limiter->softKnee, 4.0f);
    EXPECT_FALSE(limiter->changing);
}

TEST(ChannelLimiter, LongSilenceMarksTheOutputSilent)
{
    kiv::refptr<ChannelLimiter> limiter(new ChannelLimiter);
    limiter->setStreamInfo(&stream44k());
    Stereo block(256);
    int32_t flags = 0;
    limiter->process(2, block.ch, 2, block.ch, 256, &flags, nullptr); // arms the silence timer
    flags = ChannelLimiter::kFlagInputSilent;
    int blocks = 0;
    while (!(flags & ChannelLimiter::kFlagOutputSilent) && blocks < 100) {
        limiter->process(2, block.ch, 2, block.ch, 256, &flags, nullptr);
        ++blocks;
    }
    // 0.2 s of silent input at 256 frames a block.
    EXPECT_EQ(blocks, int(0.2f * 44100.0f) / 256 + 2);
    flags = 0;
    limiter->process(2, block.ch, 2, block.ch, 256, &flags, nullptr);
    EXPECT_FALSE(flags & ChannelLimiter::kFlagOutputSilent);
}

TEST(SideChain, SendersAddIntoSlotsAndTheReceiverClearsThem)
{
    kiv::refptr<kiv::SideChainDsp> receiver(new kiv::SideChainDsp(2));
    kiv::refptr<kiv::SideChainSenderDsp> a(new kiv::SideChainSenderDsp), b(new kiv::SideChainSenderDsp),
        c(new kiv::SideChainSenderDsp), idle(new kiv::SideChainSenderDsp);
    a->setTarget(receiver, 0);
    b->setTarget(receiver, 0);
    c->setTarget(receiver, 1);
    for (auto* s : {a.get(), b.get(), c.get()})
        s->setGain(1.0f); // no stream yet: no smoothing step, the gain jumps
    Stereo in(16, 0.25f), direct(16, 1.0f), out(16, 0.5f);
    for (auto* s : {a.get(), b.get(), c.get(), idle.get()})
        s->process(2, in.ch, 2, nullptr, 16, nullptr, nullptr);
    receiver->process(2, direct.ch, 2, out.ch, 16, nullptr, nullptr);
    EXPECT_FLOAT_EQ(out.l[3], 1.0f + 0.75f + 0.5f);
    // The next pass starts from silence; a pass in another mode only clears.
    a->process(2, in.ch, 2, nullptr, 16, nullptr, nullptr);
    receiver->process(1, direct.ch, 2, out.ch, 16, nullptr, nullptr);
    EXPECT_FLOAT_EQ(out.l[3], 2.25f);
    Stereo fresh(16, 0.0f);
    receiver->process(2, direct.ch, 2, fresh.ch, 16, nullptr, nullptr);
    EXPECT_FLOAT_EQ(fresh.l[3], 1.0f);
}

TEST(SideChain, SenderGainRampsOverBlocks)
{
    kiv::refptr<kiv::SideChainDsp> receiver(new kiv::SideChainDsp);
    kiv::refptr<kiv::SideChainSenderDsp> sender(new kiv::SideChainSenderDsp);
    sender->setStreamInfo(&stream44k());
    sender->setTarget(receiver, 0);
    sender->setGain(1.0f);
    Stereo in(256, 1.0f);
    std::vector<float> gains;
    for (int i = 0; i < 200; ++i) {
        sender->process(2, in.ch, 2, nullptr, 256, nullptr, nullptr);
        receiver->process(0, nullptr, 2, nullptr, 256, nullptr, nullptr);
        gains.push_back(sender->currentGain());
    }
    EXPECT_GT(gains[0], 0.0f);
    EXPECT_LT(gains[0], 0.5f);
    for (size_t i = 1; i < gains.size(); ++i)
        EXPECT_GE(gains[i], gains[i - 1]);
    EXPECT_EQ(gains.back(), 1.0f);
}

TEST(CueMix, BlendsMainAndCueAndIgnoresOtherModes)
{
    struct Case
    {
        bool split, invert;
        float mix;
        float left, right; // main 1.0, cue 0.5 on both sides
    } cases[] = {
        {false, false, 0.0f, 0.5f, 0.5f},   {false, false, 1.0f, 1.0f, 1.0f},
        {false, false, 0.5f, 0.75f, 0.75f}, {true, false, 0.5f, 0.5f, 1.0f},
        {true, true, 0.5f, 1.0f, 0.5f},     {true, false, 0.0f, 0.5f, 0.0f},
        {true, false, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        kiv::refptr<CueMix> cue(new CueMix);
        kiv::refptr<kiv::SideChainSenderDsp> sender(new kiv::SideChainSenderDsp);
        sender->setTarget(cue, 0);
        sender->setGain(1.0f);
        cue->split = c.split;
        cue->invertSplit = c.invert;
        cue->mixValue = c.mix;
        cue->setStreamInfo(&stream44k(64));
        Stereo main(64, 1.0f), cueSignal(64, 0.5f), out(64, 9.0f);
        sender->process(2, cueSignal.ch, 2, nullptr, 64, nullptr, nullptr);
        cue->process(1, main.ch, 2, out.ch, 64, nullptr, nullptr);
        EXPECT_EQ(out.l[0], 9.0f); // untouched, slots kept
        cue->process(2, main.ch, 2, out.ch, 64, nullptr, nullptr);
        EXPECT_FLOAT_EQ(out.l[10], c.left) << c.split << c.invert << c.mix;
        EXPECT_FLOAT_EQ(out.r[10], c.right) << c.split << c.invert << c.mix;
        Stereo main2(64, 1.0f), out2(64);
        cue->process(2, main2.ch, 2, out2.ch, 64, nullptr, nullptr); // the sender stopped: no cue any more
        EXPECT_FLOAT_EQ(out2.l[10], main2.l[10]);
    }
}

TEST(ChannelWash, EngagingEchoesWhatWasPlayedWhileOff)
{
    kiv::refptr<ChannelWash> wash(new ChannelWash);
    wash->setStreamInfo(&stream44k());
    wash->setTempo(120.0f); // one beat: 500 ms
    Stereo block(256);
    // A burst less than one echo length before the wash is engaged, then
    // silence; the wash is off all the while.
    int64_t t = 0;
    for (int b = 0; b < 100; ++b) {
        for (int32_t i = 0; i < 256; ++i, ++t)
            block.l[size_t(i)] = block.r[size_t(i)] = (t >= 20000 && t < 22000) ? 0.8f : 0.0f;
        Stereo copy = block;
        wash->process(2, block.ch, 2, copy.ch, 256, nullptr, nullptr);
        EXPECT_EQ(copy.l, block.l); // off: the channel passes unchanged
    }
    wash->off = false;
    wash->dry.setTarget(0.0f);
    wash->wet.setTarget(1.0f);
    wash->echo.feedback.setTarget(0.9f);
    float loudest = 0.0f;
    for (int b = 0; b < 200; ++b) {
        block.fill(0.0f, 0.0f);
        Stereo out(256);
        wash->process(2, block.ch, 2, out.ch, 256, nullptr, nullptr);
        for (float v : out.l)
            loudest = std::fmax(loudest, std::fabs(v));
    }
    EXPECT_GT(loudest, 0.1f);
}

TEST(ChannelSweepFx, OnlyTheSelectedEffectIsHeard)
{
    kiv::refptr<ChannelSweepFx> sweep(new ChannelSweepFx);
    kiv::refptr<ChannelDualFilter> filter(new ChannelDualFilter);
    kiv::refptr<ChannelWash> wash(new ChannelWash);
    sweep->addEffect(ChannelSweepFx::DualFilter, filter);
    sweep->addEffect(ChannelSweepFx::Wash, wash);
    sweep->setWashNode(wash);
    EXPECT_TRUE(filter->bypassRequested());
    EXPECT_TRUE(wash->bypassRequested());
    sweep->setStreamInfo(&stream44k());
    sweep->select(ChannelSweepFx::Wash);
    EXPECT_FALSE(wash->bypassRequested());
    EXPECT_TRUE(filter->bypassRequested());
    sweep->select(ChannelSweepFx::DualFilter);
    EXPECT_TRUE(wash->bypassRequested());
    EXPECT_FALSE(filter->bypassRequested());
    EXPECT_FALSE(sweep->noneSelected());
    sweep->select(ChannelSweepFx::None);
    EXPECT_TRUE(filter->bypassRequested());
    EXPECT_TRUE(sweep->noneSelected());
    // Everything bypassed and neutral: the channel comes through.
    Stereo in(256, 0.3f), out(256);
    for (int i = 0; i < 3; ++i)
        sweep->process(2, in.ch, 2, out.ch, 256, nullptr, nullptr);
    EXPECT_FLOAT_EQ(out.l[100], 0.3f);
}

// A clear asked for on the main thread reaches the lines only at the next
// block; from then on the tail recorded before it never comes back.
TEST(ChannelWash, RequestedClearDropsTheTailAtTheNextBlock)
{
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        kiv::refptr<ChannelWash> wash(new ChannelWash);
        wash->setStreamInfo(&stream44k());
        wash->setBeats(0.01f); // 5 ms at 120 BPM: a short echo
        wash->off = false;
        wash->wet.reset(1.0f);
        wash->echo.feedback.reset(0.5f);
        Stereo loud(256, 0.5f), quiet(256), out(256);
        for (int i = 0; i < 16; ++i)
            wash->process(2, loud.ch, 2, out.ch, 256, nullptr, nullptr);
        if (clear)
            wash->requestClear();
        EXPECT_EQ(wash->echo.clearPending(), clear);
        float tail = 0.0f;
        for (int i = 0; i < 4; ++i) {
            quiet.fill(0.0f, 0.0f);
            wash->process(2, quiet.ch, 2, out.ch, 256, nullptr, nullptr);
            for (float v : out.l)
                tail = std::fmax(tail, std::fabs(v));
        }
        EXPECT_FALSE(wash->echo.clearPending());
        if (clear)
            EXPECT_EQ(tail, 0.0f);
        else
            EXPECT_GT(tail, 0.05f);
    }
}

TEST(ChannelMetronome, ClicksCarryAcrossBlocksAndLevelZeroSilences)
{
    auto render = [](int32_t block, float level) {
        vxStreamInfo host;
        host.setBlockSize(block);
        kiv::refptr<ChannelMetronome> m(new ChannelMetronome);
        m->setStreamInfo(&host);
        m->setLevel(level);
        std::vector<float> out;
        Stereo buffer(block);
        for (int64_t done = 0; done < 50000; done += block) {
            buffer.fill(0.0f, 0.0f);
            m->process(2, nullptr, 2, buffer.ch, block, nullptr, nullptr);
            m->advance(nullptr, nullptr, block);
            out.insert(out.end(), buffer.l.begin(), buffer.l.end());
        }
        out.resize(50000);
        return std::make_pair(out, m->amplitude);
    };
    // Block sizes that cut clicks at different places give the same clicks
    // (onsets may differ by the one sample the beat arithmetic rounds).
    const auto a = render(256, std::sqrt(0.5f));
    const auto b = render(1000, std::sqrt(0.5f));
    auto onsets = [](const std::vector<float>& out) {
        std::vector<size_t> found;
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] != 0.0f && (i == 0 || out[i - 1] == 0.0f))
                found.push_back(i);
        return found;
    };
    const auto onsetsA = onsets(a.first), onsetsB = onsets(b.first);
    ASSERT_EQ(onsetsA.size(), 3u);
    ASSERT_EQ(onsetsB.size(), onsetsA.size());
    for (size_t c = 0; c < onsetsA.size(); ++c) {
        EXPECT_NEAR(double(onsetsA[c]), double(onsetsB[c]), 1.0);
        for (size_t i = 0; i < 3000; ++i)
            // A click ends at the first block start that finds it below the
            // silent level, so the block size may cut the last faint tail.
            ASSERT_NEAR(a.first[onsetsA[c] + i], b.first[onsetsB[c] + i],
                        1.1f * ChannelMetronome::kSilentLevel)
                << c << " " << i;
    }
    const auto silent = render(256, 0.0f);
    for (float v : silent.first)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(silent.second, 0.0f);
}

TEST(ChannelMetronome, TempoIsTheOneTheBeatAdvancesWith)
{
    vxStreamInfo host;
    kiv::refptr<ChannelMetronome> m(new ChannelMetronome);
    m->setStreamInfo(&host);
    EXPECT_EQ(m->tempo(), 120.0);
    m->advance(nullptr, nullptr, 441);
    EXPECT_NEAR(m->ownStreamInfo().getBeatPosition(), 0.02, 1e-12);
    m->connector()->syncInfo->tempo = 90.0;
    EXPECT_EQ(m->tempo(), 90.0);
    EXPECT_EQ(m->getTempo(), 90.0);
}

TEST(NormExponential, LookUpTableEdges)
{
    kivInOutCurves::NormExponentialLookUp<100> curve;
    curve.setShape(0.3f);
    curve.outputMax = 2.0f;
    curve.update();
    EXPECT_EQ(curve.map(0.5f / 99.0f), 0.0f);
    EXPECT_EQ(curve.map(-3.0f), 0.0f);
    EXPECT_NEAR(curve.map(1.0f), 2.0f, 1e-4f);
    EXPECT_EQ(curve.map(7.0f), curve.map(1.0f));
    kivInOutCurves::NormExponential exact;
    exact.setShape(0.3f);
    EXPECT_NEAR(exact.map(1.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(exact.map(0.0f), 0.0f, 1e-6f);
    kivInOutCurves::NormExponentialPair pair(0.116f, 0.854f, 0.214f, 2.006f);
    EXPECT_NEAR(pair.first.map(1.0f), std::pow(10.0f, 0.854f / 20.0f), 1e-3f);
    EXPECT_NEAR(pair.second.map(1.0f), std::pow(10.0f, 2.006f / 20.0f), 1e-3f);
}

} // namespace mixer_nodes

TEST(ChannelSweepFxSlots, ASecondEffectUnderOneIndexReplacesItInTheMapOnly)
{
    kiv::refptr<ChannelSweepFx> sweep(new ChannelSweepFx);
    kiv::refptr<ChannelDualFilter> first(new ChannelDualFilter);
    kiv::refptr<ChannelDualFilter> second(new ChannelDualFilter);
    sweep->setEffect(ChannelSweepFx::DualFilter, first);
    sweep->setEffect(ChannelSweepFx::DualFilter, second);
    EXPECT_EQ(sweep->effect(ChannelSweepFx::DualFilter), second.get());
    EXPECT_EQ(sweep->effectsChain()->elementCount(), 2);
    EXPECT_TRUE(second->bypassRequested());
    kiv::refptr<ChannelWash> wash(new ChannelWash);
    sweep->setWash(wash);
    EXPECT_EQ(sweep->wash(), wash.get());
}

TEST(SideChainTap, InPlaceTheSignalPassesOnceWithTheGatheredSlotAdded)
{
    kiv::refptr<kiv::SideChainDsp> tap(new kiv::SideChainDsp);
    kiv::refptr<kiv::SideChainSenderDsp> sender(new kiv::SideChainSenderDsp);
    sender->setTarget(tap, 0);
    sender->setGain(1.0f);
    std::vector<float> l(64, 0.25f), r(64, 0.25f), sl(64, 0.5f), sr(64, 0.5f);
    float* io[2] = {l.data(), r.data()};
    float* send[2] = {sl.data(), sr.data()};
    for (int pass = 0; pass < 4; ++pass) { // the send's gain ramp settles
        std::fill(l.begin(), l.end(), 0.25f);
        std::fill(r.begin(), r.end(), 0.25f);
        sender->process(2, send, 2, send, 64, nullptr, nullptr);
        tap->process(kiv::SideChainDsp::kMixMode, io, 2, io, 64, nullptr, nullptr);
    }
    EXPECT_FLOAT_EQ(l[63], 0.75f);
    EXPECT_FLOAT_EQ(r[0], 0.75f);
}

TEST(ChannelPad, LowersByFourDecibels)
{
    kiv::refptr<ChannelPad> pad(new ChannelPad);
    std::vector<float> l = {1.0f, 0.0f, -0.5f}, r = {0.0f, 1.0f, 0.25f};
    float* io[2] = {l.data(), r.data()};
    pad->process(2, io, 2, io, 3, nullptr, nullptr);
    EXPECT_EQ(l[0], 0.63095701f);
    EXPECT_EQ(r[1], 0.63095701f);
    EXPECT_EQ(l[1], 0.0f);
    EXPECT_FLOAT_EQ(l[2], -0.5f * 0.63095701f);
    pad->process(2, io, 2, io, 0, nullptr, nullptr);
    EXPECT_EQ(l[0], 0.63095701f);
}
