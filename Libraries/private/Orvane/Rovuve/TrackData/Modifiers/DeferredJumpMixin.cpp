#include "Rovuve/TrackData/Modifiers/DeferredJumpMixin.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTriggerRangeTolerance = 1e-12;

// Outside when it differs from its clamped value by more than a relative
// 1e-12 of the smaller magnitude.
bool triggerWithinRange(double x, double lo, double hi)
{
    const double c = x > hi ? hi : (x < lo ? lo : x);
    return std::fabs(x - c) <= kTriggerRangeTolerance * std::min(std::fabs(x), std::fabs(c));
}
} // namespace

DeferredJumpMixin::DeferredJumpMixin(PositionModifierStack* owner)
    : m_owner(owner)
{
    EventManager& events = m_owner->eventManager();
    events.addHandler(this, &DeferredJumpMixin::onScratchStart);
    events.addHandler(this, &DeferredJumpMixin::onScratchStop);
    events.addHandler(this, &DeferredJumpMixin::onSlipModePause);
    events.addHandler(this, &DeferredJumpMixin::onPlay);
    events.addHandler(this, &DeferredJumpMixin::onStop);
    events.addHandler(this, &DeferredJumpMixin::onStopImmediately);
    events.addHandler(this, &DeferredJumpMixin::onDirectionChange);
}

DeferredJumpMixin::~DeferredJumpMixin()
{
    EventManager& events = m_owner->eventManager();
    events.removeHandler(this, &DeferredJumpMixin::onScratchStart);
    events.removeHandler(this, &DeferredJumpMixin::onScratchStop);
    events.removeHandler(this, &DeferredJumpMixin::onSlipModePause);
    events.removeHandler(this, &DeferredJumpMixin::onPlay);
    events.removeHandler(this, &DeferredJumpMixin::onStop);
    events.removeHandler(this, &DeferredJumpMixin::onStopImmediately);
    events.removeHandler(this, &DeferredJumpMixin::onDirectionChange);
}

void DeferredJumpMixin::positionJumped(const double& offset, PositionModifierBase* origin)
{
    if (origin && origin->id() == PositionModifierBase::LoopId)
        m_triggerPosition += offset;
    else
        cancelPendingJump();
}

void DeferredJumpMixin::cancelPendingJump()
{
    if (m_pending)
        deferredJumpCancelled();
    m_pending = false;
}

void DeferredJumpMixin::resetDeferredJump()
{
    m_pending = false;
    m_triggerPosition = 0.0;
    m_targetPosition = 0.0;
}

bool DeferredJumpMixin::takeDueJump(double shadowPosition, double position, double& offset)
{
    if (!m_pending)
        return false;
    const bool reached = m_direction == 0 ? shadowPosition >= m_triggerPosition : shadowPosition <= m_triggerPosition;
    if (!reached)
        return false;
    m_pending = false;
    offset = m_targetPosition - position - (m_triggerPosition - shadowPosition);
    return true;
}

// AUDIO THREAD
bool DeferredJumpMixin::requestJump(const Event&, double x)
{
    const BeatQuantizer& quantizer = m_owner->beatQuantizer();
    // A switched-off quantiser has no step: the owner jumps at once.
    const double step = quantizer.enabled ? quantizer.value / 8.0 : 0.0;
    if (std::fabs(step) <= kTriggerRangeTolerance || m_scratching)
        return false;
    if (!m_playing && !m_slipPaused && jumpsAtOnceWhenStopped())
        return false;

    const bool reverse = m_direction != 0;
    const bool quantizing = quantizer.value != 0.0 && quantizer.enabled;
    const SlipModeModifier* slip = m_owner->slipModeModifier();
    const double p = slip ? slip->slipPosition() : m_owner->position();

    double next = p;
    double prev = p;
    if (quantizing) {
        const double g = quantizer.quantize(p);
        next = g >= p ? g : g + step;
        prev = g < p ? g : g - step;
    }
    const double gridTrigger = reverse ? prev : next;
    if (!triggerWithinRange(gridTrigger, m_owner->minPosition(), m_owner->maxPosition()))
        return false;

    const double r = std::fmod(p - prev, step);
    double px = x;
    if (quantizing) {
        const double gx = quantizer.quantize(x);
        px = gx < x ? gx : gx - step;
    }
    const double w = std::fmod(x - px, step);

    const double tolerance = step / m_resolution;
    double trigger = p;
    double target = x;
    if (!reverse) {
        if (m_resolution == 1.0) {
            target = r >= w ? x + (r - w) : x + (r - w) + step;
        } else if (r > w) {
            const double d = r - w;
            if (d < tolerance)
                target = x + d;
            else
                trigger = p + (step - d);
        } else {
            const double d = w - r;
            if (d <= tolerance || step - d >= tolerance)
                trigger = p + d;
            else
                target = x + (step - d);
        }
    } else {
        if (m_resolution == 1.0) {
            target = w >= r ? x + (r - w) : x - (step - (r - w));
        } else if (w < r) {
            const double d = r - w;
            if (d < tolerance || step - d >= tolerance)
                trigger = p - d;
            else
                target = x - (step - d);
        } else {
            const double d = w - r;
            if (d >= tolerance)
                trigger = p - (step - d);
            else
                target = x - d;
        }
    }
    m_triggerPosition = trigger;
    m_targetPosition = target;
    m_pending = true;
    return true;
}

void DeferredJumpMixin::onScratchStart(const ScratchEvents::Start&)
{
    cancelPendingJump();
    m_scratching = true;
}

void DeferredJumpMixin::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
}

void DeferredJumpMixin::onSlipModePause(const SlipModeEvents::SlipModePause& event)
{
    m_slipPaused = event.value;
    cancelPendingJump();
}

void DeferredJumpMixin::onPlay(const PlaybackEvents::Play&)
{
    m_playing = true;
}

void DeferredJumpMixin::onStop(const PlaybackEvents::Stop&)
{
    m_playing = false;
    cancelPendingJump();
}

void DeferredJumpMixin::onStopImmediately(const PlaybackEvents::StopImmediately&)
{
    m_playing = false;
    cancelPendingJump();
}

void DeferredJumpMixin::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    if (event.direction == m_direction || event.bleep)
        return;
    m_direction = event.direction;
    cancelPendingJump();
}
