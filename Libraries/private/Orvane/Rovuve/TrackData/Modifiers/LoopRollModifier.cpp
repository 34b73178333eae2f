#include "Rovuve/TrackData/Modifiers/LoopRollModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

LoopRollModifier::LoopRollModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, LoopRollId)
{
}

LoopRollModifier::~LoopRollModifier() = default;

void LoopRollModifier::process(double&)
{
}

void LoopRollModifier::reset()
{
}

int LoopRollModifier::playDirection() const
{
    return 0;
}
