#include "Rovuve/Transport/ScratchControlBase.h"

#include <stdexcept>

namespace {

bool isHeld(int state)
{
    return state == ScratchControlBase::ScratchHeld || state == ScratchControlBase::ScratchHeldAlt;
}

} // namespace

ScratchControl::ScratchControl(kiv::refptr<ScratchReceiver> receiver)
    : m_receiver(std::move(receiver))
{
}

ScratchControl::~ScratchControl() = default;

void ScratchControl::releaseReceiver(ScratchControlBase* control)
{
    if (!control || control != m_active.get())
        return;
    const int state = control->m_platterState;
    if (state == ScratchControlBase::Nudging || state == ScratchControlBase::MovingPaused ||
        state == ScratchControlBase::Scratching)
        throw std::logic_error("Releasing the Scratch Connection while still in action");
    control->m_receiver.reset();
    m_active.reset();
}

ScratchControlBase::ScratchControlBase(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                                       ScratchControl* owner)
    : RefcountedStateNode(parent, name, std::move(map))
    , m_owner(owner)
{
}

ScratchControlBase::~ScratchControlBase()
{
    m_receiver.reset();
}

bool ScratchControlBase::acquireReceiver()
{
    if (m_receiver)
        return true;
    if (!m_owner || (m_owner->m_active && m_owner->m_active.get() != this))
        return false;
    m_receiver = m_owner->m_receiver;
    m_owner->m_active = kiv::refptr<ScratchControlBase>(this);
    return bool(m_receiver);
}

void ScratchControlBase::handlePlatterState(int newState)
{
    const int old = m_platterState;
    if (newState == old || !m_receiver)
        return;
    // The receiver may be given back below; keep it for the whole step.
    const kiv::refptr<ScratchReceiver> receiver = m_receiver;

    if (old == Scratching) {
        if (isHeld(newState)) {
            m_platterState = newState;
            return;
        }
        // A scratch is only ended by letting go; any other move waits.
        if (newState != Idle)
            return;
        receiver->stopScratch();
    } else if (isHeld(old) && newState == Scratching) {
        m_platterState = Scratching;
        return;
    } else {
        leave(*receiver, old);
    }

    if (newState == Nudging && (old == Coasting || old == CoastingAlt)) {
        m_platterState = Nudging;
        return;
    }
    enter(*receiver, newState);
    m_platterState = newState;

    if (newState == Idle) {
        if (m_owner && m_owner->m_active.get() == this) {
            m_receiver.reset();
            m_owner->m_active.reset();
        }
        onIdle();
    }
}

void ScratchControlBase::leave(ScratchReceiver& receiver, int state)
{
    switch (state) {
    case Nudging: receiver.stopNudge(); return;
    case MovingPaused: receiver.stopMovePaused(); return;
    case PhaseMove: receiver.endPhaseMove(); return;
    case LoopInMove: receiver.endLoopInMove(); return;
    case LoopOutMove: receiver.endLoopOutMove(); return;
    case ScratchHeld:
    case ScratchHeldAlt: receiver.stopScratch(); return;
    case RampingUp: receiver.stopRampUp(); return;
    case RampingDown: receiver.stopRampDown(); return;
    default: return;
    }
}

void ScratchControlBase::enter(ScratchReceiver& receiver, int state)
{
    switch (state) {
    case Nudging: receiver.startNudge(); return;
    case MovingPaused: receiver.startMovePaused(); return;
    case PhaseMove: receiver.beginPhaseMove(); return;
    case LoopInMove: receiver.beginLoopInMove(); return;
    case LoopOutMove: receiver.beginLoopOutMove(); return;
    case Scratching: receiver.startScratch(); return;
    case RampingUp: receiver.startRampUp(); return;
    case RampingDown: receiver.startRampDown(); return;
    default: return;
    }
}

void ScratchControlBase::reset()
{
    m_motionTimeMs = 0.0f;
    m_platterPosition = 0.0;
    m_previousPlatterPosition = 0.0;
    m_platterSpeed = 0.0;
    m_platterAcceleration = 0.0;
    handlePlatterState(Idle);
}

void ScratchControlBase::setSampleRate(float rate)
{
    if (!(rate > 0.0f))
        return;
    m_sampleRate = rate;
    m_sampleTime = 1.0f / rate;
}

// AUDIO THREAD
void ScratchControlBase::process(unsigned frames)
{
    if (frames == 0)
        return;
    m_platterSpeed = (m_platterPosition - m_previousPlatterPosition) / double(frames) * double(m_sampleRate) * 60.0 / 360.0;
    m_previousPlatterPosition = m_platterPosition;
}
