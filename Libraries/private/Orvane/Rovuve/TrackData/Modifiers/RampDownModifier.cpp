#include "Rovuve/TrackData/Modifiers/RampDownModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

RampDownModifier::RampDownModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, RampDownId)
{
}

RampDownModifier::~RampDownModifier() = default;

void RampDownModifier::process(double&)
{
}

void RampDownModifier::reset()
{
}

void RampDownModifier::positionJumped(const double&, const double&, PositionModifierBase*)
{
}
