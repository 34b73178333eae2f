#include "Orvane/Waveforms/PositionAnimationNode.h"

#include "Rovuve/Translators/RawDataTranslators.h"
#include "kivUtils/MonotonicClock.h"

PositionAnimationNode::PositionAnimationNode(std::shared_ptr<Outputs> outputs)
    : m_out(std::move(outputs))
{
    setFlag(UsePreprocess, true);
    // Room for the whole backlog up front, so the array never grows while
    // frames are drawn.
    m_segments.reserve(kMaxSegments + 1);
}

PositionAnimationNode::~PositionAnimationNode() = default;

void PositionAnimationNode::setProperty(kiv::refptr<Property> property)
{
    m_property = std::move(property);
}

void PositionAnimationNode::preprocess()
{
    advanceTo(monotonicRawSeconds());
}

void PositionAnimationNode::showLastEnd()
{
    m_out->m_position.store(float(m_lastEndPosition), std::memory_order_relaxed);
    m_out->m_slipPosition.store(float(m_lastEndSlipPosition), std::memory_order_relaxed);
}

void PositionAnimationNode::takeFlags(const Segment& s)
{
    m_out->m_loopRoll.store(s.rollActive, std::memory_order_relaxed);
    m_out->m_loopRollStart.store(float(s.rollStart), std::memory_order_relaxed);
    m_out->m_loopRollEnd.store(float(s.rollEnd), std::memory_order_relaxed);
    m_out->m_slipMode.store(s.slipInAction, std::memory_order_relaxed);
    m_out->m_sliceAction.store(s.sliceLoopActive, std::memory_order_relaxed);
}

bool PositionAnimationNode::drain(const LockFreeRingBufferTranslator& translator)
{
    // One State for the whole drain: the ring lives in its payload.
    const State ring = translator.stateSnapshot();
    Segment segment;
    while (LockFreeRingBufferTranslator::readRecord(ring, &segment, sizeof segment)) {
        if (m_segments.size() > kMaxSegments) {
            m_segments.clear();
            return false;
        }
        m_segments.push_back(segment);
    }
    return true;
}

void PositionAnimationNode::advanceTo(double now)
{
    const kiv::refptr<LockFreeRingBufferTranslator> translator =
        m_property ? m_property->getTranslator<LockFreeRingBufferTranslator>() : nullptr;
    if (!translator)
        return;
    if (!drain(*translator) || m_segments.empty()) {
        showLastEnd();
        return;
    }
    std::size_t newestFinished = 0;
    bool anyFinished = false;
    bool covered = false;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const Segment& s = m_segments[i];
        const double end = s.time + s.duration;
        if (end < now) {
            newestFinished = i;
            anyFinished = true;
        }
        if (s.time <= now && now <= end) {
            // A segment of no length shows its end.
            const double x = end > s.time ? (now - s.time) / (end - s.time) : 1.0;
            m_out->m_position.store(float((1.0 - x) * s.previousFrame + x * s.frame), std::memory_order_relaxed);
            m_out->m_slipPosition.store(float((1.0 - x) * s.previousSlipFrame + x * s.slipFrame),
                                 std::memory_order_relaxed);
            takeFlags(s);
            covered = true;
            break;
        }
        m_lastEndPosition = s.frame;
        m_lastEndSlipPosition = s.slipFrame;
    }
    if (!covered) {
        takeFlags(m_segments.back());
        showLastEnd();
    }
    if (anyFinished)
        m_segments.erase(m_segments.begin(), m_segments.begin() + std::ptrdiff_t(newestFinished));
}
