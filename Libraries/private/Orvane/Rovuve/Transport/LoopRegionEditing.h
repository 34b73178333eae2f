// The editing side of a deck's current loop, for the deck's loop control:
// the loop events it sends to the deck's queue, and the rules that decide
// which loop actions ("LoopIn", "LoopOut", "LoopEnable", "Reloop",
// "HalveLoop", "DoubleLoop", "ShiftLoopLeft", "ShiftLoopRight") the play
// head allows. Plain functions over a snapshot of the loop control's state,
// so the rules hold whoever keeps that state. Positions are beats.
//
// Threads: the senders from any control thread (the queue takes pushes from
// anywhere); the rules are pure.
#pragma once

#include "Rovuve/TrackData/EventManager.h"
#include "Rovuve/TrackData/LoopRegion.h"

#include <functional>
#include <vector>

namespace LoopRegionEditing {

// What the loop control knows when it refreshes its actions.
struct Situation
{
    kivDj::LoopRegion region;
    double position = 0.0;
    bool reverse = false;
    bool loopInArmed = false;
    double loopInCandidate = 0.0;
    bool loopInCandidateValid = false;
    // The integer part of the deck's beat value; thresholds are fractions of it.
    double m = 1.0;
    double firstBeat = 0.0;
    double lastBeat = 0.0;
};

// Sends CreateLoopAt (jumping into the loop when activated). False, with a
// warning and nothing sent, for a NaN or infinite bound.
bool createLoop(EventManager& events, double loopIn, double loopOut, bool activate);
void deleteLoop(EventManager& events);
// Delete, then an empty loop-in.
void resetLoop(EventManager& events);
void disableLoop(EventManager& events);
// Playing forward with no armed loop-in, the stored candidate becomes the
// loop-in first; then the loop-out is set (smart mode: the out snaps as the
// loop-out preference says).
void loopOutPressed(EventManager& events, const Situation& s, bool smartMode);

struct ArmResult
{
    bool armed = false;
    bool loopOutAvailable = false;
};
// Where x leaves the loop-in arming and "LoopOut".
ArmResult updateLoopInArm(const Situation& s, double x);

struct EditActions
{
    bool halve = false;
    bool doubleLoop = false;
    bool shiftLeft = false;
    bool shiftRight = false;
    bool reloop = false;
};
// insideTrack tells whether a beat lies inside the track (the deck's reader).
EditActions editActionStates(const Situation& s, const std::function<bool(double)>& insideTrack);

// Whether "LoopEnable" can act: the current loop, or a saved loop ahead of
// the play head or around it.
bool loopEnableAvailable(const Situation& s, const std::vector<kivDj::LoopRegion>& savedLoops);

// Within m × 0.375 beats of the edge the play head moves towards.
bool isNearTrackEdge(const Situation& s, double x);

} // namespace LoopRegionEditing
