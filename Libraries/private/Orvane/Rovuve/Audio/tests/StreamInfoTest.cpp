#include "Rovuve/Audio/vxStreamInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

TEST(StreamInfo, DefaultsDescribeStereo44100At120Bpm)
{
    vxStreamInfo info;
    EXPECT_FLOAT_EQ(info.getSampleRate(), 44100.0f);
    EXPECT_EQ(info.getBlockSize(), 1024);
    EXPECT_EQ(info.getInputChannelCount(), 2);
    EXPECT_EQ(info.getOutputChannelCount(), 2);
    EXPECT_DOUBLE_EQ(info.getTempo(), 120.0);
    EXPECT_DOUBLE_EQ(info.getBeatsPerSample(), 120.0 / (44100.0 * 60.0));
    EXPECT_NEAR(info.getSamplesPerBeat(), 22050.0, 1e-9);
    EXPECT_DOUBLE_EQ(info.timeSignatureNumerator(), 4.0);
}

TEST(StreamInfo, SampleRateAndTempoRecomputeBeatRates)
{
    vxStreamInfo info;
    info.setSampleRate(48000.0f);
    EXPECT_DOUBLE_EQ(info.getTempo(), 120.0);
    EXPECT_NEAR(info.getSamplesPerBeat(), 24000.0, 1e-9);

    EXPECT_TRUE(info.setTempo(0.0));
    EXPECT_DOUBLE_EQ(info.getBeatsPerSample(), 0.0);
    EXPECT_TRUE(std::isinf(info.getSamplesPerBeat()));
    EXPECT_FALSE(info.setTempo(0.0));
}

TEST(StreamInfo, PhaseKeepsTheSignOfThePosition)
{
    struct Case { double position; double phase; };
    for (const Case& c : {Case{9.0, 1.0}, Case{-1.0, -1.0}, Case{4.0, 0.0}, Case{3.5, 3.5}}) {
        vxStreamInfo info;
        info.setBeatPosition(c.position);
        EXPECT_DOUBLE_EQ(info.beatPhase(), c.phase) << c.position;
    }
}

TEST(StreamInfo, NonPositiveCycleLengthIsRefused)
{
    vxStreamInfo info;
    for (double bad : {0.0, -2.0}) {
        try {
            info.setCycleLength(bad);
            FAIL() << "no exception for " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Bad Value!");
        }
        EXPECT_DOUBLE_EQ(info.getCycleLength(), 4.0);
    }
}
