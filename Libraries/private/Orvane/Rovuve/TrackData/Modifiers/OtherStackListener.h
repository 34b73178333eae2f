// The decks a deck listens to, and its own index. Everything that reacts to
// the events of other decks' stacks derives from it (the sync and beat-grid
// modifiers, the loop and beat-grid controls); the four hooks let a subclass
// put its handlers into another deck's event manager when decks are paired
// and take them out again when they are parted.
//
// Threads: the three bookkeeping handlers are deferred handlers on the own
// deck's manager (idle thread); the audio-thread subclasses read
// listenedDecks and deckIndex without a lock, so both are atomics: a pairing
// seen a block late does no harm.
// Owner: the subclass; the listener holds its manager by a plain pointer.
// Never: the hooks do nothing in the base.
#pragma once

#include "Rovuve/TrackData/Events.h"

#include <atomic>
#include <vector>

class EventManager;

class OtherStackListener
{
public:
    OtherStackListener(EventManager& own, int numberOfDecks);
    ~OtherStackListener();
    OtherStackListener(const OtherStackListener&) = delete;
    OtherStackListener& operator=(const OtherStackListener&) = delete;

    // Immediate handlers for another deck's events (audio-thread subclasses).
    virtual void startListening(EventManager&) {}
    virtual void stopListening(EventManager&) {}
    // Deferred handlers for another deck's events (idle-thread subclasses).
    virtual void startListeningDeferred(EventManager&) {}
    virtual void stopListeningDeferred(EventManager&) {}

    // False for a deck outside the list.
    bool isListeningTo(int deck) const;
    int ownDeckIndex() const { return deckIndex.load(std::memory_order_relaxed); }

protected:
    EventManager* eventManager;
    std::vector<std::atomic<bool>> listenedDecks;
    std::atomic<int> deckIndex{-1};

private:
    void onStartListeningToOtherDeck(const StackEvents::StartListeningToOtherDeck& event);
    void onStopListeningToOtherDeck(const StackEvents::StopListeningToOtherDeck& event);
    void onSetDeckIndex(const StackEvents::SetDeckIndex& event);
    void setListening(int deck, bool listening);
};
