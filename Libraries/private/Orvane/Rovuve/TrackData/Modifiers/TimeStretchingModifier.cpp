#include "Rovuve/TrackData/Modifiers/TimeStretchingModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

TimeStretchingModifier::TimeStretchingModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, TimeStretchingId)
{
}

TimeStretchingModifier::~TimeStretchingModifier() = default;

void TimeStretchingModifier::process(double&)
{
}

void TimeStretchingModifier::reset()
{
}

void TimeStretchingModifier::setStretcher(std::shared_ptr<ElastiqueFader>)
{
}

void TimeStretchingModifier::updateShortLoop(double)
{
}

void TimeStretchingModifier::positionJumped(PositionModifierBase*, double)
{
}
