// The motorised platter's motor state machine, driven like the per-sample
// loop drives it: events for the play state, the motor and the layer, and
// a tick every 32 frames (0.726 ms at 44.1 kHz) with the platter's measured
// speed. Each row of the table is one thing a DJ does with the platter; the
// speed the platter reports over the ticks is a formula of the tick, and the
// row names the state it must reach, its kind, and the tick at which it gets
// there, worked out by hand from the platter's physics and the hold times.
#include "Rovuve/Transport/PlatterMotorTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace platter_test {

using T = PlatterMotorTracker;
// 33 1/3 rpm: 100/3 turns of 360 degrees a minute, 200 degrees a second.
constexpr double kDegreesPerSecond = 200.0;
constexpr double kNominal = kDegreesPerSecond / 44100.0; // degrees a sample

struct KindLog : PlatterStateReceiver
{
    std::vector<int> kinds;
    void stateChanged(PlatterMotorTracker& tracker) override { kinds.push_back(tracker.kind()); }
    void tick() override {}
};

// Puts a tracker into a state with the deck playing (or not), the motor
// and the layer on, the platter turning at speed.
void prepare(T& t, int state, bool playing, double speed)
{
    t.forceState(state);
    t.playFlag = playing ? 1.0 : 0.0;
    t.lastPlayState = playing ? 4 : 2;
    t.state2Flag = playing ? 0.0 : 1.0;
    t.motorFlag = 1.0;
    t.layerFlag = 1.0;
    t.measuredSpeed = t.filteredSpeed = t.platterSpeed = speed;
    t.recomputeTargetSpeed();
    t.refreshModel();
}

struct Row
{
    const char* name;
    int from;
    bool playing;
    double speed;                         // before the action
    std::function<void(T&)> action;       // the event, if any
    std::function<double(int)> measured;  // speed at tick n (1-based)
    int to;
    int kind;
    int tick;                             // tick of arrival
};

TEST(PlatterMotorTracker, EveryMoveOfTheDJReachesItsStateAtItsTick)
{
    const auto linearRamp = [](int n) { return std::min(1.0, n / 100.0) * kNominal; };
    // Braking takes 3 % of the speed a tick. The speed changes by
    // 0.03 * kNominal * 0.97^(n-1) at tick n, which drops below 1e-8 degree
    // a sample once 0.97^(n-1) < 1e-8 / (0.03 * 200 / 44100) = 7.35e-5,
    // i.e. n - 1 > ln(7.35e-5) / ln(0.97) = 312.49: from tick 314 on.
    const auto brake = [](int n) { return kNominal * std::pow(0.97, n); };
    const Row rows[] = {
        // Start: play pressed with the motor on ramps up. The ramp is at
        // 98 % at tick 98 (not within 2 %) and 99 % at tick 99; held within
        // 2 % for more than 150 ticks, it plays at tick 99 + 150 = 249
        // (181 ms).
        {"start", T::Stopped, false, 0.0, [](T& t) { t.setPlayState(4); }, linearRamp, T::Play, 1, 249},
        // Stop: pause brakes the platter; settled from tick 314, for more
        // than 150 ticks it is stopped at 314 + 150 = 464 (337 ms).
        {"stop", T::Play, true, kNominal, [](T& t) { t.setPlayState(2); }, brake, T::Stopped, 0, 464},
        // Brake: the motor switched off while playing; the platter runs
        // down as above and the deck plays on without the motor.
        {"brake", T::Play, true, kNominal, [](T& t) { t.setMotorOn(false); }, brake, T::PlayMotorOff, 1, 464},
        // Spin-back: while ramping up the platter is spun backwards. Each
        // tick of changing speed counts one ramp tick; the spin-back needs
        // more than 450 counted before its tick: tick 452 (328 ms).
        {"spin-back", T::RampUp, true, 0.0, nullptr, [](int n) { return -1e-6 * n; }, T::PlayScratch, 7, 452},
        // A platter held still for more than 450 ticks while ramping up is
        // a scratch: tick 451.
        {"stall", T::RampUp, true, 0.0, nullptr, [](int) { return 0.0; }, T::PlayScratch, 7, 451},
        // Touch: the hand halves the playing platter's speed, more than
        // 10 % off the target: a scratch at the first tick.
        {"touch", T::Play, true, kNominal, nullptr, [](int) { return 0.5 * kNominal; }, T::PlayScratch, 7, 1},
        // Release: the platter is back at speed from the first tick; within
        // 2 % for more than 150 ticks it plays again: tick 151 (110 ms).
        {"release", T::PlayScratch, true, 0.5 * kNominal, nullptr, [](int) { return kNominal; }, T::Play, 1, 151},
        // A push of 5 %: more than the nudge tolerance of 1 %, less than
        // the 10 % of a scratch; for more than 150 ticks a nudge: tick 151.
        {"nudge", T::Play, true, kNominal, nullptr, [](int) { return 1.05 * kNominal; }, T::PlayNudge, 2, 151},
        // The layer leaves the platter and comes back: the motor restarts
        // more than 450 ticks after its return: tick 451.
        {"layer back", T::Play, true, kNominal,
         [](T& t) {
             t.setLayerActive(false);
             t.setLayerActive(true);
         },
         [](int) { return kNominal; }, T::RampUpMotorIgnore, 3, 451},
    };
    for (const Row& row : rows) {
        KindLog log;
        T t(&log);
        prepare(t, row.from, row.playing, row.speed);
        if (row.action)
            row.action(t);
        int arrived = 0;
        for (int n = 1; n <= 5000 && !arrived; ++n) {
            const double v = row.measured(n);
            t.tick(v, std::fabs(v), v);
            if (t.state() == row.to)
                arrived = n;
        }
        EXPECT_EQ(t.state(), row.to) << row.name << ": in " << T::stateName(t.state());
        EXPECT_EQ(t.kind(), row.kind) << row.name;
        EXPECT_EQ(arrived, row.tick) << row.name;
        ASSERT_FALSE(log.kinds.empty()) << row.name;
        EXPECT_EQ(log.kinds.back(), row.kind) << row.name;
    }
}

// The motor's target is 33 1/3 rpm, 200 degrees a second, at the deck's
// tempo and direction, in degrees per sample of the running rate.
TEST(PlatterMotorTracker, TheTargetIsThirtyThreeAndAThirdRpmAtTheDecksTempo)
{
    struct Case
    {
        double rate;
        double tempo;
        double degreesPerSample;
    };
    const Case cases[] = {
        {44100.0, 1.0, 0.00453514739229025},  // 200 / 44100
        {48000.0, 1.0, 0.00416666666666667},  // 200 / 48000
        {96000.0, 1.0, 0.00208333333333333},  // 200 / 96000
        {44100.0, 1.08, 0.00489795918367347}, // 216 / 44100
        {44100.0, 0.92, 0.00417233560090703}, // 184 / 44100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, tempo " + std::to_string(c.tempo));
        T t;
        t.setSampleRate(c.rate);
        t.speedFactorCopy = c.tempo;
        prepare(t, T::Play, true, c.degreesPerSample);
        EXPECT_NEAR(t.targetSpeed, c.degreesPerSample, 1e-16);
    }

    // Reversing while playing with the motor: the target follows the
    // platter, which needs time to turn, until it runs at full speed
    // backwards.
    T t;
    prepare(t, T::Play, true, kNominal);
    t.setDirection(true, t.kind());
    t.tick(-0.5 * kNominal, 0.5 * kNominal, -0.5 * kNominal);
    EXPECT_NEAR(t.targetSpeed, -0.00226757369614512, 1e-16) << "half speed backwards: followed";
    t.tick(-kNominal, kNominal, -kNominal);
    EXPECT_NEAR(t.targetSpeed, -0.00453514739229025, 1e-16) << "full speed backwards";
    t.tick(-1.01 * kNominal, 1.01 * kNominal, -1.01 * kNominal);
    EXPECT_NEAR(t.targetSpeed, -0.00453514739229025, 1e-16) << "no longer following";
}

// The speed smoother is a one-pole filter with a 5 ms time constant: fed a
// step it covers 1 - 1/e of it in 5 ms and 1 - 1/e^2 in 10 ms, whatever the
// rate. Its coefficient at 44.1 kHz is 0.004524879139899407.
TEST(PlatterMotorTracker, TheSpeedSmootherHasAFiveMillisecondTimeConstant)
{
    struct Case
    {
        double rate;
        int samples;
        double covered;
    };
    const Case cases[] = {
        {48000.0, 240, 0.6321205588285577}, // 5 ms
        {48000.0, 480, 0.8646647167633873}, // 10 ms
        {44100.0, 441, 0.8646647167633873}, // 10 ms
        {96000.0, 480, 0.6321205588285577}, // 5 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.samples) + " samples");
        T t;
        t.setSampleRate(c.rate);
        double y = 0.0;
        for (int i = 0; i < c.samples; ++i)
            y += t.smoothingCoefficient * (1.0 - y);
        EXPECT_NEAR(y, c.covered, 1e-12);
    }
    EXPECT_NEAR(T().smoothingCoefficient, 0.004524879139899407, 1e-15);
}

// The ratios the deck nudges by: the platter against its target, and the
// load 1 + a tenth of the platter's speed in nominal speeds.
TEST(PlatterMotorTracker, NudgeRatiosOfAPlatterAgainstItsTargetAndItsLoad)
{
    struct Case
    {
        double speedInNominals;
        double targetRatio;
        double loadRatio;
    };
    const Case cases[] = {
        {1.0, 1.0, 1.1}, {1.05, 1.05, 1.105}, {0.9, 0.9, 1.09}, {2.0, 2.0, 1.2}, {0.0, 0.0, 1.0}, {-1.0, -1.0, 1.0 - 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speedInNominals);
        T t;
        prepare(t, T::Play, true, kNominal);
        const double v = c.speedInNominals * kNominal;
        t.tick(v, std::fabs(v), v);
        EXPECT_NEAR(t.targetRatio, c.targetRatio, 1e-12);
        EXPECT_NEAR(t.loadRatio, c.loadRatio, 1e-12);
    }
}

// After pause the deck follows the braking platter down. The envelope it
// is held under starts 7 % of the nominal speed above the platter and moves
// with it, so a smooth brake stays below it however it slows; a hand that
// speeds the platter up by more than those 7 % within one tick takes it out
// of the ramp-down into a scratch.
TEST(PlatterMotorTracker, ABrakingPlatterStaysUnderItsEnvelopeUntilAHandPushesIt)
{
    struct Case
    {
        const char* name;
        double push; // nominal speeds gained in tick 10 instead of braking
        int state;
    };
    const Case cases[] = {
        {"a smooth brake", -1.0, T::RampDown},
        {"a push of 5 %", 0.05, T::RampDown},
        {"a push of 6.9 %", 0.069, T::RampDown},
        {"a push of 7.1 %", 0.071, T::StopScratch},
        {"a push of 10 %", 0.10, T::StopScratch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        T down;
        prepare(down, T::Play, true, kNominal);
        down.setPlayState(2);
        ASSERT_EQ(down.state(), T::RampDown);
        EXPECT_NEAR(down.rampEnvelope, 1.07 * kNominal, 1e-15);
        double v = kNominal;
        for (int n = 1; n <= 60; ++n) {
            v = n == 10 && c.push >= 0.0 ? v + c.push * kNominal : 0.95 * v;
            down.tick(v, v, v);
            if (n == 10) {
                EXPECT_EQ(down.state(), c.state);
                if (c.state != T::RampDown)
                    break;
            }
            ASSERT_NEAR(down.rampEnvelope, v + 0.07 * kNominal, 1e-12) << n;
            ASSERT_EQ(down.belowEnvelope, 1.0) << n;
            ASSERT_EQ(down.state(), T::RampDown) << n;
        }
    }
}

// Every state's event rules, first match wins: from each state, the input
// set that must lead where the table says.
TEST(PlatterMotorTracker, EventRulesPickTheNextState)
{
    using I = T::Inputs;
    const I play = T::bit(T::InPlaying), motor = T::bit(T::InMotorOn), layer = T::bit(T::InLayerActive),
            s1 = T::bit(T::InState1), s3 = T::bit(T::InState3), from2 = T::bit(T::InStartedFromState2);
    struct Case
    {
        int from;
        I inputs;
        int to;
    };
    const Case cases[] = {
        {T::Stopped, layer, T::StoppedMotorOff},
        {T::Stopped, motor | layer | play | from2, T::RampUpMotorIgnore},
        {T::Stopped, motor | layer | play, T::RampUp},
        {T::Stopped, motor, T::StopLayerOff},
        {T::StoppedMotorOff, motor | layer, T::Stopped},
        {T::StoppedMotorOff, layer | play, T::PlayMotorOff},
        {T::StopScratch, motor | layer | play, T::PlayScratch},
        {T::StopScratch, layer | play, T::PlayNudgeMotorOff},
        {T::StopScratch, motor | layer | s3, T::StopNudge},
        {T::StopNudge, layer | s3, T::StopNudgeMotorOff},
        {T::StopNudge, motor | s3, T::RampDownMotorIgnore},
        {T::StopNudge, motor | layer, T::StopScratch},
        {T::StopNudgeMotorOff, layer | play | s3, T::PlayNudgeMotorOff},
        {T::StopNudgeMotorOff, layer, T::StopScratchMotorOff},
        {T::RampUp, layer | play, T::RampDownMotorOff},
        {T::RampUp, motor | layer | s1, T::RampDownMotorIgnore},
        {T::RampUp, motor | play, T::PlayLayerOff},
        {T::RampUp, motor | layer | play, T::Stay},
        {T::RampUpMotorIgnore, motor | layer, T::RampDown},
        {T::Play, motor | layer, T::RampDown},
        {T::Play, motor | play, T::PlayLayerOff},
        {T::PlayMotorOff, motor | layer | play, T::RampUpMotorIgnore},
        {T::PlayMotorOff, layer, T::StoppedMotorOff},
        {T::PlayScratch, layer | play, T::PlayNudgeMotorOff},
        {T::PlayScratch, motor | layer, T::StopScratch},
        {T::PlayNudge, motor | layer, T::RampDown},
        {T::PlayNudgeMotorOff, motor | layer | play, T::PlayScratch},
        {T::PlayNudgeMotorOff, layer, T::StopScratchMotorOff},
        {T::RampDown, layer, T::StopScratchMotorOff},
        {T::RampDown, motor | layer | s1, T::RampDownMotorIgnore},
        {T::RampDown, motor | layer | play | from2, T::RampUpMotorIgnore},
        {T::RampDown, motor | layer | play, T::RampUp},
        {T::RampDown, motor, T::StopLayerOff},
        {T::RampDownMotorOff, motor | layer, T::RampUpMotorIgnore},
        {T::RampDownMotorIgnore, motor | layer | play, T::RampUpMotorIgnore},
        {T::PlayLayerOff, motor, T::StopLayerOff},
        {T::StopLayerOff, layer, T::RampDownMotorIgnore},
        {T::StopLayerOff, play, T::PlayLayerOff},
    };
    for (const Case& c : cases) {
        T t;
        EXPECT_EQ(t.decide(c.from, c.inputs, false), c.to)
            << T::stateName(c.from) << " with " << std::hex << c.inputs << " gives " << T::stateName(c.to);
    }
    // No state has kind 4; the kinds of the table.
    const int kinds[T::StateCount] = {0, 0, 7, 7, 2, 2, 6, 3, 1, 1, 7, 2, 2, 5, 3, 3, 1, 0};
    for (int s = 0; s < T::StateCount; ++s)
        EXPECT_EQ(T::kindOf(s), kinds[s]) << T::stateName(s);
}

} // namespace platter_test
