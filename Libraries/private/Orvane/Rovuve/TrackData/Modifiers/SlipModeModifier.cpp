#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

namespace {
constexpr double kSlipSecondsPerMinute = 60.0;
} // namespace

SlipModeModifier::SlipModeModifier(PositionModifierStack* stack)
    : PlaybackModifier(stack)
{
    m_id = SlipModeId;
    EventManager& events = m_stack->eventManager();
    events.addHandler(this, &SlipModeModifier::onActiveChange);
    events.addHandler(this, &SlipModeModifier::onLoopRollActiveChanged);
    events.addHandler(this, &SlipModeModifier::onCueStateChanged);
    events.addHandler(this, &SlipModeModifier::onOffsetSlipModePosition);
    events.addHandler(this, &SlipModeModifier::onLoopChanged);
    events.addHandler(this, &SlipModeModifier::onSlicerLoopChanged);
    events.addHandler(this, &SlipModeModifier::onActiveSliceLoopChanged);
    events.addHandler(this, &SlipModeModifier::onSlicerDeactivate);
    events.addHandler(this, &SlipModeModifier::onReleaseCue);
    events.addHandler(this, &SlipModeModifier::onSlipModeEnd);
    events.addHandler(this, &SlipModeModifier::onSlicerFixed);
}

SlipModeModifier::~SlipModeModifier()
{
    EventManager& events = m_stack->eventManager();
    events.removeHandler(this, &SlipModeModifier::onActiveChange);
    events.removeHandler(this, &SlipModeModifier::onLoopRollActiveChanged);
    events.removeHandler(this, &SlipModeModifier::onCueStateChanged);
    events.removeHandler(this, &SlipModeModifier::onOffsetSlipModePosition);
    events.removeHandler(this, &SlipModeModifier::onLoopChanged);
    events.removeHandler(this, &SlipModeModifier::onSlicerLoopChanged);
    events.removeHandler(this, &SlipModeModifier::onActiveSliceLoopChanged);
    events.removeHandler(this, &SlipModeModifier::onSlicerDeactivate);
    events.removeHandler(this, &SlipModeModifier::onReleaseCue);
    events.removeHandler(this, &SlipModeModifier::onSlipModeEnd);
    events.removeHandler(this, &SlipModeModifier::onSlicerFixed);
}

void SlipModeModifier::setSlipPosition(double position)
{
    m_slipPosition = position;
    m_publishedSlipPosition.store(position, std::memory_order_relaxed);
}

void SlipModeModifier::setInAction(bool inAction)
{
    m_inAction = inAction;
    m_publishedInAction.store(inAction, std::memory_order_relaxed);
}

// AUDIO THREAD
void SlipModeModifier::process(double& position)
{
    resolvePendingStart(position);
    if (!m_inAction) {
        setSlipPosition(position);
    } else {
        if (m_skipNextStep) {
            m_skipNextStep = false;
            return;
        }
        double s = m_slipPosition + m_speed;
        if (s > m_stack->maxPosition())
            s = m_stack->maxPosition();
        else if (s < m_stack->minPosition())
            s = m_stack->minPosition();
        double wrapped = s;
        if (m_loopRegion.wrap(wrapped, m_direction) && wrapped != s) {
            setSlipPosition(wrapped);
            SlipModeEvents::LoopJumpEvent jumped;
            jumped.offset = wrapped - s;
            jumped.position = wrapped;
            m_stack->eventManager().dispatchImmediate(jumped);
        } else {
            setSlipPosition(wrapped);
        }
    }
    if (m_followSlicerLoop) {
        double slip = m_slipPosition;
        m_slicerRegion.wrap(slip, m_direction);
        setSlipPosition(slip);
    }
}

void SlipModeModifier::updateInAction()
{
    bool action = false;
    if (m_rollActive || m_sliceLoopActive || m_bleepActive)
        action = m_playing || (m_slipEnabled && m_runningWhilePaused);
    else
        action = m_slipEnabled && (m_playing ? (m_cueHeld || m_held) : m_runningWhilePaused);
    if (action == m_inAction)
        return;
    if (m_inAction) {
        // Leaving: the audible head returns to where the track would be.
        double slip = m_slipPosition;
        if (slip > m_stack->maxPosition())
            slip = m_stack->maxPosition();
        else if (slip < m_stack->minPosition())
            slip = m_stack->minPosition();
        setSlipPosition(slip);
        m_stack->shift(slip - m_stack->position(), this);
    }
    setInAction(action);
    SlipModeEvents::InActionChanged changed(action);
    m_stack->eventManager().dispatchImmediate(changed);
}

void SlipModeModifier::updatePause()
{
    const bool paused = m_slipEnabled && !m_playing && m_runningWhilePaused;
    if (paused == m_reportedPause)
        return;
    SlipModeEvents::SlipModePause pause(paused);
    m_stack->eventManager().dispatchImmediate(pause);
    m_reportedPause = paused;
}

void SlipModeModifier::stopRunning()
{
    if (!m_runningWhilePaused)
        return;
    m_runningWhilePaused = false;
    updateSpeed();
    updatePause();
    updateInAction();
}

void SlipModeModifier::setPlaying(const bool& playing)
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
    if (m_playing)
        m_runningWhilePaused = true;
    updateInAction();
    updatePause();
}

void SlipModeModifier::updateSpeed()
{
    // Unlike the audible head it ignores holds and the run-on: the slip head
    // keeps the tempo while the deck is scratched or held.
    if (m_playing || m_runningWhilePaused) {
        const double tempo = m_direction == 1 ? -m_playbackTempo : m_playbackTempo;
        m_speed = tempo * m_tempoCorrection * m_nudgeFactor / (m_sampleRate * kSlipSecondsPerMinute);
    } else {
        m_speed = 0.0;
    }
}

void SlipModeModifier::setHeld(const bool& held)
{
    m_held = held;
    updateSpeed();
    updateInAction();
}

void SlipModeModifier::setDirection(const int& direction, const bool& bleep)
{
    if (bleep) {
        // A bleep plays the audible head backward; the slip head keeps going.
        const bool bleeping = direction != 0;
        if (bleeping != m_bleepActive) {
            m_bleepActive = bleeping;
            updateInAction();
        }
    } else if (direction != m_direction) {
        m_direction = direction;
        updateSpeed();
    }
    m_loopRegion.updateState(m_direction, m_slipPosition);
}

double SlipModeModifier::positionJumped(const double&, const double& newPosition, PositionModifierBase* origin,
                                        double)
{
    const int originId = origin ? origin->id() : -1;
    if (originId == CueId || originId == JumpId) {
        setSlipPosition(newPosition);
        m_skipNextStep = true;
    } else if (originId == QuickCueId && !m_playing && !m_runningWhilePaused) {
        setSlipPosition(newPosition);
    }
    m_loopRegion.updateState(m_direction, m_slipPosition);
    m_slicerRegion.updateState(m_direction, m_slipPosition);
    return m_slipPosition;
}

void SlipModeModifier::positionShifted(const double& offset, const double&, PositionModifierBase* origin)
{
    const int originId = origin ? origin->id() : -1;
    if (originId == SlipModeId || originId == SlicerId)
        return;
    // A sync correction moves the track under both heads; a loop roll's wrap
    // never moves the slip head; other shifts move it while it follows.
    if (originId == SyncId || (originId != LoopRollId && !m_inAction))
        setSlipPosition(m_slipPosition + offset);
    m_loopRegion.updateState(m_direction, m_slipPosition);
    m_slicerRegion.updateState(m_direction, m_slipPosition);
}

// IDLE THREAD
void SlipModeModifier::idle()
{
    const bool inAction = publishedInAction();
    if (inAction != m_reportedInAction) {
        SlipModeEvents::InActionChanged changed(inAction);
        m_stack->eventManager().dispatchDeferred(changed);
        m_reportedInAction = inAction;
    }
    const double slip = publishedSlipPosition();
    if (slip != m_reportedSlipPosition) {
        SlipModeEvents::BeatChanged changed(slip);
        m_stack->eventManager().dispatchDeferred(changed);
        m_reportedSlipPosition = slip;
    }
}

void SlipModeModifier::reset()
{
    m_tempoCorrection = 1.0;
    m_nudgeFactor = 1.0;
    m_runningWhilePaused = false;
    m_bleepActive = false;
    m_cueHeld = false;
    m_rollActive = false;
    m_sliceLoopActive = false;
    setInAction(false);
    m_playPending = false;
    m_skipNextStep = false;
    m_held = false;
    m_playing = false;
    m_runOn = false;
    m_direction = 0;
    m_speed = 0.0;
    setSlipPosition(0.0);
    m_loopRegion = kivDj::LoopRegion();
    m_slicerRegion = kivDj::LoopRegion();
    m_followSlicerLoop = false;
    updatePause();
}

void SlipModeModifier::onActiveChange(const SlipModeEvents::ActiveChangeEvent& event)
{
    m_slipEnabled = event.value;
    if (!m_slipEnabled)
        setSlipPosition(m_stack->position());
    const bool running = m_slipEnabled && m_playing;
    if (running == m_runningWhilePaused)
        return;
    m_runningWhilePaused = running;
    updateSpeed();
    updatePause();
    updateInAction();
}

void SlipModeModifier::onLoopRollActiveChanged(const LoopRollEvents::ActiveChanged& event)
{
    m_rollActive = event.active;
    updateInAction();
}

void SlipModeModifier::onCueStateChanged(const CueEvents::StateChanged& event)
{
    m_cueHeld = event.value;
    updateInAction();
}

void SlipModeModifier::onOffsetSlipModePosition(const SlipModeEvents::OffsetSlipModePosition& event)
{
    setSlipPosition(m_slipPosition + event.value);
}

void SlipModeModifier::onLoopChanged(const LoopEvents::LoopChanged& event)
{
    m_loopRegion = event.loop;
    m_loopRegion.updateState(m_direction, m_slipPosition);
}

void SlipModeModifier::onSlicerLoopChanged(const SlicerEvents::LoopChanged& event)
{
    m_slicerRegion = event.loop;
}

void SlipModeModifier::onActiveSliceLoopChanged(const SlicerEvents::ActiveSliceLoopChanged& event)
{
    m_sliceLoopActive = event.loop.active;
    updateInAction();
}

void SlipModeModifier::onSlicerDeactivate(const SlicerEvents::Deactivate&)
{
    m_sliceLoopActive = false;
    updateInAction();
}

void SlipModeModifier::onReleaseCue(const CueEvents::ReleaseCue&)
{
    stopRunning();
}

void SlipModeModifier::onSlipModeEnd(const SlipModeEvents::SlipModeEnd& event)
{
    if (event.value)
        stopRunning();
}

void SlipModeModifier::onSlicerFixed(const SlicerEvents::Fixed& event)
{
    m_followSlicerLoop = event.value;
}
