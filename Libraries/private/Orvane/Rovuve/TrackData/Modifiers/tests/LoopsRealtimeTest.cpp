#include "Rovuve/TrackData/Modifiers/tests/LoopsTestDeck.h"

#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <thread>

using loopstest::TestDeck;

namespace {

template <class E>
void sendWith(TestDeck& deck, E event)
{
    deck.send(event);
}

// A performance on one deck: loops made, resized, moved and wrapped, a roll,
// the slicer with its pads, cues and a hot-cue preview, with frames between.
void perform(TestDeck& deck, LoopEvents::EnableClosest& closest)
{
    deck.quantize(8.0);
    deck.jumpTo(10.0);
    deck.play();
    deck.steps(100);

    LoopEvents::CreateAutoLoop autoLoop;
    static_cast<LoopEvents::IndexAspect&>(autoLoop).value = 5;
    deck.send(autoLoop);
    deck.steps(40000);
    sendWith(deck, LoopEvents::HalveAutoLoop());
    sendWith(deck, LoopEvents::DoubleLoop());
    sendWith(deck, LoopEvents::ShiftLeft());
    sendWith(deck, LoopEvents::ShiftRight());
    deck.steps(20000);
    deck.send(closest);
    sendWith(deck, LoopEvents::Disable());
    sendWith(deck, LoopEvents::SetLoopIn());
    deck.steps(9000);
    sendWith(deck, LoopEvents::SetLoopOut());
    deck.steps(20000);
    sendWith(deck, LoopEvents::Delete());

    LoopRollEvents::DividerChange roll;
    roll.divider = 16;
    deck.send(roll);
    deck.steps(20000);
    roll.divider = 0;
    deck.send(roll);

    sendWith(deck, SlicerEvents::Activate());
    sendWith(deck, SlicerEvents::PlaySlice(2));
    deck.steps(20000);
    sendWith(deck, SlicerEvents::Halve());
    sendWith(deck, SlicerEvents::PlaySlice(5));
    deck.steps(20000);
    sendWith(deck, SlicerEvents::StopSlicing());
    deck.steps(20000);
    sendWith(deck, SlicerEvents::Deactivate());

    sendWith(deck, CueEvents::RequestCue());
    sendWith(deck, CueEvents::PlayStutter(20.0));
    deck.steps(1000);
    deck.stop();
    sendWith(deck, CueEvents::TriggerCue(8.0));
    deck.steps(5000);
    sendWith(deck, CueEvents::TriggerQuickCue(30.0));
    deck.steps(5000);
    sendWith(deck, CueEvents::ReleaseQuickCue(30.0));
    deck.steps(5000);
}

} // namespace

TEST(LoopsRealtime, APerformanceNeitherAllocatesNorLocks)
{
    TestDeck deck;
    deck.reader().m_fadeFrames = 200;
    // The saved loops come inside the request, made by its producer.
    LoopEvents::EnableClosest closest;
    closest.savedLoops.assign(2, kivDj::LoopRegion(40.0, 44.0, true, true, false));
    kiv::testing::RealtimeCounts counts;
    std::thread audio([&] {
        kiv::testing::ScopedRealtimeWatch watch;
        perform(deck, closest);
        counts = watch.stop();
    });
    audio.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
}
