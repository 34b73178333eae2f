// Slot 11: scratching and platter moves. While scratching it takes over
// the position from the movement values of the block; it also watches the
// direction in which the position moves.
//
// Threads: process, reset and the handlers run on the deck's audio thread;
// they never allocate, free or lock.
#pragma once

#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class ScratchModifier : public PositionModifierBase
{
public:
    explicit ScratchModifier(PositionModifierStack* stack);
    ~ScratchModifier() override;

    // AUDIO THREAD
    void process(double& position) override;
    void reset() override;

    // AUDIO THREAD: jumps are not movement; the stack sets the position the
    // next frame is compared with.
    virtual void setLastPosition(double position);
};
