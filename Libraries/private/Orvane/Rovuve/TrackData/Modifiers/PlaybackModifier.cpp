#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

#include <cmath>

namespace {
constexpr double kSecondsPerMinute = 60.0;
// A ramp time this small counts as none.
constexpr double kNoRampTimeSeconds = 1e-12;
} // namespace

PlaybackModifier::PlaybackModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, PlaybackId)
{
    // The first three through virtual members, so that a derived class's
    // override receives them.
    EventManager& events = m_stack->eventManager();
    events.addHandler(this, &PlaybackModifier::onPlay);
    events.addHandler(this, &PlaybackModifier::onStop);
    events.addHandler(this, &PlaybackModifier::onStopImmediately);
    events.addHandler(this, &PlaybackModifier::onTriggerQuickCue);
    events.addHandler(this, &PlaybackModifier::onDirectionChange);
    events.addHandler(this, &PlaybackModifier::onOriginalTempoChanged);
    events.addHandler(this, &PlaybackModifier::onPlaybackTempoChange);
    events.addHandler(this, &PlaybackModifier::onTempoCorrection);
    events.addHandler(this, &PlaybackModifier::onScratchStart);
    events.addHandler(this, &PlaybackModifier::onScratchStop);
    events.addHandler(this, &PlaybackModifier::onRampUpStart);
    events.addHandler(this, &PlaybackModifier::onRampUpStop);
    events.addHandler(this, &PlaybackModifier::onRampDownStart);
    events.addHandler(this, &PlaybackModifier::onRampDownStop);
    events.addHandler(this, &PlaybackModifier::onMotorStateChange);
    events.addDeferredHandler(this, &PlaybackModifier::onChangeRampTime);
    events.addHandler(this, &PlaybackModifier::onNudgeStart);
    events.addHandler(this, &PlaybackModifier::onNudgeStop);
    events.addHandler(this, &PlaybackModifier::onNudge);
    events.addHandler(this, &PlaybackModifier::onMuteFadeOutStop);
}

PlaybackModifier::~PlaybackModifier()
{
    EventManager& events = m_stack->eventManager();
    events.removeHandler(this, &PlaybackModifier::onPlay);
    events.removeHandler(this, &PlaybackModifier::onStop);
    events.removeHandler(this, &PlaybackModifier::onStopImmediately);
    events.removeHandler(this, &PlaybackModifier::onTriggerQuickCue);
    events.removeHandler(this, &PlaybackModifier::onDirectionChange);
    events.removeHandler(this, &PlaybackModifier::onOriginalTempoChanged);
    events.removeHandler(this, &PlaybackModifier::onPlaybackTempoChange);
    events.removeHandler(this, &PlaybackModifier::onTempoCorrection);
    events.removeHandler(this, &PlaybackModifier::onScratchStart);
    events.removeHandler(this, &PlaybackModifier::onScratchStop);
    events.removeHandler(this, &PlaybackModifier::onRampUpStart);
    events.removeHandler(this, &PlaybackModifier::onRampUpStop);
    events.removeHandler(this, &PlaybackModifier::onRampDownStart);
    events.removeHandler(this, &PlaybackModifier::onRampDownStop);
    events.removeHandler(this, &PlaybackModifier::onMotorStateChange);
    events.removeDeferredHandler(this, &PlaybackModifier::onChangeRampTime);
    events.removeHandler(this, &PlaybackModifier::onNudgeStart);
    events.removeHandler(this, &PlaybackModifier::onNudgeStop);
    events.removeHandler(this, &PlaybackModifier::onNudge);
    events.removeHandler(this, &PlaybackModifier::onMuteFadeOutStop);
}

// AUDIO THREAD
void PlaybackModifier::process(double& position)
{
    resolvePendingStart(position);
    advance(position);
}

void PlaybackModifier::resolvePendingStart(double position)
{
    if (!m_playPending)
        return;
    // A counted copy: the reader must outlive the call even if a handler
    // replaces the stack's.
    const std::shared_ptr<BeatAudioReaderBase> reader = m_stack->reader();
    if (reader && reader->wake(position)) {
        setPlaying(true);
        m_playPending = false;
    }
}

void PlaybackModifier::advance(double& position)
{
    if (m_skipNextStep) {
        m_skipNextStep = false;
        return;
    }
    double next = position + m_speed;
    if (next > m_stack->maxPosition())
        next = m_stack->maxPosition();
    else if (next < m_stack->minPosition())
        next = m_stack->minPosition();
    position = next;
    // A correction other than exactly 1 comes from the sync modifier, which
    // may change it every frame.
    if (m_tempoCorrection != 1.0)
        updateSpeed();
}

void PlaybackModifier::reset()
{
    m_tempoCorrection = 1.0;
    m_nudgeFactor = 1.0;
    m_speed = 0.0;
    m_playing = false;
    m_runOn = false;
    m_direction = 0;
    m_skipNextStep = false;
    m_held = false;
    m_playPending = false;
}

void PlaybackModifier::sampleRateChanged(const double&)
{
    updateSpeed();
}

double PlaybackModifier::positionJumped(const double&, const double&, PositionModifierBase*, double slipPosition)
{
    m_skipNextStep = true;
    return slipPosition;
}

bool PlaybackModifier::isPlaying() const
{
    return m_playing;
}

void PlaybackModifier::onPlay(const PlaybackEvents::Play& event)
{
    const std::shared_ptr<BeatAudioReaderBase> reader = m_stack->reader();
    const bool canDeliver = reader && reader->wake(m_stack->position());
    if (canDeliver || event.forced) {
        setPlaying(true);
        event.accepted = true;
    } else {
        // Starts in the first frame in which the reader can deliver.
        m_playPending = true;
    }
}

void PlaybackModifier::onStop(const PlaybackEvents::Stop& event)
{
    m_playPending = false;
    // With a ramp the ramp-down modifier carries the motion on; a running
    // platter motor stops the record itself.
    m_runOnAfterStop = m_rampEnabled.load(std::memory_order_relaxed) ? false : !m_motorOn;
    setPlaying(false);
    event.accepted = true;
}

void PlaybackModifier::onStopImmediately(const PlaybackEvents::StopImmediately& event)
{
    m_playPending = false;
    m_runOnAfterStop = true;
    setPlaying(false);
    event.accepted = true;
}

void PlaybackModifier::setPlaying(const bool& playing)
{
    if (playing == m_playing)
        return;
    if (playing) {
        m_stack->clearAtEnd();
        m_playing = true;
        m_runOn = false;
    } else {
        m_playing = false;
        m_runOn = m_runOnAfterStop;
    }
    updateSpeed();
}

double PlaybackModifier::tempoSpeed() const
{
    return m_playbackTempo * m_tempoCorrection * m_nudgeFactor / kSecondsPerMinute / m_sampleRate;
}

void PlaybackModifier::updateSpeed()
{
    if (m_held) {
        m_speed = 0.0;
    } else if (isPlaying() || m_runOn) {
        m_speed = m_direction == 1 ? -tempoSpeed() : tempoSpeed();
    } else {
        m_speed = 0.0;
    }
}

void PlaybackModifier::setHeld(const bool& held)
{
    m_held = held;
    updateSpeed();
}

void PlaybackModifier::setDirection(const int& direction, const bool&)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    updateSpeed();
}

void PlaybackModifier::onTempoCorrection(const PlaybackEvents::TempoCorrection& event)
{
    if (!std::isfinite(event.value))
        return;
    m_tempoCorrection = event.value;
    updateSpeed();
}

void PlaybackModifier::onMuteFadeOutStop(const MuteFadeOutEvents::Stop&)
{
    m_runOn = false;
    updateSpeed();
}

void PlaybackModifier::onTriggerQuickCue(const CueEvents::TriggerQuickCue&)
{
    if (!m_runOn)
        return;
    m_runOn = false;
    updateSpeed();
}

void PlaybackModifier::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    setDirection(event.direction, event.bleep);
}

void PlaybackModifier::onOriginalTempoChanged(const BeatGridEvents::OriginalTempoChanged& event)
{
    if (!std::isfinite(event.originalTempo))
        return;
    // A zero original tempo (an unanalysed grid) gives no ratio: the
    // playback tempo then stays and only the original tempo is taken.
    if (m_originalTempo != 0.0 && std::isfinite(event.originalTempo / m_originalTempo))
        m_playbackTempo = m_playbackTempo * (event.originalTempo / m_originalTempo);
    m_originalTempo = event.originalTempo;
    updateSpeed();
}

void PlaybackModifier::onPlaybackTempoChange(const PlaybackEvents::PlaybackTempoChange& event)
{
    // A non-finite speed would carry the position out of every bound: the
    // clamp cannot catch a NaN.
    if (!std::isfinite(event.tempo))
        return;
    m_playbackTempo = event.tempo;
    // A tempo that names the track tempo it plays over brings it along: the
    // new grid's own announcement of that tempo, often queued behind it,
    // must not scale the tempo once more (a track analysed at 124 BPM
    // would play at 124 * 124 / 120).
    if (std::isfinite(event.originalTempo) && event.originalTempo > 0.0)
        m_originalTempo = event.originalTempo;
    updateSpeed();
}

void PlaybackModifier::onScratchStart(const ScratchEvents::Start&)
{
    setHeld(true);
}

void PlaybackModifier::onScratchStop(const ScratchEvents::Stop&)
{
    setHeld(false);
}

void PlaybackModifier::onRampUpStart(const ScratchEvents::RampUpStart&)
{
    setHeld(true);
}

void PlaybackModifier::onRampUpStop(const ScratchEvents::RampUpStop&)
{
    setHeld(false);
}

void PlaybackModifier::onRampDownStart(const ScratchEvents::RampDownStart&)
{
    setHeld(true);
}

void PlaybackModifier::onRampDownStop(const ScratchEvents::RampDownStop&)
{
    setHeld(false);
}

void PlaybackModifier::onMotorStateChange(const MotorStateChangeEvent& event)
{
    m_motorOn = event.value;
}

// IDLE THREAD
void PlaybackModifier::onChangeRampTime(const RampDownEvents::ChangeRampTime& event)
{
    m_rampEnabled.store(std::fabs(event.rampTime) > kNoRampTimeSeconds, std::memory_order_relaxed);
}

void PlaybackModifier::onNudgeStart(const NudgeEvents::Start&)
{
    // The speed is recomputed with the first nudge value.
    m_nudgeFactor = 1.0;
}

void PlaybackModifier::onNudgeStop(const NudgeEvents::Stop&)
{
    m_nudgeFactor = 1.0;
    updateSpeed();
}

void PlaybackModifier::onNudge(const NudgeEvents::Nudge& event)
{
    if (!std::isfinite(event.value))
        return;
    m_nudgeFactor = event.value;
    updateSpeed();
}
