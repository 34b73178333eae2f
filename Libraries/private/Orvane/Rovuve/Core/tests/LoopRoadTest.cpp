// The loop controls of deck 1 on the whole engine, driven only through the
// state map: a generated click track (120 BPM, 22050 frames a beat at
// 44.1 kHz) loads and plays; an auto loop, a loop roll and the slicer pads
// are pressed as a controller would press them, and the deck's play
// position after every output block shows what the deck plays. The blocks
// are 441 frames long, so 200 of them are exactly one 4-beat loop.
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 441;
constexpr double kFramesPerBeat = 22050.0;
const std::string kTrack = "/Rovuve/Deck1/Track/";

struct LoopRoad : coretest::RoadEngineTest
{

    void SetUp() override
    {
        auto config = coretest::consoleConfiguration(2, true);
        for (const char* key : {"Trim", "Equalizer", "CrossFader", "Limiter", "LockDeckType"})
            config[key] = "false";
        startEngine(config, kRate, kBlock);

        const QString path = dir.filePath("loops.flac");
        ASSERT_EQ(QProcess::execute(QStringLiteral(DEMO_TRACK_TOOL),
                                    {path, "--seconds", "60", "--frequency", "440", "--bpm", "120", "--title",
                                     "Loops", "--artist", "Road Test"}),
                  0);
        at("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(path);
        ASSERT_TRUE(pumpUntil([&] { return on(kTrack + "SongLoaded"); }));
        setOn("/Rovuve/Deck1/Play", true);
        ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/PlayState"); }));
        // Well into the track, past the stretcher's latency: the deck plays
        // once its audio is decoded, which a busy machine may delay.
        ASSERT_TRUE(pumpUntil([&] { return beat() > 8.0; }));
    }
    kiv::refptr<Property> at(const std::string& path) { return map->getProperty(path); }
    bool on(const std::string& path)
    {
        const auto t = at(path)->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    void setOn(const std::string& path, bool value)
    {
        at(path)->getTranslator<TwoStateTranslator>()->setIndex(value ? 1 : 0);
    }
    double number(const std::string& path)
    {
        const auto t = at(path)->getTranslator<DoubleTranslator>();
        return t ? t->value() : std::nan("");
    }
    void pump()
    {
        coretest::pumpBlock(*engine, left, right);
    }
    bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        return coretest::pumpUntil(condition, [this] { pump(); }, timeoutMs);
    }
    // The deck's play position in beats at the end of the last block.
    double beat() { return engine->deckControl(0)->trackDeckControl()->trackDeck()->positionInfo().stackPosition; }
    std::vector<double> beatsOfBlocks(int blocks)
    {
        std::vector<double> beats;
        for (int i = 0; i < blocks; ++i) {
            pump();
            beats.push_back(beat());
        }
        return beats;
    }
};

TEST_F(LoopRoad, AFourBeatAutoLoopRepeatsExactly88200Frames)
{
    setOn(kTrack + "SetAutoLoop8", true);
    ASSERT_TRUE(pumpUntil([&] { return on(kTrack + "LoopEnableState"); }));
    EXPECT_TRUE(on(kTrack + "SetAutoLoopState8"));
    const double in = number(kTrack + "CurrentLoopInPosition");
    const double out = number(kTrack + "CurrentLoopOutPosition");
    // The bounds are the play position's frames, converted through the
    // grid, so their difference carries the conversions' rounding.
    EXPECT_NEAR(out - in, 88200.0, 1e-6);
    EXPECT_NEAR(number(kTrack + "CurrentLoopSizeInBeats"), 4.0, 1e-12);

    // One lap to have the loop's audio decoded; then three laps: each
    // block's position comes back exactly 200 blocks (88200 frames) later,
    // and never leaves the loop.
    beatsOfBlocks(250);
    const std::vector<double> beats = beatsOfBlocks(600);
    for (std::size_t i = 0; i + 200 < beats.size(); ++i) {
        ASSERT_NEAR(beats[i + 200], beats[i], 1e-9) << i;
        ASSERT_GE(beats[i] * kFramesPerBeat, in - 1e-6) << i;
        ASSERT_LT(beats[i] * kFramesPerBeat, out) << i;
    }
    // Within one lap the deck plays on, block by block.
    EXPECT_NE(beats[0], beats[100]);

    setOn(kTrack + "SetAutoLoop8", true);
    ASSERT_TRUE(pumpUntil([&] { return !on(kTrack + "LoopEnableState"); }));
    const std::vector<double> free = beatsOfBlocks(300);
    EXPECT_GT(free.back() * kFramesPerBeat, out);
}

TEST_F(LoopRoad, ALoopRollReturnsToWhereTheTrackWouldHaveBeen)
{
    const std::string pad = kTrack + "Loop/QuickLoop7"; // one beat
    const double before = beat();
    setOn(pad, true);
    const std::vector<double> held = beatsOfBlocks(300); // 3 s, 6 beats of music
    setOn(pad, false);
    pump();
    const double after = beat();
    const double lowest = *std::min_element(held.begin() + 2, held.end());
    const double highest = *std::max_element(held.begin() + 2, held.end());
    EXPECT_LE(highest - lowest, 1.0 + 1e-9) << "the deck circled in the one-beat roll";
    // 301 blocks have played since the press.
    EXPECT_NEAR(after, before + 301.0 * kBlock / kFramesPerBeat, 2.0 / kFramesPerBeat);
}

TEST_F(LoopRoad, SlicerPadsPlaySliceN)
{
    for (int n : {1, 3, 8}) {
        SCOPED_TRACE(n);
        // The slicer cuts the two bars around the play head into eight
        // one-beat slices.
        setOn(kTrack + "Slicer/Active", true);
        ASSERT_TRUE(pumpUntil([&] { return on(kTrack + "WaveformStaticViewActive"); }));
        const double window = number(kTrack + "WaveformStaticViewStart");
        EXPECT_EQ(number(kTrack + "WaveformStaticViewLength"), 8.0);
        const std::string pad = kTrack + "Slicer/Slice" + std::to_string(n);
        setOn(pad, true);
        // The pad takes over at the end of the beat that plays; then the
        // deck stays in slice n for as long as the pad is held.
        beatsOfBlocks(60);
        const std::vector<double> held = beatsOfBlocks(150);
        for (double b : held) {
            ASSERT_GE(b, window + (n - 1)) << b;
            ASSERT_LT(b, window + n) << b;
        }
        EXPECT_EQ(number(kTrack + "WaveformStaticViewStart"), window);
        setOn(pad, false);
        setOn(kTrack + "Slicer/Active", false);
        ASSERT_TRUE(pumpUntil([&] { return !on(kTrack + "WaveformStaticViewActive"); }));
    }
}

// Loop buttons pressed block after block while the next track loads: what
// is pressed while the deck holds the first track loops the first track,
// what is pressed while the deck changes tracks goes nowhere, and the next
// track starts without a loop.
TEST_F(LoopRoad, LoopPressesDuringALoadNeverReachTheNextTrack)
{
    const QString next = dir.filePath("next.flac");
    ASSERT_EQ(QProcess::execute(QStringLiteral(DEMO_TRACK_TOOL),
                                {next, "--seconds", "30", "--frequency", "330", "--bpm", "120", "--title", "Next",
                                 "--artist", "Road Test"}),
              0);
    at("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(next);
    bool left = false;
    int presses = 0;
    ASSERT_TRUE(pumpUntil([&] {
        const bool loaded = on(kTrack + "SongLoaded");
        if (!loaded)
            left = true;
        if (left && loaded)
            return true;
        const char* button = presses % 2 ? "SetAutoLoop8" : "LoopIn";
        setOn(kTrack + button, true);
        ++presses;
        return false;
    }));
    EXPECT_GT(presses, 1);
    for (int i = 0; i < 20; ++i)
        pump();
    EXPECT_EQ(at(kTrack + "CurrentLoopStatus")->getTranslator<IntegerTranslator>()->getUnnormalizedInt(), 0);
    EXPECT_FALSE(on(kTrack + "LoopEnableState"));
    EXPECT_FALSE(on(kTrack + "SetAutoLoopState8"));
    // The next track plays freely: four seconds move it eight beats.
    if (!on("/Rovuve/Deck1/PlayState"))
        setOn("/Rovuve/Deck1/Play", true);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/PlayState"); }));
    for (int i = 0; i < 100; ++i)
        pump();
    const double start = beat();
    beatsOfBlocks(400);
    EXPECT_NEAR(beat() - start, 8.0, 0.01);
}

} // namespace
