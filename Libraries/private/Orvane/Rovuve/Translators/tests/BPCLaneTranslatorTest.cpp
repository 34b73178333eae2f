// The drum lane translator: steps read and written through their QML objects,
// display widths per straight and triplet group, and its JSON form.
#include "Rovuve/Translators/BPCLaneTranslator.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <array>
#include <initializer_list>

namespace bpclane_test {

State laneWith(std::initializer_list<int> onSteps)
{
    State state = State::allocate(StateType::BPCLane, BPCLaneTranslator::kPayloadBytes);
    for (int i : onSteps) {
        state.write<int32_t>(i * 8, 1);
        state.write<int32_t>(i * 8 + 4, 100);
    }
    return state;
}

class LaneFixture : public ::testing::Test
{
protected:
    kiv::refptr<StateMap> map{kiv::testing::makeTestStateMap()};
    kiv::refptr<Property> property;
    kiv::refptr<BPCLaneTranslator> lane;

    void makeLane(const State& first)
    {
        property = map->createProperty("/Test/Lane", first, true);
        lane = property->getTranslator<BPCLaneTranslator>();
        ASSERT_TRUE(lane);
    }
    std::array<int, 8> straight(int group)
    {
        std::array<int, 8> out{};
        for (int k = 0; k < 8; ++k)
            out[size_t(k)] = lane->straightLength(group * 8 + k);
        return out;
    }
    std::array<int, 6> triplet(int group)
    {
        std::array<int, 6> out{};
        for (int k = 0; k < 6; ++k)
            out[size_t(k)] = lane->tripletLength(group * 6 + k);
        return out;
    }
};

TEST_F(LaneFixture, DisplayWidthsFollowTheStepsThatAreOn)
{
    struct Case
    {
        std::initializer_list<int> on; // within group 1 (steps 8..15 / 6..11)
        std::array<int, 8> straight;
        std::array<int, 6> triplet;
    } cases[] = {
        {{}, {8, 0, 0, 0, 0, 0, 0, 0}, {6, 0, 0, 0, 0, 0}},
        {{4}, {4, 0, 0, 0, 4, 0, 0, 0}, {2, 0, 2, 0, 2, 0}},
        {{0, 3}, {2, 0, 1, 1, 4, 0, 0, 0}, {2, 0, 1, 1, 2, 0}},
        {{1, 5, 7}, {1, 1, 2, 0, 1, 1, 1, 1}, {1, 1, 2, 0, 1, 1}},
    };
    makeLane(laneWith({}));
    for (const Case& c : cases) {
        std::initializer_list<int> none = {};
        (void)none;
        State straightState = State::allocate(StateType::BPCLane, BPCLaneTranslator::kPayloadBytes);
        for (int k : c.on)
            straightState.write<int32_t>((8 + k) * 8, 1);
        lane->setState(straightState);
        EXPECT_EQ(straight(1), c.straight);
        EXPECT_EQ(straight(0), (std::array<int, 8>{8, 0, 0, 0, 0, 0, 0, 0}));
        State tripletState = State::allocate(StateType::BPCLane, BPCLaneTranslator::kPayloadBytes);
        for (int k : c.on)
            if (k < 6)
                tripletState.write<int32_t>((6 + k) * 8, 1);
        lane->setState(tripletState);
        std::array<int, 6> expected = c.triplet;
        if (c.on.size() == 3) // step 7 does not exist in a triplet group
            expected = {1, 1, 2, 0, 1, 1};
        EXPECT_EQ(triplet(1), expected);
    }
}

TEST_F(LaneFixture, StepObjectsReadWriteAndAnnounce)
{
    makeLane(laneWith({3}));
    EXPECT_EQ(lane->step(128), nullptr);
    EXPECT_EQ(lane->step(-1), nullptr);
    BPCStep* five = lane->step(5);
    ASSERT_NE(five, nullptr);
    EXPECT_FALSE(five->on());
    EXPECT_EQ(five->velocity(), 0);
    EXPECT_EQ(five->stepLenToShowStraight(), 0);
    int onSignals = 0, velocitySignals = 0, widthSignals = 0;
    QObject::connect(five, &BPCStep::isOnChanged, [&] { ++onSignals; });
    QObject::connect(five, &BPCStep::velocityChanged, [&] { ++velocitySignals; });
    QObject::connect(five, &BPCStep::stepLenToShowStraightChanged, [&] { ++widthSignals; });
    five->setOn(true);
    EXPECT_EQ(onSignals, 1);
    EXPECT_EQ(velocitySignals, 1);
    EXPECT_EQ(widthSignals, 1);
    EXPECT_TRUE(five->on());
    EXPECT_EQ(five->velocity(), 127);
    five->setVelocity(64);
    EXPECT_TRUE(five->on());
    EXPECT_EQ(five->velocity(), 64);
    EXPECT_TRUE(lane->step(3)->on());
}

TEST_F(LaneFixture, JsonKeepsTheLaneAndRefusesWrongSizes)
{
    makeLane(laneWith({0, 17, 127}));
    QJsonObject json;
    lane->toJson(json, property->getState());
    makeLane(laneWith({}));
    lane->fromJson(json);
    EXPECT_TRUE(lane->step(17)->on());
    EXPECT_TRUE(lane->step(127)->on());

    QJsonObject shortJson;
    shortJson["state"] = QString::fromLatin1(QByteArray(1023, '\1').toBase64());
    lane->fromJson(shortJson);
    EXPECT_TRUE(lane->step(17)->on());
    EXPECT_FALSE(lane->step(18)->on());
}

TEST_F(LaneFixture, StepWritesOnAWrongSizedLaneAreIgnored)
{
    makeLane(laneWith({}));
    BPCStep* step = lane->step(2);
    lane->setState(State::allocate(StateType::BPCLane, 8));
    step->setOn(true);
    EXPECT_EQ(property->getState().size, 8);
    EXPECT_FALSE(step->on());
}

} // namespace bpclane_test
