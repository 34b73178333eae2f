// Turns the play and stop requests into play-state changes: announces
// PlaybackEvents::PlayStateChanged once per real change, after all
// modifiers have handled the request (it subscribes last). It announces a
// start even while the playback modifier still waits for the reader.
//
// Threads: the handlers on the deck's audio thread; never allocates, frees
// or locks.
#pragma once

#include "Rovuve/TrackData/Events.h"

class PositionModifierStack;

class PlayStateGuard
{
public:
    explicit PlayStateGuard(PositionModifierStack* stack);
    virtual ~PlayStateGuard();
    PlayStateGuard(const PlayStateGuard&) = delete;
    PlayStateGuard& operator=(const PlayStateGuard&) = delete;

    // AUDIO THREAD: a new track; no announcement.
    void reset() { m_playing = false; }
    bool isPlaying() const { return m_playing; }

private:
    void onPlay(const PlaybackEvents::Play&);
    void onStop(const PlaybackEvents::Stop&);
    void onStopImmediately(const PlaybackEvents::StopImmediately&);
    void announce(bool playing);

    PositionModifierStack* m_stack;
    bool m_playing = false;
};
