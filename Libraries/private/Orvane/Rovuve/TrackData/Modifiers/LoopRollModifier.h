// Slot 7: the loop roll, a short loop that runs only while the performer
// holds it. It wraps the play head inside a roll region of 4/divider beats
// that starts at the play head; the slip-mode modifier brings the play head
// back when the roll ends.
//
// Threads: process, reset and the handlers run on the deck's audio thread;
// they never allocate, free or lock.
#pragma once

#include "Rovuve/TrackData/LoopRegion.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class LoopRollModifier : public PositionModifierBase
{
public:
    explicit LoopRollModifier(PositionModifierStack* stack);
    ~LoopRollModifier() override;

    // AUDIO THREAD
    void process(double& position) override;
    void reset() override;

    // AUDIO THREAD: the stack's jump moves an active roll along with cue
    // jumps and re-evaluates its state after other jumps.
    kivDj::LoopRollRegion& roll() { return m_roll; }
    const kivDj::LoopRollRegion& roll() const { return m_roll; }
    // The play direction the roll follows (0 forward, 1 reverse).
    virtual int playDirection() const;

protected:
    kivDj::LoopRollRegion m_roll;
};
