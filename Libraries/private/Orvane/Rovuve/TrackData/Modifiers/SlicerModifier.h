// Slot 6: the slicer. Cuts the bars ahead of the play head into eight
// slices and plays the one asked for as a loop while the pad is held.
//
// Threads: process, reset and the handlers run on the deck's audio thread;
// they never allocate, free or lock.
#pragma once

#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class SlicerModifier : public PositionModifierBase
{
public:
    explicit SlicerModifier(PositionModifierStack* stack);
    ~SlicerModifier() override;

    // AUDIO THREAD
    void process(double& position) override;
    void reset() override;
};
