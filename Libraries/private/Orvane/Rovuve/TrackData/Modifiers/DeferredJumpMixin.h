// A mixin of the loop and quick-cue modifiers that schedules a jump of its
// owner on the beat grid: the jump happens when the play position reaches a
// trigger whose phase within the quantise step equals the target's, so the
// music keeps its rhythm across the jump. Scratching, stopping, a slip-mode
// pause and a change of play direction cancel a scheduled jump.
//
// Threads: all handlers are immediate handlers (deck's audio thread), as are
// requestJump and the owner's firing. Never allocates or locks there.
// Owner: embedded in its modifier; it subscribes its handlers on the stack's
// event manager when made and removes them when destroyed.
#pragma once

#include "Rovuve/TrackData/Events.h"

class PositionModifierBase;
class PositionModifierStack;

class DeferredJumpMixin
{
public:
    explicit DeferredJumpMixin(PositionModifierStack* owner);
    DeferredJumpMixin(const DeferredJumpMixin&) = delete;
    DeferredJumpMixin& operator=(const DeferredJumpMixin&) = delete;

    // Told by the stack whenever it moves the play position. A scheduled
    // jump follows the loop's own wraps (origin id 8); any other move
    // cancels it.
    virtual void positionJumped(const double& offset, PositionModifierBase* origin);
    // Whether the owner jumps at once while the deck stands.
    virtual bool jumpsAtOnceWhenStopped() = 0;
    virtual void deferredJumpCancelled() {}

    // True: a jump to target is scheduled and the owner must not jump now.
    // False: the owner jumps at once itself.
    bool requestJump(const Event& request, double target);
    void cancelPendingJump();

    // The owner's per-frame check: when the shadow (slip) position has
    // reached the trigger, clears the pending jump and answers in offset
    // how far to move the play position so that the overshoot past the
    // trigger carries over.
    bool takeDueJump(double shadowPosition, double position, double& offset);

    bool isPending() const { return m_pending; }
    // AUDIO THREAD (the stack's quantise handler). A value that is not
    // positive would make every tolerance infinite or negative: it is kept
    // out.
    void setJumpResolution(double resolution)
    {
        if (resolution > 0.0)
            m_resolution = resolution;
    }
    double jumpResolution() const { return m_resolution; }
    double triggerPosition() const { return m_triggerPosition; }
    double targetPosition() const { return m_targetPosition; }
    int jumpDirection() const { return m_direction; }

protected:
    // The owner clears the schedule on a new track.
    void resetDeferredJump();
    // Removes the subscriptions; not virtual, owners destroy it as part of
    // themselves.
    ~DeferredJumpMixin();

private:
    void onScratchStart(const ScratchEvents::Start&);
    void onScratchStop(const ScratchEvents::Stop&);
    void onSlipModePause(const SlipModeEvents::SlipModePause& event);
    void onPlay(const PlaybackEvents::Play&);
    void onStop(const PlaybackEvents::Stop&);
    void onStopImmediately(const PlaybackEvents::StopImmediately&);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);

    PositionModifierStack* m_owner;
    int m_direction = 0;
    double m_triggerPosition = 0.0;
    double m_targetPosition = 0.0;
    bool m_pending = false;
    bool m_scratching = false;
    bool m_slipPaused = false;
    bool m_playing = false;
    // Divides the quantise step into the tolerance within which the jump is
    // made at once with a shifted target instead of waiting; the deck's
    // quantise setting chooses it.
    double m_resolution = 2.0;
};
