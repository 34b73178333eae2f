// Slot 15: instant doubling. Jumps this deck to the position another deck
// plays, so both play the same audio in step.
//
// It only holds its slot, its id and its place in the handler order.
//
// Threads: process and reset on the deck's audio thread; never allocates,
// frees or locks.
#pragma once

#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class InstantDoubleModifier : public PositionModifierBase
{
public:
    explicit InstantDoubleModifier(PositionModifierStack* stack);
    ~InstantDoubleModifier() override;

    void process(double& position) override;
};
