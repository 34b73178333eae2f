#include "Rovuve/Transport/LoopRegionEditing.h"

#include "Rovuve/TrackData/Events.h"

#include <QLoggingCategory>

#include <cmath>
#include <stdexcept>

namespace LoopRegionEditing {

namespace {

Q_LOGGING_CATEGORY(lcLoopEditing, "kiv.transport.loopediting")

bool loopContains(const kivDj::LoopRegion& region, double x, bool reverse)
{
    return kivDj::LoopRegion::contains(x, region, reverse ? 1 : 0);
}

} // namespace

bool createLoop(EventManager& events, double loopIn, double loopOut, bool activate)
{
    if (!std::isfinite(loopIn) || !std::isfinite(loopOut)) {
        qCWarning(lcLoopEditing) << "bool LoopControl::createLoop(double, double, bool)"
                                 << "loopIn or loopOut are invalid! Creating no loop. loopIn:" << loopIn
                                 << " loopOut:" << loopOut;
        return false;
    }
    LoopEvents::CreateLoopAt event;
    event.loop = kivDj::LoopRegion(loopIn, loopOut, true, true, activate);
    event.value = activate;
    return events.push(event);
}

void deleteLoop(EventManager& events)
{
    events.push(LoopEvents::Delete{});
}

void resetLoop(EventManager& events)
{
    deleteLoop(events);
    events.push(LoopEvents::SetLoopIn{});
}

void disableLoop(EventManager& events)
{
    events.push(LoopEvents::Disable{});
}

void loopOutPressed(EventManager& events, const Situation& s, bool smartMode)
{
    if (!s.loopInArmed && !s.reverse) {
        LoopEvents::SetLoopIn in;
        if (s.loopInCandidateValid) {
            in.loop.start = s.loopInCandidate;
            in.loop.inSet = true;
        }
        try {
            in.loop.checkValid();
            events.push(in);
        } catch (const std::runtime_error& error) {
            qCWarning(lcLoopEditing) << "no loop-in at the stored candidate:" << error.what();
        }
    }
    LoopEvents::SetLoopOut out;
    out.value = smartMode;
    events.push(out);
}

ArmResult updateLoopInArm(const Situation& s, double x)
{
    const kivDj::LoopRegion& r = s.region;
    ArmResult result{s.loopInArmed, false};
    const double bound = s.reverse ? r.end : r.start;
    const bool beforeBound = s.reverse ? x > bound : x < bound;
    if (beforeBound && std::fabs(bound - x) > s.m * 0.125 && s.loopInArmed) {
        result.armed = false;
        result.loopOutAvailable = false;
        return result;
    }
    const bool onlyPlaySideBound = s.reverse ? (r.outSet && !r.inSet) : (r.inSet && !r.outSet);
    const bool passed = s.reverse ? x < r.end : x > r.start;
    if (onlyPlaySideBound && passed) {
        result.armed = true;
        result.loopOutAvailable = true;
        return result;
    }
    if (r.isComplete() && r.active && loopContains(r, x, s.reverse)) {
        result.loopOutAvailable = true;
        return result;
    }
    result.loopOutAvailable =
        s.loopInArmed || (!s.reverse && s.loopInCandidateValid && x > s.loopInCandidate);
    return result;
}

EditActions editActionStates(const Situation& s, const std::function<bool(double)>& insideTrack)
{
    const kivDj::LoopRegion& r = s.region;
    const bool complete = r.inSet && r.outSet;
    const double d = complete ? r.end - r.start : 0.0;
    EditActions a;
    a.halve = d > 0.0 && d * 0.5 >= 0.03125;
    a.doubleLoop = d > 0.0 && insideTrack && insideTrack(s.reverse ? r.start - d : r.end + d);
    a.shiftLeft = d > 0.0 && r.start - d >= s.firstBeat;
    a.shiftRight = d > 0.0 && r.end + d <= s.lastBeat;
    a.reloop = complete && d > 0.0;
    return a;
}

bool loopEnableAvailable(const Situation& s, const std::vector<kivDj::LoopRegion>& savedLoops)
{
    const kivDj::LoopRegion& r = s.region;
    if (r.active)
        return true;
    const bool onlyPlaySideBound = s.reverse ? (r.outSet && !r.inSet) : (r.inSet && !r.outSet);
    if (onlyPlaySideBound)
        return false;
    if (r.isComplete()) {
        const bool ahead = s.reverse ? r.end < s.position : r.start > s.position;
        if (ahead || (r.isValid() && loopContains(r, s.position, s.reverse)))
            return true;
    }
    for (const kivDj::LoopRegion& saved : savedLoops) {
        if (!saved.inSet)
            continue;
        const bool ahead = s.reverse ? s.position >= saved.end : s.position <= saved.start;
        if (ahead || (saved.isValid() && loopContains(saved, s.position, s.reverse)))
            return true;
    }
    return false;
}

bool isNearTrackEdge(const Situation& s, double x)
{
    return s.reverse ? x < s.m * 0.375 : x > s.lastBeat - s.m * 0.375;
}

} // namespace LoopRegionEditing
