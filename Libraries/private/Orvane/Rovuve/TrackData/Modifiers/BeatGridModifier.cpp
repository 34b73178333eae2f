#include "Rovuve/TrackData/Modifiers/BeatGridModifier.h"

BeatGridModifier::BeatGridModifier(PositionModifierStack* stack, int numberOfDecks)
    : PositionModifierBase(stack, BeatGridId)
    , m_numberOfDecks(numberOfDecks)
{
}

BeatGridModifier::~BeatGridModifier() = default;

// AUDIO THREAD
void BeatGridModifier::process(double&)
{
}
