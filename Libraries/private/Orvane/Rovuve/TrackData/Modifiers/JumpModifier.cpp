#include "Rovuve/TrackData/Modifiers/JumpModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

#include <cmath>

JumpModifier::JumpModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, JumpId)
{
    EventManager& events = m_stack->eventManager();
    events.addHandler(this, &JumpModifier::onJump);
    events.addHandler(this, &JumpModifier::onJumpByBeats);
    events.addHandler(this, &JumpModifier::onTransportRunningChanged);
}

JumpModifier::~JumpModifier()
{
    EventManager& events = m_stack->eventManager();
    events.removeHandler(this, &JumpModifier::onJump);
    events.removeHandler(this, &JumpModifier::onJumpByBeats);
    events.removeHandler(this, &JumpModifier::onTransportRunningChanged);
}

// AUDIO THREAD
void JumpModifier::process(double&)
{
}

void JumpModifier::reset()
{
    m_beatsToJump = 0.0;
    m_transportRunning = false;
    m_jumpRequested = false;
}

void JumpModifier::clearRequestedJump()
{
    m_jumpRequested = false;
    m_beatsToJump = 0.0;
}

double JumpModifier::beatJumpLanding(const BeatGrid* grid, double position, double beats)
{
    const double target = position + beats;
    if (!grid)
        return target;
    try {
        const double firstFrame = grid->sampleToBeat(0.0);
        return target < firstFrame ? firstFrame : target;
    } catch (const boost::numeric::bad_numeric_cast&) {
        // Frame 0 lies beyond the 64-bit beats of this grid: nothing to clamp to.
        return target;
    }
}

// AUDIO THREAD
double JumpModifier::beatJumpTarget(double position) const
{
    return beatJumpLanding(m_stack->beatGrid().get(), position, m_beatsToJump);
}

void JumpModifier::onJump(const JumpEvents::Jump& event)
{
    const double offset = event.value - m_stack->position();
    m_stack->jump(offset, this);
}

void JumpModifier::onJumpByBeats(const JumpEvents::JumpByBeats& event)
{
    // A non-finite request would poison every later beat jump's sum.
    if (!std::isfinite(event.value))
        return;
    m_beatsToJump += event.value;
    m_jumpRequested = true;
}

void JumpModifier::onTransportRunningChanged(const SyncEvents::TransportRunningChanged& event)
{
    m_transportRunning = event.value;
}
