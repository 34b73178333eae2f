#include "Rovuve/TrackData/Modifiers/ScratchModifier.h"

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

ScratchModifier::ScratchModifier(PositionModifierStack* stack) : PositionModifierBase(stack, ScratchId)
{
    EventManager& events = m_stack->eventManager();
    events.addHandler(this, &ScratchModifier::onStart);
    events.addHandler(this, &ScratchModifier::onStop);
    events.addHandler(this, &ScratchModifier::onStartMovePaused);
    events.addHandler(this, &ScratchModifier::onStopMovePaused);
    events.addHandler(this, &ScratchModifier::onInRampDown);
    events.addHandler(this, &ScratchModifier::onRampUpStart);
    events.addHandler(this, &ScratchModifier::onRampUpStop);
    events.addHandler(this, &ScratchModifier::onRampDownStart);
    events.addHandler(this, &ScratchModifier::onRampDownStop);
    events.addHandler(this, &ScratchModifier::onOriginalTempoChanged);
}

ScratchModifier::~ScratchModifier()
{
    EventManager& events = m_stack->eventManager();
    events.removeHandler(this, &ScratchModifier::onStart);
    events.removeHandler(this, &ScratchModifier::onStop);
    events.removeHandler(this, &ScratchModifier::onStartMovePaused);
    events.removeHandler(this, &ScratchModifier::onStopMovePaused);
    events.removeHandler(this, &ScratchModifier::onInRampDown);
    events.removeHandler(this, &ScratchModifier::onRampUpStart);
    events.removeHandler(this, &ScratchModifier::onRampUpStop);
    events.removeHandler(this, &ScratchModifier::onRampDownStart);
    events.removeHandler(this, &ScratchModifier::onRampDownStop);
    events.removeHandler(this, &ScratchModifier::onOriginalTempoChanged);
}

// AUDIO THREAD
void ScratchModifier::setBuffer(const double* values, unsigned int count)
{
    m_bufferIndex = 0;
    m_bufferLength = count;
    m_buffer.store(values, std::memory_order_relaxed);
}

// AUDIO THREAD
void ScratchModifier::setLastPosition(double position)
{
    m_lastPosition = position;
}

// AUDIO THREAD
void ScratchModifier::process(double& position)
{
    if (m_scratchActive || m_movePaused) {
        if (const double* buffer = m_buffer.load(std::memory_order_relaxed)) {
            // The block's values are used up: the rest of the block neither
            // moves nor counts as movement.
            if (m_bufferIndex >= m_bufferLength)
                return;
            const double degrees = buffer[m_bufferIndex++];
            const double beatsPerDegree = m_originalTempo / 60.0 * kSecondsPerTurn / kDegreesPerTurn;
            double moved = position + degrees * beatsPerDegree;
            if (moved > m_stack->maxPosition())
                moved = m_stack->maxPosition();
            else if (moved < m_stack->minPosition())
                moved = m_stack->minPosition();
            position = moved;
        }
    }
    (this->*m_detect)(position);
    m_lastPosition = position;
}

// AUDIO THREAD
void ScratchModifier::reset()
{
    m_bufferIndex = 0;
    m_buffer.store(nullptr, std::memory_order_relaxed);
    m_bufferLength = 0;
    m_reverse = false;
    m_lastPosition = 0.0;
    m_detect = &ScratchModifier::detectForward;
    m_scratchActive = false;
    m_movePaused = false;
    m_inRampDown = false;
}

void ScratchModifier::detectForward(double position)
{
    if (m_lastPosition > position) {
        m_reverse = true;
        m_detect = &ScratchModifier::detectReverse;
        announceDirection(1);
    }
}

void ScratchModifier::detectReverse(double position)
{
    if (m_lastPosition < position) {
        m_reverse = false;
        m_detect = &ScratchModifier::detectForward;
        announceDirection(0);
    }
}

void ScratchModifier::announceDirection(int value)
{
    ScratchEvents::DirectionChange event;
    event.value = value;
    m_stack->eventManager().dispatchImmediate(event);
}

void ScratchModifier::onStart(const ScratchEvents::Start&)
{
    m_scratchActive = true;
}

void ScratchModifier::onStop(const ScratchEvents::Stop&)
{
    m_scratchActive = false;
    m_buffer.store(nullptr, std::memory_order_relaxed);
}

void ScratchModifier::onStartMovePaused(const ScratchEvents::StartMovePaused&)
{
    // A deck that is still ramping down is not paused yet.
    if (!m_movePaused && !m_inRampDown)
        m_movePaused = true;
}

void ScratchModifier::onStopMovePaused(const ScratchEvents::StopMovePaused&)
{
    m_movePaused = false;
}

void ScratchModifier::onInRampDown(const RampDownEvents::InRampDown& event)
{
    m_inRampDown = event.value;
}

void ScratchModifier::onRampUpStart(const ScratchEvents::RampUpStart&)
{
    m_scratchActive = true;
}

void ScratchModifier::onRampUpStop(const ScratchEvents::RampUpStop&)
{
    m_scratchActive = false;
    m_buffer.store(nullptr, std::memory_order_relaxed);
}

void ScratchModifier::onRampDownStart(const ScratchEvents::RampDownStart&)
{
    m_scratchActive = true;
}

void ScratchModifier::onRampDownStop(const ScratchEvents::RampDownStop&)
{
    m_scratchActive = false;
    m_buffer.store(nullptr, std::memory_order_relaxed);
}

void ScratchModifier::onOriginalTempoChanged(const BeatGridEvents::OriginalTempoChanged& event)
{
    m_originalTempo = event.originalTempo;
}
