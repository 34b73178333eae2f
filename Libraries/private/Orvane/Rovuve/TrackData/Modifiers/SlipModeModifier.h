// Slot 4: the slip position, a second, silent play head that runs on at the
// playback tempo while the audible head does something else (scratching,
// holding the cue, a loop roll, a slice loop, a bleep, or a pause in slip
// mode). When that ends the audible head returns to it, so the track goes
// on as if it had never been interrupted.
//
// Threads: process and the handlers on the deck's audio thread; idle on the
// idle thread, which reads inAction and the slip position through their
// published copies. Never allocates, frees or locks on the audio thread.
#pragma once

#include "Rovuve/TrackData/LoopRegion.h"
#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"

#include <atomic>

class SlipModeModifier : public PlaybackModifier
{
public:
    explicit SlipModeModifier(PositionModifierStack* stack);
    ~SlipModeModifier() override;

    void process(double& position) override;
    void idle() override;
    void reset() override;
    double positionJumped(const double& offset, const double& newPosition, PositionModifierBase* origin,
                          double slipPosition) override;
    void setPlaying(const bool& playing) override;
    void setHeld(const bool& held) override;
    void updateSpeed() override;
    void setDirection(const int& direction, const bool& bleep) override;
    // AUDIO THREAD: told by the stack's shift.
    virtual void positionShifted(const double& offset, const double& newPosition, PositionModifierBase* origin);

    // AUDIO THREAD.
    double slipPosition() const { return m_slipPosition; }
    bool isInAction() const { return m_inAction; }
    bool isSlipEnabled() const { return m_slipEnabled; }
    // Any thread: copies published by the audio side.
    double publishedSlipPosition() const { return m_publishedSlipPosition.load(std::memory_order_relaxed); }
    bool publishedInAction() const { return m_publishedInAction.load(std::memory_order_relaxed); }

private:
    void updateInAction();
    void updatePause();
    void stopRunning();
    void setSlipPosition(double position);
    void setInAction(bool inAction);

    void onActiveChange(const SlipModeEvents::ActiveChangeEvent& event);
    void onLoopRollActiveChanged(const LoopRollEvents::ActiveChanged& event);
    void onCueStateChanged(const CueEvents::StateChanged& event);
    void onOffsetSlipModePosition(const SlipModeEvents::OffsetSlipModePosition& event);
    void onLoopChanged(const LoopEvents::LoopChanged& event);
    void onSlicerLoopChanged(const SlicerEvents::LoopChanged& event);
    void onActiveSliceLoopChanged(const SlicerEvents::ActiveSliceLoopChanged& event);
    void onSlicerDeactivate(const SlicerEvents::Deactivate&);
    void onReleaseCue(const CueEvents::ReleaseCue&);
    void onSlipModeEnd(const SlipModeEvents::SlipModeEnd& event);
    void onSlicerFixed(const SlicerEvents::Fixed& event);

    bool m_slipEnabled = false;
    double m_slipPosition = 0.0;
    double m_reportedSlipPosition = 0.0;
    bool m_inAction = false;
    bool m_reportedInAction = false;
    bool m_rollActive = false;
    bool m_sliceLoopActive = false;
    bool m_cueHeld = false;
    bool m_bleepActive = false;
    kivDj::LoopRegion m_loopRegion;
    kivDj::LoopRegion m_slicerRegion;
    bool m_runningWhilePaused = false;
    bool m_reportedPause = false;
    bool m_followSlicerLoop = true;
    std::atomic<double> m_publishedSlipPosition{0.0};
    std::atomic<bool> m_publishedInAction{false};
};
