#include "Rovuve/TrackData/Modifiers/MuteFadeOutModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

MuteFadeOutModifier::MuteFadeOutModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, MuteFadeOutId)
{
}

MuteFadeOutModifier::~MuteFadeOutModifier() = default;

void MuteFadeOutModifier::process(double&) {}
void MuteFadeOutModifier::onPlay(const PlaybackEvents::Play&) {}
void MuteFadeOutModifier::onStop(const PlaybackEvents::Stop&) {}
void MuteFadeOutModifier::onStopImmediately(const PlaybackEvents::StopImmediately&) {}
void MuteFadeOutModifier::startCountdown() {}
