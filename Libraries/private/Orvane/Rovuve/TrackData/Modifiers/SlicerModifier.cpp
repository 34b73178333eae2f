#include "Rovuve/TrackData/Modifiers/SlicerModifier.h"

#include "Rovuve/TrackData/Modifiers/PlayDirectionObserver.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBarBeats = 4.0;

bool boundDiffers(double a, double b)
{
    return std::abs(a - b) * 1e12 > std::min(std::abs(a), std::abs(b));
}

} // namespace

void SlicerModifier::PublishedLoop::store(const kivDj::LoopRegion& loop)
{
    const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_start.store(loop.start, std::memory_order_relaxed);
    m_end.store(loop.end, std::memory_order_relaxed);
    m_inSet.store(loop.inSet, std::memory_order_relaxed);
    m_outSet.store(loop.outSet, std::memory_order_relaxed);
    m_active.store(loop.active, std::memory_order_relaxed);
    m_sequence.store(sequence + 2, std::memory_order_release);
}

kivDj::LoopRegion SlicerModifier::PublishedLoop::load() const
{
    for (;;) {
        const uint32_t before = m_sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        kivDj::LoopRegion loop(m_start.load(std::memory_order_relaxed), m_end.load(std::memory_order_relaxed),
                               m_inSet.load(std::memory_order_relaxed), m_outSet.load(std::memory_order_relaxed),
                               m_active.load(std::memory_order_relaxed));
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_sequence.load(std::memory_order_relaxed) == before)
            return loop;
    }
}

SlicerModifier::SlicerModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, SlicerId)
    , m_observer(kiv::makeRef<PlayDirectionObserver>(stack->eventManager()))
{
    subscribeAll<true>();
}

SlicerModifier::~SlicerModifier()
{
    subscribeAll<false>();
    // The observer may be freed later on the collector's thread, after the
    // event manager has gone.
    m_observer->detach();
}

template <bool Add>
void SlicerModifier::subscribeAll()
{
    m_stack->eventManager().setHandlers<Add>(
        this, &SlicerModifier::onActivate, &SlicerModifier::onDeactivate, &SlicerModifier::onPlaySlice,
        &SlicerModifier::onStopSlicing, &SlicerModifier::onHalve, &SlicerModifier::onDouble,
        &SlicerModifier::onFixed, &SlicerModifier::onPlay, &SlicerModifier::onStop);
}

int SlicerModifier::playDirection() const
{
    return m_observer->playDirection();
}

int SlicerModifier::effectiveDirection() const
{
    return m_observer->direction();
}

bool SlicerModifier::inBounds(double beat) const
{
    // False for NaN.
    return beat >= m_stack->minPosition() && beat <= m_stack->maxPosition();
}

void SlicerModifier::shiftBy(double offset)
{
    m_stack->shift(offset, this);
}

void SlicerModifier::setSlicerLoop(const kivDj::LoopRegion& region)
{
    m_slicerLoop = region;
    m_publishedLoop.store(m_slicerLoop);
}

void SlicerModifier::sendSlicerLoopChanged()
{
    SlicerEvents::LoopChanged changed;
    changed.loop = m_slicerLoop;
    m_stack->eventManager().dispatchImmediate(changed);
}

void SlicerModifier::sendActiveSliceLoopChanged()
{
    SlicerEvents::ActiveSliceLoopChanged changed(m_activeSlice);
    m_stack->eventManager().dispatchImmediate(changed);
}

bool SlicerModifier::advance(kivDj::LoopRegion& region)
{
    const double a = effectiveDirection() != 0 ? region.start - kStretchBeats : region.start + kStretchBeats;
    bool moved = false;
    if (inBounds(a) && inBounds(a + kStretchBeats)) {
        region.setRange(a, a + kStretchBeats);
        if (region.isComplete()) {
            region.active = true;
            region.updateState(playDirection(), m_stack->position());
        }
        if (&region == &m_slicerLoop)
            m_publishedLoop.store(m_slicerLoop);
        moved = true;
    }
    checkNext();
    return moved;
}

void SlicerModifier::checkNext()
{
    const double a =
        effectiveDirection() != 0 ? m_followStretch.start - kStretchBeats : m_followStretch.start + kStretchBeats;
    if (!inBounds(a) || !inBounds(a + kStretchBeats)) {
        SlicerEvents::ForceToFixed force;
        m_stack->eventManager().dispatchImmediate(force);
    }
}

void SlicerModifier::prefetchSlices()
{
    const bool forward = playDirection() == 0;
    double beat = forward ? m_slicerLoop.start : m_slicerLoop.end;
    const int lastHead = m_fixed ? kLastFixedSlotHead : kLastSlotHead;
    BeatAudioReaderBase& reader = *m_stack->reader();
    for (int head = kFirstSlotHead; head <= lastHead; ++head) {
        reader.prefetch(head, beat);
        beat += forward ? 1.0 : -1.0;
    }
}

void SlicerModifier::publishSlicerLoop(const kivDj::LoopRegion& region)
{
    setSlicerLoop(region);
    if (m_slicerLoop.active)
        prefetchSlices();
    sendSlicerLoopChanged();
}

void SlicerModifier::onActivate(const SlicerEvents::Activate& event)
{
    const double p = m_stack->position();
    const int d = playDirection();
    const bool playing = m_playing.load(std::memory_order_relaxed);
    const double b = std::fmod(p, kBarBeats);
    double a = p - b;
    // The two bars the performer hears, or is about to hear.
    if (d == 1)
        a = playing && b <= 1.0 ? a - 2 * kBarBeats : a - kBarBeats;
    else if (d == 0 && playing && b >= 3.0)
        a += kBarBeats;
    if (!inBounds(a) || !inBounds(a + kStretchBeats))
        return;
    m_followStretch.setRange(a, a + kStretchBeats);
    if (m_followStretch.isComplete()) {
        m_followStretch.active = true;
        m_followStretch.updateState(d, p);
    }
    publishSlicerLoop(m_followStretch);
    checkNext();
    m_active = true;
    event.accepted = true;
}

void SlicerModifier::onDeactivate(const SlicerEvents::Deactivate&)
{
    m_active = false;
    if (!m_slicerLoop.active)
        return;
    kivDj::LoopRegion loop = m_slicerLoop;
    loop.active = false;
    loop.updateState(playDirection(), m_stack->position());
    setSlicerLoop(loop);
    sendSlicerLoopChanged();
}

void SlicerModifier::onPlaySlice(const SlicerEvents::PlaySlice& event)
{
    m_requestedSlice = event.value;
    if (m_slicePlaying)
        return;
    // One past the pad, so that the first slice end jumps to it.
    m_currentSlice = event.value + 1;
    const double p = m_stack->position();
    const double k = std::floor(p / m_sliceLength);
    m_activeSlice.setRange(k * m_sliceLength, (k + 1) * m_sliceLength);
    if (m_activeSlice.isComplete()) {
        m_activeSlice.active = true;
        m_activeSlice.updateState(playDirection(), p);
    }
    m_stack->reader()->prefetch(kSliceHead, m_activeSlice.start);
    sendActiveSliceLoopChanged();
    m_slicePlaying = true;
}

void SlicerModifier::onStopSlicing(const SlicerEvents::StopSlicing&)
{
    m_slicePlaying = false;
}

void SlicerModifier::onHalve(const SlicerEvents::Halve&)
{
    m_nextSliceLength = std::max(m_nextSliceLength * 0.5, kShortestSliceBeats);
}

void SlicerModifier::onDouble(const SlicerEvents::Double&)
{
    m_nextSliceLength = std::min(m_nextSliceLength * 2.0, kLongestSliceBeats);
}

void SlicerModifier::onFixed(const SlicerEvents::Fixed& event)
{
    m_fixed = event.value;
    if (event.value && m_slicePlaying) {
        m_followStretch = m_slicerLoop;
        sendSlicerLoopChanged();
    } else if (m_active) {
        prefetchSlices();
    }
}

void SlicerModifier::onPlay(const PlaybackEvents::Play&)
{
    m_playing.store(true, std::memory_order_relaxed);
}

void SlicerModifier::onStop(const PlaybackEvents::Stop&)
{
    m_playing.store(false, std::memory_order_relaxed);
}

// AUDIO THREAD
void SlicerModifier::process(double& position)
{
    if (!m_active)
        return;
    const int e = effectiveDirection();

    // The stretch follows the music, which the slip position keeps playing.
    if (!m_fixed) {
        double music = m_stack->slipModeModifier()->slipPosition();
        if (m_followStretch.wrap(music, e) && advance(m_followStretch)) {
            if (!m_activeSlice.active)
                publishSlicerLoop(m_followStretch);
            checkNext();
        }
    }

    double x = position;
    if (m_activeSlice.wrap(x, e)) {
        if (!m_slicePlaying && m_activeSlice.active) {
            // Pads released: the slice ends here and the slip-mode modifier
            // takes the play head back.
            m_activeSlice.active = false;
            m_activeSlice.updateState(e, position);
            if (!m_fixed)
                publishSlicerLoop(m_followStretch);
            sendActiveSliceLoopChanged();
            return;
        }
        if (m_nextSliceLength != m_sliceLength) {
            m_activeSlice.end = m_activeSlice.start + m_nextSliceLength;
            m_activeSlice.outSet = true;
            m_activeSlice.checkValid();
            m_sliceLength = m_nextSliceLength;
            m_activeSlice.updateState(e, position);
        }
        if (m_currentSlice == m_requestedSlice) {
            shiftBy(x - position);
        } else {
            const double h = m_requestedSlice + m_slicerLoop.start;
            m_activeSlice.setRange(h, h + m_sliceLength);
            double target = h;
            if (e != 0) {
                m_activeSlice.updateState(e, position);
                target = h + 1.0;
            }
            m_currentSlice = m_requestedSlice;
            shiftBy(target - position);
            m_activeSlice.updateState(e, m_stack->position());
        }
    }

    double y = m_stack->position();
    if (m_slicerLoop.wrap(y, e)) {
        if (m_fixed)
            shiftBy(y - m_stack->position());
        else
            advance(m_slicerLoop);
    }
}

void SlicerModifier::reset()
{
    m_activeSlice = kivDj::LoopRegion();
    m_followStretch = kivDj::LoopRegion();
    setSlicerLoop(kivDj::LoopRegion());
    m_currentSlice = m_requestedSlice = 0;
    m_slicePlaying = m_active = m_fixed = false;
    m_playing.store(false, std::memory_order_relaxed);
    m_observer->reset();
}

// IDLE THREAD
void SlicerModifier::idle()
{
    const kivDj::LoopRegion loop = m_publishedLoop.load();
    const bool differs = loop.inSet != m_reportedLoop.inSet || loop.outSet != m_reportedLoop.outSet
        || loop.active != m_reportedLoop.active || (loop.inSet && boundDiffers(loop.start, m_reportedLoop.start))
        || (loop.outSet && boundDiffers(loop.end, m_reportedLoop.end));
    if (differs) {
        m_reportedLoop = loop;
        SlicerEvents::LoopChanged changed;
        changed.loop = m_reportedLoop;
        m_stack->eventManager().dispatchDeferred(changed);
    }

    unsigned int slot = 0;
    if (m_playing.load(std::memory_order_relaxed) && m_reportedLoop.active) {
        const double phase = std::fmod(m_stack->publishedPosition() - m_reportedLoop.start, kStretchBeats);
        slot = phase < 0.0 ? 1u : static_cast<unsigned int>(phase) + 1u;
    }
    if (slot != m_reportedSlice) {
        m_reportedSlice = slot;
        SlicerEvents::ActiveSliceChanged changed(slot);
        m_stack->eventManager().dispatchDeferred(changed);
    }
}
