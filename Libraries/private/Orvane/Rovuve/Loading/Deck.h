// The base of a deck's control node under "/Rovuve/Deck%1": the state node
// that every kind of deck control (track, sampler, drum) is.
//
// Threads: main thread. Owner: the engine's deck list (kiv::refptr).
#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <string>

class Deck : public RefcountedStateNode
{
public:
    using RefcountedStateNode::RefcountedStateNode;
};
