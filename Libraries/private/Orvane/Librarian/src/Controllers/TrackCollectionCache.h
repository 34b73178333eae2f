#pragma once
// Finished browser queries by their settings, least recently used first out.
// An entry costs its result's track count plus 256; one that alone costs more
// than the maximum is not kept.
//
// Threads: the collection controller's (main) thread only.
#include "Librarian/src/Controllers/CollectionJob.h"

#include <QObject>

#include <list>
#include <memory>
#include <unordered_map>

class TrackCollectionCache : public QObject
{
public:
    static constexpr int kEntryOverhead = 256;

    explicit TrackCollectionCache(int maximumCost);
    ~TrackCollectionCache() override;

    // Replaces an entry of an equal key; false when the entry is too large.
    bool insert(const CollectionJob::Settings& settings);
    // The entry, now the most recently used; null when none.
    const CollectionJob::Settings* find(const CollectionJob::Settings& key);
    void remove(const CollectionJob::Settings& key);
    void clear();

    int count() const { return static_cast<int>(m_entries.size()); }
    int totalCost() const { return m_totalCost; }
    int maximumCost() const { return m_maximumCost; }

private:
    struct Entry
    {
        std::unique_ptr<CollectionJob::Settings> settings;
        int cost = 0;
        std::list<CollectionJob::Settings>::iterator use;
    };
    static int costOf(const CollectionJob::Settings& settings);
    void touch(Entry& entry, const CollectionJob::Settings& key);

    const int m_maximumCost;
    int m_totalCost = 0;
    bool m_beingDestroyed = false;
    struct Hash
    {
        size_t operator()(const CollectionJob::Settings& settings) const { return qHash(settings); }
    };
    std::unordered_map<CollectionJob::Settings, Entry, Hash> m_entries;
    // Keys from least to most recently used.
    std::list<CollectionJob::Settings> m_uses;
};
