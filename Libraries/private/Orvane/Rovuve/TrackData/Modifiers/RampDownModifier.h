// Slot 14: the ramp-down. After a stop with a ramp time it lets the
// position slow down to a standstill, like a turntable losing power.
//
// Threads: process, reset and the handlers run on the deck's audio thread;
// they never allocate, free or lock.
#pragma once

#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class RampDownModifier : public PositionModifierBase
{
public:
    explicit RampDownModifier(PositionModifierStack* stack);
    ~RampDownModifier() override;

    // AUDIO THREAD
    void process(double& position) override;
    void reset() override;

    // AUDIO THREAD: told by the stack after every jump and shift.
    virtual void positionJumped(const double& offset, const double& newPosition, PositionModifierBase* origin);
};
