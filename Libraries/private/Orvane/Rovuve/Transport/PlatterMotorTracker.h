// The motor state machine of a motorised platter with its speed model. The
// per-sample platter loop hands it the measured speed every tick (32 frames
// at 44.1 kHz) and the control's events (play state, motor, layer) as they
// come; it derives 18 input flags from the model and lets the current state
// pick the next one from one table of rules. Each change of the state's
// kind goes to the receiver (the platter scratch control), which moves the
// deck into the matching scratch state.
//
// Threads: the audio thread (ticks, and the control's internal events that
// it drains there) or the engine thread while it drains them; never both at
// once (the control's event queue serialises them). No allocation.
// Owner: the platter scratch control, by value.
#pragma once

#include <cstdint>

class PlatterMotorTracker;

class PlatterStateReceiver
{
public:
    virtual ~PlatterStateReceiver() = default;
    // The kind of the tracker's state changed.
    virtual void stateChanged(PlatterMotorTracker& tracker) = 0;
    // Called by the per-sample loop once per tick before the inputs are
    // recomputed.
    virtual void tick() = 0;
};

class PlatterMotorTracker
{
public:
    enum StateId : int8_t {
        Stopped,
        StoppedMotorOff,
        StopScratch,
        StopScratchMotorOff,
        StopNudge,
        StopNudgeMotorOff,
        RampUp,
        RampUpMotorIgnore,
        Play,
        PlayMotorOff,
        PlayScratch,
        PlayNudge,
        PlayNudgeMotorOff,
        RampDown,
        RampDownMotorOff,
        RampDownMotorIgnore,
        PlayLayerOff,
        StopLayerOff,
        StateCount,
        Stay = -1,
    };
    enum Input : int {
        InPlaying,
        InState3,
        InLayerActive,
        InState1,
        InState2,
        InStartedFromState2,
        InStartedFromState3,
        InMotorOn,
        InAtTarget,
        InFarFromTarget,
        InNudging,
        InPlatterMoving,
        InPlatterAtRest,
        InSpeedChanging,
        InRunningBackward,
        InSpeedSettled,
        InMovingWhileStopped,
        InBelowEnvelope,
        InputCount,
        // Not one of the model's inputs: PlayLayerOff saw the layer return.
        InLayerReturned = InputCount,
    };
    using Inputs = uint32_t;
    static constexpr Inputs bit(int input) { return Inputs(1) << input; }

    static const char* stateName(int state);
    static int kindOf(int state);

    explicit PlatterMotorTracker(PlatterStateReceiver* receiver = nullptr);
    void setReceiver(PlatterStateReceiver* receiver) { m_receiver = receiver; }

    void setSampleRate(double rate);
    // The model's inputs from the control.
    void setPlayState(int value);
    void setMotorOn(bool on);
    void setLayerActive(bool on);
    void setHighNudgeThreshold(bool on);
    void setDirection(bool reverse, int currentKind);
    void setSpeedFactor(double factor, bool big);

    // One tick of the per-sample loop with the loop's smoothed speed, its
    // smoothed magnitude and the last reported speed (degrees per sample).
    void tick(double smoothedSpeed, double smoothedMagnitude, double reportedSpeed);
    // An event step: the model refreshed, then the current state's
    // evaluate rules.
    void eventStep();
    // The model and the inputs refreshed without a state decision.
    void refreshModel();

    void recomputeTargetSpeed();

    int state() const { return m_state; }
    int kind() const { return m_kind; }
    Inputs inputs() const { return m_inputs; }
    bool input(int which) const { return (m_inputs & bit(which)) != 0; }
    // For tests: puts the machine into a state and runs its entry.
    void forceState(int state);
    // For tests: a state decision from the given inputs (ticks or events).
    int decide(int state, Inputs inputs, bool tickStep);

    // The speed model.
    int lastPlayState = 0;
    int reverseFlag = 0;
    int tickLength = 32;
    int tickCountdown = 32;
    double sampleRate = 44100.0;
    double playFlag = 0.0, state3Flag = 0.0, state1Flag = 0.0, state2Flag = 0.0;
    double layerFlag = 0.0, motorFlag = 0.0;
    double direction = 1.0;
    double speedFactorCopy = 1.0;
    double targetSpeed = 0.0;
    double measuredSpeed = 0.0;
    double platterSpeed = 0.0;
    double filteredSpeed = 0.0;
    double comparisonSpeed = 0.0;
    double speedRatio = 0.0;
    double speedChange = 0.0;
    double nominalSpeed = 200.0 / 44100.0;
    double deviation = 0.0;
    double loadRatio = 1.0;
    double targetRatio = 0.0;
    double rampEnvelope = 0.0;
    double belowEnvelope = 0.0;
    bool smallChangeTolerance = false;
    bool ignoreDeviation = false;
    bool highNudgeThreshold = false;
    bool followMeasured[2] = {false, false};
    int64_t toleranceHoldCount = 0;
    double smoothingCoefficient = 0.004524879139899407;

private:
    void updateModel(double smoothedSpeed, double smoothedMagnitude, double reportedSpeed, bool fromLoop);
    Inputs computeInputs() const;
    void step(bool tickStep);
    void enter(int state);
    bool ratioTest(double percent) const;

    PlatterStateReceiver* m_receiver;
    int m_state = Stopped;
    int m_kind = 0;
    Inputs m_inputs = 0;
    // Per state: the wait counter, the ramp tick and at-target counts, the
    // layer-returned flag.
    int64_t m_wait[StateCount] = {};
    int32_t m_rampTicks[StateCount] = {};
    int32_t m_atTarget[StateCount] = {};
    bool m_layerReturned = false;
};
