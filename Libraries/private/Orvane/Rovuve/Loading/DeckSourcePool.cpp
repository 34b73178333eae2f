#include "Rovuve/Loading/DeckSourcePool.h"

std::shared_ptr<DeckSourcePool> DeckSourcePool::create(std::size_t maxSpares)
{
    return std::shared_ptr<DeckSourcePool>(new DeckSourcePool(maxSpares));
}

std::shared_ptr<DeckSource> DeckSourcePool::take()
{
    std::unique_ptr<DeckSource> source;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_spares.empty()) {
            source = std::move(m_spares.back());
            m_spares.pop_back();
        }
        ++m_inUse;
    }
    // A new buffer starts its threads and fills its chunk pool: never under
    // the lock.
    if (!source)
        source = std::make_unique<DeckSource>();
    std::weak_ptr<DeckSourcePool> pool = weak_from_this();
    return std::shared_ptr<DeckSource>(source.release(),
                                       [pool](DeckSource* returned) { giveBack(pool, returned); });
}

void DeckSourcePool::prepareSpare()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_spares.empty() || m_maxSpares == 0)
            return;
    }
    auto spare = std::make_unique<DeckSource>();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_spares.size() < m_maxSpares)
        m_spares.push_back(std::move(spare));
}

std::size_t DeckSourcePool::spareCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_spares.size();
}

std::size_t DeckSourcePool::sourcesInUse() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inUse;
}

void DeckSourcePool::giveBack(const std::weak_ptr<DeckSourcePool>& weakPool, DeckSource* returned)
{
    std::unique_ptr<DeckSource> source(returned);
    // The finished track's decoder and file go now: the buffer frees a
    // replaced track at the second change after it. Its chunks are simply
    // overwritten by the next track.
    for (int change = 0; change < 2; ++change) {
        source->setSource(nullptr);
        source->commitPendingTrack();
    }
    const std::shared_ptr<DeckSourcePool> pool = weakPool.lock();
    if (!pool)
        return;
    std::lock_guard<std::mutex> lock(pool->m_mutex);
    --pool->m_inUse;
    if (pool->m_spares.size() < pool->m_maxSpares)
        pool->m_spares.push_back(std::move(source));
    // Otherwise the source is destroyed after the lock is released.
}
