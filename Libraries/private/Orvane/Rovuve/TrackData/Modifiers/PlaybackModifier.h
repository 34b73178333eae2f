// Slot 3: the deck's main play head. Turns play and stop requests, tempo,
// original tempo, sync correction, nudging and direction into one signed
// speed in beats per output frame and adds it to the position every frame.
// A start waits until the reader can deliver at the position (unless
// forced); after a plain stop the head runs on until the mute fade-out has
// ended; it stands while another modifier drives the position.
//
// Also the base of the seek, slip-mode and quick-cue modifiers: each is a
// separate instance with its own state and its own subscriptions, and every
// internal call of the operations below is virtual so that their overrides
// take effect from the shared handlers.
//
// Threads: process and the handlers run on the deck's audio thread, except
// onChangeRampTime (deferred table, idle thread), which writes one flag.
// Never allocates, frees or locks on the audio thread.
#pragma once

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

#include <atomic>

class PlaybackModifier : public PositionModifierBase
{
public:
    explicit PlaybackModifier(PositionModifierStack* stack);
    ~PlaybackModifier() override;

    void process(double& position) override;
    void reset() override;
    void sampleRateChanged(const double& rate) override;

    // AUDIO THREAD: the stack's jump set the position; the next step does not
    // advance. Answers slipPosition unchanged.
    virtual double positionJumped(const double& offset, const double& newPosition, PositionModifierBase* origin,
                                  double slipPosition);
    virtual bool isPlaying() const;
    virtual void onPlay(const PlaybackEvents::Play& event);
    virtual void onTempoCorrection(const PlaybackEvents::TempoCorrection& event);
    virtual void onMuteFadeOutStop(const MuteFadeOutEvents::Stop& event);
    virtual void setPlaying(const bool& playing);
    virtual void setHeld(const bool& held);
    virtual void updateSpeed();
    virtual void setDirection(const int& direction, const bool& bleep);

    // Read by the deck's idle pass and by the other modifiers.
    int direction() const { return m_direction; }
    bool isReverse() const { return m_direction == 1; }
    double speed() const { return m_speed; }
    bool isRunningOn() const { return m_runOn; }
    bool isHeld() const { return m_held; }
    bool isPlayPending() const { return m_playPending; }
    double playbackTempo() const { return m_playbackTempo; }
    double originalTempo() const { return m_originalTempo; }

protected:
    // The pending start: asks the reader to wake at the position and starts
    // once it can deliver.
    void resolvePendingStart(double position);
    // Advances the position by the speed, clamped to the stack's bounds,
    // unless the step after a jump is to be skipped.
    void advance(double& position);
    double tempoSpeed() const;

    double m_originalTempo = 120.0;
    double m_playbackTempo = 120.0;
    double m_tempoCorrection = 1.0;
    bool m_playing = false;
    bool m_runOn = false;
    // Also read by the deck's idle pass.
    std::atomic<int> m_direction{0};
    double m_speed = 0.0;
    bool m_skipNextStep = false;
    bool m_held = false;
    double m_nudgeFactor = 1.0;
    bool m_playPending = false;
    bool m_runOnAfterStop = true;
    bool m_motorOn = false;
    // Written on the idle thread, read by onStop on the audio thread.
    std::atomic<bool> m_rampEnabled{false};

private:
    void onStop(const PlaybackEvents::Stop& event);
    void onStopImmediately(const PlaybackEvents::StopImmediately& event);
    void onTriggerQuickCue(const CueEvents::TriggerQuickCue&);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    void onOriginalTempoChanged(const BeatGridEvents::OriginalTempoChanged& event);
    void onPlaybackTempoChange(const PlaybackEvents::PlaybackTempoChange& event);
    void onScratchStart(const ScratchEvents::Start&);
    void onScratchStop(const ScratchEvents::Stop&);
    void onRampUpStart(const ScratchEvents::RampUpStart&);
    void onRampUpStop(const ScratchEvents::RampUpStop&);
    void onRampDownStart(const ScratchEvents::RampDownStart&);
    void onRampDownStop(const ScratchEvents::RampDownStop&);
    void onMotorStateChange(const MotorStateChangeEvent& event);
    void onChangeRampTime(const RampDownEvents::ChangeRampTime& event);
    void onNudgeStart(const NudgeEvents::Start&);
    void onNudgeStop(const NudgeEvents::Stop&);
    void onNudge(const NudgeEvents::Nudge& event);
};
