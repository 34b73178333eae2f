#include "Rovuve/TrackData/Modifiers/DeckPairing.h"

#include "Rovuve/TrackData/Modifiers/BeatGridModifier.h"
#include "Rovuve/TrackData/Modifiers/SyncModifier.h"

#include <algorithm>

// IDLE THREAD: the listeners of `own` learn (or forget) deck `other` and
// take (or drop) their handlers in that deck's manager.
void DeckPairing::link(PositionModifierStack& own, int other, PositionModifierStack& otherStack, bool on)
{
    EventManager& events = otherStack.eventManager();
    if (on) {
        StackEvents::StartListeningToOtherDeck listen;
        listen.deckIndex = other;
        own.eventManager().dispatchDeferred(listen);
    } else {
        StackEvents::StopListeningToOtherDeck stop;
        stop.deckIndex = other;
        own.eventManager().dispatchDeferred(stop);
    }
    OtherStackListener* listeners[] = {own.syncModifier(), own.beatGridModifier()};
    for (OtherStackListener* listener : listeners) {
        if (!listener)
            continue;
        if (on)
            listener->startListening(events);
        else
            listener->stopListening(events);
    }
}

void DeckPairing::update(const std::vector<Deck>& decks)
{
    const auto wanted = [&](int a, int b) {
        const int n = int(decks.size());
        return a < n && b < n && decks[std::size_t(a)].track && decks[std::size_t(a)].stack
            && decks[std::size_t(b)].stack && decks[std::size_t(a)].track == decks[std::size_t(b)].track;
    };
    // Part first: a deck that took another track, or whose stack was
    // replaced, leaves its pairs before it joins new ones.
    for (auto p = m_pairs.begin(); p != m_pairs.end();) {
        const bool keep = wanted(p->a, p->b) && decks[std::size_t(p->a)].stack == p->first
            && decks[std::size_t(p->b)].stack == p->second;
        if (keep) {
            ++p;
            continue;
        }
        link(*p->first, p->b, *p->second, false);
        link(*p->second, p->a, *p->first, false);
        p = m_pairs.erase(p);
    }
    for (int a = 0; a < int(decks.size()); ++a) {
        for (int b = a + 1; b < int(decks.size()); ++b) {
            if (!wanted(a, b) || arePaired(a, b))
                continue;
            Pair pair{a, b, decks[std::size_t(a)].stack, decks[std::size_t(b)].stack};
            link(*pair.first, b, *pair.second, true);
            link(*pair.second, a, *pair.first, true);
            m_pairs.push_back(std::move(pair));
        }
    }
}

void DeckPairing::partAll()
{
    update({});
}

bool DeckPairing::arePaired(int a, int b) const
{
    return std::any_of(m_pairs.begin(), m_pairs.end(), [&](const Pair& p) {
        return (p.a == a && p.b == b) || (p.a == b && p.b == a);
    });
}
