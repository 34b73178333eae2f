#include "Rovuve/TrackData/Modifiers/ScratchModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

ScratchModifier::ScratchModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, ScratchId)
{
}

ScratchModifier::~ScratchModifier() = default;

void ScratchModifier::process(double&)
{
}

void ScratchModifier::reset()
{
}

void ScratchModifier::setLastPosition(double)
{
}
