#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

PlaybackModifier::PlaybackModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, PlaybackId)
{
}

PlaybackModifier::~PlaybackModifier() = default;

void PlaybackModifier::process(double&) {}
void PlaybackModifier::reset() {}
void PlaybackModifier::sampleRateChanged(const double&) {}
double PlaybackModifier::positionJumped(const double&, const double&, PositionModifierBase*, double slipPosition)
{
    return slipPosition;
}
bool PlaybackModifier::isPlaying() const { return m_playing; }
void PlaybackModifier::onPlay(const PlaybackEvents::Play&) {}
void PlaybackModifier::onTempoCorrection(const PlaybackEvents::TempoCorrection&) {}
void PlaybackModifier::onMuteFadeOutStop(const MuteFadeOutEvents::Stop&) {}
void PlaybackModifier::setPlaying(const bool&) {}
void PlaybackModifier::setHeld(const bool&) {}
void PlaybackModifier::updateSpeed() {}
void PlaybackModifier::setDirection(const int&, const bool&) {}
void PlaybackModifier::resolvePendingStart(double) {}
void PlaybackModifier::advance(double&) {}
double PlaybackModifier::tempoSpeed() const { return 0.0; }
void PlaybackModifier::onStop(const PlaybackEvents::Stop&) {}
void PlaybackModifier::onStopImmediately(const PlaybackEvents::StopImmediately&) {}
void PlaybackModifier::onTriggerQuickCue(const CueEvents::TriggerQuickCue&) {}
void PlaybackModifier::onDirectionChange(const PlaybackEvents::DirectionChange&) {}
void PlaybackModifier::onOriginalTempoChanged(const BeatGridEvents::OriginalTempoChanged&) {}
void PlaybackModifier::onPlaybackTempoChange(const PlaybackEvents::PlaybackTempoChange&) {}
void PlaybackModifier::onScratchStart(const ScratchEvents::Start&) {}
void PlaybackModifier::onScratchStop(const ScratchEvents::Stop&) {}
void PlaybackModifier::onRampUpStart(const ScratchEvents::RampUpStart&) {}
void PlaybackModifier::onRampUpStop(const ScratchEvents::RampUpStop&) {}
void PlaybackModifier::onRampDownStart(const ScratchEvents::RampDownStart&) {}
void PlaybackModifier::onRampDownStop(const ScratchEvents::RampDownStop&) {}
void PlaybackModifier::onMotorStateChange(const MotorStateChangeEvent&) {}
void PlaybackModifier::onChangeRampTime(const RampDownEvents::ChangeRampTime&) {}
void PlaybackModifier::onNudgeStart(const NudgeEvents::Start&) {}
void PlaybackModifier::onNudgeStop(const NudgeEvents::Stop&) {}
void PlaybackModifier::onNudge(const NudgeEvents::Nudge&) {}
