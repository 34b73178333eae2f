// The engine's central sync node at "/Rovuve/Sync". It owns the decks' sync
// controls, the global sync control and the network sync control, and it
// decides who leads the tempo: a deck, the global master tempo or a linked
// unit. It turns "SetDeckToSyncMaster", "UnSync", "SyncAll" and "UnSyncAll"
// into sync changes, elects a new master when the current one goes away,
// keeps every deck's pitch-slider editability in line with the sync
// situation, and once per engine tick tells every deck whether another synced
// deck plays and settles the decks' pending sync requests.
//
// Threads: main thread only. The audio thread learns of master changes
// through the sync updater's groups and the events pushed into each deck's
// EventManager.
// Owner: the engine (kiv::refptr). It holds its children and the decks
// strongly; the children hold weak links back.
#pragma once

#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Sync/NetworkSyncControlBase.h"
#include "Rovuve/Sync/SyncControlDefinitions.h"

#include "kivUtils/Refcounted.h"

#include <atomic>
#include <memory>
#include <vector>

class DeckSyncControl;
class GlobalSyncControl;
class KeySyncControl;
class SyncDeck;
namespace kiv {
class Syncable;
class SyncUpdater;
}

// Holds the object a sync control forwards its query to. Setting takes the
// new reference before the old one is released, so setting the one already
// held is safe.
class SyncControlCompanion : public kiv::refcounted
{
public:
    void setTarget(const kiv::refptr<kiv::Syncable>& target) { m_target = target; }
    const kiv::refptr<kiv::Syncable>& target() const { return m_target; }

private:
    kiv::refptr<kiv::Syncable> m_target;
};

// Implemented by the sync control; what the deck side may hold of it.
class SyncControlInjection : public virtual kiv::Irefcounted
{
public:
    ~SyncControlInjection() override = default;
};

class SyncControl : public RefcountedStateNode, public SyncControlInjection
{
public:
    using SyncSource = SyncControlDefinitions::SyncSource;

    static constexpr float kLongPlayingSeconds = 30.0f;
    static constexpr float kScoreBoost = 1000.0f;
    static constexpr double kProvisionalTempoBpm = 120.0;
    // Below this speed ratio the provisional tempo is kMinimumProvisionalTempoBpm.
    static constexpr double kMinimumProvisionalSpeed = 0.0025;
    static constexpr double kMinimumProvisionalTempoBpm = 0.3;

    SyncControl(StateNode* parent, kiv::refptr<StateMap> map, std::vector<kiv::refptr<SyncDeck>> decks);
    ~SyncControl() override;

    void stateChanged(Property* property) override;
    virtual bool isAnyOtherSyncedDeckPlaying(int deckIndex);

    void initialize(kiv::refptr<kiv::SyncUpdater> syncUpdater);
    // Without a device-link service for sync: the dummy network control.
    void createNetworkSyncControl();
    // Installs the network control (the node "Network" when it is one).
    void setNetworkSyncControl(kiv::refptr<NetworkSyncControlBase> network);

    bool setMasterSource(SyncSource source);
    bool electMaster();
    bool handOverMaster(SyncSource excluded);
    void setDeckTempo(int deckIndex, double tempo);
    void updateDeckSyncStates();
    void update();
    // The deck's analysis started: until the beat grid arrives the deck's
    // tempo is a provisional 120 BPM at its current speed.
    void beatDetectionStarted(int deckIndex);

    bool isOtherBeatSyncedDeckPlaying(int deckIndex);
    bool isAnyBeatSyncedDeckPlaying();
    bool isAnyOtherDeckSynced(int deckIndex);
    bool isAnyDeckMaster();
    bool canBecomeMaster(int deckIndex);
    float masterScore(int deckIndex);
    void updateTempoDriverRequestState();
    void publishOtherSyncedDeckPlaying();

    kiv::refptr<NetworkSyncControlBase> networkSyncControl() const { return m_networkSync; }
    kiv::refptr<GlobalSyncControl> globalSyncControl() const { return m_globalSync; }
    kiv::refptr<KeySyncControl> keySyncControl() const;
    SyncSource masterSource() const { return m_masterSource; }
    bool masterTempoLocked() const { return m_masterTempoLocked; }
    double deckTempo(int deckIndex) const;

    // The sync control of deck i's track deck; null when there is none.
    kiv::refptr<DeckSyncControl> deckSyncControl(int deckIndex) const;
    const std::vector<kiv::refptr<DeckSyncControl>>& deckSyncControls() const { return m_deckSyncControls; }
    // Sampler and drum deck controls add theirs after the track decks'.
    void addDeckSyncControl(kiv::refptr<DeckSyncControl> control);
    kiv::refptr<SyncDeck> deck(int deckIndex) const;
    unsigned numberOfDecks() const { return m_numberOfDecks; }

    // AUDIO THREAD writes once per block, any thread reads: each deck's
    // playing position and the master tempo of the global group (0 while
    // the global group has no master).
    void storeDeckPosition(unsigned deckIndex, double position)
    {
        if (deckIndex < m_numberOfDecks)
            m_deckPositions[deckIndex].store(position, std::memory_order_relaxed);
    }
    double deckPosition(unsigned deckIndex) const
    {
        return deckIndex < m_numberOfDecks ? m_deckPositions[deckIndex].load(std::memory_order_relaxed) : 0.0;
    }
    // The linked object, kept here and in the companion; null empties both.
    void setLinkedSyncable(const kiv::refptr<kiv::Syncable>& syncable);
    const kiv::refptr<kiv::Syncable>& linkedSyncable() const { return m_linkedSyncable; }
    const kiv::refptr<SyncControlCompanion>& companion() const { return m_companion; }
    // The companion's target's sync mode; 0 without a target.
    int forwardedSyncMode() const;
    // While set, no deck links its sync to another.
    void setLinkingHeld(bool held) { m_linkingHeld = held ? 1 : 0; }
    bool linkingHeld() const { return m_linkingHeld != 0; }

    void storeAudioMasterTempo(double bpm) { m_audioMasterTempo.store(bpm, std::memory_order_relaxed); }
    double audioMasterTempo() const { return m_audioMasterTempo.load(std::memory_order_relaxed); }

private:
    void onMasterTempoLockChanged();
    void onSyncAll();
    void onUnSyncAll();
    void onSetDeckToMasterChanged(int deckIndex);
    void onUnSyncChanged(int deckIndex);
    void pushToEveryDeck(bool globalTempoLock);
    void updateMasterPhase();
    void settleRequests(int deckIndex);
    // The deck's sync control as the deck currently picks it.
    kiv::refptr<DeckSyncControl> controlOf(int deckIndex) const;

    kiv::refptr<Property> m_syncAll, m_unSyncAll;
    kiv::refptr<StateMap> m_stateMap;
    kiv::refptr<Property> m_masterTempoLock;
    std::vector<kiv::refptr<Property>> m_setDeckToSyncMaster;
    std::vector<kiv::refptr<Property>> m_unSync;
    kiv::refptr<Property> m_showSyncMasterStatus;
    kiv::refptr<Property> m_flexiSync;
    kiv::refptr<Property> m_masterTempoProxy;
    kiv::refptr<Property> m_masterPhase;
    SyncSource m_masterSource = SyncControlDefinitions::None;
    std::vector<kiv::refptr<SyncDeck>> m_decks;
    std::vector<kiv::refptr<DeckSyncControl>> m_deckSyncControls;
    kiv::refptr<GlobalSyncControl> m_globalSync;
    kiv::refptr<KeySyncControl> m_keySync;
    kiv::refptr<NetworkSyncControlBase> m_networkSync;
    kiv::refptr<kiv::SyncUpdater> m_syncUpdater;
    bool m_masterTempoLocked = false;
    std::vector<double> m_deckTempo;
    bool m_masterRequestsEnabled = false;
    unsigned m_numberOfDecks = 0;
    bool m_threeControlsPerDeck = false;
    int m_publishedMasterPhase = -1;
    std::unique_ptr<std::atomic<double>[]> m_deckPositions;
    std::atomic<double> m_audioMasterTempo{0.0};
    kiv::refptr<SyncControlCompanion> m_companion = kiv::makeRef<SyncControlCompanion>();
    kiv::refptr<kiv::Syncable> m_linkedSyncable;
    uint8_t m_linkingHeld = 0;
};

// A strong reference when the link's object is alive and a SyncControl.
kiv::refptr<SyncControl> lockSyncControl(const kiv::WeakLink& link);
