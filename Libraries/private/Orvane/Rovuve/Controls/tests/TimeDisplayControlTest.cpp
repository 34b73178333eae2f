// The deck's time display: the splitting of times, the bar counts from the
// main cue, the end-of-track warning and what an update step writes.
#include "Rovuve/Controls/TimeDisplayControl.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/TimeTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

namespace {

using Clock = TimeDisplayControl::Clock;

TEST(TimeDisplayTexts, SecondsSplitWithTheirSignInEveryField)
{
    struct Row { double seconds; Clock clock; };
    const Row rows[] = {
        {0.0, {0, 0, 0, 0}},          {75.5, {0, 1, 15, 50}},         {-75.5, {0, -1, -15, -50}},
        {59.99, {0, 0, 59, 99}},      {-0.25, {0, 0, 0, -25}},        {3725.25, {1, 2, 5, 25}},
        {-3725.25, {-1, -2, -5, -25}}, {36000.5, {10, 0, 0, 50}}, // a ten-hour recording
    };
    for (const Row& r : rows) {
        const Clock c = TimeDisplayControl::split(r.seconds);
        EXPECT_EQ(c, r.clock) << r.seconds << " -> " << c.hours << ":" << c.minutes << ":" << c.seconds << "."
                              << c.hundredths;
    }
}

TEST(TimeDisplayBars, CountFromTheBarThatHoldsTheMainCue)
{
    struct Row { double beat, cueBeat; int elapsed; };
    const Row rows[] = {
        {0.0, 0.0, 1},   {3.5, 0.0, 1},  {4.0, 0.0, 2},   {-0.5, 0.0, -1}, {-1.0, 0.0, -1},
        {-4.0, 0.0, -1}, {-4.5, 0.0, -2}, {-8.0, 0.0, -2}, {-8.5, 0.0, -3},
        // A cue on beat 6 lies in the bar that starts at beat 4.
        {4.0, 6.0, 1},   {7.9, 6.0, 1},  {8.0, 6.0, 2},   {3.0, 6.0, -1},  {1000.0, 6.0, 250},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TimeDisplayControl::barsElapsed(r.beat, r.cueBeat), r.elapsed) << r.beat << " cue " << r.cueBeat;

    struct Left { double beat, count; int bars; };
    const Left left[] = {{97.0, 100.0, 1}, {100.0, 100.0, 1}, {96.0, 100.0, 2}, {0.0, 100.0, 26}, {101.0, 100.0, 1},
                         {105.0, 100.0, 0}};
    for (const Left& r : left)
        EXPECT_EQ(TimeDisplayControl::barsRemaining(r.beat, r.count), r.bars) << r.beat;
}

TEST(TimeDisplayWarning, OnlyNearTheEndOfALongEnoughTrackWhilePlaying)
{
    struct Row { int warning; bool playing; double elapsed, total; bool warns; const char* why; };
    const Row rows[] = {
        {10, true, 195.0, 200.0, true, "five seconds left"},
        {10, false, 195.0, 200.0, false, "stopped"},
        {0, true, 195.0, 200.0, false, "warning off"},
        {10, true, 15.0, 20.0, false, "track only twice the warning time"},
        {10, true, 15.0, 20.5, true, "track just longer"},
        {10, true, 200.0, 200.0, false, "at the end"},
        {10, true, 190.0, 200.0, false, "exactly the warning time left"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TimeDisplayControl::warns(r.warning, r.playing, r.elapsed, r.total), r.warns) << r.why;
}

struct FakeDeck : TimeDisplaySource
{
    bool isPlaying = true;
    bool slip = false;
    double playBeat = 0.0;
    double speed = 1.0;
    double samplesPerBeat = 22050.0; // 120 BPM at 44.1 kHz
    double rate = 44100.0;
    bool reader = true;
    double readerBeat = 0.0;
    double lengthBeats = 400.0; // 200 s
    double beats = 400.0;
    double trackRate = 44100.0;
    double cuePosition = 0.0;
    double cueBeat = 0.0;

    bool playing() const override { return isPlaying; }
    bool slipModeActive() const override { return slip; }
    double playPositionBeat() const override { return playBeat; }
    double speedRatio() const override { return speed; }
    double samplePositionOfBeat(double beat) const override { return beat * samplesPerBeat; }
    double gridSampleRate() const override { return rate; }
    bool hasReader() const override { return reader; }
    double readerBeatPosition() const override { return readerBeat; }
    double trackLengthBeats() const override { return lengthBeats; }
    double beatCount() const override { return beats; }
    double trackSampleRate() const override { return trackRate; }
    double mainCuePosition() const override { return cuePosition; }
    double mainCueBeat() const override { return cueBeat; }
};

struct DisplayFixture : ::testing::Test
{
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    kiv::refptr<StateNode> track = kiv::makeRef<StateNode>(nullptr, "Track", map);
    std::shared_ptr<FakeDeck> deck = std::make_shared<FakeDeck>();
    kiv::refptr<TimeDisplayControl> display;

    void SetUp() override
    {
        uint8_t* payload = nullptr;
        map->getProperty("/Client/Preferences/Profile/Application/TrackEndWarningTime")
            ->set(State::makeContinuousValue("%.0f s", 0, &payload, 0.0f, 0.0f, 0.0f, 60.0f, 1.0f), true);
        map->getProperty("/Client/Preferences/Profile/Application/TimeDisplayMode")
            ->set(State::makeTwoStateWithValue(1, 1, "Beat", "Track", 0), true);
        display = kiv::makeRef<TimeDisplayControl>(track.get(), map, deck);
    }
    void warningTime(float seconds)
    {
        map->getProperty("/Client/Preferences/Profile/Application/TrackEndWarningTime")
            ->getTranslator<NormalizedFloatTranslator>()
            ->setUnnormalized(seconds);
    }
    // Two update ticks: one of every three is skipped.
    void showBeat(double beat)
    {
        display->setBeatPosition(beat);
        display->update();
        display->update();
        display->update();
    }
    Clock time(const char* name)
    {
        Clock c{};
        map->getProperty(std::string("/Track/") + name)
            ->getTranslator<TimeTranslator>()
            ->getTime(c.hours, c.minutes, c.seconds, c.hundredths);
        return c;
    }
    bool flashing() { return map->getProperty("/Track/ElapsedTime")->getTranslator<TimeTranslator>()->flashing(); }
    int bars(const char* name)
    {
        return map->getProperty(std::string("/Track/") + name)->getTranslator<IntegerTranslator>()->getUnnormalizedInt();
    }
    float position() { return map->getProperty("/Track/SongPosition")->getTranslator<NormalizedFloatTranslator>()->value(); }
};

TEST_F(DisplayFixture, UpdateWritesTimesPositionAndBarsUnderTheTrackNode)
{
    showBeat(151.0); // 75.5 s of 200 s
    EXPECT_EQ(time("ElapsedTime"), (Clock{0, 1, 15, 50}));
    EXPECT_EQ(time("RemainingTime"), (Clock{0, -2, -4, -50}));
    EXPECT_NEAR(position(), 75.5f / 200.0f, 1e-4f);
    EXPECT_EQ(bars("BarsElapsed"), 38);
    EXPECT_EQ(bars("BarsRemaining"), 63);
    EXPECT_FALSE(flashing());
}

TEST_F(DisplayFixture, EveryThirdTickIsSkipped)
{
    display->setBeatPosition(10.0);
    display->update();
    EXPECT_EQ(time("ElapsedTime"), (Clock{0, 0, 5, 0}));
    display->setBeatPosition(20.0);
    display->update();
    EXPECT_EQ(time("ElapsedTime"), (Clock{0, 0, 10, 0}));
    display->setBeatPosition(30.0);
    display->update(); // the third
    EXPECT_EQ(time("ElapsedTime"), (Clock{0, 0, 10, 0}));
    display->update();
    EXPECT_EQ(time("ElapsedTime"), (Clock{0, 0, 15, 0}));
}

TEST_F(DisplayFixture, SpeedCountsOnlyOutsideTrackTimeMode)
{
    struct Row { bool trackTime; double speed; double beat; Clock elapsed; };
    const Row rows[] = {{true, 0.5, 20.0, {0, 0, 10, 0}},
                        {false, 0.5, 20.0, {0, 0, 20, 0}},
                        {false, 2.0, 20.0, {0, 0, 5, 0}},
                        {false, 0.001, 0.5, {0, 1, 40, 0}}}; // as slow as 0.0025 at most
    for (const Row& r : rows) {
        auto mode = map->getProperty("/Client/Preferences/Profile/Application/TimeDisplayMode")
                        ->getTranslator<TwoStateTranslator>();
        r.trackTime ? mode->sendTrue() : mode->sendFalse();
        deck->speed = r.speed;
        deck->readerBeat = r.beat; // the mode change reads the reader's beat
        showBeat(r.beat);
        EXPECT_EQ(time("ElapsedTime"), r.elapsed) << r.speed;
    }
}

TEST_F(DisplayFixture, WarningFlashesNearTheEndAndStopsWithTheDeckOrThePreference)
{
    warningTime(10.0f);
    EXPECT_EQ(display->warningTime(), 10);
    showBeat(390.0); // 5 s left
    EXPECT_TRUE(flashing());
    EXPECT_TRUE(map->getProperty("/Track/RemainingTime")->getTranslator<TimeTranslator>()->flashing());
    EXPECT_TRUE(map->getProperty("/Track/SongPosition")->getTranslator<NormalizedFloatTranslator>()->flashing());
    deck->isPlaying = false;
    showBeat(391.0);
    EXPECT_FALSE(flashing());
    deck->isPlaying = true;
    showBeat(392.0);
    EXPECT_TRUE(flashing());
    showBeat(400.0); // the end
    EXPECT_FALSE(flashing());
    showBeat(392.0);
    EXPECT_TRUE(flashing());
    warningTime(0.0f); // off at once, and stays off
    EXPECT_FALSE(flashing());
    showBeat(393.0);
    EXPECT_FALSE(flashing());
}

TEST_F(DisplayFixture, SlipModeShowsThePlayPositionAndNoTrackWritesNoTime)
{
    deck->slip = true;
    deck->playBeat = 40.0 + 1e-14; // a rounding error off the beat
    showBeat(10.0);
    EXPECT_EQ(time("ElapsedTime"), (Clock{0, 0, 20, 0}));
    EXPECT_EQ(bars("BarsElapsed"), 11);

    deck->slip = false;
    deck->trackRate = 0.0; // nothing loaded: the times stay
    showBeat(100.0);
    EXPECT_EQ(time("ElapsedTime"), (Clock{0, 0, 20, 0}));
    deck->rate = 0.0; // no grid rate: nothing to divide by
    showBeat(120.0);
    EXPECT_NEAR(position(), 0.25f, 1e-4f);
}

TEST_F(DisplayFixture, AGoneDeckSkipsTheStep)
{
    showBeat(20.0);
    deck.reset();
    display->setBeatPosition(200.0);
    display->update();
    display->update();
    EXPECT_EQ(time("ElapsedTime"), (Clock{0, 0, 10, 0}));
}

} // namespace
