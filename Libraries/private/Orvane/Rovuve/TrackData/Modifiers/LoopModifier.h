// Slot 8: the deck's loop. Sets, resizes, moves and wraps the loop, and
// schedules loop jumps on the beat grid through its deferred-jump part.
//
// Threads: process, reset and the handlers run on the deck's audio thread;
// they never allocate, free or lock.
#pragma once

#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/Modifiers/DeferredJumpAspect.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class LoopModifier : public PositionModifierBase, public DeferredJumpAspect
{
public:
    explicit LoopModifier(PositionModifierStack* stack);
    ~LoopModifier() override;

    // AUDIO THREAD
    void process(double& position) override;
    void reset() override;

    // DeferredJumpAspect; the stack tells it of every shift and jump.
    void positionJumped(const double& offset, PositionModifierBase* origin) override;
    bool jumpsAtOnceWhenStopped() override;
    void deferredJumpCancelled() override;

    // AUDIO THREAD: the deck's grid was replaced; the loop keeps its audio.
    virtual void rebaseLoop(const BeatGrid& newGrid, const BeatGrid& oldGrid);
};
