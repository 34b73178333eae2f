#include "Rovuve/TrackData/Reader/BeatAudioReader.h"
#include "Rovuve/TrackData/Reader/DummyBeatAudioReader.h"
#include "Rovuve/TrackData/Reader/ElastiqueFader.h"
#include "Rovuve/TrackData/Reader/tests/AudioMeasures.h"
#include "Rovuve/TrackData/Reader/tests/ToneSource.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <stdexcept>
#include <vector>

namespace {

using namespace readertest;

// Plays the reader from beat 0 at speed (tempo factor) for frames output
// frames; returns the left channel.
std::vector<float> play(BeatAudioReader& reader, double speed, int frames, double startBeat = 0.0)
{
    std::vector<float> left(static_cast<std::size_t>(frames));
    float out[2];
    double beat = startBeat;
    for (int i = 0; i < frames; ++i) {
        if (i % 256 == 0)
            reader.startBlock();
        reader.renderFrame(beat, 2, out);
        left[static_cast<std::size_t>(i)] = out[0];
        beat += speed / kFramesPerBeat;
    }
    return left;
}

// Every backing keeps the pitch within the deck's half hertz under the
// reader's pacing.
struct Backing {
    TimeStretchKit::Backing backing;
    const char* name;
    double toleranceHz;
};
const Backing kRealBackings[] = {
    {TimeStretchKit::Backing::RubberBandR3, "Rubber Band R3", 0.5},
    {TimeStretchKit::Backing::RubberBandR3Short, "Rubber Band R3 short window", 0.5},
    {TimeStretchKit::Backing::RubberBandR3ShortFast, "Rubber Band R3 short window, fast", 0.5},
    {TimeStretchKit::Backing::RubberBandR2Fast, "Rubber Band R2, fast", 0.5},
    {TimeStretchKit::Backing::SoundTouch, "SoundTouch", 0.5},
    {TimeStretchKit::Backing::RubberBandR2, "Rubber Band R2", 0.5},
};

} // namespace

TEST(BeatAudioReader, KeyLockKeepsThePitchAndPlainPlaybackFollowsTheSpeed)
{
    ToneSource source = ToneSource::sine(kRate, 8.0, 440.0);
    {
        SCOPED_TRACE("direct");
        BeatAudioReader reader(&source, false, steadyGrid());
        reader.setSampleRate(kRate);
        reader.setMuted(false);
        const auto left = play(reader, 1.08, static_cast<int>(4 * kRate));
        EXPECT_NEAR(audiomeasures::frequency(left, kRate, 4410), 475.2, 0.5);
    }
    for (const auto& [backing, name, toleranceHz] : kRealBackings) {
        SCOPED_TRACE(name);
        BeatAudioReader reader(&source, true, steadyGrid(), backing);
        reader.setSampleRate(kRate);
        reader.setMuted(false);
        auto stage = reader.stretcher();
        ASSERT_TRUE(stage);
        stage->speed = 1.08;
        stage->toStretchedRequested = true;
        const auto left = play(reader, 1.08, static_cast<int>(5 * kRate));
        EXPECT_EQ(stage->mode(), ElastiqueFader::Mode::Stretched);
        const double hz = audiomeasures::frequency(left, kRate, static_cast<std::size_t>(kRate));
        EXPECT_NEAR(hz, 440.0, toleranceHz) << audiomeasures::keep(left, std::string("keylock-") + name);
        // The stretcher keeps up: no window of the steady part falls silent.
        EXPECT_GT(audiomeasures::quietestWindow(left, static_cast<std::size_t>(kRate), 1024), 0.2);

        // Key lock off: the stage fades to direct audio, whose pitch follows.
        stage->pitchFollowsSpeed = true;
        stage->toDirectRequested = true;
        const auto unlocked = play(reader, 1.08, static_cast<int>(2 * kRate), 5 * kRate * 1.08 / kFramesPerBeat);
        EXPECT_EQ(stage->mode(), ElastiqueFader::Mode::Direct);
        EXPECT_NEAR(audiomeasures::frequency(unlocked, kRate, 4410), 475.2, 0.5);
    }
}

TEST(BeatAudioReader, MuteFadeTakesTwentyMillisecondsAndIsNotRestarted)
{
    ToneSource source(kRate, 100000, [](int64_t, int) { return 1.0f; });
    BeatAudioReader reader(&source, false, steadyGrid());
    reader.setSampleRate(kRate);
    EXPECT_TRUE(reader.isMuted());
    EXPECT_EQ(reader.gain(), 0.0f);

    struct Case {
        const char* name;
        bool mute;
        float from;
        float to;
    };
    const Case cases[] = {{"fade up", false, 0.0f, 1.0f}, {"fade down", true, 1.0f, 0.0f}};
    float out[2];
    double beat = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(reader.gain(), c.from);
        reader.setMuted(c.mute);
        for (int frame = 1; frame <= 881; ++frame) {
            reader.renderFrame(beat, 2, out);
            beat += 1.0 / kFramesPerBeat;
            ASSERT_NE(reader.gain(), c.to) << "reached the end early, at frame " << frame;
            if (frame == 441 && c.mute) {
                // Asking again does not start the fade over.
                reader.setMuted(true);
                EXPECT_EQ(reader.muteFadeFrames(), 440u);
            }
        }
        reader.skipFrame(beat);
        EXPECT_EQ(reader.gain(), c.to) << "the 882nd frame ends the fade";
        reader.renderFrame(beat, 2, out);
        EXPECT_EQ(out[0], c.to) << "the gain applies to the audio";
    }
}

TEST(BeatAudioReader, ConvertsThroughTheGridAndAnswersInBeats)
{
    ToneSource source(kRate, 441000, [](int64_t i, int) { return static_cast<float>(i) / 441000.0f; });
    BeatAudioReader reader(&source, false, steadyGrid(100.0));
    reader.setSampleRate(kRate);
    EXPECT_EQ(reader.samplePosition(), 100.0) << "starts at the grid's offset";

    // A beat on an anchor lands on the anchor's frame without rounding noise.
    reader.skipFrame(0.0);
    EXPECT_EQ(reader.samplePosition(), 100.0);
    reader.skipFrame(3.0);
    EXPECT_EQ(reader.samplePosition(), 100.0 + 3 * kFramesPerBeat);
    EXPECT_EQ(reader.beatPosition(), 3.0);

    const double length = 441000.0;
    EXPECT_EQ(reader.length(), length);
    reader.skipFrame((length + 1.0 - 100.0) / kFramesPerBeat);
    EXPECT_FALSE(reader.isPastEnd());
    reader.skipFrame((length + 1.5 - 100.0) / kFramesPerBeat);
    EXPECT_TRUE(reader.isPastEnd());

    EXPECT_TRUE(reader.isBeforeStart(-100.0 / kFramesPerBeat - 100.0 / kFramesPerBeat));
    EXPECT_FALSE(reader.isBeforeStart(0.0));
    EXPECT_TRUE(reader.isAtEnd((length - 100.0) / kFramesPerBeat));
    EXPECT_FALSE(reader.isAtEnd(1.0));

    EXPECT_DOUBLE_EQ(reader.updateBeatRange(), (length - 100.0) / kFramesPerBeat);
    EXPECT_DOUBLE_EQ(reader.firstBeat(), (-kRate * 300.0 - 100.0) / kFramesPerBeat);
    EXPECT_TRUE(reader.isBeatInRange(0.0));
    EXPECT_FALSE(reader.isBeatInRange(reader.lastBeat() + 0.001));

    reader.prefetch(7, 2.0);
    EXPECT_EQ(source.lastPrefetch, std::make_pair(static_cast<int>(100 + 2 * kFramesPerBeat), 7));
    source.readyBelow = 1000;
    EXPECT_FALSE(reader.isAvailable(2, 1.0));
    EXPECT_TRUE(reader.isAvailable(2, 0.0));
    // A wake before the start asks for the grid's first frame.
    EXPECT_TRUE(reader.wake(-5.0));
    EXPECT_EQ(source.lastWake, 100);
    // Beats far outside the grid's reach are answered, not thrown.
    EXPECT_TRUE(reader.isAtEnd(1e300));
    EXPECT_TRUE(reader.isBeforeStart(-1e300));

    // Renders at the converted frame (the source holds a ramp).
    float out[2];
    reader.setMuted(false);
    for (int i = 0; i < 882; ++i)
        reader.skipFrame(0.0);
    reader.renderFrame(10.0, 2, out);
    EXPECT_FLOAT_EQ(out[0], static_cast<float>((100.0 + 10 * kFramesPerBeat) / 441000.0));
}

TEST(BeatAudioReader, EndBeatCountsThreeBeatsPastTheLastAnchor)
{
    struct Case {
        const char* name;
        double offset;
        double expected;
    };
    // n = ceil((offset - first anchor) / frames per beat); subtracted below 5.
    const Case cases[] = {
        {"offset on the first anchor", 0.0, 1003.0},
        {"two beats in", 2 * kFramesPerBeat - 10.0, 1001.0},
        {"five beats in", 4 * kFramesPerBeat + 10.0, 1003.0},
    };
    ToneSource source(kRate, 1000, [](int64_t, int) { return 0.0f; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = steadyGrid();
        grid->sampleOffset = c.offset;
        BeatAudioReader reader(&source, false, grid);
        EXPECT_EQ(reader.endBeat(), c.expected);
    }
}

TEST(BeatAudioReader, TheEmptyDecksReaderIsSilentAndAnswersFixedValues)
{
    const auto& dummy = DummyBeatAudioReader::instance();
    ASSERT_TRUE(dummy);
    EXPECT_EQ(dummy.get(), DummyBeatAudioReader::instance().get()) << "one shared instance";
    float out[2] = {0.7f, -0.7f};
    dummy->renderFrame(3.0, 2, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    for (double beat : {-1e9, 0.0, 12.5, 1e9}) {
        EXPECT_TRUE(dummy->isBeatInRange(beat));
        EXPECT_TRUE(dummy->isBeforeStart(beat));
        EXPECT_TRUE(dummy->isAtEnd(beat));
        EXPECT_TRUE(dummy->isAvailable(2, beat));
        EXPECT_FALSE(dummy->wake(beat));
    }
    EXPECT_EQ(dummy->sampleRate(), 44100.0);
    EXPECT_EQ(dummy->endBeat(), 4.535147392290249e-06);
    EXPECT_EQ(dummy->length(), 0.1);
    EXPECT_TRUE(dummy->isPastEnd());
    EXPECT_FALSE(dummy->beatGrid());
    EXPECT_FALSE(dummy->stretcher());
    EXPECT_EQ(dummy->beatRange(), std::make_pair(0.0, 0.0));
    // Reached through the base interface, as the stack holds it.
    std::shared_ptr<BeatAudioReaderBase> base = dummy;
    EXPECT_EQ(base->muteFadeFrames(), 0u);
}

TEST(BeatAudioReaderDeathTest, AProviderWithoutTheStretchingInterfaceStopsTheProgram)
{
    PlainSource plain;
    EXPECT_DEATH(BeatAudioReader(&plain, true, steadyGrid()), "Failed to cast sampleProvider to ElastiqueSampleProvider!");
}
