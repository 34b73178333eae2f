#include "Rovuve/TrackData/Modifiers/LoopModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

LoopModifier::LoopModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, LoopId)
    , DeferredJumpAspect(stack)
{
}

LoopModifier::~LoopModifier() = default;

void LoopModifier::process(double&)
{
}

void LoopModifier::reset()
{
    resetDeferredJump();
}

void LoopModifier::positionJumped(const double& offset, PositionModifierBase* origin)
{
    DeferredJumpAspect::positionJumped(offset, origin);
}

bool LoopModifier::jumpsAtOnceWhenStopped()
{
    return true;
}

void LoopModifier::deferredJumpCancelled()
{
}

void LoopModifier::rebaseLoop(const BeatGrid&, const BeatGrid&)
{
}
