#include "Rovuve/Sync/GlobalSyncControl.h"

#include "Rovuve/Sync/SyncControlDefinitions.h"
#include "Rovuve/Sync/SyncProperties.h"
#include "Rovuve/Sync/TempoDriverControl.h"

#include "Rovuve/StateMap/StateMap.h"

#include <cmath>

GlobalSyncable::GlobalSyncable() : m_info(std::make_shared<kiv::SyncInfo>()) {}

GlobalSyncable::~GlobalSyncable() = default;

void GlobalSyncable::followMaster(const std::shared_ptr<kiv::SyncInfo>& master, bool)
{
    // A broken beat must not throw on the audio thread: the clock keeps its
    // last good position.
    if (!master || !std::isfinite(master->currentBeat))
        return;
    m_info->tempo = master->tempo;
    m_info->setBeatPhase(master->currentBeat);
}

GlobalSyncControl::GlobalSyncControl(StateNode* parent, kiv::refptr<StateMap> map,
                                     kiv::refptr<kiv::SyncUpdater> syncUpdater)
    : RefcountedStateNode(parent, "GlobalSync", map)
    , m_syncUpdater(std::move(syncUpdater))
    , m_syncable(kiv::makeRef<GlobalSyncable>())
{
    m_tempoDriver = kiv::makeRef<TempoDriverControl>(this, map);
    addChild(static_cast<kiv::IObject*>(m_tempoDriver.get()));
    m_masterTempo = map->getProperty("/Rovuve/Master/MasterTempo");
    if (m_syncUpdater)
        m_syncUpdater->makeFollower(SyncControlDefinitions::kGlobalSyncGroup, m_syncable.get());
}

GlobalSyncControl::~GlobalSyncControl()
{
    if (m_syncUpdater)
        m_syncUpdater->dropFollower(SyncControlDefinitions::kGlobalSyncGroup, m_syncable.get());
}

double GlobalSyncControl::masterTempo()
{
    return SyncProperties::unnormalized(m_masterTempo.get(), float(m_syncable->getTempo()));
}

void GlobalSyncControl::setMasterTempo(double bpm)
{
    SyncProperties::setUnnormalized(m_masterTempo.get(), float(bpm));
}

void GlobalSyncControl::updateMasterTempoEditability()
{
    SyncProperties::setEditable(m_masterTempo.get(), m_isGlobalMaster && !m_followsOutsideClock);
}
