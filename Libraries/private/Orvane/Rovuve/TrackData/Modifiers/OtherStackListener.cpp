#include "Rovuve/TrackData/Modifiers/OtherStackListener.h"

#include "Rovuve/TrackData/EventManager.h"

OtherStackListener::OtherStackListener(EventManager& own, int numberOfDecks)
    : eventManager(&own)
    , listenedDecks(std::size_t(numberOfDecks > 0 ? numberOfDecks : 0))
{
    own.addDeferredHandler(this, &OtherStackListener::onStartListeningToOtherDeck);
    own.addDeferredHandler(this, &OtherStackListener::onStopListeningToOtherDeck);
    own.addDeferredHandler(this, &OtherStackListener::onSetDeckIndex);
}

OtherStackListener::~OtherStackListener()
{
    eventManager->removeDeferredHandler(this, &OtherStackListener::onStartListeningToOtherDeck);
    eventManager->removeDeferredHandler(this, &OtherStackListener::onStopListeningToOtherDeck);
    eventManager->removeDeferredHandler(this, &OtherStackListener::onSetDeckIndex);
}

bool OtherStackListener::isListeningTo(int deck) const
{
    return deck >= 0 && std::size_t(deck) < listenedDecks.size() && listenedDecks[std::size_t(deck)].load(std::memory_order_relaxed);
}

// A deck index the list has no entry for names no deck of this unit: the
// event is ignored rather than writing outside the list.
void OtherStackListener::setListening(int deck, bool listening)
{
    if (deck >= 0 && std::size_t(deck) < listenedDecks.size())
        listenedDecks[std::size_t(deck)].store(listening, std::memory_order_relaxed);
}

void OtherStackListener::onStartListeningToOtherDeck(const StackEvents::StartListeningToOtherDeck& event)
{
    setListening(event.deckIndex, true);
}

void OtherStackListener::onStopListeningToOtherDeck(const StackEvents::StopListeningToOtherDeck& event)
{
    setListening(event.deckIndex, false);
}

void OtherStackListener::onSetDeckIndex(const StackEvents::SetDeckIndex& event)
{
    deckIndex.store(event.deckIndex, std::memory_order_relaxed);
}
