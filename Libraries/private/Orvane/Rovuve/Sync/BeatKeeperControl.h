// "/Rovuve/BeatKeeper": once per engine tick, the beat within the bar (0 to
// 3) of the sync master ("SyncBeatNumber") and of every deck
// ("/Rovuve/Deck%1/BeatNumber"), for the beat counters of the views.
//
// A deck shows its own whole beat with the master's fraction, unless its own
// fraction lies more than 0.0002 beat below the master's; a deck that is not
// active (a track deck without analysis, a sampler or drum deck that does not
// play) shows 3 once and is then left alone. Without a synced deck playing
// and without a networked master the master's number is 3, written once.
//
// Threads: main thread only. The beats are handed in by the engine's tick
// (collectBeats, or setDeckBeat and setMasterBeat) just before update().
// Owner: the engine (kiv::refptr).
#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <array>
#include <vector>

class SyncControl;
class SyncDeck;

class BeatKeeperControl : public RefcountedStateNode
{
public:
    static constexpr int kDeckKinds = 3; // track, sampler, drum deck
    static constexpr double kFractionTolerance = 0.0002;

    BeatKeeperControl(StateNode* engineNode, kiv::refptr<StateMap> map, std::vector<kiv::refptr<SyncDeck>> decks,
                      kiv::refptr<SyncControl> syncControl);
    ~BeatKeeperControl() override;

    // The beat within the bar of a beat position: floor(x) mod 4 in 0 to 3
    // (3 for -1, the value of no position).
    static int beatNumber(double x);

    // The engine's tick: the decks' beat positions and the master's (the
    // global clock's while the master tempo is locked, else 0).
    void collectBeats();
    void setDeckBeat(int kind, unsigned deck, double beat);
    void setMasterBeat(double beat) { m_masterBeat = beat; }
    void update();

    double publishedBeat(int kind, unsigned deck) const;

private:
    bool isActive(unsigned deck, int kind);

    std::vector<kiv::refptr<SyncDeck>> m_decks;
    kiv::refptr<SyncControl> m_syncControl;
    std::vector<kiv::refptr<Property>> m_beatNumberProps;
    std::vector<kiv::refptr<Property>> m_onBeatProps;
    std::vector<kiv::refptr<Property>> m_songAnalyzed;
    std::array<std::vector<double>, kDeckKinds> m_published;
    std::array<std::vector<double>, kDeckKinds> m_deckBeat;
    std::array<std::vector<std::vector<bool>>, kDeckKinds> m_onBeat;
    kiv::refptr<Property> m_syncBeatNumber;
    double m_masterBeat = 0.0;
    double m_lastMasterBeat = 0.0;
    bool m_threeControlsPerDeck = false;
};
