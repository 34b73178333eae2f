// Gives a deck its stop time. While the deck plays, is scratched or cued,
// this modifier measures how far the play position moves per frame; when
// that motion ends it keeps moving the position with a per-frame advance
// that falls linearly to zero over the ramp time, like a braking turntable,
// and announces RampDownEvents::InRampDown while a ramp (its own or the
// platter motor's) runs.
//
// Threads: every handler but the ramp-time change runs on the deck's audio
// thread, as does process; the ramp time arrives on the idle thread and is
// taken over by the next frame. Never allocates, locks or throws.
// Owner: the deck's PositionModifierStack (slot 14).
#pragma once

#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

#include <atomic>

namespace PlaybackEvents {
class PlayStateChanged;
class PlaybackTempoChange;
class DirectionChange;
} // namespace PlaybackEvents
namespace ScratchEvents {
class Start;
class Stop;
class RampDownStart;
class RampDownStop;
} // namespace ScratchEvents
namespace SeekEvents {
class SeekStop;
}
namespace CueEvents {
class TriggerCue;
class StateChanged;
} // namespace CueEvents
namespace RampDownEvents {
class ChangeRampTime;
}

class RampDownModifier : public PositionModifierBase
{
public:
    explicit RampDownModifier(PositionModifierStack* stack);
    ~RampDownModifier() override;

    // AUDIO THREAD
    void process(double& position) override;
    void reset() override;
    // AUDIO THREAD: the stack's shift and jump. A loop wrap, a slicer or
    // loop-roll move and the slip-mode return keep a running ramp; every
    // other move ends it.
    virtual void positionJumped(const double& offset, const double& newPosition, PositionModifierBase* origin);

    // Snapshots, for the deck's reports and for tests.
    double advance() const { return m_advance; }
    double decrement() const { return m_decrement; }
    double rampTime() const { return m_rampTime.load(std::memory_order_relaxed); }
    bool inRampDown() const { return m_reportedInRampDown; }

private:
    // IDLE THREAD (deferred).
    void onChangeRampTime(const RampDownEvents::ChangeRampTime& event);
    // AUDIO THREAD (immediate).
    void onSeekStop(const SeekEvents::SeekStop& event);
    void onScratchStart(const ScratchEvents::Start& event);
    void onScratchStop(const ScratchEvents::Stop& event);
    void onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event);
    void onTriggerCue(const CueEvents::TriggerCue& event);
    void onPlaybackTempoChange(const PlaybackEvents::PlaybackTempoChange& event);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    void onCueStateChanged(const CueEvents::StateChanged& event);
    void onRampDownStart(const ScratchEvents::RampDownStart& event);
    void onRampDownStop(const ScratchEvents::RampDownStop& event);

    void announce(bool inRampDown);
    double clampToStack(double position) const;
    void takeNewRampTime();

    double m_lastPosition = 0.0;
    double m_advance = 0.0;
    double m_decrement = 0.0;
    // Written on the idle thread. The audio thread alone touches the ramp's
    // state: the idle side only publishes the new time and raises the flag,
    // so a ramp that the audio thread ends meanwhile cannot be restarted by
    // a stale recomputation.
    std::atomic<double> m_rampTime{0.0};
    std::atomic<bool> m_rampTimeChanged{false};
    bool m_scratching = false;
    bool m_playing = false;
    double m_tempo = 120.0;
    int m_direction = 0;
    bool m_reportedInRampDown = false;
    bool m_cueing = false;
    bool m_platterRampDown = false;
};
