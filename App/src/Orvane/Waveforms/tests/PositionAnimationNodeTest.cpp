// The position animation node: segments drained from the deck's ring and
// interpolated for the present, gaps, future segments, a ring that wraps, a
// backlog that overflows, and the flags of the deck's record.
#include "Orvane/Waveforms/PositionAnimationNode.h"

#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

namespace position_node_test {

using Segment = PositionAnimationNode::Segment;

Segment segment(double start, double duration, double from, double to)
{
    Segment s;
    s.time = start;
    s.duration = duration;
    s.previousFrame = from;
    s.frame = to;
    s.previousSlipFrame = from;
    s.slipFrame = to;
    return s;
}

class Ring
{
public:
    explicit Ring(uint32_t capacity = LockFreeRingBufferTranslator::kDeckRingBytes)
        : map(kiv::testing::makeTestStateMap())
        , property(map->getProperty("/Private/Deck1/SamplePosition"))
    {
        property->set(LockFreeRingBufferTranslator::makeState(capacity), true);
        node.setProperty(property);
    }
    bool write(const Segment& s)
    {
        return LockFreeRingBufferTranslator::writeRecord(property->getState(), &s, sizeof s);
    }

    kiv::refptr<StateMap> map;
    kiv::refptr<Property> property;
    PositionAnimationNode node;
};

TEST(PositionAnimationNode, InterpolatesTheSegmentThatCoversThePresent)
{
    Ring ring;
    ASSERT_TRUE(ring.write(segment(10.0, 0.01, 44100.0, 44541.0)));
    struct Case
    {
        double now;
        float position;
    };
    const Case cases[] = {
        {10.005, 44320.5f},
        {10.02, 44541.0f}, // after its end, with no newer segment
    };
    for (const Case& c : cases) {
        ring.node.advanceTo(c.now);
        EXPECT_FLOAT_EQ(ring.node.outputs().position(), c.position) << c.now;
        EXPECT_FLOAT_EQ(ring.node.outputs().slipPosition(), c.position) << c.now;
    }
}

TEST(PositionAnimationNode, KeepsTheNewestFinishedSegmentAndDropsOlderOnes)
{
    Ring ring;
    ASSERT_TRUE(ring.write(segment(9.99, 0.01, 43659.0, 44100.0)));
    ASSERT_TRUE(ring.write(segment(10.00, 0.01, 44100.0, 44541.0)));
    ASSERT_TRUE(ring.write(segment(10.01, 0.01, 44541.0, 44982.0)));
    ring.node.advanceTo(10.015);
    EXPECT_FLOAT_EQ(ring.node.outputs().position(), 44761.5f);
    EXPECT_EQ(ring.node.pendingSegments(), 2u) << "the finished 10.00 segment stays, the 9.99 one goes";
}

TEST(PositionAnimationNode, JumpsToTheEndOfASegmentInTheFuture)
{
    Ring ring;
    Segment s = segment(10.0, 0.01, 1000.0, 2000.0);
    s.slipInAction = 1;
    s.slipFrame = 5000.0;
    ASSERT_TRUE(ring.write(s));
    ring.node.advanceTo(3.0);
    EXPECT_FLOAT_EQ(ring.node.outputs().position(), 2000.0f);
    EXPECT_FLOAT_EQ(ring.node.outputs().slipPosition(), 5000.0f);
    EXPECT_TRUE(ring.node.outputs().isSlipModeActive());
}

TEST(PositionAnimationNode, ReadsTheDecksFlagsByTheirNames)
{
    // The deck writes slice-loop, slip and loop-roll flags in this order at
    // bytes 56 to 58.
    struct Case
    {
        const char* name;
        uint8_t sliceLoopActive;
        uint8_t slipInAction;
        uint8_t rollActive;
    };
    const Case cases[] = {{"slicer", 1, 0, 0}, {"slip", 0, 1, 0}, {"loop roll", 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ring ring;
        Segment s = segment(10.0, 1.0, 0.0, 1000.0);
        s.sliceLoopActive = c.sliceLoopActive;
        s.slipInAction = c.slipInAction;
        s.rollActive = c.rollActive;
        s.rollStart = 300.0;
        s.rollEnd = 700.0;
        ASSERT_TRUE(ring.write(s));
        ring.node.advanceTo(10.5);
        const PositionAnimationNode::Outputs& out = ring.node.outputs();
        EXPECT_EQ(out.isInSliceAction(), c.sliceLoopActive != 0);
        EXPECT_EQ(out.isSlipModeActive(), c.slipInAction != 0);
        EXPECT_EQ(out.isLoopRollActive(), c.rollActive != 0);
        EXPECT_FLOAT_EQ(out.loopRollStart(), 300.0f);
        EXPECT_FLOAT_EQ(out.loopRollEnd(), 700.0f);
    }
}

TEST(PositionAnimationNode, ARecordAcrossTheRingsEndReadsWhole)
{
    // Two records leave the read offset 40 bytes before the buffer's end.
    Ring ring(2 * sizeof(Segment) + 40);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(ring.write(segment(1.0 + i, 1.0, 100.0 * i, 100.0 * i + 50.0)));
    ring.node.advanceTo(100.0);
    EXPECT_FLOAT_EQ(ring.node.outputs().position(), 150.0f);
    for (int i = 2; i < 5; ++i) {
        Segment s = segment(1.0 + i, 1.0, 100.0 * i, 100.0 * i + 50.0);
        s.slipFrame = 7.0 * i;
        ASSERT_TRUE(ring.write(s));
        ring.node.advanceTo(100.0);
        EXPECT_FLOAT_EQ(ring.node.outputs().position(), float(100.0 * i + 50.0)) << i;
        EXPECT_FLOAT_EQ(ring.node.outputs().slipPosition(), float(7.0 * i)) << i;
    }
}

TEST(PositionAnimationNode, ABacklogOfMoreThanAHundredSegmentsIsSkipped)
{
    Ring ring(120 * sizeof(Segment));
    // All in the future, so none is finished and all stay.
    for (int i = 0; i < 101; ++i)
        ASSERT_TRUE(ring.write(segment(100.0 + i, 1.0, 10.0 * i, 10.0 * i + 10.0)));
    ring.node.advanceTo(0.0);
    EXPECT_EQ(ring.node.pendingSegments(), 101u);
    EXPECT_FLOAT_EQ(ring.node.outputs().position(), 1010.0f);
    ASSERT_TRUE(ring.write(segment(300.0, 1.0, 5000.0, 5010.0)));
    ASSERT_TRUE(ring.write(segment(301.0, 1.0, 6000.0, 6010.0)));
    ring.node.advanceTo(0.0);
    EXPECT_EQ(ring.node.pendingSegments(), 0u) << "the backlog is dropped with the segment just read";
    EXPECT_FLOAT_EQ(ring.node.outputs().position(), 1010.0f) << "the last known end position";
    ring.node.advanceTo(0.0);
    EXPECT_EQ(ring.node.pendingSegments(), 1u) << "the rest of the ring comes on the next frame";
    EXPECT_FLOAT_EQ(ring.node.outputs().position(), 6010.0f);
}

TEST(PositionAnimationNode, WithoutARingTheOutputsStay)
{
    Ring ring;
    ASSERT_TRUE(ring.write(segment(1.0, 1.0, 0.0, 500.0)));
    ring.node.advanceTo(10.0);
    ASSERT_FLOAT_EQ(ring.node.outputs().position(), 500.0f);
    struct Case
    {
        const char* name;
        kiv::refptr<Property> property;
    };
    const kiv::refptr<Property> other = ring.map->getProperty("/Test/Text");
    other->set(State::makeStringLiteral("no ring"), true);
    const Case cases[] = {{"no property", nullptr}, {"another kind of value", other}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ring.node.setProperty(c.property);
        ring.node.advanceTo(20.0);
        EXPECT_FLOAT_EQ(ring.node.outputs().position(), 500.0f);
    }
}

} // namespace position_node_test
