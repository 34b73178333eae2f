#include "Rovuve/TrackData/Modifiers/SyncModifier.h"

SyncModifier::SyncModifier(PositionModifierStack* stack, int numberOfDecks)
    : PositionModifierBase(stack, SyncId)
    , m_numberOfDecks(numberOfDecks)
{
}

SyncModifier::~SyncModifier() = default;

// AUDIO THREAD
void SyncModifier::process(double&)
{
}

void SyncModifier::positionMoved(const double&, PositionModifierBase&)
{
}
