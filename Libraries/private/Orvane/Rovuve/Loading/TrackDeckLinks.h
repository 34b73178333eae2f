// The track deck controls of one engine by deck index: what a deck control
// consults to link itself with the other decks that hold the same track, and
// to part from them when its track leaves.
//
// Threads: main thread only. Owner: shared by the engine's deck controls; a
// control clears its own entry when it is detached, so no entry outlives its
// control.
#pragma once

#include <cstddef>
#include <vector>

class TrackDeckControl;

class TrackDeckLinks
{
public:
    explicit TrackDeckLinks(std::size_t numberOfDecks) : m_decks(numberOfDecks, nullptr) {}

    // An index outside the list is ignored (set) or names no deck (at).
    void set(int deckIndex, TrackDeckControl* control)
    {
        if (deckIndex >= 0 && std::size_t(deckIndex) < m_decks.size())
            m_decks[std::size_t(deckIndex)] = control;
    }
    TrackDeckControl* at(int deckIndex) const
    {
        return deckIndex >= 0 && std::size_t(deckIndex) < m_decks.size() ? m_decks[std::size_t(deckIndex)] : nullptr;
    }
    int size() const { return static_cast<int>(m_decks.size()); }

private:
    std::vector<TrackDeckControl*> m_decks;
};
