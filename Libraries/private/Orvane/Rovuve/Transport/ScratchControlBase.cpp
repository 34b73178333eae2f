#include "Rovuve/Transport/ScratchControlBase.h"

#include <stdexcept>

namespace {

bool isHeld(int state)
{
    return state == ScratchControlBase::ScratchHeld || state == ScratchControlBase::ScratchHeldAlt;
}

} // namespace

ScratchControl::ScratchControl(kiv::refptr<ScratchReceiver> receiver)
{
    setReceiver(std::move(receiver));
}

ScratchControl::~ScratchControl() = default;

void ScratchControl::setReceiver(kiv::refptr<ScratchReceiver> receiver)
{
    m_deck.store(receiver.get(), std::memory_order_release);
    m_receiver = std::move(receiver);
}

bool ScratchControl::giveBack(ScratchControlBase* control)
{
    ScratchControlBase* expected = control;
    return control && m_active.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void ScratchControl::releaseReceiver(ScratchControlBase* control)
{
    if (!control || control != activeControl())
        return;
    const int state = control->platterState();
    if (state == ScratchControlBase::Nudging || state == ScratchControlBase::MovingPaused ||
        state == ScratchControlBase::Scratching)
        throw std::logic_error("Releasing the Scratch Connection while still in action");
    giveBack(control);
}

ScratchControlBase::ScratchControlBase(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                                       ScratchControl* owner)
    : RefcountedStateNode(parent, name, std::move(map))
    , m_owner(owner)
{
}

// The owner may be gone before its controls (it keeps them alive only while
// the deck can run), so the destructor does not reach for it.
ScratchControlBase::~ScratchControlBase() = default;

// Any thread, lock-free.
bool ScratchControlBase::acquireReceiver()
{
    if (!m_owner || !m_owner->m_deck.load(std::memory_order_acquire))
        return false;
    ScratchControlBase* expected = nullptr;
    if (m_owner->m_active.compare_exchange_strong(expected, this, std::memory_order_acq_rel))
        return true;
    return expected == this;
}

void ScratchControlBase::handlePlatterState(int newState)
{
    const int old = platterState();
    // The receiver may be given back below; the owner keeps it alive.
    ScratchReceiver* const receiver = heldReceiver();
    if (newState == old || !receiver)
        return;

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
        if (m_owner)
            m_owner->giveBack(this);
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
