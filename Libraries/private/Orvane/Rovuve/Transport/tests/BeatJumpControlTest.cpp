// Beat jump: the distance follows the selected auto-loop size, an empty deck
// jumps nowhere and a jump before the first frame lands on it, on a playing
// deck too, where the control only knows a position the deck has played past.
#include "Rovuve/Transport/BeatJumpControl.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/tests/LoopsTestDeck.h"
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
        std::vector<double> readied; // beats of the audio asked for
    };
    const Case cases[] = {
        {"an empty deck jumps nowhere", false, false, -1, "JumpForward", {}, {}},
        {"without a selector: 4 beats", true, false, -1, "JumpForward", {4.0}, {}},
        {"back", true, false, -1, "JumpBack", {-4.0}, {}},
        {"index 7 is 4 beats", true, false, 7, "JumpForward", {4.0}, {}},
        {"index 0 is 1/32 beat", true, false, 0, "JumpBack", {-1.0 / 32.0}, {}},
        {"index 9 is 16 beats", true, false, 9, "JumpForward", {16.0}, {}},
        // The deck clamps the jump where it carries it out (below); the
        // control readies the first frame's audio.
        {"before the start: asked as is, the first frame readied", true, true, 9, "JumpBack", {-16.0}, {0.0}},
        {"forward from the start", true, true, 5, "JumpForward", {1.0}, {1.0}},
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
        std::vector<double> readied;
        for (const auto& [beat, code] : rig.deck->prepared) {
            EXPECT_EQ(code, BeatJumpControl::kPrebufferRequest);
            readied.push_back(beat);
        }
        EXPECT_EQ(readied, c.readied);
    }
}

// A playing deck: the request reaches the audio thread a block or more after
// the control read the published position (the deck was inside a block, its
// queue busy, or the target's audio still decoding), and the deck has played
// on. A jump back past the start still lands exactly on the first frame
// (beat 0 here); a jump inside the track keeps its distance from where the
// deck is when it jumps.
TEST(BeatJumpControl, OnAPlayingDeckAJumpPastTheStartLandsExactlyOnTheFirstFrame)
{
    struct StackDeck final : PlayCueDeck, kiv::refcounted
    {
        explicit StackDeck(kiv::refptr<PositionModifierStack> s) : stack(std::move(s)) {}
        EventManager& events() override { return stack->eventManager(); }
        ScratchControlAudioInterface* scratchAudioInterface() override { return nullptr; }
        kiv::refptr<PositionModifierStack> stack;
    };
    struct Case
    {
        const char* name;
        double from;
        double distance;
        int lateBlocks;
        bool toFirstFrame;
    };
    const Case cases[] = {
        {"back past the start, on time", 1.0, -4.0, 0, true},
        {"back past the start, a block late", 1.0, -4.0, 1, true},
        {"back past the start, three blocks late", 1.0, -4.0, 3, true},
        {"back to just before the start, a block late", 4.0, -4.0, 1, false},
        {"back inside the track, a block late", 10.0, -4.0, 1, false},
        {"forward, a block late", 1.0, 4.0, 1, false},
    };
    constexpr int kBlock = 512;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto track = kiv::makeRef<PerformanceTrack>();
        const auto stack = kiv::makeRef<PositionModifierStack>(0, 4);
        stack->setSampleRate(44100.0);
        {
            // Audio from five minutes before the first frame, as a reader gives.
            StackEvents::Start start;
            start.reader = std::make_shared<loopstest::RangeReader>(-600.0, 400.0);
            start.beatGrid = track->grid;
            stack->eventManager().dispatchImmediate(start);
            JumpEvents::Jump to(c.from);
            stack->eventManager().dispatchImmediate(to);
            PlaybackEvents::Play play;
            play.forced = true;
            stack->eventManager().dispatchImmediate(play);
        }
        auto map = kiv::testing::makeTestStateMap();
        const auto rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        const auto trackNode = kiv::makeRef<StateNode>(rovuve.get(), "Track", map);
        PerformanceDeckHooks hooks;
        hooks.stack = stack.get();
        const auto jump = kiv::makeRef<BeatJumpControl>(trackNode.get(), map, kiv::makeRef<StackDeck>(stack), hooks);
        jump->setTrackData(track);

        stack->renderBlock(nullptr, 0, kBlock); // playing when the jump is asked for
        ASSERT_GT(stack->position(), c.from);
        ASSERT_TRUE(jump->jumpByBeats(c.distance));
        for (int b = 0; b < c.lateBlocks; ++b)
            stack->renderBlock(nullptr, 0, kBlock);
        const double played = stack->position();
        stack->eventManager().tryProcessEvents();
        stack->renderBlock(nullptr, 0, 0);
        if (c.toFirstFrame) {
            EXPECT_EQ(stack->position(), 0.0) << "frame 0 is beat 0";
        } else {
            EXPECT_DOUBLE_EQ(stack->position(), played + c.distance);
        }
        stack->eventManager().processEvents();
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
