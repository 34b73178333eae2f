// Beat jump: the distance follows the selected auto-loop size, an empty deck
// jumps nowhere and a jump before the first frame lands on it.
#include "Rovuve/Transport/BeatJumpControl.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/Transport/tests/PerformanceFixture.h"
#include "Rovuve/Transport/tests/PlayCueDeckFixture.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace playcue_test {

struct JumpRig
{
    explicit JumpRig(bool withStack)
    {
        rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        deckNode = kiv::makeRef<StateNode>(rovuve.get(), "Deck1", map);
        trackNode = kiv::makeRef<StateNode>(deckNode.get(), "Track", map);
        PerformanceDeckHooks hooks;
        if (withStack) {
            stack = kiv::makeRef<PositionModifierStack>(0, 4);
            hooks.stack = stack.get();
        }
        jump = kiv::makeRef<BeatJumpControl>(trackNode.get(), map, deck, hooks);
        deck->queue.addHandler(this, &JumpRig::onJump);
    }
    ~JumpRig() { deck->queue.removeHandler(this, &JumpRig::onJump); }
    void onJump(const JumpEvents::JumpByBeats& e) { jumps.push_back(e.value); }
    std::vector<double> take()
    {
        deck->queue.tryProcessEvents();
        deck->queue.processEvents();
        std::vector<double> out;
        out.swap(jumps);
        return out;
    }
    void selectLoopSize(int index)
    {
        QStringList labels;
        for (const char* l : {"1/32", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16", "32", "64"})
            labels << l;
        map->createProperty("/Rovuve/Deck1/Track/AutoLoopIndex", State::fromQStringListWithIndex(labels, index, 7, 0),
                            true);
    }
    kiv::refptr<TwoStateTranslator> action(const char* name)
    {
        return map->getProperty(std::string("/Rovuve/Deck1/Track/BeatJump/") + name)->getTranslator<TwoStateTranslator>();
    }

    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<FakeDeck> deck = kiv::makeRef<FakeDeck>();
    kiv::refptr<StateNode> rovuve, deckNode, trackNode;
    kiv::refptr<PositionModifierStack> stack;
    kiv::refptr<BeatJumpControl> jump;
    std::vector<double> jumps;
};

TEST(BeatJumpControl, JumpsByTheSelectedLoopSize)
{
    struct Case
    {
        const char* name;
        bool track;
        bool stack;
        int loopIndex; // -1: no selector
        const char* action;
        std::vector<double> jumps;
    };
    const Case cases[] = {
        {"an empty deck jumps nowhere", false, false, -1, "JumpForward", {}},
        {"without a selector: 4 beats", true, false, -1, "JumpForward", {4.0}},
        {"back", true, false, -1, "JumpBack", {-4.0}},
        {"index 7 is 4 beats", true, false, 7, "JumpForward", {4.0}},
        {"index 0 is 1/32 beat", true, false, 0, "JumpBack", {-1.0 / 32.0}},
        {"index 9 is 16 beats", true, false, 9, "JumpForward", {16.0}},
        {"before the start: lands on the first frame", true, true, 9, "JumpBack", {0.0}},
        {"forward from the start", true, true, 5, "JumpForward", {1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JumpRig rig(c.stack);
        if (c.loopIndex >= 0)
            rig.selectLoopSize(c.loopIndex);
        if (c.track)
            rig.jump->setTrackData(kiv::makeRef<PerformanceTrack>());
        rig.action(c.action)->setIndex(1);
        EXPECT_FALSE(rig.action(c.action)->state()) << "the action reads idle again";
        EXPECT_EQ(rig.take(), c.jumps);
    }
}

TEST(BeatJumpControl, ANonFiniteDistanceQueuesNothing)
{
    JumpRig rig(false);
    rig.jump->setTrackData(kiv::makeRef<PerformanceTrack>());
    EXPECT_FALSE(rig.jump->jumpByBeats(std::nan("")));
    EXPECT_FALSE(rig.jump->jumpByBeats(HUGE_VAL));
    EXPECT_TRUE(rig.take().empty());
    EXPECT_TRUE(rig.jump->jumpByBeats(-1.0));
    EXPECT_EQ(rig.take(), std::vector<double>{-1.0});
}

} // namespace playcue_test
