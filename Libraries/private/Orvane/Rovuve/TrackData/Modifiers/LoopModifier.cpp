#include "Rovuve/TrackData/Modifiers/LoopModifier.h"

#include "Rovuve/TrackData/Modifiers/PlayDirectionObserver.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

#include "kivUtils/Refcounted.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr double kShortestLoopBeats = 1.0 / 32.0;
constexpr double kLongestAutoLoopBeats = 64.0;
constexpr double kSmartLoopUnitBeats = 1.0 / 16.0;

// Lengths that differ by no more than a 10^-12 part of the smaller one.
bool sameLength(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

bool equalWithin1e5(double a, double b)
{
    const double diff = std::abs(a - b);
    if (diff < 0x1p-52)
        return true;
    return diff / std::max(std::abs(a), std::abs(b)) <= 1e-5;
}

bool belowShortest(double length)
{
    return length < kShortestLoopBeats && !sameLength(length, kShortestLoopBeats);
}

double autoLoopLength(int index)
{
    return std::ldexp(1.0, index) / 32.0;
}

// A request reaches its handlers as const; the one modifier that carries it
// out writes the outcome into it, and the control reads it once the event
// has been retired on the idle thread. Requests are never const objects.
template <class T>
T& answer(const T& request)
{
    return const_cast<T&>(request);
}

} // namespace

LoopModifier::LoopModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, LoopId)
    , DeferredJumpMixin(stack)
    , m_observer(kiv::makeRef<PlayDirectionObserver>(stack->eventManager()))
{
    subscribeAll<true>();
}

LoopModifier::~LoopModifier()
{
    subscribeAll<false>();
    // The observer may be freed later on the collector's thread, after the
    // event manager has gone.
    m_observer->detach();
}

template <bool Add>
void LoopModifier::subscribeAll()
{
    m_stack->eventManager().setHandlers<Add>(
        this, &LoopModifier::onCreateAutoLoop, &LoopModifier::onEnable, &LoopModifier::onEnableClosest,
        &LoopModifier::onDisable, &LoopModifier::onDelete, &LoopModifier::onDeleteLoopOut,
        &LoopModifier::onSetLoopIn, &LoopModifier::onSetLoopOut, &LoopModifier::onHalveLoop,
        &LoopModifier::onDoubleLoop, &LoopModifier::onDirectionChange, &LoopModifier::onPlayStateChanged,
        &LoopModifier::onShiftLeft, &LoopModifier::onShiftRight, &LoopModifier::onReloop,
        &LoopModifier::onChangeAutoLoopLength, &LoopModifier::onCreateLoopAt, &LoopModifier::onChangeAutoLoop,
        &LoopModifier::onLoopRollActiveChanged, &LoopModifier::onSeekStart, &LoopModifier::onSeekStop,
        &LoopModifier::onSlicerActivate, &LoopModifier::onSlicerDeactivate, &LoopModifier::onHalveAutoLoop,
        &LoopModifier::onDoubleAutoLoop, &LoopModifier::onBeatGridAnalyzed);
}

double LoopModifier::playPosition() const
{
    return m_stack->position();
}

int LoopModifier::playDirection() const
{
    return m_observer->playDirection();
}

int LoopModifier::wrapDirection() const
{
    return m_observer->direction();
}

void LoopModifier::shiftBy(double offset)
{
    m_stack->shift(offset, this);
}

// AUDIO THREAD
void LoopModifier::process(double& position)
{
    if (isPending()) {
        double offset = 0.0;
        if (m_loop.active && takeDueJump(m_stack->slipModeModifier()->slipPosition(), position, offset))
            shiftBy(offset);
        return;
    }
    if (m_loopRollActive || m_seeking)
        return;
    double wrapped = position;
    if (m_loop.wrap(wrapped, wrapDirection()))
        shiftBy(wrapped - position);
}

void LoopModifier::reset()
{
    m_loop = kivDj::LoopRegion();
    m_playing = m_loopRollActive = m_seeking = m_slicerActive = m_enabled = m_beatGridAnalyzed = false;
    m_observer->reset();
}

void LoopModifier::positionJumped(const double& offset, PositionModifierBase* origin)
{
    if (origin == this) {
        // Our own wraps and edits: a scheduled jump keeps its place in the
        // music.
        DeferredJumpMixin::positionJumped(offset, origin);
        return;
    }
    cancelPendingJump();
    if (!origin)
        return;
    switch (origin->id()) {
    case JumpId:
    case QuickCueId:
    case CueId:
    case SeekId: {
        const double landing = playPosition() + offset;
        const int d = playDirection();
        if (m_enabled && !kivDj::LoopRegion::contains(landing, m_loop, d)) {
            m_enabled = false;
            updateActive();
        }
        m_loop.updateState(d, landing);
        break;
    }
    default:
        break;
    }
}

void LoopModifier::rebaseLoop(const BeatGrid& newGrid, const BeatGrid& oldGrid)
{
    kivDj::LoopRegion moved = m_loop;
    try {
        moved.rebase(newGrid, oldGrid);
    } catch (const std::exception&) {
        // A bound beyond what the grids can convert: the loop cannot stay on
        // its audio. Nothing may be thrown out of the audio thread, so the
        // loop goes, and those holding a copy learn it.
        const bool wasActive = m_loop.active;
        m_loop = kivDj::LoopRegion();
        m_enabled = false;
        if (wasActive) {
            LoopEvents::ActiveChangedEvent changed;
            changed.value = false;
            m_stack->eventManager().dispatchImmediate(changed);
            sendLoopChanged();
        }
        return;
    }
    m_loop = moved;
}

void LoopModifier::deferredJumpCancelled()
{
    if (!m_loop.active)
        return;
    m_enabled = false;
    updateActive();
    m_loop.updateState(playDirection(), playPosition());
    sendLoopChanged();
}

void LoopModifier::updateActive()
{
    const bool want = m_enabled && !m_slicerActive;
    if (!m_loop.isValid() || m_loop.active == want)
        return;
    m_loop.active = want;
    m_loop.updateState(playDirection(), playPosition());
    LoopEvents::ActiveChangedEvent changed;
    changed.value = want;
    m_stack->eventManager().dispatchImmediate(changed);
    sendLoopChanged();
}

void LoopModifier::sendLoopChanged()
{
    LoopEvents::LoopChanged changed;
    changed.loop = m_loop;
    m_stack->eventManager().dispatchImmediate(changed);
}

void LoopModifier::publish(const LoopEvents::LoopAspect& request)
{
    answer(request).loop = m_loop;
    sendLoopChanged();
}

bool LoopModifier::applyLoop(double start, double end, const LoopEvents::LoopAspect& request)
{
    if (!(start < end))
        return false;
    const double position = playPosition();
    kivDj::LoopRegion& reported = answer(request).loop;
    m_loop.setRange(start, end);
    reported.setRange(start, end);
    m_enabled = true;
    updateActive();
    if (reported.isComplete()) {
        reported.active = true;
        reported.updateState(playDirection(), position);
    }
    return true;
}

void LoopModifier::enableCurrent(const LoopEvents::LoopAspect& request)
{
    m_enabled = true;
    updateActive();
    publish(request);
}

void LoopModifier::onCreateAutoLoop(const LoopEvents::CreateAutoLoop& e)
{
    const int index = static_cast<const LoopEvents::IndexAspect&>(e).value;
    const bool fromStart = static_cast<const LoopEvents::FromStartAspect&>(e).value;
    const double p = playPosition();
    const int d = playDirection();
    const double q = m_stack->beatQuantizer().quantize(p);
    const double step = m_stack->beatQuantizer().value * 0.125;
    const auto& reader = m_stack->reader();

    for (int k = index; k >= 0; --k) {
        const double len = autoLoopLength(k);
        const bool startBehind = (d == 0 && !fromStart) || (d == 1 && fromStart) || (d != 0 && d != 1);
        const bool endAhead = (d == 0 && fromStart) || (d == 1 && !fromStart);
        double start = startBehind ? q - len : q;
        double end = endAhead ? q + len : q;
        // A quantised point that fell behind the play head would loop audio
        // already played.
        if (d == 0 && end < p) {
            start += step;
            end += step;
        } else if (d != 0 && start > p) {
            start -= step;
            end -= step;
        }
        if (start >= reader->firstBeat() && end <= reader->lastBeat()) {
            applyLoop(start, end, e);
            if (d == 0 && p >= m_loop.end)
                shiftBy(-m_loop.length());
            else if (d != 0 && p <= m_loop.start)
                shiftBy(m_loop.length());
            e.accepted = true;
            break;
        }
    }
    publish(e);
}

void LoopModifier::onEnable(const LoopEvents::Enable& e)
{
    if (!(m_loop.inSet && m_loop.outSet))
        return;
    enableCurrent(e);
    e.accepted = true;
}

void LoopModifier::onDisable(const LoopEvents::Disable& e)
{
    m_enabled = false;
    updateActive();
    publish(e);
    e.accepted = true;
    cancelPendingJump();
}

void LoopModifier::onDelete(const LoopEvents::Delete& e)
{
    m_enabled = false;
    updateActive();
    publish(e);
    m_loop = kivDj::LoopRegion();
}

void LoopModifier::onDeleteLoopOut(const LoopEvents::DeleteLoopOut& e)
{
    const int d = playDirection();
    if (d == 0 ? m_loop.outSet : m_loop.inSet) {
        if (d == 0) {
            m_loop.end = 0.0;
            m_loop.outSet = false;
        } else {
            m_loop.start = 0.0;
            m_loop.inSet = false;
        }
        m_loop.active = false;
        m_loop.updateState(d, playPosition());
        e.accepted = true;
    }
    publish(e);
}

void LoopModifier::onSetLoopIn(const LoopEvents::SetLoopIn& e)
{
    const double p = playPosition();
    const int d = playDirection();
    const double q = m_stack->beatQuantizer().quantize(p);

    auto beginNewLoop = [&](double start) {
        m_loop.start = start;
        m_loop.inSet = true;
        m_loop.checkValid();
        m_loop.end = 0.0;
        m_loop.outSet = false;
        m_loop.active = false;
        m_loop.updateState(d, p);
        e.accepted = true;
        publish(e);
    };

    if (e.loop.inSet) {
        beginNewLoop(e.loop.start);
        return;
    }
    if (d == 0) {
        if (!m_loop.inSet || (m_loop.outSet && (q >= m_loop.end || q < m_loop.start))) {
            beginNewLoop(q);
            return;
        }
        if (belowShortest(std::abs(q - m_loop.end))) {
            publish(e);
            return;
        }
        m_loop.start = q;
        m_loop.inSet = true;
        m_loop.checkValid();
    } else {
        if (!m_loop.outSet || (m_loop.inSet && (q <= m_loop.start || q > m_loop.end))) {
            beginNewLoop(q);
            return;
        }
        if (belowShortest(std::abs(q - m_loop.start))) {
            publish(e);
            return;
        }
        m_loop.end = q;
        m_loop.outSet = true;
        m_loop.checkValid();
    }
    e.accepted = true;
    publish(e);
}

void LoopModifier::onSetLoopOut(const LoopEvents::SetLoopOut& e)
{
    const bool smart = static_cast<const LoopEvents::SmartModeAspect&>(e).value;
    const double p = playPosition();
    const int d = playDirection();

    auto setOut = [&](double x) {
        if (d == 0) {
            if (x > m_loop.start) {
                m_loop.end = x;
                m_loop.outSet = true;
                m_loop.checkValid();
                e.accepted = true;
            }
        } else if (x < m_loop.start) {
            m_loop.end = m_loop.start;
            m_loop.outSet = true;
            m_loop.checkValid();
            m_loop.start = x;
            m_loop.inSet = true;
            m_loop.checkValid();
            e.accepted = true;
        }
    };

    if (m_loop.inSet) {
        if (!smart) {
            setOut(m_stack->beatQuantizer().quantize(p));
        } else if (d == 0 ? p >= m_loop.start : p <= m_loop.start) {
            // The power-of-two multiple of the unit nearest to the distance
            // played since the loop-in point.
            const double gap = std::abs(m_loop.start - p);
            double len = kSmartLoopUnitBeats;
            if (gap > kSmartLoopUnitBeats) {
                for (;;) {
                    if (sameLength(len, gap) || !(std::abs(2 * len - gap) < std::abs(len - gap)))
                        break;
                    len *= 2;
                    if (!(len < gap))
                        break;
                }
            }
            const double candidate = d == 0 ? m_loop.start + len : m_loop.start - len;
            if (m_stack->reader()->isBeatInRange(candidate))
                setOut(candidate);
        }
    }

    if (m_loop.isValid()) {
        if (!m_loop.active) {
            m_enabled = true;
            updateActive();
        }
        publish(e);
        if (d == 0 && p >= m_loop.end)
            shiftBy(-m_loop.length());
        else if (d != 0 && p <= m_loop.start)
            shiftBy(m_loop.length());
    } else {
        publish(e);
    }
    m_loop.updateState(d, playPosition());
}

void LoopModifier::shrinkLoopTo(double len)
{
    if (!m_loop.isValid() || belowShortest(len))
        return;
    const double p = playPosition();
    const int d = playDirection();
    const bool wasInside = m_loop.isInLoop(p, d);
    if (d != 0) {
        m_loop.start = m_loop.end - len;
        m_loop.inSet = true;
    } else {
        m_loop.end = m_loop.start + len;
        m_loop.outSet = true;
    }
    m_loop.checkValid();
    if (m_playing && m_loop.active && wasInside && !m_loop.isInLoop(p, d)) {
        shiftBy(d == 0 ? -len : len);
        m_loop.updateState(d, playPosition());
    }
}

void LoopModifier::growLoopTo(double len)
{
    if (!m_loop.isValid())
        return;
    const int d = playDirection();
    const double candidate = d != 0 ? m_loop.end - len : m_loop.start + len;
    if (!m_stack->reader()->isBeatInRange(candidate))
        return;
    if (d != 0) {
        m_loop.start = candidate;
        m_loop.inSet = true;
    } else {
        m_loop.end = candidate;
        m_loop.outSet = true;
    }
    m_loop.checkValid();
    const double p = playPosition();
    if (m_loop.active && m_loop.isInLoop(p, d))
        m_loop.updateState(d, p);
}

template <class Request>
void LoopModifier::resizeTo(const Request& request, double target, bool halve, bool snapped)
{
    if (halve)
        shrinkLoopTo(target);
    else
        growLoopTo(target);
    if (!m_loop.isValid())
        return;
    if (snapped ? !equalWithin1e5(m_loop.length(), target) : !sameLength(m_loop.length(), target))
        return;
    publish(request);
    request.accepted = true;
}

void LoopModifier::onHalveLoop(const LoopEvents::HalveLoop& e)
{
    resizeTo(e, m_loop.length() * 0.5, true, false);
}

void LoopModifier::onDoubleLoop(const LoopEvents::DoubleLoop& e)
{
    resizeTo(e, m_loop.length() * 2.0, false, false);
}

namespace {

// Auto loops stay on the grid of lengths 2^k/32 beats once the grid is
// analysed: a length off that grid goes to the next power in the direction
// asked.
double snappedHalf(double length)
{
    if (length <= 0.0)
        return kShortestLoopBeats;
    const double e = std::log2(length) + 5.0;
    const bool whole = equalWithin1e5(e, std::round(e));
    const double k = whole ? std::round(e - 1.0) : std::round(e - 0.5);
    return std::max(std::ldexp(1.0, static_cast<int>(k)) / 32.0, kShortestLoopBeats);
}

double snappedDouble(double length)
{
    if (length <= 0.0)
        return 2.0 * kShortestLoopBeats;
    const double e = std::log2(length) + 5.0;
    const bool whole = equalWithin1e5(e, std::round(e));
    const double k = whole ? std::round(e + 1.0) : std::round(e + 0.5);
    return std::min(std::ldexp(1.0, static_cast<int>(k)) / 32.0, kLongestAutoLoopBeats);
}

} // namespace

void LoopModifier::onHalveAutoLoop(const LoopEvents::HalveAutoLoop& e)
{
    const double length = m_loop.length();
    resizeTo(e, m_beatGridAnalyzed ? snappedHalf(length) : length * 0.5, true, true);
}

void LoopModifier::onDoubleAutoLoop(const LoopEvents::DoubleAutoLoop& e)
{
    const double length = m_loop.length();
    resizeTo(e, m_beatGridAnalyzed ? snappedDouble(length) : length * 2.0, false, true);
}

void LoopModifier::moveLoop(double offset)
{
    const double p = playPosition();
    const int d = playDirection();
    const bool wasInside = m_loop.isInLoop(p, d);
    const auto& reader = m_stack->reader();
    if (!reader->isBeatInRange(m_loop.start + offset) || !reader->isBeatInRange(m_loop.end + offset))
        return;
    m_loop.setRange(m_loop.start + offset, m_loop.end + offset);
    const bool againstPlay = (d == 0 && offset < 0) || (d == 1 && offset > 0);
    if (againstPlay && m_playing && wasInside && m_loop.active && !m_loop.isInLoop(p, d))
        shiftBy(kivDj::LoopRegion::contains(p + offset, m_loop, d) ? offset : 2 * offset);
    m_loop.updateState(d, playPosition());
}

void LoopModifier::onShiftLeft(const LoopEvents::ShiftLeft& e)
{
    if (!m_loop.isValid())
        return;
    moveLoop(-m_loop.length());
    publish(e);
    e.accepted = true;
}

void LoopModifier::onShiftRight(const LoopEvents::ShiftRight& e)
{
    if (!m_loop.isValid())
        return;
    moveLoop(m_loop.length());
    publish(e);
    e.accepted = true;
}

void LoopModifier::onReloop(const LoopEvents::Reloop& e)
{
    if (!m_loop.isValid())
        return;
    const int d = playDirection();
    m_enabled = true;
    updateActive();
    shiftBy((d != 0 ? m_loop.end : m_loop.start) - playPosition());
    m_loop.updateState(d, playPosition());
    publish(e);
    e.accepted = true;
}

void LoopModifier::onChangeAutoLoopLength(const LoopEvents::ChangeAutoLoopLength& e)
{
    const int index = static_cast<const LoopEvents::IndexAspect&>(e).value;
    const bool fromStart = static_cast<const LoopEvents::FromStartAspect&>(e).value;
    const int d = playDirection();
    const bool keepStart = d == 0 ? fromStart : d == 1 ? !fromStart : false;
    const auto& reader = m_stack->reader();

    double len = 0.0;
    for (int k = index; k >= 0; --k) {
        len = autoLoopLength(k);
        if (keepStart) {
            if (m_loop.start + len <= reader->lastBeat()) {
                m_loop.end = m_loop.start + len;
                m_loop.outSet = true;
                m_loop.checkValid();
                e.accepted = true;
                break;
            }
        } else if (m_loop.end - len >= reader->firstBeat()) {
            m_loop.start = m_loop.end - len;
            m_loop.inSet = true;
            m_loop.checkValid();
            e.accepted = true;
            break;
        }
    }

    if (e.accepted) {
        const double p = playPosition();
        if (m_playing && m_loop.active && !m_loop.isInLoop(p, d)) {
            // Into the new loop at the phase the play head had in the old one.
            double target;
            if (d == 0) {
                const double x = m_loop.start < p ? p - m_loop.end : p + m_loop.end;
                target = m_loop.start + std::fmod(x, len);
            } else {
                target = m_loop.end - std::fmod(m_loop.start + p, len);
            }
            shiftBy(target - p);
        }
        m_loop.updateState(d, playPosition());
    }
    publish(e);
}

void LoopModifier::onCreateLoopAt(const LoopEvents::CreateLoopAt& e)
{
    const bool jump = static_cast<const LoopEvents::JumpAspect&>(e).value;
    if (e.loop.start < e.loop.end)
        applyLoop(e.loop.start, e.loop.end, e);
    const int d = playDirection();
    const double p = playPosition();
    if (jump && m_loop.active && !m_loop.isInLoop(p, d)) {
        const double target = d == 0 ? m_loop.start : m_loop.end;
        if (!requestJump(e, target))
            shiftBy(target - p);
    }
    m_loop.updateState(d, playPosition());
    publish(e);
}

void LoopModifier::onChangeAutoLoop(const LoopEvents::ChangeAutoLoop& e)
{
    if (!m_loop.active)
        return;
    if (e.loop.start < e.loop.end)
        applyLoop(e.loop.start, e.loop.end, e);
    const int d = playDirection();
    const double p = playPosition();
    if (!m_loop.isInLoop(p, d))
        shiftBy((d != 0 ? m_loop.end : m_loop.start) - p);
    m_loop.updateState(d, playPosition());
    publish(e);
}

void LoopModifier::onEnableClosest(const LoopEvents::EnableClosest& e)
{
    const double p = playPosition();
    const int d = playDirection();
    if (m_loop.isInLoop(p, d)) {
        enableCurrent(e);
        e.accepted = true;
        return;
    }

    const kivDj::LoopRegion* containing = nullptr;
    const kivDj::LoopRegion* ahead = nullptr;
    for (const kivDj::LoopRegion& saved : e.savedLoops) {
        if (saved.isComplete() && kivDj::LoopRegion::contains(p, saved, d)) {
            // The innermost loop around the play head, seen from where it goes.
            if (!containing || (d == 0 ? saved.start > containing->start : saved.end < containing->end))
                containing = &saved;
            continue;
        }
        if (containing || !(d == 0 ? saved.start > p : saved.end < p))
            continue;
        if (!ahead)
            ahead = &saved;
        else if (saved.start == ahead->start) {
            if (saved.completeLength() < ahead->completeLength())
                ahead = &saved;
        } else if (d == 0 ? saved.start < ahead->start : saved.end > ahead->end) {
            ahead = &saved;
        }
    }

    bool taken = false;
    if (containing) {
        taken = applyLoop(containing->start, containing->end, e);
    } else {
        const bool currentAhead = m_loop.inSet && m_loop.outSet && (d == 0 ? p < m_loop.start : p > m_loop.end);
        if (currentAhead) {
            bool useCurrent = true;
            if (ahead) {
                if (ahead->start == m_loop.start && ahead->completeLength() > m_loop.length())
                    useCurrent = true;
                else
                    useCurrent = !(d == 0 ? ahead->start <= m_loop.start : m_loop.end <= ahead->end);
            }
            if (useCurrent) {
                enableCurrent(e);
                taken = true;
            } else {
                taken = applyLoop(ahead->start, ahead->end, e);
            }
        } else if (ahead) {
            taken = applyLoop(ahead->start, ahead->end, e);
        }
    }
    if (taken)
        e.accepted = true;
}

void LoopModifier::onDirectionChange(const PlaybackEvents::DirectionChange&)
{
    m_loop.updateState(playDirection(), playPosition());
    sendLoopChanged();
}

void LoopModifier::onPlayStateChanged(const PlaybackEvents::PlayStateChanged& e)
{
    m_playing = e.playing;
}

void LoopModifier::onLoopRollActiveChanged(const LoopRollEvents::ActiveChanged& e)
{
    m_loopRollActive = e.active;
}

void LoopModifier::onSeekStart(const SeekEvents::SeekStart&)
{
    m_seeking = true;
}

void LoopModifier::onSeekStop(const SeekEvents::SeekStop&)
{
    m_seeking = false;
}

void LoopModifier::onSlicerActivate(const SlicerEvents::Activate&)
{
    m_slicerActive = true;
    updateActive();
}

void LoopModifier::onSlicerDeactivate(const SlicerEvents::Deactivate&)
{
    m_slicerActive = false;
    updateActive();
}

void LoopModifier::onBeatGridAnalyzed(const BeatGridEvents::Analyzed&)
{
    m_beatGridAnalyzed = true;
}
