#include "Rovuve/TrackData/Modifiers/InstantDoubleModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

InstantDoubleModifier::InstantDoubleModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, InstantDoubleId)
{
    m_stack->eventManager().addHandler(this, &InstantDoubleModifier::onJump);
}

InstantDoubleModifier::~InstantDoubleModifier()
{
    m_stack->eventManager().removeHandler(this, &InstantDoubleModifier::onJump);
}

// AUDIO THREAD
void InstantDoubleModifier::process(double&)
{
}

// AUDIO THREAD: the stack clamps the target to its bounds and ignores a
// non-finite one.
void InstantDoubleModifier::onJump(const InstantDoubleEvents::Jump& event)
{
    m_stack->jump(event.value - m_stack->position(), this);
}
