#include "Q7/Instruments/BPCSequencerSwing.h"
#include "Q7/Instruments/Q7Synth.h"
#include "Q7/Instruments/Riser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

TEST(BPCSequencerSwing, TriangleOfHalfABeat)
{
    using BPCSequencerSwing::kSwingPeak;
    using BPCSequencerSwing::swingCurve;
    uint32_t bits = 0;
    std::memcpy(&bits, &kSwingPeak, sizeof bits);
    EXPECT_EQ(bits, 0x3DAAAA9Fu);
    struct Case
    {
        float beats, offset;
    } cases[] = {{0.0f, 0.0f},        {0.125f, kSwingPeak / 2},
                 {0.25f, kSwingPeak}, {0.375f, kSwingPeak / 2},
                 {0.5f, 0.0f},        {0.75f, kSwingPeak},
                 {3.25f, kSwingPeak}, {-0.125f, -kSwingPeak / 2},
                 {-0.25f, 0.0f},      {-0.4f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(swingCurve(c.beats), c.offset, 1e-7f) << c.beats;
    EXPECT_NEAR(BPCSequencerSwing::swungPosition(1.25f, 0.5f), 1.25f + 0.5f * kSwingPeak, 1e-6f);
    for (float x = 0.0f; x < 2.0f; x += 0.01f)
        EXPECT_LE(swingCurve(x), kSwingPeak);
}

TEST(Q7Synth, BaseHasNoExtraDestination)
{
    Q7Synth synth(nullptr, nullptr);
    EXPECT_EQ(synth.extraModulationDestination(nullptr, 3, 0.5f), nullptr);
    EXPECT_EQ(synth.modulationSlotDisplayType(0), nullptr);
}

TEST(Riser, TableIsFilledWhenTheFirstRiserAppears)
{
    const int32_t fills = Riser::tableFills();
    const int32_t live = Riser::liveCount();
    {
        auto first = std::make_unique<RiserSynth>();
        auto second = std::make_unique<RiserSynth>();
        EXPECT_EQ(Riser::liveCount(), live + 4);
        EXPECT_EQ(Riser::tableFills(), fills + (live == 0 ? 1 : 0));
        EXPECT_EQ(first->getParameterCount(0), 118);
    }
    EXPECT_EQ(Riser::liveCount(), live);
    RiserSynth again;
    EXPECT_EQ(Riser::tableFills(), fills + (live == 0 ? 2 : 0));
    const float* table = Riser::exponentialTable();
    EXPECT_EQ(table[0], 1.0f);
    EXPECT_FLOAT_EQ(table[1000], float(std::exp(1.0)));
    EXPECT_FLOAT_EQ(table[16999], float(std::exp(16.999)));
}
