#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/RampDownModifier.h"
#include "Rovuve/TrackData/Modifiers/ScratchModifier.h"
#include "Rovuve/TrackData/Modifiers/tests/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using stretchtest::RangeReader;
using stretchtest::ToneProvider;

namespace {

using stretchtest::kCueSlot;
using stretchtest::kJumpSlot;
using stretchtest::kLoopSlot;
using stretchtest::kSlipModeSlot;
constexpr double kMaxBeat = 100.0;

struct Announcements {
    std::vector<int> directions;
    std::vector<bool> rampDowns;
    void onDirection(const ScratchEvents::DirectionChange& e) { directions.push_back(e.value); }
    void onRampDown(const RampDownEvents::InRampDown& e) { rampDowns.push_back(e.value); }
};

// A running deck whose reader plays the beats [-600, 100] and no audio;
// records the direction and ramp-down announcements.
class Deck
{
public:
    explicit Deck(double rate = 44100.0) : stack(kiv::makeRef<PositionModifierStack>(0, 2))
    {
        stack->setSampleRate(rate);
        StackEvents::Start start;
        start.beatGrid = BeatGrid::create(44100.0, ToneProvider::kLength, 0.0, true, 0.0);
        start.reader = std::make_shared<RangeReader>(-600.0, kMaxBeat, nullptr);
        events().dispatchImmediate(start);
        events().addHandler(&seen, &Announcements::onDirection);
        events().addHandler(&seen, &Announcements::onRampDown);
        scratch = stack->scratchModifier();
        rampDown = stack->rampDownModifier();
    }
    ~Deck()
    {
        events().removeHandler(&seen, &Announcements::onDirection);
        events().removeHandler(&seen, &Announcements::onRampDown);
    }

    EventManager& events() { return stack->eventManager(); }
    template <class E>
    void send(E event)
    {
        events().dispatchImmediate(event);
    }
    void setPlaying(bool playing)
    {
        PlaybackEvents::PlayStateChanged e;
        e.playing = playing;
        send(e);
    }
    void setRampTime(double seconds)
    {
        RampDownEvents::ChangeRampTime e;
        e.rampTime = seconds;
        events().push(e);
        events().tryProcessEvents();
        events().processEvents();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            stack->step();
    }
    void jumpTo(double beat) { stack->jump(beat - stack->position(), stack->modifier(kJumpSlot)); }

    kiv::refptr<PositionModifierStack> stack;
    Announcements seen;
    ScratchModifier* scratch = nullptr;
    RampDownModifier* rampDown = nullptr;
};

} // namespace

TEST(ScratchModifier, TakesOverThePositionWhileScratchingAndHandsItBack)
{
    Deck deck;
    deck.jumpTo(10.0);
    std::vector<double> forward(64, 2.0);
    deck.send(ScratchEvents::Start());
    deck.scratch->setBuffer(forward.data(), static_cast<unsigned>(forward.size()));
    deck.frames(64);
    // 2 degrees at 120 BPM: 2 / 360 of a turn of 1.8 s, that is 0.02 beats.
    EXPECT_NEAR(deck.stack->position(), 10.0 + 64 * 0.02, 1e-9);

    deck.frames(16);
    EXPECT_NEAR(deck.stack->position(), 11.28, 1e-9) << "used-up values do not move it";

    deck.send(ScratchEvents::Stop());
    deck.scratch->setBuffer(forward.data(), static_cast<unsigned>(forward.size()));
    deck.frames(64);
    EXPECT_NEAR(deck.stack->position(), 11.28, 1e-9) << "after the scratch the platter no longer moves it";
    EXPECT_FALSE(deck.rampDown->inRampDown()) << "a scratch ends without a ramp";
    EXPECT_TRUE(deck.seen.directions.empty());
}

TEST(ScratchModifier, PlaybackStandsWhileScratchingAndGoesOnFromWhereTheScratchLeftIt)
{
    Deck deck;
    deck.jumpTo(10.0);
    deck.send(PlaybackEvents::Play());
    deck.frames(8);
    const double perFrame = 2.0 / 44100.0; // 120 BPM
    const double playedFrom = deck.stack->position();
    deck.frames(100);
    ASSERT_NEAR(deck.stack->position() - playedFrom, 100 * perFrame, 1e-9) << "the deck plays";

    const std::vector<double> back(64, -2.0);
    deck.send(ScratchEvents::Start());
    deck.scratch->setBuffer(back.data(), static_cast<unsigned>(back.size()));
    const double scratchedFrom = deck.stack->position();
    deck.frames(64);
    EXPECT_NEAR(deck.stack->position() - scratchedFrom, 64 * -0.02, 1e-9) << "only the platter moves it";
    EXPECT_EQ(deck.seen.directions, std::vector<int>{1});

    deck.send(ScratchEvents::Stop());
    const double handedBack = deck.stack->position();
    deck.frames(100);
    EXPECT_NEAR(deck.stack->position() - handedBack, 100 * perFrame, 1e-9) << "playing on from there";
    EXPECT_EQ(deck.seen.directions, (std::vector<int>{1, 0}));
}

TEST(ScratchModifier, OneTurnIsTheTracksPlayingTimeOfOneRecordTurn)
{
    struct Case {
        double originalTempo;
        double degrees;
        double beats;
    };
    const Case cases[] = {{120.0, 360.0, 3.6}, {60.0, 360.0, 1.8}, {174.0, -90.0, -1.305}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.originalTempo);
        Deck deck;
        deck.jumpTo(50.0);
        BeatGridEvents::OriginalTempoChanged tempo;
        tempo.originalTempo = c.originalTempo;
        deck.send(tempo);
        deck.send(ScratchEvents::Start());
        deck.scratch->setBuffer(&c.degrees, 1);
        deck.frames(1);
        EXPECT_NEAR(deck.stack->position(), 50.0 + c.beats, 1e-9);
    }
}

TEST(ScratchModifier, StopsAtTheReadersRange)
{
    Deck deck;
    deck.jumpTo(kMaxBeat - 1.0);
    const std::vector<double> turns(4, 360.0);
    deck.send(ScratchEvents::RampUpStart());
    deck.scratch->setBuffer(turns.data(), 4);
    deck.frames(4);
    EXPECT_EQ(deck.stack->position(), kMaxBeat);
    deck.send(ScratchEvents::RampUpStop());

    const std::vector<double> back(4, -36000.0);
    deck.send(ScratchEvents::RampDownStart());
    deck.scratch->setBuffer(back.data(), 4);
    deck.frames(4);
    EXPECT_EQ(deck.stack->position(), -600.0);
}

TEST(ScratchModifier, AnnouncesEachTurnOfTheMovementButNotJumps)
{
    Deck deck;
    deck.jumpTo(20.0);
    const std::vector<double> values = {1.0, 1.0, -1.0, -1.0, -1.0, 0.0, 1.0, 1.0};
    deck.send(ScratchEvents::Start());
    deck.scratch->setBuffer(values.data(), static_cast<unsigned>(values.size()));
    deck.frames(static_cast<int>(values.size()));
    EXPECT_EQ(deck.seen.directions, (std::vector<int>{1, 0})) << "standing still changes nothing";
    EXPECT_FALSE(deck.scratch->reverse());

    deck.send(ScratchEvents::Stop());
    deck.seen.directions.clear();
    deck.jumpTo(5.0);
    deck.stack->shift(-2.0, deck.stack->modifier(kLoopSlot));
    deck.frames(4);
    EXPECT_TRUE(deck.seen.directions.empty()) << "jumps and loop wraps are no movement";
}

TEST(ScratchModifier, ReversePlayIsBackwardMovementToo)
{
    Deck deck;
    deck.jumpTo(40.0);
    deck.send(PlaybackEvents::Play());
    deck.frames(16);
    PlaybackEvents::DirectionChange reverse;
    reverse.direction = 1;
    deck.send(reverse);
    deck.frames(16);
    EXPECT_EQ(deck.seen.directions, std::vector<int>{1});
    EXPECT_LT(deck.stack->position(), 40.0 + 16 * 2.0 / 44100.0);
}

TEST(ScratchModifier, MovingThePausedDeckWaitsForTheRampDownToEnd)
{
    Deck deck;
    deck.jumpTo(30.0);
    const std::vector<double> values(8, 10.0);

    deck.send(RampDownEvents::InRampDown(true));
    deck.send(ScratchEvents::StartMovePaused());
    EXPECT_FALSE(deck.scratch->movePaused());
    deck.send(RampDownEvents::InRampDown(false));
    deck.send(ScratchEvents::StartMovePaused());
    ASSERT_TRUE(deck.scratch->movePaused());
    deck.scratch->setBuffer(values.data(), 8);
    deck.frames(8);
    EXPECT_NEAR(deck.stack->position(), 30.0 + 8 * 0.1, 1e-9);
    deck.send(ScratchEvents::StopMovePaused());
    deck.scratch->setBuffer(values.data(), 8);
    deck.frames(8);
    EXPECT_NEAR(deck.stack->position(), 30.8, 1e-9);
}

namespace {
// Drives the ramp-down alone, one frame at a time, as if slots 0 to 13 had
// moved the position by `advance` while the deck played.
struct Ramp {
    Deck& deck;
    double position = 0.0;

    void play(int frames, double advance)
    {
        deck.setPlaying(true);
        for (int i = 0; i < frames; ++i) {
            position += advance;
            deck.rampDown->process(position);
        }
        deck.setPlaying(false);
    }
    // Frames in which the ramp still moved the position, up to limit.
    int runOut(int limit)
    {
        int moving = 0;
        for (int i = 0; i < limit; ++i) {
            const double before = position;
            deck.rampDown->process(position);
            if (position != before)
                ++moving;
        }
        return moving;
    }
    double step()
    {
        const double before = position;
        deck.rampDown->process(position);
        return position - before;
    }
};
} // namespace

TEST(RampDownModifier, SlowsToAStopOverTheRampTime)
{
    struct Case {
        double rampTime;
        double rate;
    };
    const Case cases[] = {{1.0, 44100.0}, {0.5, 48000.0}, {0.02, 44100.0}, {0.0, 44100.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rampTime);
        Deck deck(c.rate);
        deck.setRampTime(c.rampTime);
        Ramp ramp{deck, 10.0};
        const double advance = 2.0 / c.rate; // 120 BPM
        ramp.play(32, advance);
        const double stoppedAt = ramp.position;
        const int frames = static_cast<int>(std::lround(c.rampTime * c.rate));
        const int moving = ramp.runOut(frames + 100);
        EXPECT_NEAR(moving, std::max(frames - 1, 0), 1);
        // The advance falls linearly: half the distance of playing on.
        EXPECT_NEAR(ramp.position - stoppedAt, advance * frames / 2.0, advance * 2.0);
        if (c.rampTime > 0.0)
            EXPECT_EQ(deck.seen.rampDowns, (std::vector<bool>{true, false}));
        else
            EXPECT_TRUE(deck.seen.rampDowns.empty());
    }
}

TEST(RampDownModifier, WhatARunningRampSurvives)
{
    struct Case {
        const char* name;
        std::function<void(Deck&, Ramp&)> action;
        // Movement of the next frame relative to the one before the action;
        // 0 when the ramp ended.
        double ratio;
    };
    auto jumpFrom = [](int slot) {
        return [slot](Deck& d, Ramp& r) {
            r.position -= 1.0;
            d.rampDown->positionJumped(-1.0, r.position, d.stack->modifier(slot));
        };
    };
    auto tempo = [](double bpm) {
        return [bpm](Deck& d, Ramp&) {
            PlaybackEvents::PlaybackTempoChange e;
            e.tempo = bpm;
            d.send(e);
        };
    };
    const std::vector<Case> cases = {
        {"nothing", [](Deck&, Ramp&) {}, 1.0},
        {"a loop wrap", jumpFrom(kLoopSlot), 1.0},
        {"the slip-mode return", jumpFrom(kSlipModeSlot), 1.0},
        {"a cue jump", jumpFrom(kCueSlot), 0.0},
        {"a beat jump", jumpFrom(kJumpSlot), 0.0},
        {"half the tempo", tempo(60.0), 0.5},
        {"tempo to zero", tempo(0.0), 0.0},
        {"reverse play", [](Deck& d, Ramp&) {
             PlaybackEvents::DirectionChange e;
             e.direction = 1;
             d.send(e);
         }, -1.0},
        {"a seek ends", [](Deck& d, Ramp&) { d.send(SeekEvents::SeekStop()); }, 0.0},
        {"a scratch ends", [](Deck& d, Ramp&) { d.send(ScratchEvents::Stop()); }, 0.0},
        {"a cue press while the ramp is announced", [](Deck& d, Ramp&) { d.send(CueEvents::TriggerCue(1.0)); },
         1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deck deck;
        deck.setRampTime(1.0);
        Ramp ramp{deck, 10.0};
        ramp.play(32, 2.0 / 44100.0);
        ramp.runOut(100);
        const double before = ramp.step();
        c.action(deck, ramp);
        const double after = ramp.step();
        const double decrement = 2.0 / 44100.0 / 44100.0;
        EXPECT_NEAR(after, c.ratio * (before - decrement), 1e-12);
        EXPECT_EQ(deck.rampDown->inRampDown(), c.ratio != 0.0);
    }
}

TEST(RampDownModifier, ANewRampTimeAppliesToTheRemainingAdvance)
{
    Deck deck;
    deck.setRampTime(1.0);
    Ramp ramp{deck, 10.0};
    ramp.play(32, 2.0 / 44100.0);
    ramp.runOut(22050);
    deck.setRampTime(0.25);
    // Half the advance is left; it now falls to zero in a quarter second.
    EXPECT_NEAR(ramp.runOut(44100), 11025, 2);
    EXPECT_EQ(deck.seen.rampDowns, (std::vector<bool>{true, false}));

    deck.setRampTime(0.0);
    ramp.play(32, 2.0 / 44100.0);
    EXPECT_EQ(ramp.runOut(10), 0) << "no ramp at all";
}

TEST(RampDownModifier, StandsAtTheBoundWhileTheRampRunsOut)
{
    Deck deck;
    deck.setRampTime(1.0);
    Ramp ramp{deck, kMaxBeat - 0.5};
    ramp.play(32, 2.0 / 44100.0);
    ramp.runOut(22050);
    EXPECT_EQ(ramp.position, kMaxBeat);
    EXPECT_TRUE(deck.rampDown->inRampDown()) << "the advance still falls";
    ramp.runOut(22050);
    EXPECT_FALSE(deck.rampDown->inRampDown());
}

TEST(RampDownModifier, ThePlattersRampDownIsAnnouncedWhileItRuns)
{
    Deck deck;
    deck.send(ScratchEvents::RampDownStart());
    deck.send(ScratchEvents::RampDownStop());
    deck.send(ScratchEvents::RampDownStart());
    deck.send(CueEvents::TriggerCue(1.0));
    EXPECT_EQ(deck.seen.rampDowns, (std::vector<bool>{true, false, true}));
}

TEST(RampDownModifier, AStoppedDeckSlowsToAStandstillOverTheRampTime)
{
    Deck deck;
    deck.setRampTime(0.5);
    deck.jumpTo(10.0);
    deck.send(PlaybackEvents::Play());
    deck.frames(64);
    const double perFrame = 2.0 / 44100.0;

    deck.send(PlaybackEvents::Stop());
    const double stoppedAt = deck.stack->position();
    int moving = 0;
    for (int i = 0; i < 44100; ++i) {
        const double before = deck.stack->position();
        deck.frames(1);
        if (deck.stack->position() != before)
            ++moving;
        else
            break;
    }
    EXPECT_NEAR(moving, 22050, 2);
    EXPECT_NEAR(deck.stack->position() - stoppedAt, perFrame * 22050 / 2.0, perFrame * 2.0);
    deck.frames(100);
    EXPECT_EQ(deck.seen.rampDowns, (std::vector<bool>{true, false}));
}
