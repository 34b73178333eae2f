// Scratching and nudging with a pointer or a touch strip: a drag reports
// millimetres, holding reports a touch. The drag becomes platter angle by
// "MouseAnglePerMillimeter"; the platter follows at a smoothed velocity that
// adapts its ramp to how often drags arrive, and after a fast release the
// "record" spins on, slowing by "MouseAngleDecayPerSecond" (in proportion to
// the speed above "MouseAngleTillLinearDecay").
//
// Threads: as TouchMoveScratchControl. Owner: the deck's ScratchDispatcher
// (second control, on products that are neither player nor console).
#pragma once

#include "Rovuve/Transport/TouchMoveScratchControl.h"

class MouseScratchControl : public TouchMoveScratchControl
{
public:
    MouseScratchControl(ScratchDispatcher* dispatcher, kiv::refptr<StateMap> map, const std::string& deckPath);
    ~MouseScratchControl() override;

    void process(unsigned frames) override;
    void reset() override;
    void stateChanged(Property* property) override;

    int smoothingFactor() const override { return 22; }
    int historyLength() const override { return 4600; }

    double anglePerMillimeter() const { return m_anglePerMillimeter.load(); }
    double spinVelocity() const { return m_spinVelocity; }
    int targetRampLength() const { return m_targetRampLength; }
    double goal() const { return m_goal; }
    double lastTarget() const { return m_lastTarget; }
    double lastRecordTime() const { return m_lastRecordTime; }
    double velocity() const { return m_velocity; }

    // AUDIO THREAD (public for the tests of the movement model): one move
    // record and the frames [from, to) of the block.
    void applyMoveRecord(const TouchInput& record);
    void renderFrames(unsigned from, unsigned to);

protected:
    void checkForwardSpin() override;
    void checkBackwardSpin() override;
    void addInterpolationPoint(const TouchInput& input) override { applyMoveRecord(input); }
    void interpolate(unsigned from, unsigned to) override { renderFrames(from, to); }
    void resetInterpolation() override;

private:
    void inertiaStep();

    std::vector<kiv::refptr<Property>> m_properties;
    kiv::refptr<Property> m_move, m_touch;
    kiv::refptr<Property> m_anglePreference, m_decayPreference, m_tillLinearPreference;
    std::atomic<double> m_anglePerMillimeter{0.0};
    std::atomic<double> m_decayPerSecond{0.0};
    std::atomic<double> m_tillLinearDecay{100.0};

    // Audio side: the movement model.
    double m_spinVelocity = 0.0;
    double m_totalMovement = 0.0;
    double m_lastTarget = 0.0;
    double m_lastRecordTime = 0.0;
    int m_framesSinceRecord = 0;
    double m_velocity = 0.0;
    double m_increment = 0.0;
    double m_goal = 0.0;
    double m_rampStart = 0.0;
    int m_rampCounter = 0;
    float m_currentRampLength = 4600.0f;
    int m_targetRampLength = 4600;
    int m_recordsInWindow = 0;
    int m_windowFrames = 0;
};
