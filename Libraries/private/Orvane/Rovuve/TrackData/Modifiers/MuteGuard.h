// Switches the reader's mute from the deck's state: audible while the
// position moves because the deck plays, is scratched, is cued or ramps
// down, silent otherwise; below the stretcher's speed threshold only a
// scratch or a ramp-down stays audible. Not a position modifier: the stack
// holds it beside the sixteen and feeds it the position after every frame.
//
// Threads: the handlers, positionStepped and update on the deck's audio
// thread; never allocates, frees or locks (the reader fades its own gain).
#pragma once

#include "Rovuve/TrackData/Events.h"

class BeatAudioReaderBase;
class PositionModifierStack;

class MuteGuard
{
public:
    explicit MuteGuard(PositionModifierStack* stack);
    virtual ~MuteGuard();
    MuteGuard(const MuteGuard&) = delete;
    MuteGuard& operator=(const MuteGuard&) = delete;

    // AUDIO THREAD: a new track. Gives the reader the current mute state,
    // then returns to the initial state without telling the reader.
    void startTrack(BeatAudioReaderBase* reader);
    // AUDIO THREAD: a reader replaced outside a track start takes over the
    // current mute state.
    void setReader(BeatAudioReaderBase* reader);
    // AUDIO THREAD, after every stack step.
    void positionStepped(double position);

    bool isMuted() const { return m_muted; }
    bool isMoving() const { return m_moving; }

private:
    void update();
    void onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event);
    void onScratchStart(const ScratchEvents::Start&);
    void onScratchStop(const ScratchEvents::Stop&);
    void onCueStateChanged(const CueEvents::StateChanged& event);
    void onInRampDown(const RampDownEvents::InRampDown& event);
    void onBelowSpeedThresholdChanged(const TimeStretchingEvents::BelowSpeedThresholdChanged& event);

    // The stack's reader; the stack holds the reference and outlives the
    // guard, and a plain pointer never drops a last reference here.
    BeatAudioReaderBase* m_reader = nullptr;
    PositionModifierStack* m_stack;
    bool m_muted = true;
    bool m_playing = false;
    bool m_cueing = false;
    bool m_scratching = false;
    bool m_inRampDown = false;
    double m_lastPosition = 0.0;
    bool m_moving = false;
    bool m_belowSpeedThreshold = false;
};
