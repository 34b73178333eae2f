// "/Rovuve/Sync/KeySync": chooses the key master deck, whose musical key the
// key-following effects take, and hands them that deck's key.
//
// Automatically ("ManualKeyMasterDeck" at "Auto") the deck with a known key
// that has been audible longest wins; a known key always beats none, and the
// current key master keeps the role against a deck audible for less than
// 0.01 s longer; equal scores go to the lower deck. A deck picked by hand
// wins while its track has a key; without one the choice falls back to
// "Auto" (a deck number beyond the unit's decks counts as a deck without a
// key). "CurrentKeyMasterDeck" shows the choice.
//
// Threads: main thread only (the sync control's periodic step). The effects
// read the key on the audio thread; the handed-over fields are plain stores.
// Owner: the sync control (kiv::refptr); a weak link back to it.
#pragma once

#include "Rovuve/Audio/Sync.h"
#include "Rovuve/StateMap/StateNode.h"

#include "kivUtils/Refcounted.h"

class SyncControl;

// A key-following effect (the mixer's risers).
class KeyFollower : public virtual kiv::Irefcounted
{
public:
    ~KeyFollower() override = default;
    virtual void setKeyInfo(const kiv::SyncInfo::KeyInfo& info) = 0;
};

class KeySyncControl : public RefcountedStateNode
{
public:
    static constexpr float kCurrentMasterBonus = 0.01f;
    static constexpr double kKnownKeyBoost = 1000000.0;

    KeySyncControl(SyncControl* parent, kiv::refptr<StateMap> map);
    ~KeySyncControl() override;

    void stateChanged(Property* property) override;
    // The periodic step.
    void update();

    // The first and the second key-following effect, either may be null.
    void setKeyFollowers(kiv::refptr<KeyFollower> first, kiv::refptr<KeyFollower> second);
    int currentKeyMaster() const { return m_currentKeyMaster; }
    int manualSelection() const { return m_manualSelection; }

private:
    // The key code of deck i (0 without one), with its mode and ratio.
    int keyOf(int deck, kiv::SyncInfo::KeyInfo& info);

    kiv::refptr<Property> m_manualKeyMasterDeck;
    kiv::refptr<Property> m_currentKeyMasterDeck;
    kiv::WeakLink m_syncControl;
    kiv::refptr<KeyFollower> m_riserA, m_riserB;
    int m_manualSelection = 0;
    int m_currentKeyMaster = -1;
    int m_numberOfDecks = 0;
};
