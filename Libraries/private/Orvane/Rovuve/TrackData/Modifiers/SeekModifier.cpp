#include "Rovuve/TrackData/Modifiers/SeekModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

namespace {
constexpr double kSeekSecondsPerMinute = 60.0;
constexpr double kSeekJumpBeats = 1.0;
} // namespace

SeekModifier::SeekModifier(PositionModifierStack* stack)
    : PlaybackModifier(stack)
{
    m_id = SeekId;
    EventManager& events = m_stack->eventManager();
    events.addHandler(this, &SeekModifier::onForwardStart);
    events.addHandler(this, &SeekModifier::onForwardStop);
    events.addHandler(this, &SeekModifier::onBackwardStart);
    events.addHandler(this, &SeekModifier::onBackwardStop);
    events.addHandler(this, &SeekModifier::onSeekDirectionChange);
}

SeekModifier::~SeekModifier()
{
    EventManager& events = m_stack->eventManager();
    events.removeHandler(this, &SeekModifier::onForwardStart);
    events.removeHandler(this, &SeekModifier::onForwardStop);
    events.removeHandler(this, &SeekModifier::onBackwardStart);
    events.removeHandler(this, &SeekModifier::onBackwardStop);
    events.removeHandler(this, &SeekModifier::onSeekDirectionChange);
}

// AUDIO THREAD
void SeekModifier::process(double& position)
{
    double offset = 0.0;
    if (m_seekForward)
        offset = kSeekJumpBeats;
    else if (m_seekBackward)
        offset = -kSeekJumpBeats;
    else
        return;
    --m_framesToNextJump;
    if (m_framesToNextJump < 0) {
        m_stack->shift(offset, this);
        m_framesToNextJump = static_cast<int>(m_stack->sampleRate() * kJumpIntervalSeconds);
    }
    PlaybackModifier::process(position);
}

void SeekModifier::updateSpeed()
{
    // While the deck plays the main head moves it; only a paused deck lets
    // the search be heard between the jumps.
    if (m_held || isPlaying() || !(m_seekForward || m_seekBackward)) {
        m_speed = 0.0;
        return;
    }
    const double sign = m_seekDirection == 1 ? -1.0 : 1.0;
    m_speed = m_playbackTempo * m_tempoCorrection * m_nudgeFactor * sign / (m_sampleRate * kSeekSecondsPerMinute);
}

void SeekModifier::reset()
{
    PlaybackModifier::reset();
    m_seekForward = false;
    m_seekBackward = false;
    m_seekDirection = 0;
    m_framesToNextJump = 0;
}

void SeekModifier::onForwardStart(const SeekEvents::ForwardStart&)
{
    m_seekForward = true;
    updateSpeed();
    SeekEvents::SeekStart started;
    m_stack->eventManager().dispatchImmediate(started);
}

void SeekModifier::onForwardStop(const SeekEvents::ForwardStop&)
{
    m_framesToNextJump = 0;
    m_seekForward = false;
    updateSpeed();
    SeekEvents::SeekStop stopped;
    m_stack->eventManager().dispatchImmediate(stopped);
}

void SeekModifier::onBackwardStart(const SeekEvents::BackwardStart&)
{
    m_seekBackward = true;
    updateSpeed();
    SeekEvents::SeekStart started;
    m_stack->eventManager().dispatchImmediate(started);
}

void SeekModifier::onBackwardStop(const SeekEvents::BackwardStop&)
{
    m_framesToNextJump = 0;
    m_seekBackward = false;
    updateSpeed();
    SeekEvents::SeekStop stopped;
    m_stack->eventManager().dispatchImmediate(stopped);
}

void SeekModifier::onSeekDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    m_seekDirection = event.direction;
}
