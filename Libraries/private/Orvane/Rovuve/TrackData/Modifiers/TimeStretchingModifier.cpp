#include "Rovuve/TrackData/Modifiers/TimeStretchingModifier.h"

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PlayDirectionObserver.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"
#include "Rovuve/TrackData/Reader/ElastiqueFader.h"

#include <boost/numeric/conversion/converter_policies.hpp>

#include <cmath>

// The jump modifier's id: the stack never names this modifier as the origin
// of a jump, and the jump operations compare ids only.
TimeStretchingModifier::TimeStretchingModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, TimeStretchingId)
    , m_directionObserver(kiv::makeRef<PlayDirectionObserver>(m_stack->eventManager()))
{
    EventManager& events = m_stack->eventManager();
    events.addDeferredHandler(this, &TimeStretchingModifier::onCreatePreBufferAt);
    events.addHandler(this, &TimeStretchingModifier::onOriginalTempoChanged);
    events.addHandler(this, &TimeStretchingModifier::onPlaybackTempoChange);
    events.addHandler(this, &TimeStretchingModifier::onLoopChanged);
    events.addHandler(this, &TimeStretchingModifier::onPlayStateChanged);
    events.addHandler(this, &TimeStretchingModifier::onCueStateChanged);
    events.addHandler(this, &TimeStretchingModifier::onScratchStart);
    events.addHandler(this, &TimeStretchingModifier::onScratchStop);
    events.addHandler(this, &TimeStretchingModifier::onKeyLockActive);
    events.addHandler(this, &TimeStretchingModifier::onNudge);
    events.addHandler(this, &TimeStretchingModifier::onTempoCorrection);
    events.addHandler(this, &TimeStretchingModifier::onJump);
    events.addHandler(this, &TimeStretchingModifier::onNudgeStop);
    events.addHandler(this, &TimeStretchingModifier::onPitchChanged);
    events.addHandler(this, &TimeStretchingModifier::onDirectionChange);
    events.addHandler(this, &TimeStretchingModifier::onScratchDirectionChange);
    events.addHandler(this, &TimeStretchingModifier::onStartMovePaused);
    events.addHandler(this, &TimeStretchingModifier::onSlipActiveChange);
}

TimeStretchingModifier::~TimeStretchingModifier()
{
    EventManager& events = m_stack->eventManager();
    events.removeDeferredHandler(this, &TimeStretchingModifier::onCreatePreBufferAt);
    events.removeHandler(this, &TimeStretchingModifier::onOriginalTempoChanged);
    events.removeHandler(this, &TimeStretchingModifier::onPlaybackTempoChange);
    events.removeHandler(this, &TimeStretchingModifier::onLoopChanged);
    events.removeHandler(this, &TimeStretchingModifier::onPlayStateChanged);
    events.removeHandler(this, &TimeStretchingModifier::onCueStateChanged);
    events.removeHandler(this, &TimeStretchingModifier::onScratchStart);
    events.removeHandler(this, &TimeStretchingModifier::onScratchStop);
    events.removeHandler(this, &TimeStretchingModifier::onKeyLockActive);
    events.removeHandler(this, &TimeStretchingModifier::onNudge);
    events.removeHandler(this, &TimeStretchingModifier::onTempoCorrection);
    events.removeHandler(this, &TimeStretchingModifier::onJump);
    events.removeHandler(this, &TimeStretchingModifier::onNudgeStop);
    events.removeHandler(this, &TimeStretchingModifier::onPitchChanged);
    events.removeHandler(this, &TimeStretchingModifier::onDirectionChange);
    events.removeHandler(this, &TimeStretchingModifier::onScratchDirectionChange);
    events.removeHandler(this, &TimeStretchingModifier::onStartMovePaused);
    events.removeHandler(this, &TimeStretchingModifier::onSlipActiveChange);
    // Its last release may come later, when the manager is gone.
    m_directionObserver->detach();
}

// AUDIO THREAD
void TimeStretchingModifier::process(double& position)
{
    m_lastPosition = position;
    // Without a stage the factor waits and is handed over to the next one.
    if (m_targetStretchFactor != m_appliedStretchFactor && m_stretcher) {
        m_stretcher->speed = m_targetStretchFactor;
        m_appliedStretchFactor = m_targetStretchFactor;
        updateShortLoop(position);
    }
    if (m_targetPitch != m_appliedPitch) {
        m_appliedPitch = m_targetPitch;
        if (m_stretcher)
            m_stretcher->setPitchFactor(m_appliedPitch);
    }
}

// AUDIO THREAD: a new track. The target factor, the pitch, key lock and the
// original tempo carry over, so the next frame hands them to the new stage.
void TimeStretchingModifier::reset()
{
    m_appliedStretchFactor = 1.0;
    m_nudgeFactor = 1.0;
    m_tempoCorrection = 1.0;
    m_lastPosition = -1.0;
    m_loop = kivDj::LoopRegion();
    m_playDirection = 0;
    m_scratchDirection = 0;
    m_scratching = false;
    m_appliedReverse = 0;
    m_playing = false;
    m_loopTooShort = false;
    m_slipActive = false;
    m_movedWhilePaused = false;
    m_directionObserver->reset();
}

void TimeStretchingModifier::setStretcher(std::shared_ptr<ElastiqueFader> stretcher)
{
    m_stretcher = std::move(stretcher);
    updateDirection(false);
}

void TimeStretchingModifier::recomputeTargetFactor()
{
    const double product = m_tempoRatio * m_nudgeFactor * m_tempoCorrection;
    // Written so that a product that is not a number also ends at the floor.
    m_targetStretchFactor = product > kMinSpeedRatio ? product : kMinSpeedRatio;
}

bool TimeStretchingModifier::sampleAt(double beat, double& sample) const
{
    try {
        sample = m_stack->beatGrid()->collection.beatToSample(beat);
        return true;
    } catch (const boost::numeric::bad_numeric_cast&) {
        return false;
    }
}

// AUDIO THREAD
void TimeStretchingModifier::updateShortLoop(double position)
{
    const int direction = m_directionObserver->direction();
    const bool inLoop = m_loop.inSet && m_loop.outSet && kivDj::LoopRegion::contains(position, m_loop, direction);
    bool isShort = false;
    if (inLoop && m_loop.active) {
        double s0 = 0.0;
        double s1 = 0.0;
        if (sampleAt(m_loop.start, s0) && sampleAt(m_loop.end, s1)) {
            const double rate = m_stack->beatGrid()->sampleRate;
            isShort = (s1 / rate - s0 / rate) / m_appliedStretchFactor <= kShortLoopSeconds;
        } else {
            isShort = m_loopTooShort;
        }
    }
    if (isShort == m_loopTooShort)
        return;
    m_loopTooShort = isShort;
    if ((m_cueActive || m_playing) && !m_scratching && m_keyLock && m_stretcher) {
        m_stretcher->pitchFollowsSpeed = false;
        if (isShort)
            requestDirect();
        else
            requestStretched();
    }
}

// AUDIO THREAD
void TimeStretchingModifier::positionJumped(PositionModifierBase* origin, double newPosition)
{
    // A grid change renames positions but does not move the audio.
    if (origin && origin->id() == BeatGridId)
        return;
    double from = 0.0;
    double to = 0.0;
    if (!sampleAt(newPosition, to) || !sampleAt(m_lastPosition, from))
        return;
    if (std::fabs(to - from) > kJumpFrames * m_appliedStretchFactor && m_stretcher)
        m_stretcher->fromHistoryRequested = true;
}

// AUDIO THREAD
void TimeStretchingModifier::updateDirection(bool keepHistory)
{
    if (!m_stretcher)
        return;
    bool reverse = false;
    if (m_playDirection == 0)
        reverse = m_scratching && m_scratchDirection == 1;
    else if (m_playDirection == 1)
        reverse = !m_scratching || m_scratchDirection != 0;
    const int applied = reverse ? 1 : 0;
    if (applied == m_appliedReverse)
        return;
    double pivot = 0.0;
    if (!sampleAt(m_stack->position(), pivot))
        return;
    m_appliedReverse = applied;
    if (!keepHistory) {
        if (m_stretcher->stretchedActive)
            m_stretcher->fillHistoryStretched();
        else
            m_stretcher->fillHistoryDirect();
        m_stretcher->fromHistoryRequested = true;
    }
    m_stretcher->setDirection(applied, pivot);
}

void TimeStretchingModifier::requestStretched()
{
    if (!m_stretcher)
        return;
    m_stretcher->toDirectRequested = false;
    m_stretcher->toStretchedRequested = true;
}

void TimeStretchingModifier::requestDirect()
{
    if (!m_stretcher)
        return;
    m_stretcher->toDirectRequested = true;
    m_stretcher->toStretchedRequested = false;
}

void TimeStretchingModifier::dropToDirect()
{
    if (!m_stretcher)
        return;
    m_stretcher->toStretchedRequested = false;
    m_stretcher->toDirectContinuingRequested = true;
}

void TimeStretchingModifier::requestStretchedIfHeard()
{
    if ((m_playing || m_cueActive) && !m_scratching && m_keyLock && !m_loopTooShort)
        requestStretched();
}

// IDLE THREAD
void TimeStretchingModifier::onCreatePreBufferAt(const TimeStretchingEvents::CreatePreBufferAt& event)
{
    if (BeatAudioReaderBase* reader = m_stack->idleReader())
        reader->prefetch(event.purpose, event.beatPosition);
}

void TimeStretchingModifier::onOriginalTempoChanged(const BeatGridEvents::OriginalTempoChanged& event)
{
    m_originalTempo = event.originalTempo;
}

void TimeStretchingModifier::onPlaybackTempoChange(const PlaybackEvents::PlaybackTempoChange& event)
{
    // As the playback modifier: the named track tempo is the one the ratio
    // is taken over, whether or not the grid has announced it yet.
    if (std::isfinite(event.originalTempo) && event.originalTempo > 0.0)
        m_originalTempo = event.originalTempo;
    const double ratio = event.tempo / m_originalTempo;
    const bool below = ratio < kMinSpeedRatio;
    if (below != m_belowSpeedThreshold) {
        m_belowSpeedThreshold = below;
        TimeStretchingEvents::BelowSpeedThresholdChanged announcement(below);
        m_stack->eventManager().dispatchImmediate(announcement);
    }
    m_tempoRatio = ratio > kMinSpeedRatio ? ratio : kMinSpeedRatio;
    recomputeTargetFactor();
}

void TimeStretchingModifier::onLoopChanged(const LoopEvents::LoopChanged& event)
{
    m_loop = event.loop;
    updateShortLoop(m_stack->position());
}

void TimeStretchingModifier::onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event)
{
    if (event.playing == m_playing)
        return;
    m_playing = event.playing;
    requestStretchedIfHeard();
}

void TimeStretchingModifier::onCueStateChanged(const CueEvents::StateChanged& event)
{
    if (event.value == m_cueActive)
        return;
    m_cueActive = event.value;
    requestStretchedIfHeard();
}

void TimeStretchingModifier::onScratchStart(const ScratchEvents::Start&)
{
    m_scratching = true;
    if (m_stretcher)
        m_stretcher->pitchFollowsSpeed = true;
    dropToDirect();
    updateDirection(true);
}

void TimeStretchingModifier::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
    // Slip mode returns the play head elsewhere after the scratch: what the
    // history holds would be the wrong audio.
    updateDirection(!(m_playing && m_slipActive));
    if (m_stretcher)
        m_stretcher->pitchFollowsSpeed = !m_keyLock;
    requestStretchedIfHeard();
}

void TimeStretchingModifier::onKeyLockActive(const TimeStretchingEvents::KeyLockActive& event)
{
    if (!m_stretcher)
        return;
    const bool on = event.active;
    if (m_stretcher->pitchFollowsSpeed == !on && m_keyLock == on)
        return;
    m_keyLock = on;
    m_stretcher->pitchFollowsSpeed = !on;
    if (m_keyLock && !m_scratching && !m_loopTooShort)
        requestStretched();
    else
        requestDirect();
}

void TimeStretchingModifier::onNudge(const NudgeEvents::Nudge& event)
{
    m_nudgeFactor = event.value;
    recomputeTargetFactor();
}

void TimeStretchingModifier::onTempoCorrection(const PlaybackEvents::TempoCorrection& event)
{
    m_tempoCorrection = event.value;
    recomputeTargetFactor();
}

void TimeStretchingModifier::onJump(const JumpEvents::Jump& event)
{
    const double target = event.value;
    updateShortLoop(target);
    positionJumped(this, target);
}

void TimeStretchingModifier::onNudgeStop(const NudgeEvents::Stop&)
{
    m_nudgeFactor = 1.0;
    recomputeTargetFactor();
}

void TimeStretchingModifier::onPitchChanged(const TimeStretchingEvents::PitchChanged& event)
{
    m_targetPitch = event.value;
}

void TimeStretchingModifier::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    m_playDirection = event.direction;
    updateDirection(false);
}

void TimeStretchingModifier::onScratchDirectionChange(const ScratchEvents::DirectionChange& event)
{
    const int value = event.value;
    m_scratchDirection = value;
    if (value != m_appliedReverse) {
        if (!m_scratching && m_keyLock && m_stretcher) {
            m_stretcher->pitchFollowsSpeed = false;
            requestDirect();
        }
        updateDirection(true);
    } else if (!m_movedWhilePaused && !m_scratching && m_keyLock && m_stretcher) {
        m_stretcher->pitchFollowsSpeed = false;
        requestStretched();
    }
}

void TimeStretchingModifier::onStartMovePaused(const ScratchEvents::StartMovePaused&)
{
    dropToDirect();
    m_movedWhilePaused = true;
}

void TimeStretchingModifier::onSlipActiveChange(const SlipModeEvents::ActiveChangeEvent& event)
{
    m_slipActive = event.value;
}
