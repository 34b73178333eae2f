// Slot 2: jumps on request. A jump to a beat position happens at once; a
// jump by a number of beats is recorded for the deck, which carries it out
// as soon as the audio at the target is decoded (so a far jump never plays
// silence). Beat jumps requested before that add up.
//
// Threads: process and the handlers on the deck's audio thread; never
// allocates, frees or locks.
#pragma once

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class JumpModifier : public PositionModifierBase
{
public:
    explicit JumpModifier(PositionModifierStack* stack);
    ~JumpModifier() override;

    void process(double& position) override;
    void reset() override;

    // AUDIO THREAD: the deck's beat-jump check.
    bool jumpRequested() const { return m_jumpRequested; }
    double beatsToJump() const { return m_beatsToJump; }
    void clearRequestedJump();
    bool transportRunning() const { return m_transportRunning; }

private:
    void onJump(const JumpEvents::Jump& event);
    void onJumpByBeats(const JumpEvents::JumpByBeats& event);
    void onTransportRunningChanged(const SyncEvents::TransportRunningChanged& event);

    bool m_transportRunning = false;
    bool m_jumpRequested = false;
    double m_beatsToJump = 0.0;
};
