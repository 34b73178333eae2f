// The deck's scratch side: the dispatcher node (empty name, so its controls'
// properties sit under "/Rovuve/Deck%1") with the jog wheel, the mouse and
// touch strip (not on players and consoles) and the motorised platter (with
// "/Configuration/MotorizedPlatters"), attached to the track deck.
//
// Threads: main thread; setSampleRate from the engine's set-up and its
// stream-description updates, update from the engine's idle pass.
// Owner: the deck control (kiv::refptr); detach before the last release, or
// the track deck keeps it as its audio interface.
#pragma once

#include "Rovuve/Transport/ScratchDispatcher.h"

class EventManager;
class TrackDeckControlInjection;

class DeckScratchControl : public ScratchDispatcher
{
public:
    // playerOrConsole: the product has no mouse scratching. deckEvents: the
    // track deck's queue (may be null).
    DeckScratchControl(StateNode* deckNode, kiv::refptr<StateMap> map, bool playerOrConsole,
                       EventManager* deckEvents = nullptr);
    ~DeckScratchControl() override;

    void setInjection(kiv::refptr<TrackDeckControlInjection> injection);
    const std::vector<kiv::refptr<ScratchControlBase>>& sources() const { return controls(); }
    void setSampleRate(float rate) { ScratchDispatcher::setSampleRate(double(rate)); }
    // Gives the track deck back its own scratch interface.
    void detachFromDeck() { attach({}); }

private:
    kiv::refptr<TrackDeckControlInjection> m_injection;
};
