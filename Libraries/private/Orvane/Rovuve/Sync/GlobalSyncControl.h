// The global master clock that leads group 0 while no deck does, at
// "/Rovuve/Sync/GlobalSync": its syncable and sync information, whether it is
// the master, and the master tempo it publishes in "/Rovuve/Master/MasterTempo".
// The tempo distribution and the outside clocks (MIDI, network master) build
// on this node.
//
// Threads: main thread; the syncable's information is read by the audio
// thread through the sync groups.
// Owner: the sync control (kiv::refptr).
#pragma once

#include "Rovuve/Audio/Sync.h"
#include "Rovuve/StateMap/StateNode.h"

#include <memory>

class TempoDriverControl;

class GlobalSyncable : public kiv::refcounted, public kiv::Syncable
{
public:
    GlobalSyncable();
    ~GlobalSyncable() override;

    double getTempo() override { return m_info->tempo; }
    void followMaster(const std::shared_ptr<kiv::SyncInfo>& master, bool asMaster) override;
    void becomeMaster() override {}
    void resetPhase(double& beat) override { m_info->setBeatPhase(beat); }

    const std::shared_ptr<kiv::SyncInfo>& syncInfo() const { return m_info; }

private:
    std::shared_ptr<kiv::SyncInfo> m_info;
};

class GlobalSyncControl : public RefcountedStateNode
{
public:
    GlobalSyncControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<kiv::SyncUpdater> syncUpdater);
    ~GlobalSyncControl() override;

    const kiv::refptr<GlobalSyncable>& globalSyncable() const { return m_syncable; }
    const kiv::refptr<TempoDriverControl>& tempoDriver() const { return m_tempoDriver; }
    bool isGlobalMaster() const { return m_isGlobalMaster; }
    void setGlobalMaster(bool master) { m_isGlobalMaster = master; }
    // An outside clock (MIDI clock, a networked master) drives the global
    // syncable.
    bool followsOutsideClock() const { return m_followsOutsideClock; }
    void setFollowsOutsideClock(bool follows) { m_followsOutsideClock = follows; }
    // True while this node hands a master-tempo change of its own to the decks.
    bool isDistributingMasterTempo() const { return m_distributing; }

    double masterTempo();
    void setMasterTempo(double bpm);
    // The master tempo can be edited by hand only while the global clock leads.
    void updateMasterTempoEditability();

private:
    kiv::refptr<kiv::SyncUpdater> m_syncUpdater;
    kiv::refptr<GlobalSyncable> m_syncable;
    kiv::refptr<TempoDriverControl> m_tempoDriver;
    kiv::refptr<Property> m_masterTempo;
    bool m_isGlobalMaster = false;
    bool m_followsOutsideClock = false;
    bool m_distributing = false;
};
