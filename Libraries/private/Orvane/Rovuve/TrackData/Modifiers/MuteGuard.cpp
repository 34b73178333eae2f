#include "Rovuve/TrackData/Modifiers/MuteGuard.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

MuteGuard::MuteGuard(PositionModifierStack* stack)
    : m_stack(stack)
{
}

MuteGuard::~MuteGuard() = default;

void MuteGuard::startTrack(std::shared_ptr<BeatAudioReaderBase>) {}
void MuteGuard::setReader(std::shared_ptr<BeatAudioReaderBase>) {}
void MuteGuard::positionStepped(double) {}
void MuteGuard::update() {}
void MuteGuard::onPlayStateChanged(const PlaybackEvents::PlayStateChanged&) {}
void MuteGuard::onScratchStart(const ScratchEvents::Start&) {}
void MuteGuard::onScratchStop(const ScratchEvents::Stop&) {}
void MuteGuard::onCueStateChanged(const CueEvents::StateChanged&) {}
void MuteGuard::onInRampDown(const RampDownEvents::InRampDown&) {}
void MuteGuard::onBelowSpeedThresholdChanged(const TimeStretchingEvents::BelowSpeedThresholdChanged&) {}
