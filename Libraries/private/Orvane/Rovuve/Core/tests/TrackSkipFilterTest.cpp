// Skipping tracks while auto-play drives a deck.
#include "Rovuve/Core/TrackSkipFilter.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

namespace {

State request(int32_t type, bool on)
{
    if (type == StateRequest::TwoStateSet) {
        State s = State::allocate(type, 8);
        s.write<uint8_t>(5, on ? 1 : 0);
        return s;
    }
    State s = type == StateType::ActionTrigger ? State::makeAction("Idle", "Action")
                                               : State::makeTwoState("Off", "On", 0);
    s.type = type;
    s.write<uint8_t>(TwoStateLayout::kStateOffset, on ? 1 : 0);
    return s;
}

TEST(TrackSkipFilter, PressesPassOnlyWithoutAnAutoPlayEntry)
{
    auto autoPlay = kiv::makeRef<AutoPlayControl>();
    auto filter = kiv::makeRef<TrackSkipFilter>(autoPlay.get(), 1);
    const auto type = StateChannel::MessageType(0);
    for (int32_t t : {int32_t(StateType::TwoState), int32_t(StateType::ActionHold), int32_t(StateType::ActionTrigger),
                      int32_t(StateRequest::TwoStateSet)}) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(filter->checkStateOperation(type, request(t, true)));
        autoPlay->setEntry(1, "list entry");
        EXPECT_FALSE(filter->checkStateOperation(type, request(t, true)));
        EXPECT_TRUE(filter->checkStateOperation(type, request(t, false)));
        autoPlay->setEntry(0, "another deck");
        autoPlay->clearEntry(1);
        EXPECT_TRUE(filter->checkStateOperation(type, request(t, true)));
    }
    autoPlay.reset();
    EXPECT_FALSE(filter->checkStateOperation(type, request(StateType::TwoState, true)));
    EXPECT_TRUE(filter->checkStateOperation(type, request(StateType::TwoState, false)));
}

TEST(TrackSkipFilter, UnexpectedStatesAreRefused)
{
    auto autoPlay = kiv::makeRef<AutoPlayControl>();
    auto filter = kiv::makeRef<TrackSkipFilter>(autoPlay.get(), 0);
    kiv::testing::LogCapture log;
    EXPECT_FALSE(filter->checkStateOperation(StateChannel::MessageType(0), State::allocate(StateRequest::TwoStateEditable, 8)));
    EXPECT_FALSE(log.contains("unexpected state type"));
    EXPECT_FALSE(filter->checkStateOperation(StateChannel::MessageType(0), State::makeString()));
    EXPECT_TRUE(log.contains("unexpected state type"));
}

} // namespace
