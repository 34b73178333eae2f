#include "Rovuve/TrackData/Modifiers/SeekModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

SeekModifier::SeekModifier(PositionModifierStack* stack)
    : PlaybackModifier(stack)
{
    m_id = SeekId;
}

SeekModifier::~SeekModifier() = default;

void SeekModifier::process(double&) {}
void SeekModifier::reset() {}
void SeekModifier::updateSpeed() {}
void SeekModifier::onForwardStart(const SeekEvents::ForwardStart&) {}
void SeekModifier::onForwardStop(const SeekEvents::ForwardStop&) {}
void SeekModifier::onBackwardStart(const SeekEvents::BackwardStart&) {}
void SeekModifier::onBackwardStop(const SeekEvents::BackwardStop&) {}
void SeekModifier::onSeekDirectionChange(const PlaybackEvents::DirectionChange&) {}
