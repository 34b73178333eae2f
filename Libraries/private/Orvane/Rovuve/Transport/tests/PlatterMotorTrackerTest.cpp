// The motorised platter's motor state machine, driven like the per-sample
// loop drives it: events for the play state, the motor and the layer, and
// a tick every 32 frames with the platter's measured speed. Each row of the
// table is one thing a DJ does with the platter; the speed the platter
// reports over the ticks is a formula of the tick, and the row names the
// state it must reach, its kind, and the tick at which it gets there
// (derived from the thresholds, not counted by the machine).
#include "Rovuve/Transport/PlatterMotorTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace platter_test {

using T = PlatterMotorTracker;
constexpr double kNominal = 200.0 / 44100.0;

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
    std::function<int()> expectedTick;    // tick of arrival (0: by the event)
};

// The first tick n (from 1) at which pred(n) holds.
int firstTick(const std::function<bool(int)>& pred)
{
    int n = 1;
    while (!pred(n) && n < 100000)
        ++n;
    return n;
}

TEST(PlatterMotorTracker, EveryMoveOfTheDJReachesItsStateAtItsTick)
{
    const auto linearRamp = [](int n) { return std::min(1.0, n / 100.0) * kNominal; };
    const auto decay = [](int n) { return kNominal * std::pow(0.97, n); };
    const Row rows[] = {
        // Start: play pressed with the motor on ramps up; once the platter
        // holds within 2 % of 33 1/3 rpm for more than 150 ticks it plays.
        {"start", T::Stopped, false, 0.0, [](T& t) { t.setPlayState(4); }, linearRamp, T::Play, 1,
         [&] { return firstTick([&](int n) { return 1.0 - linearRamp(n) / kNominal < 0.02; }) + 150; }},
        // Stop: pause brakes the platter; once its speed settles (changes
        // by less than 1e-8 degree per sample per tick) for more than 150
        // ticks it is stopped.
        {"stop", T::Play, true, kNominal, [](T& t) { t.setPlayState(2); }, decay, T::Stopped, 0,
         [&] {
             return firstTick([&](int n) { return std::fabs(decay(n) - decay(n - 1)) < 1e-8; }) + 150;
         }},
        // Brake: the motor switched off while playing; the platter runs
        // down and the deck plays on without the motor.
        {"brake", T::Play, true, kNominal, [](T& t) { t.setMotorOn(false); }, decay, T::PlayMotorOff, 1,
         [&] {
             return firstTick([&](int n) { return std::fabs(decay(n) - decay(n - 1)) < 1e-8; }) + 150;
         }},
        // Spin-back: while ramping up the platter is spun backwards; once
        // more than 450 ramp ticks have passed that is a scratch.
        {"spin-back", T::RampUp, true, 0.0, nullptr, [](int n) { return -1e-6 * n; }, T::PlayScratch, 7,
         [] { return 452; }},
        // A platter that does not speed up for more than 450 ticks while
        // ramping up is held: a scratch.
        {"stall", T::RampUp, true, 0.0, nullptr, [](int) { return 0.0; }, T::PlayScratch, 7, [] { return 451; }},
        // Touch: the hand stops the playing platter; more than 10 % off the
        // target is a scratch at once.
        {"touch", T::Play, true, kNominal, nullptr, [](int) { return 0.5 * kNominal; }, T::PlayScratch, 7,
         [] { return 1; }},
        // Release: the platter is back at speed; within 2 % for more than
        // 150 ticks it plays again.
        {"release", T::PlayScratch, true, 0.5 * kNominal, nullptr, [](int) { return kNominal; }, T::Play, 1,
         [] { return 151; }},
        // A push of 5 %: more than the nudge tolerance of 1 %, less than
        // the 10 % of a scratch; after more than 150 ticks a nudge.
        {"nudge", T::Play, true, kNominal, nullptr, [](int) { return 1.05 * kNominal; }, T::PlayNudge, 2,
         [] { return 151; }},
        // The layer leaves the platter and comes back: the motor restarts
        // more than 450 ticks after its return.
        {"layer back", T::Play, true, kNominal,
         [](T& t) {
             t.setLayerActive(false);
             t.setLayerActive(true);
         },
         [](int) { return kNominal; }, T::RampUpMotorIgnore, 3, [] { return 451; }},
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
        EXPECT_EQ(arrived, row.expectedTick()) << row.name;
        ASSERT_FALSE(log.kinds.empty()) << row.name;
        EXPECT_EQ(log.kinds.back(), row.kind) << row.name;
    }
}

// The speed model's ramps follow their formulas: the target is 33 1/3 rpm
// in degrees per sample scaled by tempo and direction; the ramp-down
// envelope starts 0.75 % of nominal above the platter and then follows
// max(envelope + change, 1.07 * speed) while the platter is below it; the
// nudge ratios are the measured speed over the target and 1 + 0.1 * speed
// over nominal.
TEST(PlatterMotorTracker, SpeedRampsFollowTheirFormulas)
{
    T t;
    EXPECT_DOUBLE_EQ(t.smoothingCoefficient, 1.0 - std::exp(-1.0 / (44100.0 * 0.005)));
    EXPECT_NEAR(t.smoothingCoefficient, 0.004524879139899407, 1e-15);
    prepare(t, T::Play, true, kNominal);
    EXPECT_DOUBLE_EQ(t.targetSpeed, 200.0 / 44100.0);
    t.setDirection(true, t.kind());
    // Reversing while playing with the motor: the target follows the
    // platter (tolerant of the deviation) until the platter has turned.
    EXPECT_TRUE(t.ignoreDeviation);
    t.tick(-0.5 * kNominal, 0.5 * kNominal, -0.5 * kNominal);
    EXPECT_DOUBLE_EQ(t.targetSpeed, -0.5 * kNominal);
    t.tick(-kNominal, kNominal, -kNominal);
    EXPECT_DOUBLE_EQ(t.targetSpeed, -200.0 / 44100.0);

    T speed;
    prepare(speed, T::Play, true, kNominal);
    speed.setSpeedFactor(1.08, false);
    speed.tick(1.08 * kNominal, 1.08 * kNominal, 1.08 * kNominal);
    EXPECT_NEAR(speed.targetSpeed, 1.08 * 200.0 / 44100.0, 1e-15);
    EXPECT_DOUBLE_EQ(speed.targetRatio, speed.measuredSpeed / speed.targetSpeed);
    EXPECT_DOUBLE_EQ(speed.loadRatio, 1.0 + 0.1 * speed.measuredSpeed / speed.nominalSpeed);

    T down;
    prepare(down, T::Play, true, kNominal);
    down.setPlayState(2);
    double envelope = kNominal + 0.0075 * kNominal;
    double previous = kNominal;
    // The event step itself already took the platter's speed once.
    EXPECT_DOUBLE_EQ(down.rampEnvelope, std::max(envelope + 0.0, 1.07 * kNominal));
    envelope = down.rampEnvelope;
    for (int n = 1; n <= 60; ++n) {
        const double v = kNominal * std::pow(0.95, n);
        down.tick(v, v, v);
        envelope = std::max(envelope + (v - previous), 1.07 * v);
        previous = v;
        ASSERT_NEAR(down.rampEnvelope, envelope, 1e-15) << n;
        ASSERT_EQ(down.belowEnvelope, 1.0) << n;
        ASSERT_EQ(down.state(), T::RampDown) << n;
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
