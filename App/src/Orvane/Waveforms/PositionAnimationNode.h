// The play position of one deck, interpolated for every frame: the deck's
// audio node publishes one position segment per audio block into the
// lock-free ring of "/Private/Deck%1/SamplePosition"; before each frame this
// node drains the ring and interpolates the segment that covers the present.
//
// Threads: preprocess() on Qt Quick's render thread (the ring's only reader;
// the audio thread is its only writer). The outputs are single 32-bit or
// 8-bit values, stored and loaded atomically, so that the waveform item (in
// the synchronisation step) and the position item (on the GUI thread) never
// see a torn value. setProperty() on the render thread only.
// Owner: the scene graph (the WaveFormPositionItem's paint node). The outputs
// are shared with the position item and outlive the node.
#pragma once

#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/StateMap/Property.h"

#include <QSGNode>

class LockFreeRingBufferTranslator;

#include <atomic>
#include <memory>
#include <vector>

class PositionAnimationNode : public QSGNode
{
public:
    // As the deck writes it (72 bytes in the machine's byte order).
    using Segment = TrackDeck::PositionRecord;
    // A render thread that stalled while the deck kept publishing skips the
    // backlog: with more than this many segments waiting it jumps to the
    // last known end position.
    static constexpr std::size_t kMaxSegments = 100;

    struct Outputs
    {
        float position() const { return m_position.load(std::memory_order_relaxed); }
        float slipPosition() const { return m_slipPosition.load(std::memory_order_relaxed); }
        bool isSlipModeActive() const { return m_slipMode.load(std::memory_order_relaxed) != 0; }
        bool isInSliceAction() const { return m_sliceAction.load(std::memory_order_relaxed) != 0; }
        bool isLoopRollActive() const { return m_loopRoll.load(std::memory_order_relaxed) != 0; }
        float loopRollStart() const { return m_loopRollStart.load(std::memory_order_relaxed); }
        float loopRollEnd() const { return m_loopRollEnd.load(std::memory_order_relaxed); }

    private:
        friend class PositionAnimationNode;
        std::atomic<float> m_position{0.0f};
        std::atomic<float> m_slipPosition{0.0f};
        std::atomic<uint8_t> m_loopRoll{0};
        std::atomic<float> m_loopRollStart{0.0f};
        std::atomic<float> m_loopRollEnd{0.0f};
        std::atomic<uint8_t> m_slipMode{0};
        std::atomic<uint8_t> m_sliceAction{0};
    };

    explicit PositionAnimationNode(std::shared_ptr<Outputs> outputs = std::make_shared<Outputs>());
    ~PositionAnimationNode() override;

    void setProperty(kiv::refptr<Property> property);
    const kiv::refptr<Property>& property() const { return m_property; }

    void preprocess() override;
    // preprocess() at the given time on the monotonic raw clock.
    void advanceTo(double nowSeconds);

    const Outputs& outputs() const { return *m_out; }
    std::size_t pendingSegments() const { return m_segments.size(); }

private:
    // Returns false when the backlog overflowed.
    bool drain(const LockFreeRingBufferTranslator& translator);
    void showLastEnd();
    void takeFlags(const Segment& s);

    kiv::refptr<Property> m_property;
    std::shared_ptr<Outputs> m_out;
    double m_lastEndPosition = 0.0;
    double m_lastEndSlipPosition = 0.0;
    std::vector<Segment> m_segments;
};
