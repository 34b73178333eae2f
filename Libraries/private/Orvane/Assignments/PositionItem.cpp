#include "Assignments/PositionItem.h"

#include "Rovuve/Translators/RawDataTranslators.h"
#include "kivUtils/MonotonicClock.h"

namespace kivAssignments::Midi
{
PositionItem::PositionItem(kiv::refptr<Property> property, QObject* parent)
    : QObject(parent), m_property(std::move(property))
{
}

PositionItem::~PositionItem() = default;

void PositionItem::update()
{
    updateAt(monotonicRawSeconds());
}

void PositionItem::takeLastValues()
{
    m_currentPosition = float(m_lastPosition);
    m_currentSlipPosition = float(m_lastSlipPosition);
}

void PositionItem::drainRing()
{
    m_overflowed = false;
    // A property that holds no ring (yet) has nothing to drain; the item
    // keeps showing what it showed.
    const kiv::refptr<LockFreeRingBufferTranslator> ring =
        m_property ? m_property->getTranslator<LockFreeRingBufferTranslator>() : nullptr;
    if (!ring)
        return;
    // One State for the whole drain: the ring lives in its payload.
    const State state = ring->stateSnapshot();
    Segment segment;
    while (LockFreeRingBufferTranslator::readRecord(state, &segment, sizeof segment)) {
        if (m_pending.size() > kMaxPendingSegments) {
            m_pending.clear();
            m_overflowed = true;
            return;
        }
        m_pending.push_back(segment);
    }
}

void PositionItem::updateAt(double now)
{
    drainRing();
    if (m_overflowed || m_pending.empty()) {
        takeLastValues();
        return;
    }
    size_t latestFinished = 0;
    bool anyFinished = false;
    bool covered = false;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const Segment& s = m_pending[i];
        const double start = s.startSeconds;
        const double end = start + s.durationSeconds;
        if (end < now) {
            latestFinished = i;
            anyFinished = true;
        }
        if (start <= now && now <= end) {
            // A segment of no length sits at its end.
            const double f = end > start ? (now - start) / (end - start) : 1.0;
            m_currentPosition = float(s.position * (1.0 - f) + s.positionEnd * f);
            m_currentSlipPosition = float(s.slipPosition * (1.0 - f) + s.slipPositionEnd * f);
            covered = true;
            break;
        }
        m_lastPosition = s.positionEnd;
        m_lastSlipPosition = s.slipPositionEnd;
    }
    if (!covered)
        takeLastValues();
    if (anyFinished)
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(latestFinished));
}
} // namespace kivAssignments::Midi
