// Steers a deck's time-stretching stage (the reader's ElastiqueFader): the
// speed it must realise (tempo over original tempo, times nudge and sync
// correction), the pitch factor, whether it plays stretched audio (key lock
// on, playing or cueing, not scratching, no very short loop) or falls back
// to direct audio, the play direction of its sample provider, and when it
// must restart from its history because the play head jumped or turned. It
// never moves the play position.
//
// Threads: process and every handler but the pre-buffer request run on the
// deck's audio thread, as do the stack's calls; the pre-buffer request runs
// on the idle thread and only posts a prefetch. Never allocates or locks;
// a beat that the grid cannot convert is skipped, never thrown out.
// Owner: the deck's PositionModifierStack (slot 13). The stage is shared
// with the reader that made it.
#pragma once

#include "Rovuve/TrackData/LoopRegion.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

#include "kivUtils/Refcounted.h"

#include <memory>

class ElastiqueFader;
class PlayDirectionObserver;

namespace PlaybackEvents {
class PlayStateChanged;
class PlaybackTempoChange;
class DirectionChange;
class TempoCorrection;
} // namespace PlaybackEvents
namespace ScratchEvents {
class Start;
class Stop;
class StartMovePaused;
class DirectionChange;
} // namespace ScratchEvents
namespace CueEvents {
class StateChanged;
}
namespace LoopEvents {
class LoopChanged;
}
namespace NudgeEvents {
class Nudge;
class Stop;
} // namespace NudgeEvents
namespace JumpEvents {
class Jump;
}
namespace SlipModeEvents {
class ActiveChangeEvent;
}
namespace BeatGridEvents {
class OriginalTempoChanged;
}
namespace TimeStretchingEvents {
class CreatePreBufferAt;
class KeyLockActive;
class PitchChanged;
} // namespace TimeStretchingEvents

class TimeStretchingModifier : public PositionModifierBase
{
public:
    // Below this ratio of playback to original tempo the deck counts as
    // stopped; the stage never runs slower.
    static constexpr double kMinSpeedRatio = 0.001;
    // A loop that plays this long or shorter is heard direct: the stretcher
    // cannot follow it.
    static constexpr double kShortLoopSeconds = 0.03125;
    // A jump of more than this many frames' worth of source samples restarts
    // the stage from its history.
    static constexpr double kJumpFrames = 3.0;

    explicit TimeStretchingModifier(PositionModifierStack* stack);
    ~TimeStretchingModifier() override;

    // AUDIO THREAD
    void process(double& position) override;
    void reset() override;

    // AUDIO THREAD (or before the deck runs): the stack hands over the
    // stage of a newly installed reader, null when it has none.
    virtual void setStretcher(std::shared_ptr<ElastiqueFader> stretcher);
    // AUDIO THREAD: the stack's jumps, before the position moves.
    virtual void updateShortLoop(double position);
    virtual void positionJumped(PositionModifierBase* origin, double newPosition);

    const std::shared_ptr<ElastiqueFader>& stretcher() const { return m_stretcher; }
    double targetStretchFactor() const { return m_targetStretchFactor; }
    double appliedStretchFactor() const { return m_appliedStretchFactor; }
    double appliedPitch() const { return m_appliedPitch; }
    bool keyLock() const { return m_keyLock; }
    bool loopTooShort() const { return m_loopTooShort; }
    bool belowSpeedThreshold() const { return m_belowSpeedThreshold; }
    int appliedReverse() const { return m_appliedReverse; }
    PlayDirectionObserver& directionObserver() const { return *m_directionObserver; }

private:
    // IDLE THREAD (deferred).
    void onCreatePreBufferAt(const TimeStretchingEvents::CreatePreBufferAt& event);
    // AUDIO THREAD (immediate).
    void onOriginalTempoChanged(const BeatGridEvents::OriginalTempoChanged& event);
    void onPlaybackTempoChange(const PlaybackEvents::PlaybackTempoChange& event);
    void onLoopChanged(const LoopEvents::LoopChanged& event);
    void onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event);
    void onCueStateChanged(const CueEvents::StateChanged& event);
    void onScratchStart(const ScratchEvents::Start& event);
    void onScratchStop(const ScratchEvents::Stop& event);
    void onKeyLockActive(const TimeStretchingEvents::KeyLockActive& event);
    void onNudge(const NudgeEvents::Nudge& event);
    void onTempoCorrection(const PlaybackEvents::TempoCorrection& event);
    void onJump(const JumpEvents::Jump& event);
    void onNudgeStop(const NudgeEvents::Stop& event);
    void onPitchChanged(const TimeStretchingEvents::PitchChanged& event);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    void onScratchDirectionChange(const ScratchEvents::DirectionChange& event);
    void onStartMovePaused(const ScratchEvents::StartMovePaused& event);
    void onSlipActiveChange(const SlipModeEvents::ActiveChangeEvent& event);

    void recomputeTargetFactor();
    void updateDirection(bool keepHistory);
    // Starts stretched audio when the deck is heard (playing or cueing) and
    // nothing rules it out.
    void requestStretchedIfHeard();
    void requestStretched();
    void requestDirect();
    void dropToDirect();
    // The grid's sample at a beat; false when the grid cannot convert it.
    bool sampleAt(double beat, double& sample) const;

    std::shared_ptr<ElastiqueFader> m_stretcher;
    double m_targetStretchFactor = 1.0;
    double m_appliedStretchFactor = 1.0;
    double m_tempoRatio = 1.0;
    double m_nudgeFactor = 1.0;
    double m_tempoCorrection = 1.0;
    double m_appliedPitch = 1.0;
    double m_targetPitch = 1.0;
    double m_lastPosition = -1.0;
    bool m_keyLock = true;
    bool m_scratching = false;
    double m_originalTempo = 120.0;
    int m_playDirection = 0;
    int m_scratchDirection = 0;
    int m_appliedReverse = 0;
    kivDj::LoopRegion m_loop;
    bool m_playing = false;
    bool m_cueActive = false;
    bool m_loopTooShort = false;
    bool m_slipActive = false;
    bool m_belowSpeedThreshold = false;
    bool m_movedWhilePaused = false;
    kiv::refptr<PlayDirectionObserver> m_directionObserver;
};
