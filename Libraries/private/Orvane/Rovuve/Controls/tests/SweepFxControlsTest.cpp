// The sweep knob, its effect selection and the dual filter and wash mappings.
#include "Rovuve/Controls/SweepFxControls.h"

#include "Rovuve/Audio/vxStreamInfo.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct SweepFixture : ::testing::Test
{
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    kiv::refptr<StateNode> channel = kiv::makeRef<StateNode>(nullptr, "Channel1", map);
    kiv::refptr<SweepFxControl> sweep = kiv::makeRef<SweepFxControl>(channel.get(), map, 0);
    kiv::refptr<DualFilterControl> filter = kiv::makeRef<DualFilterControl>(channel.get(), map);
    kiv::refptr<WashControl> wash = kiv::makeRef<WashControl>(channel.get(), map, 0);

    void SetUp() override
    {
        sweep->registerEffect(ChannelSweepFx::DualFilter, filter);
        sweep->sweep()->setEffect(ChannelSweepFx::DualFilter, filter->filter());
        sweep->registerEffect(ChannelSweepFx::Wash, wash);
        sweep->sweep()->setEffect(ChannelSweepFx::Wash, wash->wash());
        sweep->sweep()->setWash(wash->wash());
    }
    void type(int t) { map->getProperty("/Channel1/SweepFx/Type")->getTranslator<IntegerTranslator>()->setUnnormalized(t); }
    void value(float v)
    {
        map->getProperty("/Channel1/SweepFx/Value")->getTranslator<NormalizedFloatTranslator>()->setValue(v, 0, 0);
    }
    void tempo(float bpm)
    {
        uint8_t* payload = nullptr;
        map->getProperty("/Rovuve/Deck1/CurrentMixerBPM")
            ->set(State::makeContinuousValue("%.2f", 0, &payload, bpm / 300.0f, 0.4f, 0.0f, 300.0f, -1.0f), true);
    }
};

struct Block
{
    explicit Block(float v) : l(256, v), r(256, v) { ch[0] = l.data(); ch[1] = r.data(); }
    std::vector<float> l, r;
    float* ch[2];
};

TEST_F(SweepFixture, TypeSelectsTheEffectThatTakesTheKnob)
{
    EXPECT_TRUE(sweep->sweep()->bypassRequested());
    value(0.25f);
    EXPECT_TRUE(filter->filter()->engine.neutral); // no type yet: nobody follows the knob
    type(ChannelSweepFx::DualFilter);
    EXPECT_FALSE(sweep->sweep()->bypassRequested());
    EXPECT_FALSE(filter->filter()->bypassRequested());
    EXPECT_TRUE(filter->filter()->engine.lowpassMode);
    EXPECT_EQ(filter->filter()->engine.lowpassCutoff, DualFilterControl::cutoffTable()[64]);
    type(ChannelSweepFx::Wash);
    EXPECT_TRUE(filter->filter()->engine.neutral); // the previous effect goes neutral
    EXPECT_FALSE(wash->wash()->off);
    type(0);
    EXPECT_TRUE(sweep->sweep()->bypassRequested());
    EXPECT_TRUE(wash->wash()->off);
}

// Leaving the wash for "no sweep" must drop its echo tail, but the main
// thread hands that to the audio thread: the lines change only when the wash
// runs its next block, and the old tail is not heard when it comes back.
TEST_F(SweepFixture, TypeSwitchSequenceHandsTheWashClearToTheAudioThread)
{
    vxStreamInfo info;
    info.setBlockSize(256);
    sweep->sweep()->setStreamInfo(&info);
    wash->wash()->setStreamInfo(&info);
    tempo(300.0f);
    type(ChannelSweepFx::Wash);
    value(0.2f); // left side: half a beat, 100 ms at 300 BPM
    EXPECT_EQ(wash->wash()->beats, 0.5f);
    Block loud(0.5f), out(0.0f);
    for (int i = 0; i < 80; ++i)
        sweep->sweep()->process(2, loud.ch, 2, out.ch, 256, nullptr, nullptr);

    type(ChannelSweepFx::DualFilter); // 2 -> 1: the wash goes neutral, the filter takes the knob
    EXPECT_TRUE(wash->wash()->off);
    EXPECT_FALSE(wash->wash()->echo.clearPending());
    EXPECT_TRUE(filter->filter()->engine.lowpassMode);
    type(ChannelSweepFx::Wash); // 1 -> 2: the filter back to neutral first
    EXPECT_TRUE(filter->filter()->engine.neutral);
    EXPECT_FALSE(wash->wash()->off);

    type(0);
    EXPECT_TRUE(sweep->sweep()->bypassRequested());
    EXPECT_TRUE(wash->wash()->echo.clearPending()); // asked for, not done
    type(ChannelSweepFx::Wash);
    float tail = 0.0f;
    for (int i = 0; i < 40; ++i) {
        Block quiet(0.0f);
        sweep->sweep()->process(2, quiet.ch, 2, out.ch, 256, nullptr, nullptr);
        for (float v : out.l)
            tail = std::fmax(tail, std::fabs(v));
    }
    EXPECT_FALSE(wash->wash()->echo.clearPending());
    EXPECT_EQ(tail, 0.0f);
}

TEST_F(SweepFixture, ResonanceRunsInSixteenQSteps)
{
    uint8_t* payload = nullptr;
    auto res = map->getProperty("/Client/Preferences/DualFilterRes");
    res->set(State::makeContinuousValue("%.0f", 0, &payload, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f), true);
    struct Row { float r; float q; };
    const Row rows[] = {{0.0f, 0.7f}, {1.0f / 15.0f, 0.7f + 2.3f / 15.0f}, {0.5f, 0.7f + 2.3f * 8.0f / 15.0f},
                        {0.52f, 0.7f + 2.3f * 8.0f / 15.0f}, {1.0f, 3.0f}};
    for (const Row& row : rows) {
        res->getTranslator<NormalizedFloatTranslator>()->setValue(row.r, 0, 0);
        EXPECT_NEAR(filter->filter()->engine.q, row.q, 1e-5f) << row.r;
    }
}

TEST_F(SweepFixture, WashDelayLengthFollowsTheDeckTempo)
{
    wash->wash()->setStreamInfo(nullptr);
    struct Row { float bpm; float knob; int32_t samples; };
    // One beat on the right side, half a beat on the left, at 44.1 kHz.
    const Row rows[] = {{120.0f, 0.8f, 22050}, {128.0f, 0.8f, 20672}, {128.0f, 0.2f, 10336},
                        {174.0f, 0.8f, 15207}, {60.0f, 0.2f, 22050},  {0.0f, 0.2f, 22050}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bpm);
        tempo(r.bpm);
        wash->setValue(r.knob);
        EXPECT_EQ(wash->wash()->echo.targetDelay, r.samples);
        EXPECT_LT(wash->wash()->echo.targetDelay, EchoEngine::kRecordingFrames);
    }
}

TEST(WashTables, TellingRowsOfBothCurves)
{
    struct Row { int index; float a, b; };
    const Row rows[] = {{1, 2.74219e-06f, 7.9511e-06f},  {8, 2.56923e-05f, 0.000674123f},
                        {16, 0.000220235f, 0.0122776f},  {32, 0.00260757f, 0.145366f},
                        {48, 0.0139969f, 0.313808f},     {64, 0.0440639f, 0.495531f},
                        {80, 0.112108f, 0.647059f},      {96, 0.281252f, 0.806285f},
                        {112, 0.550567f, 0.932196f},     {120, 0.756911f, 0.967765f},
                        {127, 1.0f, 1.0f}};
    for (const Row& r : rows) {
        EXPECT_NEAR(WashControl::washA(r.index), r.a, r.a * 1e-4f) << r.index;
        EXPECT_NEAR(WashControl::washB(r.index), r.b, r.b * 1e-4f) << r.index;
    }
    struct DbRow { int index; float gain; };
    const DbRow db[] = {{0, 0.25118864f}, {45, 0.4216965f}, {90, 0.70794578f}};
    for (const DbRow& r : db)
        EXPECT_NEAR(WashControl::washDb(r.index), r.gain, 1e-6f) << r.index;
}

TEST_F(SweepFixture, DualFilterSidesCentreAndExtreme)
{
    struct Case { float x; bool neutral; bool lowpass; int cutoff; bool extreme; };
    const Case cases[] = {{0.0f, false, true, 60, false},       {0.5f, true, false, 0, false},
                          {0.75f, false, false, 1094, false},   {0.995f, false, false, 17414, true},
                          {0.494f, false, true, 17414, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        filter->setValue(c.x);
        const DualFilterEngine& f = filter->filter()->engine;
        EXPECT_EQ(f.neutral, c.neutral);
        if (c.neutral)
            continue;
        EXPECT_EQ(f.lowpassMode, c.lowpass);
        EXPECT_EQ(c.lowpass ? f.lowpassCutoff : f.highpassCutoff, c.cutoff);
        EXPECT_EQ(f.extreme, c.extreme);
    }
}

TEST_F(SweepFixture, WashCurvesAndMapping)
{
    EXPECT_NEAR(WashControl::washDb(0), 0.25118864f, 1e-6f);
    EXPECT_NEAR(WashControl::washDb(45), 0.4216965f, 1e-6f);
    EXPECT_NEAR(WashControl::washA(64), 0.0440639f, 1e-7f);
    EXPECT_NEAR(WashControl::washB(120), 0.967765f, 1e-6f);
    EXPECT_EQ(WashControl::washA(0), 0.0f);
    EXPECT_EQ(WashControl::washA(127), 1.0f);
    for (int i = 1; i < 128; ++i)
        EXPECT_GE(WashControl::washB(i), WashControl::washB(i - 1)) << i;
    wash->setValue(1.0f);
    EXPECT_EQ(wash->wash()->wet.target(), 1.0f);
    EXPECT_EQ(wash->wash()->dry.target(), 0.0f);
    EXPECT_EQ(wash->wash()->beats, 1.0f);
    wash->setValue(0.47f);
    EXPECT_EQ(wash->wash()->beats, 0.5f);
    EXPECT_NEAR(wash->wash()->echo.feedback.target(), WashControl::washDb(45), 1e-6f);
    wash->setValue(0.5f);
    EXPECT_TRUE(wash->wash()->off);
}

} // namespace
