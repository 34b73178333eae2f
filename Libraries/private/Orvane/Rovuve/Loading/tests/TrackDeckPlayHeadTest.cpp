// The deck's play-head handlers: the bar phase and "PlayPosition" of every
// reported beat, the stopped deck's approach to and departure from the main
// cue as events of its play/cue machine, and the end of the track.
#include "Rovuve/Loading/TrackDeckControl.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace deckplayhead_test {

using Machine = PlayCueControl::Machine;
using S = Machine::State;

class PlayHeadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control->setBarPhaseSink([this](int deck, float phase) { phases.push_back({deck, phase}); });
    }
    void beat(double b)
    {
        StackEvents::BeatChanged event(b);
        control->trackDeck()->events().dispatchDeferred(event);
    }
    void reachEnd()
    {
        StackEvents::ReachedEndEvent event;
        control->trackDeck()->events().dispatchDeferred(event);
    }
    bool on(const std::string& path)
    {
        const auto t = map->getProperty(path)->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    void setOn(const std::string& path, bool value)
    {
        map->getProperty(path)->getTranslator<TwoStateTranslator>()->setIndex(value ? 1 : 0);
    }
    S state() { return control->playCue()->machineState(); }

    struct Phase
    {
        int deck;
        float phase;
    };
    std::vector<Phase> phases;
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<StateNode> rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    kiv::refptr<StateNode> deckNode = kiv::makeRef<StateNode>(rovuve.get(), "Deck2", map);
    kiv::refptr<TrackDeckControl> control = kiv::makeRef<TrackDeckControl>(deckNode.get(), "Track", map);
};

TEST_F(PlayHeadTest, EveryBeatGivesTheBarPhaseAndAnEmptyDeckPlaysAtZero)
{
    const struct
    {
        double beat;
        float phase;
    } cases[] = {{0.0, 0.0f}, {5.5, 0.375f}, {-1.0, -0.25f}, {7.0, 0.75f}, {1e6 + 2.0, 0.5f}};
    const auto position = map->getProperty("/Rovuve/Deck2/Track/PlayPosition")->getTranslator<NormalizedFloatTranslator>();
    ASSERT_TRUE(position);
    for (const auto& c : cases) {
        phases.clear();
        beat(c.beat);
        ASSERT_EQ(phases.size(), 1u) << c.beat;
        EXPECT_EQ(phases[0].deck, 1);
        EXPECT_FLOAT_EQ(phases[0].phase, c.phase) << c.beat;
        EXPECT_EQ(position->value(), 0.0f) << "no track: the position stays at the start";
    }
}

TEST_F(PlayHeadTest, AStoppedDeckRestsOnTheCueWhenCloseAndLeavesItWhenMovedAway)
{
    // Without a track the main cue is beat 0; the deck's tempo decides how
    // close is close: 0.03 beats at 120 BPM.
    const double tempo = control->trackDeck()->tempo();
    ASSERT_GT(tempo, 0.0);
    const double near = 0.5 * 0.03 * 120.0 / tempo;
    const double far = 2.0 * 0.03 * 120.0 / tempo;
    control->playCue()->processEventOnStateMachine(Machine::LoadTrack{});
    ASSERT_EQ(state(), S::Analyzing);
    const struct
    {
        double beat;
        S before;
        S after;
    } steps[] = {
        {near, S::Analyzing, S::Analyzing},      // close, but only Paused rests on the cue
        {far, S::Analyzing, S::Paused},           // moved while analysing
        {far, S::Paused, S::Paused},              // away and paused: nothing
        {near, S::Paused, S::PausedOnCuePoint},   // close to the cue
        {0.0, S::PausedOnCuePoint, S::PausedOnCuePoint},
        {-far, S::PausedOnCuePoint, S::Paused},   // moved off it
    };
    for (const auto& step : steps) {
        ASSERT_EQ(state(), step.before) << step.beat;
        beat(step.beat);
        EXPECT_EQ(state(), step.after) << step.beat;
    }
}

TEST_F(PlayHeadTest, TheEndOfTheTrackIsReportedAndEndsReversePlay)
{
    control->playCue()->processEventOnStateMachine(Machine::LoadTrack{});
    ASSERT_FALSE(on("/Rovuve/Deck2/Track/TrackEndReached"));
    reachEnd();
    EXPECT_TRUE(on("/Rovuve/Deck2/Track/TrackEndReached"));

    setOn("/Rovuve/Deck2/Track/TrackEndReached", false);
    setOn("/Rovuve/Deck2/Track/Direction", true);
    reachEnd();
    EXPECT_TRUE(on("/Rovuve/Deck2/Track/TrackEndReached"));
    EXPECT_FALSE(on("/Rovuve/Deck2/Track/Direction")) << "the end of reverse play switches back to forward";
}

} // namespace deckplayhead_test
