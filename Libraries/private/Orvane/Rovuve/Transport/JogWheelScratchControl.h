// The deck's jog wheel: the controller's fast jog receiver writes its turns
// ("ExternalScratchWheelMove", hundredths of a degree with a time stamp),
// its edit turns for the beat grid and the loop points and its touch. The
// top of the wheel held scratches; the edge turned while the deck plays
// nudges once it has turned for "NudgeStartWaitTime"; turned while paused
// it moves the play position.
//
// Threads: as TouchMoveScratchControl; the StackEvents::Start handler runs
// where the deck delivers the event (its audio thread).
// Owner: the deck's ScratchDispatcher (first control).
#pragma once

#include "Rovuve/Transport/TouchMoveScratchControl.h"

class EventManager;
namespace StackEvents {
class Start;
}

class JogWheelScratchControl : public TouchMoveScratchControl
{
public:
    // deckEvents: the deck's queue, for the restart of a held scratch when
    // a track loads (may be null).
    JogWheelScratchControl(ScratchDispatcher* dispatcher, kiv::refptr<StateMap> map, const std::string& deckPath,
                           EventManager* deckEvents);
    ~JogWheelScratchControl() override;

    void setSampleRate(float rate) override;
    void process(unsigned frames) override;
    void reset() override;
    void startScratch() override;
    void stateChanged(Property* property) override;

    int smoothingFactor() const override { return 40; }
    int historyLength() const override { return 1300; }

    double nudgeWaitTime() const { return m_nudgeWaitTime.load(); }
    double nudgeScaling() const { return m_nudgeScaling.load(); }
    double nudgeSensitivity() const { return m_nudgeSensitivity.load(); }
    bool scratchEnabled() const { return m_scratchEnabled.load(); }
    // The factor handed to the deck in the last nudging block.
    double lastNudgeFactor() const { return m_lastNudgeFactor; }

protected:
    void nudgeTimer(double now) override;
    void onIdle() override;
    void applyInput(const TouchInput& input) override;

private:
    void pushMove(Property* property, uint16_t type);
    void onStackStart(const StackEvents::Start& event);

    EventManager* m_deckEvents;
    std::vector<kiv::refptr<Property>> m_properties;
    kiv::refptr<Property> m_move, m_phaseMove, m_loopInMove, m_loopOutMove, m_touch, m_scratchEnable;
    kiv::refptr<Property> m_nudgeWaitPreference, m_nudgeScalingPreference, m_nudgeSensitivityPreference;

    std::atomic<bool> m_scratchEnabled{false};
    std::atomic<bool> m_touched{false};
    std::atomic<double> m_nudgeWaitTime{0.0};
    std::atomic<double> m_nudgeScaling{50.0};
    std::atomic<double> m_nudgeSensitivity{1.0};
    bool m_isTF31 = false;

    // Audio side.
    bool m_nudgeTimerRunning = false;
    double m_nudgeTimerStart = 0.0;
    double m_lastEdit[3] = {};
    double m_lastNudgeFactor = 1.0;
};
