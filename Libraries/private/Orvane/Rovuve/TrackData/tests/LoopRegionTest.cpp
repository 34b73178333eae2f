#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/LoopRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>


namespace {
kivDj::LoopRegion activeLoop(double start, double end, int direction, double position)
{
    kivDj::LoopRegion r;
    r.setRange(start, end);
    r.active = true;
    r.updateState(direction, position);
    return r;
}
} // namespace

TEST(LoopRegion, WrapKeepsThePhase)
{
    struct Case {
        const char* name;
        int direction;
        double x;
        bool moved;
        double after;
    };
    const Case cases[] = {
        {"forward past the end", 0, 12.3, true, 8.3},
        {"forward inside", 0, 11.9, false, 11.9},
        {"reverse before the start", 1, 7.75, true, 11.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kivDj::LoopRegion r = activeLoop(8.0, 12.0, c.direction, 10.0);
        EXPECT_EQ(r.state(), kivDj::LoopRegion::State::Inside);
        double x = c.x;
        EXPECT_EQ(r.wrap(x, c.direction), c.moved);
        EXPECT_NEAR(x, c.after, 1e-12);
    }
}

TEST(LoopRegion, StateMachineAndEmptyLoops)
{
    kivDj::LoopRegion r = activeLoop(8.0, 12.0, 0, 13.0);
    EXPECT_EQ(r.state(), kivDj::LoopRegion::State::Passed);
    double x = 12.0;
    r.wrap(x, 0);
    EXPECT_EQ(r.state(), kivDj::LoopRegion::State::Approaching) << "x equal to end turns Passed to Approaching";
    r.wrap(x, 0);
    EXPECT_EQ(r.state(), kivDj::LoopRegion::State::Passed);

    kivDj::LoopRegion empty = activeLoop(4.0, 4.0, 0, 4.0);
    EXPECT_EQ(empty.state(), kivDj::LoopRegion::State::Idle);
    EXPECT_FALSE(empty.isValid());
    kivDj::LoopRollRegion roll;
    roll.setRange(4.0, 4.0);
    roll.active = true;
    x = 9.0;
    EXPECT_FALSE(roll.wrap(x, 0));
    EXPECT_TRUE(roll.isComplete());

    kivDj::LoopRegion outOnly;
    outOnly.end = 3.0;
    outOnly.outSet = true;
    EXPECT_FALSE(outOnly.isComplete());
    EXPECT_FALSE(outOnly.isInLoop(1.0, 0));
    EXPECT_EQ(outOnly.length(), 0.0);
}

TEST(LoopRegion, RangeChecks)
{
    kivDj::LoopRegion r;
    try {
        r.setRange(4.0, 2.0);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "LoopRegion start > end !!!!");
    }
    r.start = std::numeric_limits<double>::quiet_NaN();
    r.end = std::numeric_limits<double>::infinity();
    try {
        r.checkValid();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("LoopRegion start broken: ", 0), 0u) << e.what();
    }
}

TEST(LoopRegion, RebaseKeepsTheLoopOnTheSameAudio)
{
    auto oldGrid = BeatGrid::create(44100.0, 44100.0 * 60, 0.0, true, 0.0);
    std::vector<BeatAnchor> a{{1000.0, 0, 16}, {1000.0 + 16 * 20000.0, 16, 0}};
    BeatGrid newGrid(std::move(a), 44100.0, 44100.0 * 60);
    kivDj::LoopRegion r;
    r.setRange(4.0, 8.0);
    r.rebase(newGrid, *oldGrid);
    EXPECT_NEAR(newGrid.beatToSample(r.start), oldGrid->beatToSample(4.0), 1e-6);
    EXPECT_NEAR(newGrid.beatToSample(r.end), oldGrid->beatToSample(8.0), 1e-6);
}

TEST(BeatQuantizer, RoundsHalvesAwayFromZero)
{
    BeatQuantizer q;
    q.value = 8.0;
    EXPECT_EQ(q.quantize(2.5), 2.5) << "disabled";
    q.enabled = true;
    EXPECT_EQ(q.quantize(2.5), 3.0);
    EXPECT_EQ(q.quantize(-2.5), -3.0);
    EXPECT_EQ(q.quantize(0.49), 0.0);
    q.value = 4.0;
    EXPECT_EQ(q.quantize(1.3), 1.5);
}

TEST(LoopRegion, ActiveLengthAndContainmentNeedBothBounds)
{
    using kivDj::LoopRegion;
    const LoopRegion onlyIn(4.0, 8.0, true, false, true);
    EXPECT_EQ(onlyIn.activeLength(), 0.0);
    EXPECT_FALSE(onlyIn.containsWhenSet(5.0, false));
    EXPECT_FALSE(onlyIn.containsWhenSet(5.0, true));

    const LoopRegion loop(4.0, 8.0, true, true, true);
    EXPECT_EQ(loop.activeLength(), 4.0);
    const struct
    {
        double position;
        bool backward;
        bool inside;
    } rows[] = {{4.0, false, true}, {8.0, false, false}, {8.0, true, true}, {4.0, true, false}, {6.0, true, true}};
    for (const auto& r : rows)
        EXPECT_EQ(loop.containsWhenSet(r.position, r.backward), r.inside) << r.position << " backward " << r.backward;

    LoopRegion reversed;
    reversed.start = 8.0;
    reversed.end = 4.0;
    reversed.inSet = reversed.outSet = true;
    EXPECT_EQ(reversed.activeLength(), -4.0);
    EXPECT_FALSE(reversed.containsWhenSet(6.0, false));
    EXPECT_FALSE(reversed.containsWhenSet(6.0, true));
}
