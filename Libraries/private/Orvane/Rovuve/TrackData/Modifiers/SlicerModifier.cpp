#include "Rovuve/TrackData/Modifiers/SlicerModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

SlicerModifier::SlicerModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, SlicerId)
{
}

SlicerModifier::~SlicerModifier() = default;

void SlicerModifier::process(double&)
{
}

void SlicerModifier::reset()
{
}
