#include "Rovuve/TrackData/Modifiers/InstantDoubleModifier.h"

InstantDoubleModifier::InstantDoubleModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, InstantDoubleId)
{
}

InstantDoubleModifier::~InstantDoubleModifier() = default;

// AUDIO THREAD
void InstantDoubleModifier::process(double&)
{
}
