// Slot 13 (id 2, the jump modifier's): drives the reader's stretching
// stage: stretch factor from tempo and pitch, key lock, the switch between
// direct and stretched reading, short loops and the history refill after
// jumps.
//
// Threads: process, reset and the immediate handlers run on the deck's
// audio thread; they never allocate, free or lock.
#pragma once

#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

#include <memory>

class ElastiqueFader;

class TimeStretchingModifier : public PositionModifierBase
{
public:
    explicit TimeStretchingModifier(PositionModifierStack* stack);
    ~TimeStretchingModifier() override;

    // AUDIO THREAD
    void process(double& position) override;
    void reset() override;

    // AUDIO THREAD: a reader was installed or a track starts; takes the
    // reader's stage (null without one) and re-initialises.
    virtual void setStretcher(std::shared_ptr<ElastiqueFader> stretcher);
    // AUDIO THREAD: the stack's jump prelude, in this order.
    virtual void updateShortLoop(double position);
    virtual void positionJumped(PositionModifierBase* origin, double newPosition);
};
