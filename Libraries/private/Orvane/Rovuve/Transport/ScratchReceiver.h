// The deck side that the scratch controls (jog wheel, motorised platter,
// mouse) drive. The track deck control implements it.
//
// Threads: called from the scratch controls' update operations (controller
// and main threads). The add operations only accumulate; the engine's idle
// step consumes the totals.
#pragma once

#include "kivUtils/Refcounted.h"

#include <cstdint>

class ScratchControlAudioInterface;

class ScratchReceiver : public virtual kiv::Irefcounted
{
public:
    ~ScratchReceiver() override = default;

    virtual void startScratch() = 0;
    // Hands the platter's own counter to the deck's scratch input; returns 0.
    virtual int32_t setScratchSource(const void* source, int32_t position) = 0;
    virtual void stopScratch() = 0;
    virtual void startRampUp() = 0;
    virtual void stopRampUp() = 0;
    virtual void startRampDown() = 0;
    virtual void stopRampDown() = 0;
    virtual void startNudge() = 0;
    virtual void stopNudge() = 0;
    virtual void nudge(double amount) = 0;
    virtual void stopMovePaused() = 0;
    virtual void startMovePaused() = 0;

    // Platter moves of the beat grid and of the loop ends: begin and end mark
    // the platter state, add carries every rotation step while in it.
    virtual void endPhaseMove() = 0;
    virtual void beginPhaseMove() = 0;
    virtual void addPhaseMove(double delta) = 0;
    virtual void endLoopInMove() = 0;
    virtual void beginLoopInMove() = 0;
    virtual void addLoopInMove(double delta) = 0;
    virtual void endLoopOutMove() = 0;
    virtual void beginLoopOutMove() = 0;
    virtual void addLoopOutMove(double delta) = 0;

    // Passed on unchanged to the installed scratch control audio interface.
    virtual void setScratchParameter(int32_t which, double value) = 0;
    // Null detaches the current interface.
    virtual void setScratchControlAudioInterface(ScratchControlAudioInterface* audioInterface) = 0;
    // AUDIO THREAD, once per block by the control that drives the deck: the
    // platter's turn in degrees for each frame of the block, valid for that
    // block. A deck without scratch audio ignores it.
    virtual void setScratchBuffer(const double* values, int count) { (void)values, (void)count; }
};
