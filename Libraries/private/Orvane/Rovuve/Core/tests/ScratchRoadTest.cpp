// Scratching through the whole engine: a generated click track (a click on
// every beat at 120 BPM, so one degree of platter is 0.01 beat: a turn plays
// 1.8 s) loads onto deck 1, and the jog wheel's and the mouse's properties
// move it while the test pulls the output block by block, as the host's
// output thread does. Each jog input arrives with its own time stamp, one
// per block, and the platter follows them one history length (1300 frames)
// late, so the position after each block and the frames at which clicks
// sound are known in advance.
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"
#include "Rovuve/Loading/TrackDeckControl.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Transport/MouseScratchControl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace scratch_road {

constexpr int kRate = 44100;
constexpr int kBlock = 256;
constexpr double kBeatsPerDegree = 120.0 / 60.0 * 1.8 / 360.0;
// The jog's platter follows its inputs this many frames late.
constexpr int kJogHistory = 1300;
// One output frame of a track at its own speed, in beats.
constexpr double kFrameBeats = 2.0 / kRate;

struct ScratchRoad : coretest::RoadEngineTest
{
    double clock = 1.0; // the controller's time stamps, seconds

    void SetUp() override
    {
        auto config = coretest::consoleConfiguration(2, true);
        for (const char* key : {"Trim", "Equalizer", "CrossFader", "Limiter", "LockDeckType"})
            config[key] = "false";
        startEngine(config, kRate, kBlock);
        for (const char* level : {"/Rovuve/Mixer/Channel1/Volume/Level", "/Rovuve/Mixer/Output/Volume/Level"})
            at(level)->getTranslator<IntegerTranslator>()->setUnnormalized(127);
        // The mouse's angle per millimetre at its default: 0.01 + 0.25 *
        // (10 - 0.01) degrees.
        uint8_t* payload = nullptr;
        at("/Client/Preferences/Scratching/MouseAnglePerMillimeter")
            ->set(State::makeContinuousValue("%.2f %%", 0, &payload, 0.25f, 0.25f, 0.01f, 10.0f, -1.0f), true);
        const QString path = dir.filePath("scratch.flac");
        ASSERT_EQ(QProcess::execute(QStringLiteral(DEMO_TRACK_TOOL),
                                    {path, "--seconds", "20", "--frequency", "440", "--bpm", "120", "--title",
                                     "scratch", "--artist", "Scratch Road"}),
                  0);
        at("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(path);
        ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded"); }));
        pumpBlocks(8);
    }
    kiv::refptr<Property> at(const std::string& path) { return map->getProperty(path); }
    bool on(const std::string& path)
    {
        const auto t = at(path)->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    void setOn(const std::string& path, bool value) { at(path)->getTranslator<TwoStateTranslator>()->setIndex(value); }
    TrackDeck& deck() { return *engine->deckControl(0)->trackDeckControl()->trackDeck(); }
    double position() { return deck().positionModifiers().publishedPosition(); }
    void pump()
    {
        coretest::pumpBlock(*engine, left, right);
        clock += double(kBlock) / kRate;
    }
    void pumpBlocks(int blocks, std::vector<float>* capture = nullptr)
    {
        for (int i = 0; i < blocks; ++i) {
            pump();
            if (capture)
                capture->insert(capture->end(), left.begin(), left.end());
        }
    }
    bool pumpUntil(const std::function<bool()>& condition)
    {
        return coretest::pumpUntil(condition, [this] { pump(); }, 20000);
    }
    ExternalControllerTranslator* delta(const std::string& path)
    {
        return dynamic_cast<ExternalControllerTranslator*>(at(path)->getTranslator().get());
    }
    // One jog step in hundredths of a degree, stamped with the current time.
    void jog(double hundredths)
    {
        delta("/Rovuve/Deck1/ExternalScratchWheelMove")
            ->incValue(float(hundredths), 0.0f, 0.0f, false, false, clock);
    }
    // Turns the wheel by degrees over blocks, one input per block, and
    // waits until the platter has followed.
    void turn(double degrees, int blocks, std::vector<float>* capture = nullptr)
    {
        for (int i = 0; i < blocks; ++i) {
            jog(degrees * 100.0 / blocks);
            pumpBlocks(1, capture);
        }
        pumpBlocks(kJogHistory / kBlock + 2, capture);
    }
};

// Paused, the wheel's turns move the play position by 0.01 beat per degree
// at 120 BPM (a turn is 1.8 s of the track), forwards and backwards, many
// small steps and a few large ones alike; at the track's start the position
// stops at the start.
TEST_F(ScratchRoad, JogTurnsMoveThePausedDeckByThirtyThreeRpmConstants)
{
    ASSERT_FALSE(on("/Rovuve/Deck1/PlayState"));
    const double start = position();
    struct Case
    {
        const char* name;
        double degrees;
        int blocks;
    };
    double expected = start;
    for (const Case& c : {Case{"one turn forwards", 360.0, 40}, Case{"a half turn back", -180.0, 20},
                          Case{"single steps", 1.0, 100}, Case{"one large step back", -90.0, 1},
                          Case{"a hundredth of a degree", 0.01, 1}}) {
        turn(c.degrees, c.blocks);
        expected += c.degrees * kBeatsPerDegree;
        EXPECT_NEAR(position(), expected, kFrameBeats / 4) << c.name;
    }
    // Back past the track's start: the deck stands at the start.
    const double minimum = deck().positionModifiers().minPosition();
    turn((minimum - position()) / kBeatsPerDegree - 50.0, 10);
    EXPECT_NEAR(position(), minimum, 1e-9);
    turn(10.0, 4);
    EXPECT_NEAR(position(), minimum + 0.1, kFrameBeats / 4);
}

// Inputs written faster than the blocks are taken are all applied: twenty
// steps within one block add up to their sum.
TEST_F(ScratchRoad, JogStepsFasterThanBlocksAreSummed)
{
    const double start = position();
    for (int i = 0; i < 20; ++i) {
        jog(50.0);
        clock += 0.0001;
    }
    pumpBlocks(kJogHistory / kBlock + 4);
    EXPECT_NEAR(position(), start + 10.0 * kBeatsPerDegree, kFrameBeats / 4);
}

// A loop from beat 1 to beat 2: turning forwards past its end goes on from
// its start.
TEST_F(ScratchRoad, JogTurnsWrapAtTheActiveLoopsEnd)
{
    turn((1.5 - position()) / kBeatsPerDegree, 10);
    ASSERT_NEAR(position(), 1.5, kFrameBeats / 4);
    LoopEvents::CreateLoopAt create;
    create.loop = kivDj::LoopRegion(1.0, 2.0, true, true, true);
    deck().events().dispatchImmediate(create);
    pumpBlocks(2);
    turn(80.0, 20); // 0.8 beat: 2.3 wraps to 1.3
    EXPECT_NEAR(position(), 1.3, kFrameBeats);
}

// The loop wraps in the deck's play direction only: turning back over the
// loop's start moves the deck out of the loop by the record's constant,
// and turning forwards again goes back in and wraps at the loop's end.
TEST_F(ScratchRoad, JogTurnsBackOverTheLoopsStartLeaveTheLoop)
{
    turn((1.2 - position()) / kBeatsPerDegree, 10);
    ASSERT_NEAR(position(), 1.2, kFrameBeats / 4);
    LoopEvents::CreateLoopAt create;
    create.loop = kivDj::LoopRegion(1.0, 2.0, true, true, true);
    deck().events().dispatchImmediate(create);
    pumpBlocks(2);
    turn(-50.0, 20); // half a beat back: 0.7, before the loop
    EXPECT_NEAR(position(), 0.7, kFrameBeats);
    turn(150.0, 30); // 1.5 beats on: 2.2 wraps to 1.2
    EXPECT_NEAR(position(), 1.2, kFrameBeats);
}

// The mouse and the touch strip: a drag of d millimetres asks for d times
// "MouseAnglePerMillimeter" degrees. The mouse's platter eases into the
// drags and runs on briefly after the last one (at most its ramp), so it
// lands up to a tenth beyond the asked angle, never short of its 0.3
// degree window; the deck follows the platter at the record's constant, 0.01 beat
// per degree, forwards and backwards.
TEST_F(ScratchRoad, MouseDragsMoveThePausedDeckByThePlattersAngle)
{
    DeckControl* deckControl = engine->deckControl(0);
    auto* mouse = dynamic_cast<MouseScratchControl*>(deckControl->scratchControl()->sources().at(1).get());
    ASSERT_TRUE(mouse);
    const double perMillimeter = mouse->anglePerMillimeter();
    ASSERT_NEAR(perMillimeter, 2.5075, 1e-4);
    ExternalControllerTranslator* drag = delta("/Rovuve/Deck1/MouseScratchOrNudge");
    ASSERT_TRUE(drag);
    for (double millimetres : {40.0, -25.0}) {
        const double position0 = position();
        setOn("/Rovuve/Deck1/MouseScratchTouch", true);
        pumpBlocks(2);
        const double angle0 = mouse->platterAngle();
        for (int i = 0; i < 40; ++i) {
            drag->incValue(float(millimetres / 40.0), 0.0f, 0.0f, false, false, 0.0);
            pumpBlocks(1);
        }
        pumpBlocks(40);
        const double turned = mouse->platterAngle() - angle0;
        const double asked = millimetres * perMillimeter;
        EXPECT_GE(turned * (asked > 0 ? 1 : -1), std::fabs(asked) - 0.3) << millimetres;
        EXPECT_LE(turned * (asked > 0 ? 1 : -1), std::fabs(asked) * 1.1 + 0.3) << millimetres;
        EXPECT_NEAR(position() - position0, turned * kBeatsPerDegree, kFrameBeats / 4) << millimetres;
        setOn("/Rovuve/Deck1/MouseScratchTouch", false);
        pumpBlocks(100);
    }
}

// The mouse across a loop's end and at the track's start: the deck follows
// the mouse's platter, wrapping from the loop's end to its start, and
// stands at the track's start when dragged back past it.
TEST_F(ScratchRoad, MouseDragsWrapAtTheLoopsEndAndStopAtTheTracksStart)
{
    auto* mouse = dynamic_cast<MouseScratchControl*>(engine->deckControl(0)->scratchControl()->sources().at(1).get());
    ASSERT_TRUE(mouse);
    ExternalControllerTranslator* drag = delta("/Rovuve/Deck1/MouseScratchOrNudge");
    ASSERT_TRUE(drag);
    const auto dragBy = [&](double millimetres) {
        setOn("/Rovuve/Deck1/MouseScratchTouch", true);
        pumpBlocks(2);
        const double angle0 = mouse->platterAngle();
        for (int i = 0; i < 20; ++i) {
            drag->incValue(float(millimetres / 20.0), 0.0f, 0.0f, false, false, 0.0);
            pumpBlocks(1);
        }
        pumpBlocks(40);
        setOn("/Rovuve/Deck1/MouseScratchTouch", false);
        pumpBlocks(60);
        return (mouse->platterAngle() - angle0) * kBeatsPerDegree;
    };

    turn((1.5 - position()) / kBeatsPerDegree, 10);
    pumpBlocks(60); // the jog gives the deck back
    LoopEvents::CreateLoopAt create;
    create.loop = kivDj::LoopRegion(1.0, 2.0, true, true, true);
    deck().events().dispatchImmediate(create);
    pumpBlocks(2);
    const double start = position();
    const double moved = dragBy(32.0); // about 0.8 beat
    ASSERT_GT(start + moved, 2.0) << "the drag crosses the loop's end";
    EXPECT_NEAR(position(), start + moved - 1.0, kFrameBeats);

    LoopEvents::Disable disable;
    disable.loop = create.loop;
    deck().events().dispatchImmediate(disable);
    pumpBlocks(2);
    const double minimum = deck().positionModifiers().minPosition();
    const double back = dragBy(-(position() - minimum) / kBeatsPerDegree / mouse->anglePerMillimeter() - 20.0);
    ASSERT_LT(position() + back, minimum);
    EXPECT_NEAR(position(), minimum, 1e-9);
}

// The onsets of clicks: where the signal bends far more sharply than the
// sine ever does.
std::vector<std::size_t> clickFrames(const std::vector<float>& signal)
{
    std::vector<std::size_t> onsets;
    for (std::size_t i = 1; i + 1 < signal.size(); ++i) {
        const float bend = std::fabs(signal[i + 1] - 2.0f * signal[i] + signal[i - 1]);
        if (bend > 0.05f && (onsets.empty() || i - onsets.back() > std::size_t(kRate / 20)))
            onsets.push_back(i);
    }
    return onsets;
}

// A scripted scratch with the wheel held: half a beat before the click of
// beat 2, forwards over one beat at the record's own speed (200 degrees a
// second), then back over the same beat. The click sounds where the track's
// position crosses beat 2: going forwards after half a beat of platter
// movement, going back after another half beat of movement back; after
// every block the deck stands where the platter's movement put it.
TEST_F(ScratchRoad, AScriptedScratchSoundsTheClickAtTheExpectedFrames)
{
    turn((1.5 - position()) / kBeatsPerDegree, 10);
    ASSERT_NEAR(position(), 1.5, kFrameBeats / 4);
    setOn("/Rovuve/Deck1/ExternalScratchWheelTouch", true);
    pumpBlocks(4);

    // 200 degrees a second is one track frame per output frame; a block
    // of input turns the platter by one block of frames.
    const double perBlock = 200.0 * kBlock / kRate;
    const int blocks = 86; // ~0.5 s, just over one beat
    std::vector<float> out;
    // The deck's position after each block of each pass.
    std::vector<double> forwardPath, backwardPath;
    const int settle = kJogHistory / kBlock + 2;
    for (int i = 0; i < blocks + settle; ++i) {
        if (i < blocks)
            jog(perBlock * 100.0);
        pumpBlocks(1, &out);
        forwardPath.push_back(position());
    }
    const std::size_t back = out.size();
    for (int i = 0; i < blocks + settle; ++i) {
        if (i < blocks)
            jog(-perBlock * 100.0);
        pumpBlocks(1, &out);
        backwardPath.push_back(position());
    }
    EXPECT_NEAR(position(), 1.5, kFrameBeats / 4);
    setOn("/Rovuve/Deck1/ExternalScratchWheelTouch", false);

    // The platter's movement in track frames after output frame i of a
    // pass: the first input's block eases in over the history, each later
    // one takes its own block. The click (32 frames from beat 2, half a beat
    // or 11025 frames from 1.5) sounds from the first frame inside it.
    const auto moved = [](std::size_t i) {
        return i + 1 <= std::size_t(kJogHistory) ? double(kBlock) * double(i + 1) / kJogHistory
                                                 : double(kBlock) + double(i + 1 - std::size_t(kJogHistory));
    };
    const auto firstFrame = [&](double distance) {
        std::size_t i = 0;
        while (moved(i) < distance)
            ++i;
        return i;
    };
    // Block by block, the deck stands where the platter's movement put it,
    // within one frame, both ways.
    const double total = double(blocks * kBlock);
    for (std::size_t b = 0; b < forwardPath.size(); ++b) {
        const double frames = std::min(moved((b + 1) * kBlock - 1), total);
        EXPECT_NEAR(forwardPath[b], 1.5 + frames * kFrameBeats, kFrameBeats) << "forwards, block " << b;
        EXPECT_NEAR(backwardPath[b], 1.5 + (total - frames) * kFrameBeats, kFrameBeats)
            << "backwards, block " << b;
    }
    const std::size_t forward = firstFrame(11025.0);
    const std::size_t backward = back + firstFrame(double(blocks * kBlock) - 11025.0 - 32.0 + 1e-9);
    const std::vector<std::size_t> onsets = clickFrames(out);
    ASSERT_EQ(onsets.size(), 2u);
    // An onset is found on the frame before the jump.
    EXPECT_NEAR(double(onsets[0] + 1), double(forward), 1.0);
    EXPECT_NEAR(double(onsets[1] + 1), double(backward), 1.0);
}

} // namespace scratch_road
