#include "Rovuve/Transport/PlatterMotorTracker.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

using T = PlatterMotorTracker;
using Inputs = T::Inputs;

enum class Act : uint8_t { End, Go, Count, Inc, Clear, SetReturned };
enum Counter : uint8_t { NoCounter, Wait, RampTicks, AtTarget };

// A target, fixed or chosen by one input.
struct Target
{
    int8_t when = -1;
    int8_t then = T::Stay;
    int8_t otherwise = T::Stay;
};
constexpr Target to(int state) { return {-1, int8_t(state), int8_t(state)}; }
constexpr Target pick(int input, int ifOn, int ifOff) { return {int8_t(input), int8_t(ifOn), int8_t(ifOff)}; }

struct When
{
    Inputs all = 0, none = 0, any = 0;
};
constexpr When always() { return {}; }
constexpr When on(int input) { return {T::bit(input), 0, 0}; }
constexpr When off(int input) { return {0, T::bit(input), 0}; }
constexpr When either(int a, int b) { return {0, 0, T::bit(a) | T::bit(b)}; }
constexpr When operator&(When a, When b) { return {a.all | b.all, a.none | b.none, a.any | b.any}; }

// One rule of a state. Count adds 1 to its counter and moves on to the
// target once the counter is over the limit (clearing it); Inc only counts;
// Clear zeroes its counter and moves on to the target when it has one. A
// rule that stays lets the next rules try only with goOn; guard adds the
// test "that counter is over guardAbove".
struct Rule
{
    When when;
    Act act = Act::End;
    Counter counter = NoCounter;
    int limit = 0;
    Target target;
    bool goOn = false;
    Counter guard = NoCounter;
    int guardAbove = 0;
    Counter elseInc = NoCounter;
};
constexpr Rule go(When w, Target t) { return {w, Act::Go, NoCounter, 0, t}; }
constexpr Rule countOver(When w, Counter c, int limit, Target t, bool goOn = false, Counter elseInc = NoCounter)
{
    return {w, Act::Count, c, limit, t, goOn, NoCounter, 0, elseInc};
}
constexpr Rule inc(When w, Counter c) { return {w, Act::Inc, c, 0, to(T::Stay)}; }
constexpr Rule clear(When w, Counter c, Target t = to(T::Stay), bool goOn = false)
{
    return {w, Act::Clear, c, 0, t, goOn};
}
constexpr Rule guarded(Rule r, Counter c, int above)
{
    r.guard = c;
    r.guardAbove = above;
    return r;
}
constexpr Rule setReturned(When w) { return {w, Act::SetReturned, NoCounter, 0, to(T::Stay)}; }

constexpr int kMaxRules = 6;
struct StateRow
{
    const char* name;
    int kind;
    bool rampEntry;  // entering clears the ramp tick and at-target counts
    bool layerEntry; // entering clears the layer-returned flag
    Rule evaluate[kMaxRules];
    Rule tick[kMaxRules];
};

constexpr int Playing = T::InPlaying, State3 = T::InState3, Layer = T::InLayerActive, State1 = T::InState1,
              From2 = T::InStartedFromState2, From3 = T::InStartedFromState3, Motor = T::InMotorOn,
              AtTargetIn = T::InAtTarget, Far = T::InFarFromTarget, Nudging = T::InNudging,
              Moving = T::InPlatterMoving, AtRest = T::InPlatterAtRest, Changing = T::InSpeedChanging,
              Backward = T::InRunningBackward, Settled = T::InSpeedSettled, MovingStopped = T::InMovingWhileStopped,
              Below = T::InBelowEnvelope, Returned = T::InLayerReturned;

constexpr StateRow kRampUpRow(const char* name, int kind)
{
    return {name,
            kind,
            true,
            false,
            {go(off(Motor), to(T::RampDownMotorOff)), go(on(State1), to(T::RampDownMotorIgnore)),
             go(either(Playing, State3) & off(Layer), to(T::PlayLayerOff)),
             go(either(Playing, State3), to(T::Stay)), go(always(), to(T::RampDown))},
            {guarded(go(on(Far) & on(Backward), to(T::PlayScratch)), RampTicks, 450),
             countOver(on(AtTargetIn), AtTarget, 150, to(T::Play), true),
             clear(off(AtTargetIn), AtTarget, to(T::Stay), true), inc(on(Changing), RampTicks),
             countOver(always(), Wait, 450, to(T::PlayScratch), false, RampTicks)}};
}

constexpr Rule kRampDownTicks[] = {
    go(off(Below), pick(State3, T::StopNudge, T::StopScratch)), clear(off(Settled), Wait),
    countOver(always(), Wait, 150, pick(Motor, T::Stopped, T::StoppedMotorOff))};

constexpr StateRow kRampDownRow(const char* name, int kind, std::initializer_list<Rule> evaluate)
{
    StateRow row{name, kind, false, false, {}, {kRampDownTicks[0], kRampDownTicks[1], kRampDownTicks[2]}};
    int i = 0;
    for (const Rule& r : evaluate)
        row.evaluate[i++] = r;
    return row;
}

// The motor's state machine: per state its kind, its event rules and its
// tick rules, each tried top to bottom; the first that decides wins.
const StateRow kStates[T::StateCount] = {
    {"Stopped", 0, false, false,
     {go(off(Motor), to(T::StoppedMotorOff)), go(either(From2, From3), to(T::RampUpMotorIgnore)),
      go(on(Playing), to(T::RampUp)), go(off(Layer), to(T::StopLayerOff))},
     {go(on(MovingStopped), pick(State3, T::StopNudge, T::StopScratch))}},
    {"StoppedMotorOff", 0, false, false,
     {go(on(Motor), to(T::Stopped)), go(on(Playing), to(T::PlayMotorOff)), go(off(Layer), to(T::StopLayerOff))},
     {go(off(AtRest), pick(State3, T::StopNudgeMotorOff, T::StopScratchMotorOff))}},
    {"StopScratch", 7, false, false,
     {go(on(Playing), pick(Motor, T::PlayScratch, T::PlayNudgeMotorOff)), go(on(State3), to(T::StopNudge)),
      go(off(Layer), to(T::StopLayerOff))},
     {go(off(Motor), to(T::StopScratchMotorOff)), go(off(MovingStopped), to(T::Stopped))}},
    {"StopScratchMotorOff", 7, false, false,
     {go(on(Playing), pick(Motor, T::PlayScratch, T::PlayNudgeMotorOff)),
      go(on(State3), to(T::StopNudgeMotorOff)), go(off(Layer), to(T::StopLayerOff))},
     {go(on(Motor), to(T::StopScratch)), go(off(MovingStopped), to(T::StoppedMotorOff))}},
    {"StopNudge", 2, false, false,
     {go(off(Motor), to(T::StopNudgeMotorOff)), go(off(Layer), to(T::RampDownMotorIgnore)),
      go(on(Playing), to(T::PlayScratch)), go(off(State3), to(T::StopScratch))},
     {go(on(AtRest), to(T::Stopped))}},
    {"StopNudgeMotorOff", 2, false, false,
     {go(on(Motor), to(T::StopNudge)), go(off(Layer), to(T::RampDownMotorIgnore)),
      go(on(Playing), to(T::PlayNudgeMotorOff)), go(off(State3), to(T::StopScratchMotorOff))},
     {go(on(AtRest), to(T::StoppedMotorOff))}},
    kRampUpRow("RampUp", 6),
    kRampUpRow("RampUpMotorIgnore", 3),
    {"Play", 1, false, false,
     {go(off(Motor), to(T::RampDownMotorOff)), go(on(State1), to(T::RampDownMotorIgnore)),
      go(off(Layer), to(T::PlayLayerOff)), go(off(Playing), to(T::RampDown))},
     {go(on(Far), to(T::PlayScratch)), countOver(on(Nudging), Wait, 150, to(T::PlayNudge)),
      clear(on(AtTargetIn), Wait)}},
    {"PlayMotorOff", 1, false, false,
     {go(on(Motor), to(T::RampUpMotorIgnore)), go(off(Playing), to(T::StoppedMotorOff)),
      go(off(Layer), to(T::PlayLayerOff))},
     {go(on(Moving), to(T::PlayNudgeMotorOff))}},
    {"PlayScratch", 7, false, false,
     {go(off(Motor), to(T::PlayNudgeMotorOff)), go(off(Playing), to(T::StopScratch)),
      go(off(Layer), to(T::PlayLayerOff))},
     {clear(on(Far), Wait), countOver(on(AtTargetIn), Wait, 150, to(T::Play)),
      go(on(MovingStopped), to(T::StopScratch))}},
    {"PlayNudge", 2, false, false,
     {go(off(Motor), to(T::PlayNudgeMotorOff)), go(off(Playing), to(T::RampDown)),
      go(off(Layer), to(T::PlayLayerOff))},
     {clear(on(Far), Wait, to(T::PlayScratch)), countOver(on(AtTargetIn) & on(Nudging), Wait, 150, to(T::Play)),
      clear(on(AtTargetIn) & off(Nudging), Wait, to(T::Play)), clear(on(Nudging), Wait)}},
    {"PlayNudgeMotorOff", 2, false, false,
     {go(on(Motor), to(T::PlayScratch)), go(off(Playing), to(T::StopScratchMotorOff)),
      go(off(Layer), to(T::PlayLayerOff))},
     {go(on(AtRest), to(T::PlayMotorOff))}},
    kRampDownRow("RampDown", 5,
                 {go(off(Motor), to(T::StopScratchMotorOff)), go(either(State1, State3), to(T::RampDownMotorIgnore)),
                  go(on(From2), to(T::RampUpMotorIgnore)), go(on(Playing), to(T::RampUp)),
                  go(off(Layer), to(T::StopLayerOff))}),
    {"RampDownMotorOff", 3, false, false,
     {go(on(Motor), to(T::RampUpMotorIgnore)), go(off(Layer), to(T::StopLayerOff))},
     {go(off(Below), pick(Playing, T::PlayNudgeMotorOff, T::StopScratchMotorOff)), clear(off(Settled), Wait),
      countOver(always(), Wait, 150, pick(Playing, T::PlayMotorOff, T::StoppedMotorOff))}},
    kRampDownRow("RampDownMotorIgnore", 3,
                 {go(on(Playing), to(T::RampUpMotorIgnore)), go(off(Layer), to(T::StopLayerOff))}),
    {"PlayLayerOff", 1, false, true,
     {setReturned(on(Layer)), go(off(Playing), to(T::StopLayerOff))},
     {countOver(on(Returned) & on(Layer) & on(Motor), Wait, 450, to(T::RampUpMotorIgnore)),
      countOver(on(Returned) & on(Layer) & off(Motor), Wait, 450, to(T::PlayMotorOff)),
      countOver(on(Returned) & off(Layer), Wait, 450, to(T::Stay))}},
    {"StopLayerOff", 0, false, false,
     {go(on(Layer), to(T::RampDownMotorIgnore)), go(on(Playing), to(T::PlayLayerOff))},
     {}},
};

bool matches(const When& w, Inputs inputs)
{
    return (inputs & w.all) == w.all && (inputs & w.none) == 0 && (w.any == 0 || (inputs & w.any) != 0);
}

int resolve(const Target& t, Inputs inputs)
{
    if (t.when < 0)
        return t.then;
    return (inputs & T::bit(t.when)) ? t.then : t.otherwise;
}

} // namespace

const char* PlatterMotorTracker::stateName(int state)
{
    return state >= 0 && state < StateCount ? kStates[state].name : "";
}

int PlatterMotorTracker::kindOf(int state)
{
    return state >= 0 && state < StateCount ? kStates[state].kind : 0;
}

PlatterMotorTracker::PlatterMotorTracker(PlatterStateReceiver* receiver)
    : m_receiver(receiver)
{
    setSampleRate(44100.0);
}

void PlatterMotorTracker::setSampleRate(double rate)
{
    if (!(rate > 0.0))
        return;
    sampleRate = rate;
    nominalSpeed = 200.0 / rate;
    smoothingCoefficient = 1.0 - std::exp(-1.0 / (rate * 0.005));
    tickLength = std::max(1, int(rate / 44100.0 * 32.0));
    tickCountdown = tickLength;
    recomputeTargetSpeed();
}

void PlatterMotorTracker::recomputeTargetSpeed()
{
    const double raw =
        layerFlag * playFlag * motorFlag * direction * (speedFactorCopy * 100.0 / 3.0 / 60.0 * 360.0 / sampleRate);
    if (!followMeasured[0] && !followMeasured[1]) {
        targetSpeed = raw;
    } else {
        const double old = targetSpeed;
        const bool rising = old < raw;
        const double m = rising ? std::max(measuredSpeed, old) : std::min(measuredSpeed, old);
        if (rising ? m > raw : m < raw) {
            targetSpeed = raw;
            followMeasured[0] = followMeasured[1] = false;
            toleranceHoldCount = 0;
        } else {
            targetSpeed = m;
        }
    }
    speedRatio = measuredSpeed / filteredSpeed;
    comparisonSpeed = speedRatio * targetSpeed;
}

void PlatterMotorTracker::setPlayState(int value)
{
    if (value == lastPlayState)
        return;
    lastPlayState = value;
    playFlag = value == 4 ? 1.0 : 0.0;
    state3Flag = value == 3 ? 1.0 : 0.0;
    state1Flag = value == 1 ? 1.0 : 0.0;
    state2Flag = value == 2 ? 1.0 : 0.0;
    rampEnvelope = measuredSpeed + 0.0075 * nominalSpeed;
    recomputeTargetSpeed();
    eventStep();
}

void PlatterMotorTracker::setMotorOn(bool on)
{
    const double value = on ? 1.0 : 0.0;
    if (motorFlag == value)
        return;
    motorFlag = value;
    rampEnvelope = measuredSpeed + 0.0095 * nominalSpeed;
    recomputeTargetSpeed();
    eventStep();
}

void PlatterMotorTracker::setLayerActive(bool on)
{
    const double value = on ? 1.0 : 0.0;
    if (layerFlag == value)
        return;
    layerFlag = value;
    rampEnvelope = measuredSpeed + 0.0095 * nominalSpeed;
    if (on && playFlag > 0.5 && motorFlag > 0.5) {
        ignoreDeviation = true;
        followMeasured[1] = true;
    }
    recomputeTargetSpeed();
    eventStep();
}

void PlatterMotorTracker::setHighNudgeThreshold(bool on)
{
    if (highNudgeThreshold == on)
        return;
    highNudgeThreshold = on;
    refreshModel();
}

void PlatterMotorTracker::setDirection(bool reverse, int currentKind)
{
    if (int(reverse) == reverseFlag)
        return;
    reverseFlag = reverse ? 1 : 0;
    direction = reverse ? -1.0 : 1.0;
    if (currentKind != 7 && currentKind != 2 && playFlag > 0.5 && motorFlag > 0.5) {
        ignoreDeviation = true;
        followMeasured[1] = true;
    } else {
        toleranceHoldCount = 0;
        followMeasured[1] = false;
    }
    recomputeTargetSpeed();
}

void PlatterMotorTracker::setSpeedFactor(double factor, bool big)
{
    speedFactorCopy = factor;
    if (playFlag > 0.5 && motorFlag > 0.5) {
        if (big) {
            ignoreDeviation = true;
            followMeasured[1] = true;
        } else {
            smallChangeTolerance = true;
            followMeasured[0] = true;
        }
    } else {
        toleranceHoldCount = 0;
        followMeasured[big ? 1 : 0] = false;
    }
    recomputeTargetSpeed();
}

void PlatterMotorTracker::tick(double smoothedSpeed, double smoothedMagnitude, double reportedSpeed)
{
    updateModel(smoothedSpeed, smoothedMagnitude, reportedSpeed, true);
    step(true);
}

void PlatterMotorTracker::eventStep()
{
    updateModel(measuredSpeed, platterSpeed, filteredSpeed, false);
    step(false);
}

void PlatterMotorTracker::refreshModel()
{
    updateModel(measuredSpeed, platterSpeed, filteredSpeed, false);
}

void PlatterMotorTracker::updateModel(double smoothedSpeed, double smoothedMagnitude, double reportedSpeed, bool)
{
    speedChange = smoothedSpeed - measuredSpeed;
    measuredSpeed = smoothedSpeed;
    platterSpeed = smoothedMagnitude;
    filteredSpeed = reportedSpeed;
    recomputeTargetSpeed();
    deviation = measuredSpeed - targetSpeed;
    loadRatio = 1.0 + 0.1 * measuredSpeed / nominalSpeed;
    targetRatio = measuredSpeed / (targetSpeed + DBL_MIN);
    if (measuredSpeed < rampEnvelope) {
        belowEnvelope = 1.0;
        rampEnvelope = std::max(rampEnvelope + speedChange, 1.07 * measuredSpeed);
    } else {
        belowEnvelope = 0.0;
    }
    if (smallChangeTolerance != followMeasured[0] || ignoreDeviation != followMeasured[1]) {
        if (++toleranceHoldCount > 150) {
            smallChangeTolerance = ignoreDeviation = false;
            toleranceHoldCount = 0;
        }
    }
    m_inputs = computeInputs();
}

bool PlatterMotorTracker::ratioTest(double percent) const
{
    return std::fabs(1.0 - measuredSpeed / comparisonSpeed) < percent / 100.0;
}

PlatterMotorTracker::Inputs PlatterMotorTracker::computeInputs() const
{
    Inputs in = 0;
    auto set = [&in](int which, bool value) {
        if (value)
            in |= bit(which);
    };
    const bool playing = playFlag > 0.5;
    const bool active = playFlag * layerFlag * motorFlag > 0.5;
    const double t = speedFactorCopy >= 1.0 ? 1.0 : 5.0 - 4.0 * speedFactorCopy;
    set(InPlaying, playing);
    set(InState3, state3Flag > 0.5);
    set(InLayerActive, layerFlag > 0.5);
    set(InState1, state1Flag > 0.5);
    set(InState2, state2Flag > 0.5);
    set(InStartedFromState2, playing && (m_inputs & bit(InState2)));
    set(InStartedFromState3, (m_inputs & bit(InState3)) && playing);
    set(InMotorOn, motorFlag > 0.5);
    const double v = ignoreDeviation ? 100.0 : smallChangeTolerance ? 6.0 : 2.0;
    set(InAtTarget, active && ratioTest(v * t));
    const double e = ignoreDeviation ? 100.0 * t : m_kind == 2 ? 80.0 : 10.0 * t;
    const bool far = active && !ratioTest(e);
    set(InFarFromTarget, far);
    if (active) {
        const double d = ignoreDeviation ? 100.0 * t
                         : smallChangeTolerance ? 6.0 * t
                         : highNudgeThreshold ? 2.0 * t
                                              : t;
        set(InNudging, playing && !ratioTest(d) && !far);
    } else {
        set(InNudging, playing && !far);
    }
    set(InPlatterMoving, playing && std::fabs(platterSpeed) >= 0.15 * nominalSpeed);
    const bool atRest = platterSpeed < 0.015 * nominalSpeed;
    set(InPlatterAtRest, atRest);
    set(InSpeedChanging, std::fabs(speedChange) >= 5.15e-7);
    set(InRunningBackward, measuredSpeed * direction < -0.001 * nominalSpeed);
    set(InSpeedSettled, std::fabs(speedChange) < 1e-8);
    set(InMovingWhileStopped, !playing && !atRest);
    set(InBelowEnvelope, belowEnvelope > 0.5);
    set(InLayerReturned, m_layerReturned);
    return in;
}

void PlatterMotorTracker::step(bool tickStep)
{
    const int next = decide(m_state, m_inputs | (m_layerReturned ? bit(InLayerReturned) : 0), tickStep);
    if (next != Stay && next != m_state)
        enter(next);
    const int kind = kStates[m_state].kind;
    if (kind != m_kind) {
        m_kind = kind;
        if (m_receiver)
            m_receiver->stateChanged(*this);
    }
}

void PlatterMotorTracker::enter(int state)
{
    const StateRow& row = kStates[state];
    if (row.rampEntry) {
        m_rampTicks[state] = 0;
        m_atTarget[state] = 0;
    }
    if (row.layerEntry)
        m_layerReturned = false;
    m_state = state;
}

void PlatterMotorTracker::forceState(int state)
{
    if (state < 0 || state >= StateCount)
        return;
    enter(state);
    m_kind = kStates[state].kind;
}

int PlatterMotorTracker::decide(int state, Inputs inputs, bool tickStep)
{
    const StateRow& row = kStates[state];
    const Rule* rules = tickStep ? row.tick : row.evaluate;
    auto counter = [this, state](Counter c) -> int64_t* {
        switch (c) {
        case Wait: return &m_wait[state];
        default: return nullptr;
        }
    };
    for (int i = 0; i < kMaxRules && rules[i].act != Act::End; ++i) {
        const Rule& rule = rules[i];
        if (!matches(rule.when, inputs))
            continue;
        const int64_t guardValue = rule.guard == Wait        ? m_wait[state]
                                   : rule.guard == RampTicks ? m_rampTicks[state]
                                   : rule.guard == AtTarget  ? m_atTarget[state]
                                                             : 0;
        if (rule.guard != NoCounter && guardValue <= rule.guardAbove)
            continue;
        auto bump = [this, state, &counter](Counter c) -> int64_t {
            if (c == RampTicks)
                return ++m_rampTicks[state];
            if (c == AtTarget)
                return ++m_atTarget[state];
            if (int64_t* w = counter(c))
                return ++*w;
            return 0;
        };
        auto zero = [this, state](Counter c) {
            if (c == RampTicks)
                m_rampTicks[state] = 0;
            else if (c == AtTarget)
                m_atTarget[state] = 0;
            else if (c == Wait)
                m_wait[state] = 0;
        };
        switch (rule.act) {
        case Act::Go: return resolve(rule.target, inputs);
        case Act::SetReturned: m_layerReturned = true; return Stay;
        case Act::Inc:
            bump(rule.counter);
            if (rule.goOn)
                continue;
            return Stay;
        case Act::Clear: {
            zero(rule.counter);
            const int t = resolve(rule.target, inputs);
            if (t != Stay)
                return t;
            if (rule.goOn)
                continue;
            return Stay;
        }
        case Act::Count:
            if (bump(rule.counter) > rule.limit) {
                zero(rule.counter);
                if (state == PlayLayerOff)
                    m_layerReturned = false;
                return resolve(rule.target, inputs);
            }
            if (rule.elseInc != NoCounter)
                bump(rule.elseInc);
            if (rule.goOn)
                continue;
            return Stay;
        case Act::End: break;
        }
    }
    return Stay;
}
