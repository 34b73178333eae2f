// What the play/cue control asks of the deck's sync control and, through it,
// of the engine's sync control: who else plays in sync, the master role, the
// phase reference of a cue jump. The sync controls implement it; the play/cue
// control holds it by a weak link, so a deck whose sync control is gone
// neither starts nor stops playback (nothing is queued).
//
// Threads: main thread.
#pragma once

#include "kivUtils/Refcounted.h"

class PlayCueSyncLink : public virtual kiv::Irefcounted
{
public:
    // Sync states of a deck ("/Rovuve/Deck%1/SyncMode").
    static constexpr int kSyncOff = 0;
    static constexpr int kTempoSync = 1;
    static constexpr int kBeatOrBarSync = 2;
    // The master source meaning the global syncable.
    static constexpr int kMasterSourceGlobal = 4;

    ~PlayCueSyncLink() override = default;

    // Deck side.
    virtual bool isSynced() = 0;
    virtual int syncState() = 0;
    virtual void switchToTempoSync() = 0;
    virtual bool shouldTakeMasterRole() = 0;
    virtual void takeMasterRole() = 0;
    virtual void releaseMasterRoleAndElect() = 0;
    // Hands a beat to the deck's sync group as its pending phase reference.
    virtual void requestGroupPhase(double beat) = 0;

    // Engine side; false / no effect once the engine's sync control is gone.
    virtual bool isAnyOtherSyncedDeckPlaying(int deckIndex) = 0;
    virtual int masterSource() = 0;
    virtual void publishOtherSyncedDeckPlaying() = 0;
    virtual void updateNetworkSyncState() = 0;
    virtual void updateDeckSyncStates() = 0;
};
