// Slot 12: fast search. While a search direction is held it moves the
// position by one beat every 0.05 s of output, and while the deck is paused
// it also lets the position run at the playback tempo so the search is
// heard. A separate PlaybackModifier instance with its own state.
//
// Threads: process and the handlers on the deck's audio thread; never
// allocates, frees or locks.
#pragma once

#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"

class SeekModifier : public PlaybackModifier
{
public:
    // The interval between two one-beat jumps, in seconds of output.
    static constexpr double kJumpIntervalSeconds = 0.05;

    explicit SeekModifier(PositionModifierStack* stack);
    ~SeekModifier() override;

    void process(double& position) override;
    void reset() override;
    void updateSpeed() override;

    bool isSeeking() const { return m_seekForward || m_seekBackward; }

private:
    void onForwardStart(const SeekEvents::ForwardStart&);
    void onForwardStop(const SeekEvents::ForwardStop&);
    void onBackwardStart(const SeekEvents::BackwardStart&);
    void onBackwardStop(const SeekEvents::BackwardStop&);
    void onSeekDirectionChange(const PlaybackEvents::DirectionChange& event);

    bool m_seekForward = false;
    bool m_seekBackward = false;
    int m_seekDirection = 0;
    int m_framesToNextJump = 0;
};
