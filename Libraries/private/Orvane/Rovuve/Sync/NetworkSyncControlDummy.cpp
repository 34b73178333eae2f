#include "Rovuve/Sync/NetworkSyncControlBase.h"

#include "Rovuve/Sync/SyncControl.h"

NetworkSyncControlDummy::NetworkSyncControlDummy(StateNode* parent, kiv::refptr<StateMap> map,
                                                 SyncControl* syncControl)
    : RefcountedStateNode(parent, "Network", std::move(map))
    , m_syncControl(static_cast<kiv::Irefcounted*>(syncControl))
{}

NetworkSyncControlDummy::~NetworkSyncControlDummy() = default;

void NetworkSyncControlDummy::updateSyncState()
{
    if (const kiv::refptr<SyncControl> sync = lockSyncControl(m_syncControl))
        sync->updateDeckSyncStates();
}
