// Slot 1: beat-grid changes. Edits and replacements of the deck's grid and
// the grids of the decks it listens to arrive here; it installs the new
// grid on the stack and keeps the audible position where it was.
//
// It only holds its slot, its id and its place in the construction order,
// which fixes the order of every event's handlers.
//
// Threads: process and reset on the deck's audio thread; never allocates,
// frees or locks.
#pragma once

#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class BeatGridModifier : public PositionModifierBase
{
public:
    BeatGridModifier(PositionModifierStack* stack, int numberOfDecks);
    ~BeatGridModifier() override;

    void process(double& position) override;

    // The decks it may listen to.
    int numberOfDecks() const { return m_numberOfDecks; }

private:
    int m_numberOfDecks;
};
