// Decks that hold one and the same track's data follow each other's grid
// changes: a grid edited on one is taken over by the others, by their
// beat-grid and sync modifiers. Pairing tells both decks' listeners the other
// deck's index and puts their handlers into the other deck's event manager;
// parting takes both out again. update() pairs and parts from what each deck
// holds now, so a load, an unload or a load of another track changes the
// pairs on the next pass.
//
// Threads: the idle (main) thread. The handlers it puts into another deck's
// manager are immediate ones, which EventManager lets the idle thread change
// while that deck's audio runs.
// Owner: the engine. It parts every pair (partAll) before its decks go; the
// stacks are held until then.
#pragma once

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

#include "kivUtils/Refcounted.h"

#include <vector>

class DeckPairing
{
public:
    struct Deck {
        // The track's data as an identity only; null: nothing loaded.
        const void* track = nullptr;
        kiv::refptr<PositionModifierStack> stack;
    };

    DeckPairing() = default;
    DeckPairing(const DeckPairing&) = delete;
    DeckPairing& operator=(const DeckPairing&) = delete;

    // decks[i] is deck index i.
    void update(const std::vector<Deck>& decks);
    void partAll();
    bool arePaired(int a, int b) const;

private:
    struct Pair {
        int a;
        int b;
        kiv::refptr<PositionModifierStack> first;
        kiv::refptr<PositionModifierStack> second;
    };

    static void link(PositionModifierStack& own, int other, PositionModifierStack& otherStack, bool on);

    std::vector<Pair> m_pairs;
};
