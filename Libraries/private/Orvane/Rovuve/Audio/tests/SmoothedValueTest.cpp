#include "Rovuve/Audio/SmoothedValue.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SmoothedValue, TargetEqualToCurrentSettlesAtOnce)
{
    SmoothedValue v;
    v.setTarget(0.0f);
    EXPECT_TRUE(v.settled());
    EXPECT_TRUE(v.isIdle());
}

TEST(SmoothedValue, RampCoversOneMinusOneOverEAfterTimeConstantAndLandsExactly)
{
    SmoothedValue v;
    v.setTarget(1.0f);
    ASSERT_FALSE(v.settled());
    for (int i = 0; i < 441; ++i)
        v.tick();
    EXPECT_NEAR(v.current(), 1.0 - std::exp(-1.0), 2e-3);

    int more = 0;
    while (!v.settled() && more < 100000) {
        v.tick();
        ++more;
    }
    EXPECT_TRUE(v.settled());
    EXPECT_EQ(v.current(), 1.0f);
    EXPECT_TRUE(v.isIdle());
}

TEST(SmoothedValue, BiquadStageUsesItsOwnHistory)
{
    TwoStageBiquadState f;
    const float k[5] = {0.5f, 0.25f, 0.125f, -0.5f, 0.0f};
    std::copy(k, k + 5, f.coeffsA);
    // y0 = 0.5; y1 = 0.5*1 + 0.25*1 + 0 - 0.5*0.5 = 0.5
    EXPECT_FLOAT_EQ(f.processStageA(1.0f, 0), 0.5f);
    EXPECT_FLOAT_EQ(f.processStageA(1.0f, 0), 0.5f);
    EXPECT_FLOAT_EQ(f.processStageA(0.0f, 1), 0.0f);
    EXPECT_FLOAT_EQ(f.processStageB(1.0f, 0), 0.0f);
}
