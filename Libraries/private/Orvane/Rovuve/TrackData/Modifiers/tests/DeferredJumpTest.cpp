#include "Rovuve/TrackData/Modifiers/tests/ModifierTestSupport.h"

#include "Rovuve/TrackData/Modifiers/DeferredJumpMixin.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"

#include <cmath>

using namespace modifiers_test;

namespace modifiers_test {

// An owner of the mixin that jumps at once while stopped, like the loop.
class Jumper final : public DeferredJumpMixin
{
public:
    explicit Jumper(PositionModifierStack* stack) : DeferredJumpMixin(stack) {}
    ~Jumper() = default;
    bool jumpsAtOnceWhenStopped() override { return true; }
    void deferredJumpCancelled() override { ++cancelled; }
    int cancelled = 0;
};

} // namespace modifiers_test

class DeferredJumpTest : public StackFixture
{
protected:
    void SetUp() override
    {
        StackFixture::SetUp();
        jumper = std::make_unique<Jumper>(stack.get());
        startTrack();
        // Quantise step value 8: one beat.
        stack->beatQuantizer().value = 8.0;
        stack->beatQuantizer().enabled = true;
    }
    void TearDown() override
    {
        jumper.reset();
        StackFixture::TearDown();
    }
    // The slip head, which the mixin measures from, is put at p.
    void standAt(double p) { send(JumpEvents::Jump(p)); }

    std::unique_ptr<Jumper> jumper;
};

TEST_F(DeferredJumpTest, TheJumpLandsInPhaseWithTheGrid)
{
    struct Case {
        int direction;
        double from;
        double to;
        double trigger;
        double target;
    };
    const Case cases[] = {
        {0, 10.25, 40.0, 10.25, 40.25}, // late by less than half a step: at once, shifted
        {0, 10.75, 40.0, 11.0, 40.0},   // waits for the next beat
        {0, 10.25, 40.5, 10.5, 40.5},   // waits for the target's phase
        {0, 10.0, 40.0, 10.0, 40.0},    // on the grid: the next frame
        {1, 10.3, 40.25, 10.25, 40.25}, // reverse: waits
        {1, 10.9, 40.25, 10.9, 39.9},   // reverse: at once, shifted
    };
    for (const Case& c : cases) {
        direction(c.direction);
        ASSERT_TRUE(play());
        standAt(c.from);
        ASSERT_EQ(stack->slipModeModifier()->slipPosition(), c.from);
        ASSERT_TRUE(jumper->requestJump(JumpEvents::Jump(c.to), c.to)) << c.from << " -> " << c.to;
        EXPECT_TRUE(jumper->isPending());
        EXPECT_NEAR(jumper->triggerPosition(), c.trigger, 1e-12) << c.from << " -> " << c.to;
        EXPECT_NEAR(jumper->targetPosition(), c.target, 1e-12) << c.from << " -> " << c.to;
        jumper->cancelPendingJump();
        send(PlaybackEvents::StopImmediately());
    }
}

TEST_F(DeferredJumpTest, ItDeclinesWhenTheOwnerMustJumpAtOnce)
{
    standAt(10.25);
    EXPECT_FALSE(jumper->requestJump(JumpEvents::Jump(40.0), 40.0)) << "stopped, and the owner jumps at once";

    ASSERT_TRUE(play());
    send(ScratchEvents::Start());
    EXPECT_FALSE(jumper->requestJump(JumpEvents::Jump(40.0), 40.0)) << "scratching";
    send(ScratchEvents::Stop());

    stack->beatQuantizer().enabled = false;
    EXPECT_FALSE(jumper->requestJump(JumpEvents::Jump(40.0), 40.0)) << "no quantise step in force";
    stack->beatQuantizer().enabled = true;
    stack->beatQuantizer().value = 0.0;
    EXPECT_FALSE(jumper->requestJump(JumpEvents::Jump(40.0), 40.0)) << "quantise value 0";

    stack->beatQuantizer().value = 8.0;
    reader->lastBeatValue = 999.5;
    stack->updateBounds();
    standAt(999.25);
    EXPECT_FALSE(jumper->requestJump(JumpEvents::Jump(40.0), 40.0)) << "the next beat lies past the track's end";
}

TEST_F(DeferredJumpTest, ScratchingStoppingAndTurningCancelButABleepDoesNot)
{
    ASSERT_TRUE(play());
    standAt(10.75);
    ASSERT_TRUE(jumper->requestJump(JumpEvents::Jump(40.0), 40.0));
    direction(1, true);
    EXPECT_TRUE(jumper->isPending()) << "a bleep leaves the scheduled jump";
    EXPECT_EQ(jumper->cancelled, 0);

    direction(1);
    EXPECT_FALSE(jumper->isPending());
    EXPECT_EQ(jumper->cancelled, 1);

    direction(0);
    standAt(10.75);
    ASSERT_TRUE(jumper->requestJump(JumpEvents::Jump(40.0), 40.0));
    send(ScratchEvents::Start());
    EXPECT_FALSE(jumper->isPending());
    send(ScratchEvents::Stop());

    ASSERT_TRUE(jumper->requestJump(JumpEvents::Jump(40.0), 40.0));
    send(PlaybackEvents::Stop());
    EXPECT_FALSE(jumper->isPending());
    EXPECT_EQ(jumper->cancelled, 3);
}

TEST_F(DeferredJumpTest, AScheduledJumpFollowsLoopWrapsAndFiresWithTheOvershoot)
{
    ASSERT_TRUE(play());
    standAt(10.75);
    ASSERT_TRUE(jumper->requestJump(JumpEvents::Jump(40.0), 40.0));
    jumper->positionJumped(-2.0, stack->modifier(PositionModifierBase::LoopId));
    EXPECT_EQ(jumper->triggerPosition(), 9.0) << "the loop's wrap moves the trigger along";

    double offset = 0.0;
    EXPECT_FALSE(jumper->takeDueJump(8.9, 8.9, offset));
    ASSERT_TRUE(jumper->takeDueJump(9.1, 9.1, offset));
    EXPECT_NEAR(9.1 + offset, 40.1, 1e-12) << "the overshoot past the trigger carries over";
    EXPECT_FALSE(jumper->isPending());

    ASSERT_TRUE(jumper->requestJump(JumpEvents::Jump(40.0), 40.0));
    jumper->positionJumped(1.0, stack->modifier(PositionModifierBase::SeekId));
    EXPECT_FALSE(jumper->isPending()) << "any other move cancels";
}
