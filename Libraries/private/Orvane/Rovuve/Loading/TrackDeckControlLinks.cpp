// The links between decks that hold the same track data: both decks' stacks
// are told to follow the other's grid and sync edits while the track is on
// both, and to stop as soon as it leaves either.
#include "Rovuve/Loading/TrackDeckControl.h"
#include "Rovuve/Loading/TrackDeckLinks.h"

#include "Rovuve/TrackData/Events.h"

namespace {
template <class E>
void tellDeck(TrackDeck& deck, int otherDeckIndex)
{
    E event;
    event.deckIndex = otherDeckIndex;
    deck.events().dispatchDeferred(event);
}
} // namespace

void TrackDeckControl::joinDeckLinks(std::shared_ptr<TrackDeckLinks> links)
{
    leaveDeckLinks();
    m_deckLinks = std::move(links);
    if (m_deckLinks)
        m_deckLinks->set(m_deckIndex, this);
}

void TrackDeckControl::leaveDeckLinks()
{
    if (m_deckLinks && m_deckLinks->at(m_deckIndex) == this)
        m_deckLinks->set(m_deckIndex, nullptr);
    m_deckLinks.reset();
}

void TrackDeckControl::linkWithDecksHolding(const kiv::refptr<ITrackData>& trackData)
{
    if (!m_deckLinks || !trackData || !m_trackDeck)
        return;
    for (int i = 0; i < m_deckLinks->size(); ++i) {
        TrackDeckControl* other = m_deckLinks->at(i);
        if (i == m_deckIndex || !other || !other->m_trackDeck || other->m_trackData != trackData)
            continue;
        tellDeck<StackEvents::StartListeningToOtherDeck>(*other->m_trackDeck, m_deckIndex);
        tellDeck<StackEvents::StartListeningToOtherDeck>(*m_trackDeck, i);
    }
}

void TrackDeckControl::unlinkFromOtherDecks()
{
    if (!m_deckLinks || !m_trackDeck)
        return;
    // Every other deck, linked or not: a deck never follows one whose track
    // has left.
    for (int i = 0; i < m_deckLinks->size(); ++i) {
        TrackDeckControl* other = m_deckLinks->at(i);
        if (i == m_deckIndex || !other || !other->m_trackDeck)
            continue;
        tellDeck<StackEvents::StopListeningToOtherDeck>(*other->m_trackDeck, m_deckIndex);
        tellDeck<StackEvents::StopListeningToOtherDeck>(*m_trackDeck, i);
    }
}
