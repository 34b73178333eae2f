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
    // AUDIO THREAD: where the requested beat jump lands from the play
    // position the stack holds now.
    double beatJumpTarget(double position) const;
    // Where a beat jump from position lands: never before the track's first
    // frame, which has no audio before it. The clamp belongs where the jump
    // is carried out: a control only knows a position the deck has since
    // played past. No allocation unless the grid cannot convert frame 0.
    static double beatJumpLanding(const BeatGrid* grid, double position, double beats);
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
