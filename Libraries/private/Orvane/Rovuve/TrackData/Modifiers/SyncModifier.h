// Slot 10: beat sync. As master it announces the deck's tempo; as slave it
// adopts the master's tempo and removes the phase error by a shift, a
// bounded speed correction or an offset of the slip position.
//
// It only holds its slot, its id and its place in the handler order; the
// stack tells it of every move of the play position (positionMoved).
//
// Threads: process, reset and positionMoved on the deck's audio thread;
// never allocates, frees or locks.
#pragma once

#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class SyncModifier : public PositionModifierBase
{
public:
    SyncModifier(PositionModifierStack* stack, int numberOfDecks);
    ~SyncModifier() override;

    void process(double& position) override;

    // AUDIO THREAD: after every jump and shift, once the new position is
    // stored, with the offset moved and the modifier that moved it.
    virtual void positionMoved(const double& offset, PositionModifierBase& origin);

    int numberOfDecks() const { return m_numberOfDecks; }

private:
    int m_numberOfDecks;
};
