// Slot 5: hot cues. Jumps to a hot cue (on the beat grid through its
// deferred-jump part), plays from it while the pad is held and returns when
// it is released. A separate PlaybackModifier instance with its own state.
//
// Threads: process and the handlers on the deck's audio thread; never
// allocates, frees or locks.
#pragma once

#include "Rovuve/TrackData/Modifiers/DeferredJumpAspect.h"
#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"

class QuickCueModifier : public PlaybackModifier, public DeferredJumpAspect
{
public:
    explicit QuickCueModifier(PositionModifierStack* stack);
    ~QuickCueModifier() override;

    void process(double& position) override;
    void reset() override;
    // Both bases name an operation positionJumped: the stack's jump reaches
    // the PlaybackModifier one, its announceJump the DeferredJumpAspect one.
    using PlaybackModifier::positionJumped;
    void positionJumped(const double& offset, PositionModifierBase* origin) override;

    bool jumpsAtOnceWhenStopped() override;
    // True while no hot cue is held.
    bool noQuickCueHeld() const;
};
