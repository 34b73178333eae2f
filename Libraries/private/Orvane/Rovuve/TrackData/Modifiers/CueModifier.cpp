#include "Rovuve/TrackData/Modifiers/CueModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

CueModifier::CueModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, CueId)
{
    subscribeAll<true>();
}

CueModifier::~CueModifier()
{
    subscribeAll<false>();
}

template <bool Add>
void CueModifier::subscribeAll()
{
    m_stack->eventManager().setHandlers<Add>(
        this, &CueModifier::onRequestCue, &CueModifier::onTriggerCue, &CueModifier::onPlayStutter,
        &CueModifier::onMuteFadeOutStop, &CueModifier::onPlayStateChanged);
}

void CueModifier::jumpTo(double target)
{
    double offset = target - m_stack->position();
    m_stack->jump(offset, this);
}

void CueModifier::onRequestCue(const CueEvents::RequestCue& e)
{
    // The request's answer is written by its one handler and read back by
    // the control once the event has been retired.
    auto& request = const_cast<CueEvents::RequestCue&>(e);
    if (m_pending) {
        request.position = m_target;
        return;
    }
    const double q = m_stack->beatQuantizer().quantize(m_stack->position());
    TimeStretchingEvents::CreatePreBufferAt prebuffer;
    prebuffer.beatPosition = q;
    prebuffer.purpose = kCuePrefetchHead;
    m_stack->eventManager().dispatchDeferred(prebuffer);
    request.position = q;
}

void CueModifier::onTriggerCue(const CueEvents::TriggerCue& e)
{
    if (m_pending)
        return;
    // Both false: the play state has not changed since the last fade-out
    // ended, so nothing is audible to cut.
    if (m_playing == m_stopping) {
        jumpTo(e.value);
        return;
    }
    m_target = e.value;
    m_pending = true;
}

void CueModifier::onMuteFadeOutStop(const MuteFadeOutEvents::Stop&)
{
    m_stopping = false;
    if (m_pending) {
        m_pending = false;
        jumpTo(m_target);
    }
}

void CueModifier::onPlayStutter(const CueEvents::PlayStutter& e)
{
    jumpTo(e.value);
}

void CueModifier::onPlayStateChanged(const PlaybackEvents::PlayStateChanged& e)
{
    m_pending = false;
    m_playing = e.playing;
    m_stopping = !e.playing;
}

void CueModifier::reset()
{
    m_target = 0.0;
    m_pending = m_playing = m_stopping = false;
}
