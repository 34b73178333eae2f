#include "Rovuve/TrackData/Modifiers/QuickCueModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

QuickCueModifier::QuickCueModifier(PositionModifierStack* stack)
    : PlaybackModifier(stack)
    , DeferredJumpAspect(stack)
{
    m_id = QuickCueId;
}

QuickCueModifier::~QuickCueModifier() = default;

void QuickCueModifier::process(double&)
{
}

void QuickCueModifier::reset()
{
    PlaybackModifier::reset();
    resetDeferredJump();
}

void QuickCueModifier::positionJumped(const double& offset, PositionModifierBase* origin)
{
    DeferredJumpAspect::positionJumped(offset, origin);
}

bool QuickCueModifier::jumpsAtOnceWhenStopped()
{
    return noQuickCueHeld();
}

bool QuickCueModifier::noQuickCueHeld() const
{
    return true;
}
