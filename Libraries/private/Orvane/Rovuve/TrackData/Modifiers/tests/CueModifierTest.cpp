#include "Rovuve/TrackData/Modifiers/CueModifier.h"
#include "Rovuve/TrackData/Modifiers/QuickCueModifier.h"
#include "Rovuve/TrackData/Modifiers/tests/LoopsTestDeck.h"

#include <gtest/gtest.h>

using loopstest::Announcements;
using loopstest::TestDeck;
using loopstest::kFrame;

TEST(CueModifier, ACueWhileTheDeckStopsWaitsForTheMuteFadeOut)
{
    TestDeck deck;
    deck.reader().m_fadeFrames = 100;
    deck.jumpTo(40.0);
    deck.play();
    deck.steps(500);
    // The controls stop the deck and send the cue.
    deck.stop();
    deck.send(CueEvents::TriggerCue(16.0));
    EXPECT_TRUE(deck.stack().cueModifier()->isJumpPending());
    deck.steps(10);
    EXPECT_GT(deck.position(), 40.0) << "still fading out where it played";

    {
        SCOPED_TRACE("a second cue and a cue request while waiting");
        deck.send(CueEvents::TriggerCue(8.0));
        EXPECT_EQ(deck.send(CueEvents::RequestCue()).position, 16.0);
    }

    deck.steps(200);
    EXPECT_FALSE(deck.stack().cueModifier()->isJumpPending());
    EXPECT_EQ(deck.position(), 16.0) << "lands exactly on the cue once silent";
}

TEST(CueModifier, ACueOnAPausedDeckJumpsAtOnce)
{
    TestDeck deck;
    deck.jumpTo(40.0);
    deck.send(CueEvents::TriggerCue(16.0));
    EXPECT_EQ(deck.position(), 16.0);
    EXPECT_FALSE(deck.stack().cueModifier()->isJumpPending());
}

TEST(CueModifier, AStutterAlwaysJumpsAtOnce)
{
    TestDeck deck;
    deck.jumpTo(40.0);
    deck.play();
    deck.steps(10);
    deck.send(CueEvents::PlayStutter(16.0));
    EXPECT_EQ(deck.position(), 16.0);
}

TEST(CueModifier, APlayStateChangeDropsAWaitingCue)
{
    TestDeck deck;
    deck.reader().m_fadeFrames = 100;
    deck.jumpTo(40.0);
    deck.play();
    deck.stop();
    deck.send(CueEvents::TriggerCue(16.0));
    deck.play();
    EXPECT_FALSE(deck.stack().cueModifier()->isJumpPending());
    deck.steps(300);
    EXPECT_GT(deck.position(), 40.0);
}

TEST(CueModifier, ACueRequestAnswersTheQuantisedPositionAndPrebuffersIt)
{
    TestDeck deck;
    deck.quantize(8.0);
    deck.jumpTo(12.4);
    Announcements seen(deck.stack().eventManager());
    auto request = deck.send(CueEvents::RequestCue());
    EXPECT_EQ(request.position, 12.0);
    ASSERT_EQ(seen.prebuffer.size(), 1u);
    EXPECT_EQ(seen.prebuffer[0].beatPosition, 12.0);
    EXPECT_EQ(seen.prebuffer[0].purpose, CueModifier::kCuePrefetchHead);

    const auto quick = deck.send(CueEvents::RequestQuickCue());
    EXPECT_EQ(quick.position, 12.0);
    EXPECT_TRUE(quick.accepted) << "the control tells an answer from a request nobody saw";
}

TEST(QuickCueModifier, APausedPreviewPlaysFromTheHotCueAndReturnsAfterTheFade)
{
    TestDeck deck;
    deck.reader().m_fadeFrames = 100;
    deck.jumpTo(40.0);
    Announcements seen(deck.stack().eventManager());
    QuickCueModifier* quick = deck.stack().quickCueModifier();

    deck.send(CueEvents::TriggerQuickCue(16.0));
    EXPECT_EQ(deck.position(), 16.0);
    EXPECT_TRUE(quick->isQuickCueHeld());
    // Two beats held at the deck's tempo.
    deck.steps(2 * 16384);
    EXPECT_EQ(deck.position(), 18.0);

    deck.send(CueEvents::ReleaseQuickCue(16.0));
    EXPECT_FALSE(quick->isQuickCueHeld());
    EXPECT_TRUE(quick->isReturnPending());
    deck.steps(50);
    EXPECT_EQ(deck.position(), 18.0 + 50 * kFrame) << "runs on after the release";

    deck.send(MuteFadeOutEvents::Stop());
    EXPECT_EQ(deck.position(), 16.0);
    deck.steps(50);
    EXPECT_EQ(deck.position(), 16.0) << "stands after the return";
    EXPECT_EQ(seen.cueState, (std::vector<bool>{true, false}));
}

TEST(QuickCueModifier, PlayDuringAPreviewTurnsItIntoPlayback)
{
    TestDeck deck;
    deck.jumpTo(40.0);
    QuickCueModifier* quick = deck.stack().quickCueModifier();
    deck.send(CueEvents::TriggerQuickCue(16.0));
    deck.steps(1000);
    deck.play();
    EXPECT_FALSE(quick->isQuickCueHeld());
    deck.send(CueEvents::ReleaseQuickCue(16.0));
    EXPECT_FALSE(quick->isReturnPending()) << "the return is dropped";
    const double before = deck.position();
    deck.steps(1000);
    EXPECT_DOUBLE_EQ(deck.position(), before + 1000 * kFrame) << "one play head moves it, not two";
    deck.send(MuteFadeOutEvents::Stop());
    EXPECT_DOUBLE_EQ(deck.position(), before + 1000 * kFrame);
}

TEST(QuickCueModifier, APlayingDeckDefersTheHotCueJumpToTheTargetsPhase)
{
    TestDeck deck;
    deck.quantize(8.0);
    deck.jumpTo(10.75);
    deck.play();
    deck.steps(1);
    QuickCueModifier* quick = deck.stack().quickCueModifier();
    deck.send(CueEvents::TriggerQuickCue(40.0));
    ASSERT_TRUE(quick->isPending());
    EXPECT_EQ(quick->triggerPosition(), 11.0);
    EXPECT_EQ(quick->targetPosition(), 40.0);

    // 0.25 beat = 4096 frames to the trigger.
    deck.steps(4095);
    EXPECT_EQ(deck.position(), 11.0 - kFrame);
    deck.steps(1);
    EXPECT_FALSE(quick->isPending());
    EXPECT_EQ(deck.position(), 40.0);
    EXPECT_FALSE(quick->isQuickCueHeld()) << "a playing deck only jumps";
    deck.steps(1);
    EXPECT_EQ(deck.position(), 40.0 + kFrame);
}

TEST(QuickCueModifier, ResetKeepsAHeldHotCue)
{
    TestDeck deck;
    deck.jumpTo(40.0);
    deck.send(CueEvents::TriggerQuickCue(16.0));
    ASSERT_TRUE(deck.stack().quickCueModifier()->isQuickCueHeld());
    deck.stack().quickCueModifier()->reset();
    EXPECT_TRUE(deck.stack().quickCueModifier()->isQuickCueHeld());
    EXPECT_FALSE(deck.stack().quickCueModifier()->isTriggerHeld());
}
