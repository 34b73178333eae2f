// Slot 15: instant doubling. Jumps this deck to the position another deck
// plays (InstantDoubleEvents::Jump carries the target beat), so both play
// the same audio in step. Its id tells the sync modifier that the jump keeps
// the phase of the deck it copies.
//
// Threads: the handler, process and reset on the deck's audio thread; never
// allocates, frees or locks.
#pragma once

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class InstantDoubleModifier : public PositionModifierBase
{
public:
    explicit InstantDoubleModifier(PositionModifierStack* stack);
    ~InstantDoubleModifier() override;

    void process(double& position) override;

private:
    void onJump(const InstantDoubleEvents::Jump& event);
};
