// What the deck's performance controls (hot cues, beat jump, grid editing,
// saved loops) reach of the deck's audio side beyond its event queue. The
// track deck control fills it; transport code never sees the deck node.
#pragma once

#include "Rovuve/TrackData/ITrackData.h"

#include <functional>

class PositionModifierStack;

struct PerformanceDeckHooks
{
    // The deck's position-modifier stack; it lives as long as the deck the
    // controls hold. Null in decks without one (tests).
    PositionModifierStack* stack = nullptr;
    // AUDIO THREAD: the track the deck plays (null while empty).
    std::function<const ITrackData*()> audioTrack;
    // Main thread: the deck's playback rate (1.0 at normal speed); 1.0
    // without a source.
    std::function<double()> speedRatio;
};
