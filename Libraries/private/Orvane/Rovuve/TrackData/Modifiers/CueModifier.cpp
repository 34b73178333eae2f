#include "Rovuve/TrackData/Modifiers/CueModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

CueModifier::CueModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, CueId)
{
}

CueModifier::~CueModifier() = default;

void CueModifier::process(double&)
{
}

void CueModifier::reset()
{
}
