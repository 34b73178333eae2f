// How the sync controls talk to linked units. The real control follows the
// device link's services; the dummy stands in where there is no network
// time controller and answers that no other unit takes part.
//
// Threads: main thread.
// Owner: the sync control (kiv::refptr).
#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include "kivUtils/Refcounted.h"

class SyncControl;

class NetworkSyncControlBase : public virtual kiv::Irefcounted
{
public:
    ~NetworkSyncControlBase() override = default;

    // Recomputes this unit's sync state for its peers; ends in
    // SyncControl::updateDeckSyncStates.
    virtual void updateSyncState() = 0;
    virtual bool isNetworkMaster() = 0;
    virtual void setNetworkMaster(bool master) = 0;
    virtual void delegateMaster() = 0;
    virtual bool isAnyOtherDeviceSynced() = 0;
    virtual bool isAnyOtherDeviceSyncedAndPlaying() = 0;
    virtual bool isFollowingNetworkMaster() = 0;
    // The networked master's tempo in BPM.
    virtual double networkTempo() = 0;
    // A linked unit is the network's master.
    virtual bool isAnyHostMaster() { return false; }
};

// The node "Network" under "/Rovuve/Sync" when no linked unit can be synced.
class NetworkSyncControlDummy : public RefcountedStateNode, public NetworkSyncControlBase
{
public:
    NetworkSyncControlDummy(StateNode* parent, kiv::refptr<StateMap> map, SyncControl* syncControl);
    ~NetworkSyncControlDummy() override;

    void updateSyncState() override;
    bool isNetworkMaster() override { return false; }
    void setNetworkMaster(bool) override {}
    void delegateMaster() override {}
    bool isAnyOtherDeviceSynced() override { return false; }
    bool isAnyOtherDeviceSyncedAndPlaying() override { return false; }
    bool isFollowingNetworkMaster() override { return false; }
    double networkTempo() override { return 0.0; }

private:
    kiv::WeakLink m_syncControl;
};
