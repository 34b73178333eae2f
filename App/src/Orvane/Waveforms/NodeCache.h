// Position-keyed caches of scene-graph nodes, so that a scrolling waveform
// moves nodes instead of building them: an entry (a transform node with one
// content node under it) is made once; while its key is in view it sits in
// the map and hangs under a container of the item; when its key scrolls out
// it is detached and parked in a bounded first-in first-out free list, from
// which the next new key takes it again. Entries beyond the free list's
// capacity are destroyed.
//
// Threads: Qt Quick's render thread only, during the owner item's node update
// (the GUI thread is blocked); no locks.
// Owner: the cache owns its entries, in the map and in the free list; an
// attached entry's nodes are also reachable from the scene graph, which
// deletes them with their parent once the cache is being destroyed.
#pragma once

#include <QSGNode>

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>

// Every scene-graph node the waveform items create goes through here, so a
// test can show that steady scrolling creates none.
long waveformNodesCreated();
void countWaveformNodesCreated(long count);

template <class T, class... Args>
T* newWaveformNode(Args&&... args)
{
    countWaveformNodesCreated(1);
    return new T(std::forward<Args>(args)...);
}

namespace kivUtils {

template <class K, class V>
class Cache
{
public:
    using Map = std::map<K, V>;
    using Iterator = typename Map::iterator;

    explicit Cache(std::size_t capacity)
        : m_capacity(capacity)
    {
    }
    virtual ~Cache() = default;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    virtual V createValue() = 0;
    // Makes the entry show key's content; false when it is not ready yet.
    virtual bool updateValue(const K& key, V& value) = 0;
    virtual void releaseValue(const K& key, V& value) = 0;
    virtual void destroyValue(V& value) = 0;

    // The entry for key, or a default value when it is not ready: then the
    // entry used waits at the end of the free list, so the one parked
    // longest ago is tried first next time.
    V get(const K& key)
    {
        const Iterator found = m_map.find(key);
        if (found != m_map.end())
            return found->second;
        V value;
        if (m_freeList.empty()) {
            value = createValue();
        } else {
            value = m_freeList.front();
            m_freeList.pop_front();
        }
        if (updateValue(key, value)) {
            m_map.emplace(key, value);
            return value;
        }
        m_freeList.push_back(value);
        return V();
    }

    Iterator remove(Iterator position)
    {
        const K key = position->first;
        V value = position->second;
        releaseValue(key, value);
        const Iterator next = m_map.erase(position);
        if (m_freeList.size() < m_capacity)
            m_freeList.push_back(value);
        else
            destroyValue(value);
        return next;
    }

    void clear()
    {
        while (!m_map.empty())
            remove(m_map.begin());
    }

    void clearFreeList()
    {
        for (V& value : m_freeList)
            destroyValue(value);
        m_freeList.clear();
    }

    Map& map() { return m_map; }
    const Map& map() const { return m_map; }
    const std::deque<V>& freeList() const { return m_freeList; }
    std::size_t capacity() const { return m_capacity; }

protected:
    // The cache's destructor: nothing more is parked, every parked entry
    // goes, then every entry of the map.
    void destroyAll()
    {
        m_capacity = 0;
        while (m_freeList.size() > m_capacity) {
            V value = m_freeList.front();
            m_freeList.pop_front();
            destroyValue(value);
        }
        clear();
    }

private:
    Map m_map;
    std::deque<V> m_freeList;
    std::size_t m_capacity;
};

} // namespace kivUtils

// One cache entry: its own transform node with the content node as the only
// child.
template <class N>
struct NodeAndTransformSet
{
    QSGTransformNode* transform = nullptr;
    N* node = nullptr;
    QSGNode* parent = nullptr;
    bool attached = false;

    // Hangs the transform under parent (null detaches it).
    void setParent(QSGNode* newParent)
    {
        if (newParent != parent) {
            if (parent)
                parent->removeChildNode(transform);
            if (newParent)
                newParent->appendChildNode(transform);
            parent = newParent;
        }
        attached = newParent != nullptr;
    }
};

// The common part of the four waveform caches. Owner is the item the cache
// draws for.
template <class K, class N, class Owner>
class NodeCache : public kivUtils::Cache<K, NodeAndTransformSet<N>*>
{
public:
    using Entry = NodeAndTransformSet<N>;
    using Base = kivUtils::Cache<K, Entry*>;

    NodeCache(Owner* owner, std::size_t capacity)
        : Base(capacity)
        , m_owner(owner)
    {
    }
    ~NodeCache() override
    {
        // Virtual calls from here reach this class's releaseValue and
        // destroyValue, which is all destruction needs.
        m_destroying = true;
        this->destroyAll();
    }

    void releaseValue(const K&, Entry*& entry) override
    {
        if (m_destroying)
            return;
        if (entry->parent) {
            entry->parent->removeChildNode(entry->transform);
            entry->parent = nullptr;
        }
        entry->attached = false;
    }

    void destroyValue(Entry*& entry) override
    {
        if (m_destroying && entry->attached) {
            // The scene graph deletes the nodes with their parent.
            delete entry;
            entry = nullptr;
            return;
        }
        entry->transform->removeAllChildNodes();
        if (QSGNode* parent = entry->transform->parent())
            parent->removeChildNode(entry->transform);
        delete entry->transform;
        delete entry->node;
        delete entry;
        entry = nullptr;
    }

    // Removes the entries whose keys, truncated to int, lie outside [from, to].
    virtual void removeOutside(int from, int to)
    {
        auto& entries = this->map();
        for (auto it = entries.begin(); it != entries.end();) {
            const int key = static_cast<int>(it->first);
            if (key < from || key > to)
                it = this->remove(it);
            else
                ++it;
        }
    }

    // Sets a new content node's geometry from the owner's properties.
    virtual void initNode(N* node) = 0;

    Owner* owner() const { return m_owner; }
    bool isDestroying() const { return m_destroying; }

protected:
    // A new entry around a content node: its transform (identity) with the
    // node as the only child, not attached anywhere yet.
    Entry* makeEntry(N* node)
    {
        auto* entry = new Entry;
        entry->transform = newWaveformNode<QSGTransformNode>();
        entry->node = node;
        entry->transform->appendChildNode(node);
        entry->attached = entry->transform->parent() != nullptr;
        return entry;
    }

private:
    Owner* m_owner;
    bool m_destroying = false;
};
