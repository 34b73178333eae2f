#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

PositionModifierBase::PositionModifierBase(PositionModifierStack* stack, int id)
    : m_stack(stack)
    , m_id(id)
{
}

PositionModifierBase::~PositionModifierBase() = default;

void PositionModifierBase::setSampleRate(const double& rate)
{
    m_sampleRate = rate;
    sampleRateChanged(rate);
}
