// Slot 9: the cue. Jumps to the cue point, holds it while the cue is
// pressed and plays stutters from it.
//
// Threads: process, reset and the handlers run on the deck's audio thread;
// they never allocate, free or lock.
#pragma once

#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class CueModifier : public PositionModifierBase
{
public:
    explicit CueModifier(PositionModifierStack* stack);
    ~CueModifier() override;

    // AUDIO THREAD
    void process(double& position) override;
    void reset() override;
};
