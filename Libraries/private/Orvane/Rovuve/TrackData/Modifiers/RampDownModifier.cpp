#include "Rovuve/TrackData/Modifiers/RampDownModifier.h"

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

namespace {
bool keepsRamp(const PositionModifierBase* origin)
{
    if (!origin)
        return false;
    switch (origin->id()) {
    case PositionModifierBase::SlipModeId:
    case PositionModifierBase::SlicerId:
    case PositionModifierBase::LoopRollId:
    case PositionModifierBase::LoopId:
        return true;
    default:
        return false;
    }
}
} // namespace

RampDownModifier::RampDownModifier(PositionModifierStack* stack) : PositionModifierBase(stack, RampDownId)
{
    EventManager& events = m_stack->eventManager();
    events.addDeferredHandler(this, &RampDownModifier::onChangeRampTime);
    events.addHandler(this, &RampDownModifier::onSeekStop);
    events.addHandler(this, &RampDownModifier::onScratchStart);
    events.addHandler(this, &RampDownModifier::onScratchStop);
    events.addHandler(this, &RampDownModifier::onPlayStateChanged);
    events.addHandler(this, &RampDownModifier::onTriggerCue);
    events.addHandler(this, &RampDownModifier::onPlaybackTempoChange);
    events.addHandler(this, &RampDownModifier::onDirectionChange);
    events.addHandler(this, &RampDownModifier::onCueStateChanged);
    events.addHandler(this, &RampDownModifier::onRampDownStart);
    events.addHandler(this, &RampDownModifier::onRampDownStop);
}

RampDownModifier::~RampDownModifier()
{
    EventManager& events = m_stack->eventManager();
    events.removeDeferredHandler(this, &RampDownModifier::onChangeRampTime);
    events.removeHandler(this, &RampDownModifier::onSeekStop);
    events.removeHandler(this, &RampDownModifier::onScratchStart);
    events.removeHandler(this, &RampDownModifier::onScratchStop);
    events.removeHandler(this, &RampDownModifier::onPlayStateChanged);
    events.removeHandler(this, &RampDownModifier::onTriggerCue);
    events.removeHandler(this, &RampDownModifier::onPlaybackTempoChange);
    events.removeHandler(this, &RampDownModifier::onDirectionChange);
    events.removeHandler(this, &RampDownModifier::onCueStateChanged);
    events.removeHandler(this, &RampDownModifier::onRampDownStart);
    events.removeHandler(this, &RampDownModifier::onRampDownStop);
}

// AUDIO THREAD
void RampDownModifier::process(double& position)
{
    if (m_rampTimeChanged.load(std::memory_order_acquire))
        takeNewRampTime();

    const double p = position;
    if (m_playing || m_scratching || m_cueing) {
        m_advance = p - m_lastPosition;
        const double rampTime = m_rampTime.load(std::memory_order_relaxed);
        if (rampTime == 0.0) {
            m_advance = 0.0;
            m_decrement = 0.0;
        } else {
            m_decrement = m_advance / (rampTime * m_stack->sampleRate());
        }
        announce(m_platterRampDown);
        m_lastPosition = p;
        return;
    }

    double q;
    bool inRampDown;
    if (m_decrement == 0.0) {
        m_advance = 0.0;
        q = clampToStack(p);
        inRampDown = m_platterRampDown;
    } else {
        m_advance -= m_decrement;
        // The advance falls towards zero from either side and stops there.
        if (m_decrement > 0.0 ? m_advance < 0.0 : m_advance > 0.0)
            m_advance = 0.0;
        q = clampToStack(p + m_advance);
        inRampDown = m_advance != 0.0 ? true : m_platterRampDown;
    }
    announce(inRampDown);
    position = q;
    m_lastPosition = q;
}

// AUDIO THREAD
void RampDownModifier::reset()
{
    m_lastPosition = 0.0;
    m_advance = 0.0;
    m_decrement = 0.0;
    m_tempo = 120.0;
    m_scratching = false;
    m_playing = false;
    m_direction = 0;
    m_reportedInRampDown = false;
    m_cueing = false;
    m_platterRampDown = false;
}

// AUDIO THREAD
void RampDownModifier::positionJumped(const double&, const double& newPosition, PositionModifierBase* origin)
{
    m_lastPosition = newPosition;
    if (keepsRamp(origin))
        return;
    m_decrement = 0.0;
    announce(m_platterRampDown);
}

void RampDownModifier::onChangeRampTime(const RampDownEvents::ChangeRampTime& event)
{
    m_rampTime.store(event.rampTime, std::memory_order_relaxed);
    m_rampTimeChanged.store(true, std::memory_order_release);
}

// AUDIO THREAD: a ramp in progress falls to zero over the new time from
// where it stands.
void RampDownModifier::takeNewRampTime()
{
    m_rampTimeChanged.store(false, std::memory_order_relaxed);
    if (m_decrement == 0.0)
        return;
    const double rampTime = m_rampTime.load(std::memory_order_relaxed);
    // A zero time ends the ramp at once; dividing by it would turn an
    // advance that already reached zero into NaN positions.
    m_decrement = rampTime > 0.0 ? m_advance / (rampTime * m_stack->sampleRate()) : 0.0;
}

void RampDownModifier::onSeekStop(const SeekEvents::SeekStop&)
{
    m_decrement = 0.0;
    announce(m_platterRampDown);
}

void RampDownModifier::onScratchStart(const ScratchEvents::Start&)
{
    m_scratching = true;
}

void RampDownModifier::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
    m_decrement = 0.0;
    announce(m_platterRampDown);
}

void RampDownModifier::onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event)
{
    m_playing = event.playing;
}

void RampDownModifier::onTriggerCue(const CueEvents::TriggerCue&)
{
    if (m_reportedInRampDown)
        return;
    m_decrement = 0.0;
    if (m_platterRampDown)
        announce(true);
}

void RampDownModifier::onPlaybackTempoChange(const PlaybackEvents::PlaybackTempoChange& event)
{
    const double tempo = event.tempo;
    if (tempo != 0.0 && m_tempo != 0.0) {
        const double ratio = tempo / m_tempo;
        m_advance *= ratio;
        m_decrement *= ratio;
    } else {
        m_decrement = 0.0;
    }
    m_tempo = tempo;
}

void RampDownModifier::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    if (event.direction == m_direction)
        return;
    m_direction = event.direction;
    m_advance = -m_advance;
    m_decrement = -m_decrement;
}

void RampDownModifier::onCueStateChanged(const CueEvents::StateChanged& event)
{
    if (event.value == m_cueing)
        return;
    m_cueing = event.value;
    if (!m_cueing) {
        m_decrement = 0.0;
        announce(m_platterRampDown);
    }
}

void RampDownModifier::onRampDownStart(const ScratchEvents::RampDownStart&)
{
    m_platterRampDown = true;
    announce(true);
}

void RampDownModifier::onRampDownStop(const ScratchEvents::RampDownStop&)
{
    m_platterRampDown = false;
    announce(false);
}

// AUDIO THREAD: delivered at once, built on this stack frame.
void RampDownModifier::announce(bool inRampDown)
{
    if (inRampDown == m_reportedInRampDown)
        return;
    m_reportedInRampDown = inRampDown;
    RampDownEvents::InRampDown event(inRampDown);
    m_stack->eventManager().dispatchImmediate(event);
}

double RampDownModifier::clampToStack(double position) const
{
    if (position > m_stack->maxPosition())
        return m_stack->maxPosition();
    if (position < m_stack->minPosition())
        return m_stack->minPosition();
    return position;
}
