#include "Librarian/src/Controllers/TrackCollectionCache.h"

#include "Librarian/src/Search/TrackCollection.h"

TrackCollectionCache::TrackCollectionCache(int maximumCost)
    : m_maximumCost(maximumCost)
{
}

TrackCollectionCache::~TrackCollectionCache()
{
    m_beingDestroyed = true;
    clear();
}

int TrackCollectionCache::costOf(const CollectionJob::Settings& settings)
{
    const auto& result = settings.displayedCollection;
    return (result ? static_cast<int>(result->getTrackCount()) : 0) + kEntryOverhead;
}

bool TrackCollectionCache::insert(const CollectionJob::Settings& settings)
{
    remove(settings);
    const int cost = costOf(settings);
    if (cost > m_maximumCost)
        return false;
    while (m_totalCost + cost > m_maximumCost && !m_uses.empty())
        remove(CollectionJob::Settings(m_uses.front()));
    Entry entry;
    entry.settings = std::make_unique<CollectionJob::Settings>(settings);
    entry.cost = cost;
    m_uses.push_back(settings);
    // The key list holds no collections: the entry's copy does.
    m_uses.back().baseCollection.reset();
    m_uses.back().displayedCollection.reset();
    entry.use = std::prev(m_uses.end());
    m_entries.emplace(settings, std::move(entry));
    m_totalCost += cost;
    return true;
}

void TrackCollectionCache::touch(Entry& entry, const CollectionJob::Settings&)
{
    m_uses.splice(m_uses.end(), m_uses, entry.use);
}

const CollectionJob::Settings* TrackCollectionCache::find(const CollectionJob::Settings& key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    touch(it->second, key);
    return it->second.settings.get();
}

void TrackCollectionCache::remove(const CollectionJob::Settings& key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    m_totalCost -= it->second.cost;
    m_uses.erase(it->second.use);
    m_entries.erase(it);
}

void TrackCollectionCache::clear()
{
    m_entries.clear();
    m_uses.clear();
    m_totalCost = 0;
}
