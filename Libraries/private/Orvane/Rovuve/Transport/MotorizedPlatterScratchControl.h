// The motor-driven platter of products with "/Configuration/MotorizedPlatters":
// the platter's controller reports each turn ("MotorizedPlatterMove": angle
// difference, time stamp, motor time-stamp difference) and takes a target
// motor speed back ("ExternalPlatterMotorSpeed"). The control measures the
// platter's speed per sample, runs the motor state machine
// (PlatterMotorTracker) on it and moves the deck into the matching scratch
// state: scratch while the record is held, nudge while it is dragged or
// pushed, ramp up and down while the motor starts and brakes, edit moves
// while the beat grid or a loop point is edited.
//
// Threads: property changes on the writer's thread (they append to the
// movement queue under its mutex and push internal events); process on the
// audio thread, which only try-locks the queue and drains the internal
// events without waiting; update on the engine's idle pass. The audio side
// neither allocates nor waits.
// Owner: the deck's ScratchDispatcher (its platter control).
#pragma once

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/TrackData/EventManager.h"
#include "Rovuve/Transport/PlatterMotorTracker.h"
#include "Rovuve/Transport/ScratchControlBase.h"
#include "Rovuve/Transport/ScratchInputQueue.h"

#include <atomic>
#include <string>
#include <vector>

class ScratchDispatcher;
class PlayStateChangeEvent;
class MotorStateChangeEvent;
class LayerActiveChangeEvent;
class HighNudgeThresholdEvent;

class MotorizedPlatterScratchControl : public ScratchControlBase, public PlatterStateReceiver
{
public:
    struct MovementSample
    {
        double diff = 0.0; // degrees
        double timeStampMs = 0.0;
        double motorTimeStampDiffMs = 0.0;
    };
    using Clock = double (*)();

    MotorizedPlatterScratchControl(ScratchDispatcher* dispatcher, kiv::refptr<StateMap> map,
                                   const std::string& deckPath);
    ~MotorizedPlatterScratchControl() override;

    // ScratchControlBase
    void update() override;
    void setSampleRate(float rate) override;
    void process(unsigned frames) override;
    void setPlaying(bool playing) override;
    void setSpeedFactor(const double& factor) override;
    void reset() override;
    void onPlayStateChanged(const int& value) override;
    void stateChanged(Property* property) override;

    // PlatterStateReceiver
    void stateChanged(PlatterMotorTracker& tracker) override;
    void tick() override;

    // Seconds of the clock the movement time stamps refer to (tests set
    // their own).
    void setClock(Clock clock) { m_clock = clock; }

    PlatterMotorTracker& tracker() { return m_tracker; }
    double nominalMotion() const { return m_nominalMotion.load(std::memory_order_relaxed); }
    double nudgeFactor() const { return m_nudgeFactor; }
    double heldMotorFactor() const { return m_heldMotorFactor.load(std::memory_order_relaxed); }
    double phaseError() const { return m_phaseError.load(std::memory_order_relaxed); }
    bool motorEffective() const { return m_motorEffective.load(); }
    int publishedKind() const { return m_publishedKind.load(); }
    double accumulatedAngle() const { return m_accumulatedAngle; }
    // Main or idle thread: "ExternalPlatterMotorSpeed" from the current
    // motor factor.
    void updateTargetSpeed();

private:
    kiv::refptr<Property> make(const char* name, const State& state, bool observed);
    kiv::refptr<Property> observe(const std::string& path);
    void updateMotorState();
    void updateLayerActive();
    void publishKind();
    void resetPhaseLock();
    void runToPosition(unsigned to);
    void computeNominalMotion();

    // The direction and tempo reach the tracker through the internal queue
    // as well, so that only the audio thread touches the tracker.
    struct DirectionChangeEvent : Event
    {
        bool reverse = false;
    };
    struct SpeedFactorChangeEvent : Event
    {
        double factor = 1.0;
        bool big = false;
    };
    void onDirectionChange(const DirectionChangeEvent& event);
    void onSpeedFactorChange(const SpeedFactorChangeEvent& event);
    void onPlayStateChange(const PlayStateChangeEvent& event);
    void onMotorStateChange(const MotorStateChangeEvent& event);
    void onLayerActiveChange(const LayerActiveChangeEvent& event);
    void onHighNudgeThreshold(const HighNudgeThresholdEvent& event);

    ScratchDispatcher* m_dispatcher;
    std::vector<kiv::refptr<Property>> m_properties;
    std::vector<kiv::refptr<Property>> m_observed;
    kiv::refptr<Property> m_move, m_corrupt, m_outOfRange, m_stopImmediately, m_motorSpeed, m_motorOn, m_layerActive,
        m_userAction, m_platterScratch, m_ignoreNextRamp;
    kiv::refptr<Property> m_showUserAction, m_syncMode, m_editBpmProperty, m_editLoopInProperty,
        m_editLoopOutProperty, m_direction, m_platterModeProperty, m_powerFailProperty;

    EventManager m_events;
    PlatterMotorTracker m_tracker;
    ScratchInputQueue<MovementSample> m_movements;
    Clock m_clock;

    // Written by property changes, read on the audio side.
    std::atomic<double> m_speedFactor{1.0};
    std::atomic<bool> m_reverse{false};
    std::atomic<bool> m_editBpm{false}, m_editLoopIn{false}, m_editLoopOut{false};
    std::atomic<bool> m_powerFail{false}, m_platterMode{false}, m_syncActive{false}, m_ignoreNextRampFlag{false};
    std::atomic<bool> m_motorEffective{false};
    std::atomic<bool> m_motorModeFlag{true};
    std::atomic<int> m_lastKind{0};
    std::atomic<int> m_publishedKind{0};
    int m_lastPublishedKind = -1;
    // Written where the play state, direction or speed change arrive.
    std::atomic<double> m_nominalMotion{0.0};

    // Audio side: the per-sample platter loop.
    double m_accumulatedAngle = 0.0;
    double m_speedPerSample = 0.0;
    double m_correctedSpeed = 0.0;
    double m_positionSnapshot = 0.0;
    double m_smoothedDisplacement = 0.0;
    double m_integratedAngle = 0.0;
    double m_smoothedSpeed = 0.0;
    double m_smoothedMagnitude = 0.0;
    int m_samplesSinceSample = 0;
    unsigned m_holdPeriod = 1499;
    unsigned m_blockPosition = 0;
    bool m_firstBlock = true;
    double m_nudgeFactor = 1.0;
    double m_idealSum = 0.0;
    double m_measuredSum = 0.0;
    // Kept by the audio side, read by the motor speed output on the idle
    // pass.
    std::atomic<double> m_phaseError{0.0};
    std::atomic<double> m_motionSign{1.0};
    // The idle pass, the motor-state update and the audio side's phase-lock
    // reset all set it.
    std::atomic<double> m_heldMotorFactor{1.0};
};
