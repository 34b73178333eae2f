// Loops, rolls and cue jumps as the time-stretching stage sees them: a real
// stack over a stage that records what it is asked, with key lock on.
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/tests/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr double kStageRate = 44100.0;
constexpr long kFramesPerBeat = 22050; // 120 BPM

class RecordingDeck
{
public:
    RecordingDeck()
        : stage(std::make_shared<ElastiqueFader>(&provider, TimeStretchKit::Backing::Fake))
        , reader(std::make_shared<stretchtest::RangeReader>(0.0, 120.0, stage))
        , stack(kiv::makeRef<PositionModifierStack>(0, 2))
    {
        provider.directions.reserve(16);
        stage->updateForSampleRate(kStageRate);
        StackEvents::Start start;
        start.beatGrid = BeatGrid::create(kStageRate, stretchtest::ToneProvider::kLength, 0.0, true, 0.0);
        start.reader = reader;
        send(start);
        JumpEvents::Jump to(10.0);
        send(to);
        PlaybackEvents::Play play;
        play.forced = true;
        send(play);
        frames(10);
        takeRequests();
    }

    template <class E>
    E& send(E& event)
    {
        stack->eventManager().dispatchImmediate(event);
        return event;
    }
    template <class E>
    E send(E&& event)
    {
        stack->eventManager().dispatchImmediate(event);
        return std::move(event);
    }
    void frames(long n)
    {
        for (long i = 0; i < n; ++i)
            stack->step();
    }
    void autoLoop(int index)
    {
        LoopEvents::CreateAutoLoop create;
        static_cast<LoopEvents::IndexAspect&>(create).value = index;
        static_cast<LoopEvents::FromStartAspect&>(create).value = true;
        send(create);
        ASSERT_TRUE(create.accepted);
    }
    // What the stage was asked since the last call.
    std::vector<std::string> takeRequests()
    {
        std::vector<std::string> seen;
        if (stage->toStretchedRequested)
            seen.push_back("stretched");
        if (stage->toDirectRequested)
            seen.push_back("direct");
        if (stage->fromHistoryRequested)
            seen.push_back("from history");
        stage->toStretchedRequested = false;
        stage->toDirectRequested = false;
        stage->toDirectContinuingRequested = false;
        stage->fromHistoryRequested = false;
        return seen;
    }

    stretchtest::ToneProvider provider;
    std::shared_ptr<ElastiqueFader> stage;
    std::shared_ptr<stretchtest::RangeReader> reader;
    kiv::refptr<PositionModifierStack> stack;
};

using Requests = std::vector<std::string>;

bool has(const Requests& requests, const char* request)
{
    return std::find(requests.begin(), requests.end(), request) != requests.end();
}

} // namespace

TEST(LoopsOnTheStretchStage, ShortLoopsPlayDirectAudio)
{
    {
        SCOPED_TRACE("a 1/32-beat auto loop holding the play head goes direct, deleting it goes back");
        RecordingDeck deck;
        deck.autoLoop(0);
        EXPECT_EQ(deck.takeRequests(), Requests{"direct"});
        deck.frames(2000);
        EXPECT_FALSE(has(deck.takeRequests(), "stretched")) << "the wraps keep it direct";
        deck.send(LoopEvents::Delete());
        EXPECT_EQ(deck.takeRequests(), Requests{"stretched"});
    }
    {
        SCOPED_TRACE("doubling: 1/16 beat is still short, 1/8 is not");
        RecordingDeck deck;
        deck.autoLoop(0);
        deck.takeRequests();
        deck.send(LoopEvents::DoubleLoop());
        EXPECT_FALSE(has(deck.takeRequests(), "stretched"));
        deck.send(LoopEvents::DoubleLoop());
        EXPECT_EQ(deck.takeRequests(), Requests{"stretched"});
    }
    {
        SCOPED_TRACE("a 1-beat loop stays stretched");
        RecordingDeck deck;
        deck.autoLoop(5);
        EXPECT_TRUE(deck.takeRequests().empty());
    }
}

TEST(LoopsOnTheStretchStage, WrapsAndCueJumpsRestartFromHistory)
{
    {
        SCOPED_TRACE("a 1-beat loop: playing on is not a jump, the wrap is");
        RecordingDeck deck;
        deck.autoLoop(5);
        deck.frames(kFramesPerBeat - 20);
        EXPECT_TRUE(deck.takeRequests().empty());
        deck.frames(40);
        EXPECT_EQ(deck.takeRequests(), Requests{"from history"});
    }
    {
        SCOPED_TRACE("a half-beat roll wraps like a loop");
        RecordingDeck deck;
        LoopRollEvents::DividerChange roll;
        roll.divider = 8;
        deck.send(roll);
        deck.takeRequests();
        deck.frames(kFramesPerBeat / 2 + 20);
        EXPECT_TRUE(has(deck.takeRequests(), "from history"));
    }
    {
        SCOPED_TRACE("a stutter from the cue");
        RecordingDeck deck;
        deck.send(CueEvents::PlayStutter(40.0));
        EXPECT_EQ(deck.takeRequests(), Requests{"from history"});
    }
}
