// The rules of the loop actions' availability and the loop events sent.
#include "Rovuve/Transport/LoopRegionEditing.h"

#include "Rovuve/TrackData/Events.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace LoopRegionEditing;

kivDj::LoopRegion region(double start, double end, bool inSet, bool outSet, bool active)
{
    return kivDj::LoopRegion(start, end, inSet, outSet, active);
}

Situation at(const kivDj::LoopRegion& r, double position, bool reverse = false)
{
    Situation s;
    s.region = r;
    s.position = position;
    s.reverse = reverse;
    s.m = 4.0;
    s.firstBeat = 0.0;
    s.lastBeat = 100.0;
    return s;
}

// Writes the loop events a queue delivers, in order.
struct LoopEventLog
{
    explicit LoopEventLog(EventManager& e) : events(e)
    {
        events.addHandler(this, &LoopEventLog::create);
        events.addHandler(this, &LoopEventLog::remove);
        events.addHandler(this, &LoopEventLog::in);
        events.addHandler(this, &LoopEventLog::out);
        events.addHandler(this, &LoopEventLog::disable);
    }
    std::vector<std::string> take()
    {
        events.tryProcessEvents();
        events.processEvents();
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    void create(const LoopEvents::CreateLoopAt& e)
    {
        log.push_back("CreateLoopAt(" + std::to_string(int(e.loop.start)) + "," + std::to_string(int(e.loop.end))
                      + (e.value ? ",jump)" : ")"));
    }
    void remove(const LoopEvents::Delete&) { log.push_back("Delete"); }
    void in(const LoopEvents::SetLoopIn& e)
    {
        log.push_back(e.loop.inSet ? "SetLoopIn(" + std::to_string(int(e.loop.start)) + ")" : "SetLoopIn()");
    }
    void out(const LoopEvents::SetLoopOut& e) { log.push_back(e.value ? "SetLoopOut(smart)" : "SetLoopOut"); }
    void disable(const LoopEvents::Disable&) { log.push_back("Disable"); }

    EventManager& events;
    std::vector<std::string> log;
};

TEST(LoopRegionEditing, SendersQueueTheLoopEvents)
{
    EventManager events;
    LoopEventLog log(events);
    kiv::testing::LogCapture capture;
    EXPECT_FALSE(createLoop(events, std::nan(""), 8.0, true));
    EXPECT_FALSE(createLoop(events, 4.0, -HUGE_VAL, true));
    EXPECT_EQ(capture.count("loopIn or loopOut are invalid! Creating no loop."), 2);
    EXPECT_TRUE(log.take().empty());

    EXPECT_TRUE(createLoop(events, 4.0, 8.0, true));
    resetLoop(events);
    disableLoop(events);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"CreateLoopAt(4,8,jump)", "Delete", "SetLoopIn()", "Disable"}));

    struct Case
    {
        const char* name;
        bool armed;
        bool reverse;
        bool smart;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"forward, nothing armed: the candidate first", false, false, false, {"SetLoopIn(6)", "SetLoopOut"}},
        {"armed", true, false, true, {"SetLoopOut(smart)"}},
        {"reverse", false, true, false, {"SetLoopOut"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Situation s = at(region(0, 0, false, false, false), 7.0, c.reverse);
        s.loopInArmed = c.armed;
        s.loopInCandidate = 6.0;
        s.loopInCandidateValid = true;
        loopOutPressed(events, s, c.smart);
        EXPECT_EQ(log.take(), c.events);
    }
}

TEST(LoopRegionEditing, LoopInArmingFollowsThePlayHead)
{
    struct Case
    {
        const char* name;
        kivDj::LoopRegion r;
        bool reverse;
        bool armed;
        double x;
        bool armedAfter;
        bool loopOut;
    };
    const Case cases[] = {
        {"passed a lone loop-in: armed", region(8, 0, true, false, false), false, false, 9.0, true, true},
        {"far back before the loop-in: disarmed", region(8, 0, true, false, false), false, true, 7.0, false, false},
        {"just before it: stays armed", region(8, 0, true, false, false), false, true, 7.9, true, true},
        {"inside an active loop", region(8, 12, true, true, true), false, false, 10.0, false, true},
        {"reverse, passed a lone loop-out", region(0, 12, false, true, false), true, false, 11.0, true, true},
        {"nothing set, no candidate", region(0, 0, false, false, false), false, false, 5.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Situation s = at(c.r, c.x, c.reverse);
        s.loopInArmed = c.armed;
        const ArmResult r = updateLoopInArm(s, c.x);
        EXPECT_EQ(r.armed, c.armedAfter);
        EXPECT_EQ(r.loopOutAvailable, c.loopOut);
    }
}

TEST(LoopRegionEditing, EditActionsFollowTheLoopLengthAndTheTrack)
{
    struct Case
    {
        const char* name;
        kivDj::LoopRegion r;
        bool halve, doubleLoop, left, right, reloop;
    };
    const Case cases[] = {
        {"a 4-beat loop mid-track", region(40, 44, true, true, true), true, true, true, true, true},
        {"1/16 beat can still be halved", region(40, 40.0625, true, true, true), true, true, true, true, true},
        {"under 1/16 beat cannot be halved", region(40, 40.05, true, true, true), false, true, true, true, true},
        {"at the start: no shift left", region(2, 6, true, true, true), true, true, false, true, true},
        {"at the end: no doubling, no shift right", region(97, 99, true, true, true), true, false, true, false,
         true},
        {"only a loop-in", region(40, 0, true, false, false), false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditActions a =
            editActionStates(at(c.r, 41.0), [](double beat) { return beat >= 0.0 && beat <= 100.0; });
        EXPECT_EQ(a.halve, c.halve);
        EXPECT_EQ(a.doubleLoop, c.doubleLoop);
        EXPECT_EQ(a.shiftLeft, c.left);
        EXPECT_EQ(a.shiftRight, c.right);
        EXPECT_EQ(a.reloop, c.reloop);
    }
}

TEST(LoopRegionEditing, LoopEnableAndTheTrackEdge)
{
    struct Case
    {
        const char* name;
        kivDj::LoopRegion r;
        double position;
        bool reverse;
        std::vector<kivDj::LoopRegion> saved;
        bool available;
    };
    const Case cases[] = {
        {"an active loop", region(8, 12, true, true, true), 20.0, false, {}, true},
        {"only the loop-in", region(8, 0, true, false, false), 20.0, false, {}, false},
        {"a loop ahead", region(30, 34, true, true, false), 20.0, false, {}, true},
        {"a loop behind", region(8, 12, true, true, false), 20.0, false, {}, false},
        {"a loop behind, a saved loop ahead", region(8, 12, true, true, false), 20.0, false,
         {region(24, 28, true, true, false)}, true},
        {"reverse: the loop behind is ahead", region(8, 12, true, true, false), 20.0, true, {}, true},
        {"around the play head", region(18, 22, true, true, false), 20.0, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loopEnableAvailable(at(c.r, c.position, c.reverse), c.saved), c.available);
    }
    // m = 4: the edge zone is 1.5 beats.
    EXPECT_TRUE(isNearTrackEdge(at({}, 0.0), 98.6));
    EXPECT_FALSE(isNearTrackEdge(at({}, 0.0), 98.4));
    EXPECT_TRUE(isNearTrackEdge(at({}, 0.0, true), 1.4));
    EXPECT_FALSE(isNearTrackEdge(at({}, 0.0, true), 1.6));
}

} // namespace
