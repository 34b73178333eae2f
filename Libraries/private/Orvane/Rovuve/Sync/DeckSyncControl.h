// The per-deck half of tempo and beat sync. A deck's sync control watches
// the deck's Sync button, the profile's sync mode, scratch touch, slip mode
// and the tempo-driver selection; holds the deck's sync state (Off,
// TempoSync, BeatOrBarSync), its master and tempo-driver roles and publishes
// them in "SyncMode", "SyncLEDState" and "DeckIsMaster"; and places the
// deck's audio node in the right sync group: its own group while sync is
// off, group 0 as follower or master while it is on.
//
// Threads: main thread (property changes, SyncControl's periodic update).
// The deck's audio side only sets the pending-request flags through
// DeckSyncControlInjection (atomic stores) and reads isSynced and isMaster.
// Owner: the sync control and the deck hold it (kiv::refptr); it holds weak
// links back to them and turns them strong for one operation at a time.
#pragma once

#include "Rovuve/Audio/Sync.h"
#include "Rovuve/Loading/DeckSyncControlInjection.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Sync/SyncControlDefinitions.h"

#include "kivUtils/Refcounted.h"

#include <atomic>
#include <string>

class GlobalSyncControl;
class NetworkSyncControlBase;
class SyncControl;
class SyncDeck;
class TrackDeck;
namespace kiv {
class Syncable;
class SyncUpdater;
} // namespace kiv

// Whether a deck's mixer channel carries the track deck: the index of
// "/Rovuve/Mixer/Channel%1/DSPType" is 0.
class DeckTypeChecker : public kiv::refcounted
{
public:
    DeckTypeChecker(StateMap* map, int deckIndex);
    // False when the property is missing or holds no string list.
    bool isTrackDeck();
    // The channel's input index; -1 when the deck has no mixer channel.
    int channelInput();

private:
    kiv::refptr<Property> m_dspType;
};

kiv::refptr<DeckTypeChecker> makeDeckTypeChecker(StateMap* map, int deckIndex);

// A deck's mixer channel as sync compares it: the index of its source kind
// ("DSPType": 0 "Track", 1 "SuperLooper").
class SyncSourceKindChannel : public virtual kiv::Irefcounted
{
public:
    ~SyncSourceKindChannel() override = default;
    virtual int sourceKindIndex() = 0;
};

class DeckSyncControl : public RefcountedStateNode, public DeckSyncControlInjection
{
public:
    DeckSyncControl(int syncSource, kiv::refptr<StateMap> map, int deckIndex, kiv::refptr<kiv::SyncUpdater> updater,
                    SyncControl* syncControl, SyncDeck* deck);
    ~DeckSyncControl() override;

    void stateChanged(Property* property) override;

    virtual bool isPhaseAligned(int mode) = 0;

    // DeckSyncControlInjection: flags for SyncControl::update.
    void requestSwitchToTempoSync() override { m_requestTempoSync.store(true); }
    void requestDisableMaster(bool disable) override;
    void requestSwitchToTempoSyncUnlessMaster() override;
    void requestReleaseMasterAndTempoSync() override { m_requestReleaseAndTempoSync.store(true); }
    bool isSynced() const override { return m_syncState.load() != 0; }
    bool isMaster() const override { return m_isMaster.load(); }

    // The deck's key for the key-following effects: returns the key code (0
    // without a key) and fills the key mode and the pitch ratio.
    int keyInfo(kiv::SyncInfo::KeyInfo& info);
    bool isOnDeckInput() { return deckInputIndex() == 0; }
    int deckNumber() const { return m_deckIndex + 1; }
    int deckIndex() const { return m_deckIndex; }
    int syncSource() const { return m_syncSource; }
    bool isTrackSyncable();
    kiv::refptr<kiv::Syncable> syncable();
    int deckInputIndex() const { return 0; }
    int syncState() const { return m_syncState.load(); }
    void setSyncState(int state);
    bool isTempoDriver() const { return m_isTempoDriver; }
    int storedSyncMode() const { return m_storedSyncMode; }
    // The mixer channel reports which of its inputs it plays.
    virtual void onChannelInputChanged(int input) = 0;
    void requestPhaseResetToNextPlaybackPosition();

    // The operations SyncControl drives.
    virtual void enableSync(int mode, bool lead) = 0;
    void updateSyncState() override = 0;
    virtual void setSyncMode(int mode) = 0;
    virtual bool becomeMaster() = 0;
    virtual void takeMasterRole() = 0;
    virtual void releaseMasterRole() = 0;
    virtual void switchToTempoSync() = 0;
    virtual void becomeTempoDriver() = 0;
    // The track can be synced and the master tempo is not locked.
    virtual bool canBeMaster();

    // The pending requests, read and cleared by SyncControl::update.
    bool pendingTempoSync() const { return m_requestTempoSync.load(); }
    bool pendingDisableMaster(bool disable) const
    {
        return disable ? m_requestDisableMasterTrue.load() : m_requestDisableMasterFalse.load();
    }
    bool pendingReleaseAndTempoSync() const { return m_requestReleaseAndTempoSync.load(); }
    void clearTempoSyncRequest() { m_requestTempoSync.store(false); }
    void clearDisableMasterRequest(bool disable);
    void clearReleaseAndTempoSyncRequest() { m_requestReleaseAndTempoSync.store(false); }
    bool otherSyncedDeckPlaying() const { return m_otherSyncedDeckPlaying; }
    void setOtherSyncedDeckPlaying(bool playing) { m_otherSyncedDeckPlaying = playing; }
    // The deck's grid changes tempo along the track (more than one segment):
    // its tempo is then only the tempo at the play head. Told by every grid
    // commit of the deck.
    void setMultiSegmentGrid(bool multi) { m_multiSegmentGrid.store(multi); }
    bool hasMultiSegmentGrid() const { return m_multiSegmentGrid.load(); }

    kiv::refptr<SyncControl> syncControl() const;
    kiv::refptr<SyncDeck> deck() const;
    kiv::refptr<TrackDeck> trackDeck() const;
    kiv::refptr<kiv::SyncUpdater> syncUpdater() const;
    kiv::refptr<GlobalSyncControl> globalSyncControl() const;
    kiv::refptr<NetworkSyncControlBase> networkSyncControl() const;

    kiv::refptr<Property> requestTempoDriverProperty() const { return m_requestTempoDriver; }

protected:
    int computeStoredSyncMode();

    int m_deckIndex;
    int m_syncSource;
    kiv::WeakLink m_deck;
    kiv::WeakLink m_trackDeck;
    kiv::refptr<Property> m_deckIsMaster;
    kiv::refptr<Property> m_sync;
    kiv::refptr<Property> m_syncLedState;
    kiv::refptr<Property> m_syncMode;
    kiv::refptr<Property> m_profileSyncMode;
    kiv::refptr<Property> m_externalScratchWheelTouch;
    kiv::refptr<Property> m_requestTempoDriver;
    kiv::refptr<Property> m_driverIndex;
    kiv::refptr<Property> m_motorizedPlatterScratch;
    kiv::refptr<Property> m_slipMode;
    bool m_isTempoDriver = false;
    int m_storedSyncMode = SyncControlDefinitions::NoSync;
    kiv::WeakLink m_syncUpdater;
    kiv::WeakLink m_syncControl;
    kiv::refptr<DeckTypeChecker> m_channel;
    std::atomic<int> m_syncState{0};
    std::atomic<bool> m_isMaster{false};
    bool m_slipModeOn = false;
    std::atomic<bool> m_requestTempoSync{false};
    std::atomic<bool> m_requestDisableMasterTrue{false};
    std::atomic<bool> m_requestDisableMasterFalse{false};
    std::atomic<bool> m_requestReleaseAndTempoSync{false};
    bool m_otherSyncedDeckPlaying = false;
    std::atomic<bool> m_multiSegmentGrid{false};
    unsigned m_numberOfDecks = 0;
};

// The only kind of deck sync control; it serves track, sampler and drum decks
// and branches on the deck type where they differ.
class TrackDeckSyncControl : public DeckSyncControl
{
public:
    TrackDeckSyncControl(int syncSource, kiv::refptr<StateMap> map, int deckIndex,
                         kiv::refptr<kiv::SyncUpdater> updater, SyncControl* syncControl, SyncDeck* deck);
    ~TrackDeckSyncControl() override;

    void stateChanged(Property* property) override;
    // Throws std::runtime_error("Got invalid sync mode!") for a mode other
    // than 0, 1 or 2 while the deck's sync is engaged.
    bool isPhaseAligned(int mode) override;
    void onChannelInputChanged(int input) override;

    void enableSync(int mode, bool lead) override;
    void updateSyncState() override;
    void setSyncMode(int mode) override;
    bool becomeMaster() override;
    void takeMasterRole() override;
    void releaseMasterRole() override;
    void releaseMasterRoleAndElect();
    void switchToTempoSync() override;
    bool shouldTakeMasterRole();
    void becomeTempoDriver() override;
    void publishMasterTempo();
    bool channelPlaysDeck();
    void onPlaybackInterrupted() override;

    // Links to the deck's mixer channel control (weak).
    void setMixerChannelControl(SyncSourceKindChannel* channel) { m_mixerChannel = kiv::WeakLink(channel); }
    // False once the channel control is gone; otherwise whether the channel
    // plays the source kind this control serves.
    bool channelMatchesSourceKind();
    // Ready for sync, linking not held by the central control and no mode of
    // its own in the way; false when the central control is gone.
    bool canLinkSync();
    virtual int sourceKind() { return 0; }
    virtual bool isReadyForSync();
    void setLinkMode(int32_t mode) { m_linkMode = mode; }

    void leadOwnGroup();
    void followGlobalGroup();
    void leadGlobalGroup();
    void stopLeadingGlobalGroup();

    // The sync status the phase test reads: the beat positions of the
    // reference and of the deck, their validity and whether sync is engaged.
    struct SyncStatus
    {
        double referenceBeat = 0.0;
        double deckBeat = 0.0;
        bool referenceValid = false;
        bool deckValid = false;
        bool engaged = false;
    };
    void setSyncStatus(const SyncStatus& status) { m_status = status; }

private:
    void onSyncPressed();
    void onProfileSyncModeChanged();
    void onScratchTouchChanged();
    bool isTrackDeck();
    void alignGlobalPhaseToDeck();

    SyncStatus m_status;
    kiv::WeakLink m_mixerChannel;
    int32_t m_linkMode = 0;
};

// A strong reference when the link's object is alive and a DeckSyncControl.
kiv::refptr<DeckSyncControl> lockDeckSyncControl(const kiv::WeakLink& link);
