#include "Rovuve/TrackData/Stretch/TimeStretchKit.h"

#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

struct StretchRun {
    long inputFrames = 0;
    long outputFrames = 0;
    std::vector<float> left;
};

// Drives a kit the way the stretching reader does: pre-roll, then blocks of
// framesNeeded() frames, each processed in stepCount() steps and collected.
StretchRun stretch(TimeStretchKit& kit, double seconds, float stretchValue, float pitch)
{
    constexpr double kRate = 44100.0;
    const int capacity = kit.outputCapacity();
    std::vector<float> inL(4096), inR(4096), outL(capacity), outR(capacity);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    StretchRun run;
    long position = 0;
    auto fill = [&](int n) {
        for (int i = 0; i < n; ++i, ++position) {
            inL[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * position / kRate));
            inR[i] = inL[i];
        }
    };
    kit.reset();
    kit.setFactors(stretchValue, pitch, 1);
    const int preRoll = kit.preRollFrames();
    fill(preRoll);
    run.inputFrames += preRoll;
    const int first = kit.preProcess(in, preRoll, out);
    run.left.insert(run.left.end(), outL.begin(), outL.begin() + first);
    while (position < seconds * kRate) {
        const int n = kit.framesNeeded();
        fill(n);
        run.inputFrames += n;
        EXPECT_EQ(kit.processInput(in, n), 0);
        for (int s = 0; s < kit.stepCount(); ++s)
            EXPECT_EQ(kit.processStep(), 0);
        const int got = kit.collectOutput(out);
        run.left.insert(run.left.end(), outL.begin(), outL.begin() + got);
    }
    run.outputFrames = static_cast<long>(run.left.size());
    return run;
}

double frequencyOf(const std::vector<float>& x, std::size_t from)
{
    int crossings = 0;
    for (std::size_t i = from + 1; i < x.size(); ++i)
        crossings += (x[i - 1] < 0.0f && x[i] >= 0.0f) ? 1 : 0;
    return crossings * 44100.0 / static_cast<double>(x.size() - from);
}

} // namespace

TEST(TimeStretchKit, EveryBackingStretchesTimeAndKeepsThePitch)
{
    const std::pair<TimeStretchKit::Backing, const char*> backings[] = {
        {TimeStretchKit::Backing::RubberBandR2, "Rubber Band R2"},
        {TimeStretchKit::Backing::RubberBandR3, "Rubber Band R3"},
        {TimeStretchKit::Backing::RubberBandR3Short, "Rubber Band R3 short window"},
        {TimeStretchKit::Backing::SoundTouch, "SoundTouch"},
    };
    for (const auto& [backing, name] : backings) {
        SCOPED_TRACE(name);
        int error = -1;
        auto kit = TimeStretchKit::create(backing, 2, 44100.0f, 1, 0.05f, error);
        ASSERT_TRUE(kit);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(kit->outputCapacity(), 41060);
        // +8 % tempo: output is 1 / 1.08 of the input's length.
        const StretchRun run = stretch(*kit, 4.0, 1.0f / 1.08f, 1.0f);
        const double ratio = static_cast<double>(run.outputFrames) / static_cast<double>(run.inputFrames);
        EXPECT_NEAR(ratio, 1.0 / 1.08, 0.05);
        EXPECT_NEAR(frequencyOf(run.left, run.left.size() / 2), 440.0, 440.0 * 0.03);
        EXPECT_GT(kit->frameCounter(), 4096);
    }
}

// A key shift at +8 % tempo: the length follows the stretch alone, the
// tone moves by the pitch factor (SoundTouch's through the kit's own
// resampler, which changes nothing at pitch 1).
TEST(TimeStretchKit, EveryBackingShiftsTheKeyWithoutChangingTheLength)
{
    const std::pair<TimeStretchKit::Backing, const char*> backings[] = {
        {TimeStretchKit::Backing::RubberBandR3ShortFast, "Rubber Band R3 short window"},
        {TimeStretchKit::Backing::SoundTouch, "SoundTouch"},
    };
    for (const auto& [backing, name] : backings) {
        for (const float pitch : {0.9f, 1.2f}) {
            SCOPED_TRACE(std::string(name) + " pitch " + std::to_string(pitch));
            int error = -1;
            auto kit = TimeStretchKit::create(backing, 2, 44100.0f, 1, 0.05f, error);
            ASSERT_TRUE(kit);
            const StretchRun run = stretch(*kit, 4.0, 1.0f / 1.08f, pitch);
            const double ratio = static_cast<double>(run.outputFrames) / static_cast<double>(run.inputFrames);
            EXPECT_NEAR(ratio, 1.0 / 1.08, 0.05);
            EXPECT_NEAR(frequencyOf(run.left, run.left.size() / 2), 440.0 * pitch, 440.0 * pitch * 0.03);
        }
    }
}

TEST(TimeStretchKit, RefusesBadArgumentsAndKeepsTheMinimumProduct)
{
    int error = 0;
    EXPECT_FALSE(TimeStretchKit::create(TimeStretchKit::Backing::RubberBandR2, 0, 44100.0f, 1, 0.05f, error));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(TimeStretchKit::create(TimeStretchKit::Backing::SoundTouch, 2, 44100.0f, 2, 0.05f, error));
    auto kit = TimeStretchKit::create(TimeStretchKit::Backing::Fake, 2, 44100.0f, 1, 0.05f, error);
    ASSERT_TRUE(kit);
    float pitch = 0.1f;
    EXPECT_EQ(kit->setFactors(0.45f, pitch, 1), 0);
    EXPECT_NEAR(pitch, 0.11333f, 1e-4);
    EXPECT_NEAR(0.45f * pitch, 0.051f, 1e-5);
    float bad = 1.0f;
    EXPECT_NE(kit->setFactors(0.0f, bad, 1), 0);
}

TEST(TimeStretchKit, TheFakeReportsManyStepsAndWorksWithoutAllocating)
{
    FakeTimeStretchKit kit(2, 64, 1024);
    EXPECT_EQ(kit.stepCount(), 64);
    std::vector<float> l(4096, 0.25f), r(4096, -0.25f), ol(kit.outputCapacity()), orr(kit.outputCapacity());
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    float pitch = 1.0f;
    kit.setFactors(2.0f, pitch, 1);
    kiv::testing::RealtimeCounts counts;
    int collected = 0;
    std::thread audio([&] {
        kiv::testing::ScopedRealtimeWatch watch;
        kit.processInput(in, 1024);
        for (int s = 0; s < kit.stepCount(); ++s)
            kit.processStep();
        collected = kit.collectOutput(out);
        counts = watch.stop();
    });
    audio.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(collected, 2048);
    EXPECT_EQ(kit.stepsRun(), 64);
    EXPECT_EQ(kit.frameCounter(), 1024);
    EXPECT_EQ(ol[2047], 0.25f);
    EXPECT_EQ(orr[0], -0.25f);
    EXPECT_NE(kit.processStep(), 0) << "a step beyond the block's count is an error";
}
