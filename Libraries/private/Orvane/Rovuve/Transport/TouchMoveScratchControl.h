// The common part of the scratch controls moved by hand on a surface that
// reports turns (the jog wheel) or drags (the mouse and the touch strip):
// the writer's thread queues each move and touch change with its time
// stamp; the audio thread places every queued input at its own frame of the
// block, turns the wheel angle into a per-frame movement for the deck and
// runs the movement states: scratching while touched, moving the paused
// deck, spinning on after a release until the spin joins play or stops.
//
// Moves are hundredths of a degree; a full turn of 360 degrees plays 1.8 s
// of the track (33 1/3 rpm), which the deck's scratch modifier applies.
//
// Threads: property changes on the writer's thread (queue only, under the
// queue's mutex); process and everything it calls on the audio thread,
// without allocation or a waiting lock.
// Owner: kiv::refptr; the deck's ScratchDispatcher holds it.
#pragma once

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/Transport/ScratchControlBase.h"
#include "Rovuve/Transport/ScratchInputQueue.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class ScratchDispatcher;

class TouchMoveScratchControl : public ScratchControlBase
{
public:
    enum InputType : uint16_t {
        WheelMove = 1,
        PhaseMoveInput = 2,
        LoopInMoveInput = 3,
        LoopOutMoveInput = 4,
        TouchChange = 5,
    };
    struct TouchInput
    {
        uint8_t touched = 0;
        uint16_t type = WheelMove;
        float value = 0.0f; // hundredths of a degree
        double time = 0.0;  // seconds
    };

    static constexpr double kNominalRpm = 33.333332;
    static constexpr float kReleaseAfterMs = 300.0f;

    // deckPath: "/Rovuve/Deck%1"; the control observes its "Play" and
    // "Track/Direction", the spin preferences and the three interpolation
    // preferences named (each may be empty).
    TouchMoveScratchControl(ScratchDispatcher* dispatcher, kiv::refptr<StateMap> map, const std::string& deckPath,
                            const std::vector<std::string>& interpolationPreferences);
    ~TouchMoveScratchControl() override;

    void setSampleRate(float rate) override;
    void process(unsigned frames) override;
    void setPlaying(bool playing) override;
    void onPlayStateChanged(const int& value) override { setPlaying(value > 2); }
    void reset() override;
    void startScratch() override;

    // Property::Observer: the base handler (play state, direction, spin and
    // interpolation preferences).
    void stateChanged(Property* property) override;

    virtual int smoothingFactor() const = 0;
    virtual int historyLength() const = 0;

    // The angle the inputs asked for so far (degrees) and the frames by
    // which the platter follows them.
    double targetAngle() const { return m_targetAngle; }
    int historySamples() const { return m_historySamples; }
    bool touched() const { return m_touchState; }
    float idleTimeMs() const { return m_idleMs.load(std::memory_order_relaxed); }
    // The edit moves gathered for the beat grid (0), loop in (1), loop out (2).
    double editMoveSum(int slot) const { return m_editSums[slot]; }
    std::size_t pendingInputs() { return m_inputs.pending(); }

protected:
    // AUDIO THREAD hooks, in the order process runs them.
    virtual void consumeInputs(unsigned frames);
    virtual void checkForwardSpin();
    virtual void checkBackwardSpin();
    virtual void nudgeTimer(double now) { (void)now; }
    // One input at its frame: state changes, then the interpolation point.
    virtual void applyInput(const TouchInput& input);
    virtual void addInterpolationPoint(const TouchInput& input);
    int64_t interpolationDelay(double distance) const;
    // Fills m_displacement[from, to) and moves the platter angle.
    virtual void interpolate(unsigned from, unsigned to);
    virtual void resetInterpolation();
    void touchChanged(bool touched);
    void followPlayState();
    void releaseIdle();

    // Writer thread.
    void pushInput(const TouchInput& input);
    kiv::refptr<Property> observe(const std::string& path);
    static double unnormalized(Property* property);
    static bool twoState(Property* property);

    ScratchDispatcher* m_dispatcher;
    std::vector<kiv::refptr<Property>> m_observed;
    kiv::refptr<Property> m_play;
    kiv::refptr<Property> m_direction;
    kiv::refptr<Property> m_spinStopPreference;
    kiv::refptr<Property> m_turnsToStopPreference;
    kiv::refptr<Property> m_interpolation[3];

    std::atomic<bool> m_reverse{false};
    std::atomic<double> m_spinStopSpeed{5.0};
    std::atomic<double> m_turnsToStopSpin{1.09};
    // Minimum and maximum interpolation time (s), maximum angle (degrees).
    std::atomic<double> m_interpolationValue[3] = {{0.0}, {0.0}, {0.0}};
    std::atomic<float> m_idleMs{0.0f};

    // Audio side.
    ScratchInputQueue<TouchInput> m_inputs;
    double m_lastInputTime = 0.0;
    int m_samplesSinceInput = 0;
    bool m_firstInput = true;
    bool m_touchState = false;
    int m_historySamples = 1300;
    unsigned m_blockFrames = 0;
    double m_targetAngle = 0.0;
    double m_editSums[3] = {};

private:
    // The platter follows the angle the inputs asked for along straight
    // lines through their points, about one history length late (see
    // interpolationDelay), so it turns at the pace the hand turned and ends
    // exactly where the hand stopped.
    struct Point
    {
        int64_t frame = 0;
        double angle = 0.0;
    };
    static constexpr int kPoints = 512;
    Point m_points[kPoints];
    int m_pointHead = 0;
    int m_pointCount = 0;
    int64_t m_clock = 0;
    int64_t m_anchorFrame = 0;
    double m_anchorAngle = 0.0;
};
