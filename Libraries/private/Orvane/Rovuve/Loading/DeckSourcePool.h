// The streaming sources of one deck's loads. Every load prepares a source of
// its own on the load thread while the audio thread goes on playing the
// former track from another one, so the two threads never share a buffer.
// A source goes back to the pool with the last reference to the reader built
// on it; the deck lets its readers go off the audio thread (with the
// delivered load and unload events), so that is where sources return.
//
// Threads: take and the return of a source on the load, main and idle
// threads; the spare list is guarded by a mutex, which the audio thread
// never reaches. Owner: the deck (shared); a taken source holds the pool
// weakly and is destroyed instead when the pool has gone.
#pragma once

#include "Rovuve/Loading/Streaming/DirectAccessSource.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

class DeckSourcePool : public std::enable_shared_from_this<DeckSourcePool>
{
public:
    // Keeps up to maxSpares returned sources for later loads (each holds a
    // deck's whole chunk pool, tens of megabytes, and two threads).
    static std::shared_ptr<DeckSourcePool> create(std::size_t maxSpares = 1);

    // A source without a track: a spare when there is one, else a new one.
    std::shared_ptr<DeckSource> take();
    // Makes sure one spare is ready, so a deck's first load builds nothing.
    void prepareSpare();
    std::size_t spareCount() const;
    // Sources taken and not yet returned.
    std::size_t sourcesInUse() const;

private:
    explicit DeckSourcePool(std::size_t maxSpares) : m_maxSpares(maxSpares) {}
    static void giveBack(const std::weak_ptr<DeckSourcePool>& pool, DeckSource* source);

    const std::size_t m_maxSpares;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<DeckSource>> m_spares;
    std::size_t m_inUse = 0;
};
