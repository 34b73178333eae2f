#include "Rovuve/TrackData/Modifiers/QuickCueModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"

QuickCueModifier::QuickCueModifier(PositionModifierStack* stack)
    : PlaybackModifier(stack)
    , DeferredJumpMixin(stack)
{
    m_id = QuickCueId;
    subscribeAll<true>();
}

QuickCueModifier::~QuickCueModifier()
{
    subscribeAll<false>();
}

// The inherited handlers already deliver MuteFadeOutEvents::Stop to the
// override below; subscribing it again would only run it twice.
template <bool Add>
void QuickCueModifier::subscribeAll()
{
    m_stack->eventManager().setHandlers<Add>(
        this, &QuickCueModifier::onPlayStateChanged, &QuickCueModifier::onRequestQuickCue,
        &QuickCueModifier::onQuickCueTriggered, &QuickCueModifier::onQuickCueReleased);
}

void QuickCueModifier::jumpTo(double target)
{
    const double offset = target - m_stack->position();
    m_stack->jump(offset, this);
}

// AUDIO THREAD
void QuickCueModifier::process(double& position)
{
    const bool jumpWaiting = isPending();
    if (jumpWaiting) {
        SlipModeModifier* slip = m_stack->slipModeModifier();
        double offset = 0.0;
        if (takeDueJump(slip->slipPosition(), position, offset)) {
            if (!slip->isSlipEnabled()) {
                m_stack->shift(offset, this);
            } else if (m_triggerHeld) {
                setQuickCueHeld(true);
                m_stack->shift(offset, this);
            }
        }
    }
    // The run-on after a release also moves the head until the mute
    // fade-out ends; only then does it return to the release position.
    const bool runningOnToReturn = m_runOn && m_returnPending;
    if (m_quickHeld || m_triggerHeld || jumpWaiting || runningOnToReturn)
        PlaybackModifier::process(position);
}

void QuickCueModifier::reset()
{
    PlaybackModifier::reset();
    resetDeferredJump();
    m_triggerHeld = false;
    m_returnPending = false;
    m_returnTarget = 0.0;
}

void QuickCueModifier::positionJumped(const double& offset, PositionModifierBase* origin)
{
    DeferredJumpMixin::positionJumped(offset, origin);
}

bool QuickCueModifier::jumpsAtOnceWhenStopped()
{
    return noQuickCueHeld();
}

bool QuickCueModifier::noQuickCueHeld() const
{
    return !m_quickHeld;
}

void QuickCueModifier::onPlay(const PlaybackEvents::Play& event)
{
    m_returnPending = false;
    PlaybackModifier::onPlay(event);
}

void QuickCueModifier::onMuteFadeOutStop(const MuteFadeOutEvents::Stop&)
{
    m_runOn = false;
    updateSpeed();
    if (m_returnPending) {
        m_returnPending = false;
        jumpTo(m_returnTarget);
    }
}

void QuickCueModifier::updateSpeed()
{
    if (m_held)
        m_speed = 0.0;
    else if (!PlaybackModifier::m_playing && (m_quickHeld || (m_runOn && m_returnPending)))
        m_speed = tempoSpeed();
    else
        m_speed = 0.0;
}

void QuickCueModifier::sendStateChanged()
{
    CueEvents::StateChanged changed(m_quickHeld);
    m_stack->eventManager().dispatchImmediate(changed);
}

void QuickCueModifier::setQuickCueHeld(bool held)
{
    if (held == m_quickHeld)
        return;
    m_runOn = !held;
    m_quickHeld = held;
    if (!held && !PlaybackModifier::m_playing)
        cancelPendingJump();
    sendStateChanged();
    updateSpeed();
}

void QuickCueModifier::onPlayStateChanged(const PlaybackEvents::PlayStateChanged&)
{
    if (!m_quickHeld)
        return;
    m_quickHeld = false;
    m_runOn = true;
    if (!PlaybackModifier::m_playing)
        cancelPendingJump();
    sendStateChanged();
    updateSpeed();
}

void QuickCueModifier::onRequestQuickCue(const CueEvents::RequestQuickCue& event)
{
    // The answer is written by this one handler and read back by the
    // control once the event has been retired.
    const_cast<CueEvents::RequestQuickCue&>(event).position = m_stack->beatQuantizer().quantize(m_stack->position());
    event.accepted = true;
}

void QuickCueModifier::onQuickCueTriggered(const CueEvents::TriggerQuickCue& event)
{
    m_triggerHeld = true;
    m_returnPending = false;
    if (requestJump(event, event.value))
        return;
    if (!PlaybackModifier::m_playing || m_stack->slipModeModifier()->isSlipEnabled())
        setQuickCueHeld(true);
    jumpTo(event.value);
}

void QuickCueModifier::onQuickCueReleased(const CueEvents::ReleaseQuickCue& event)
{
    m_triggerHeld = false;
    if (!PlaybackModifier::m_playing && !m_held && m_quickHeld && !m_returnPending) {
        m_returnPending = true;
        m_returnTarget = event.value;
    }
    setQuickCueHeld(false);
}
