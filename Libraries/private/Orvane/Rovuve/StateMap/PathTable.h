#pragma once

// The state map's table from slash paths to Properties, built so that a
// lookup never waits: lookups run on controller-script and engine threads
// (some of them real-time), thousands of times per second, while a path is
// created only a few times in the life of a map.
//
// An open-addressing table of atomic slot pointers. Each slot points at an
// immutable entry (hash, key bytes, one counted reference to the Property);
// a reader probes with plain acquire loads and touches nothing shared except
// the count of the reference it returns. Writers serialise under one mutex.
// A slot, once given a key, keeps that key: a replaced or removed path gets
// a new entry in the same slot (a removed one an entry without property), so
// probe chains never break. Growth copies the live entries into a table of
// twice the size and publishes it in one store.
//
// What a reader may still be looking at is never freed while the table
// lives: retired slot arrays (together less than the current one) and every
// entry ever published. For a table that only grows this is the live size;
// each replacement or removal keeps one more entry, and with it the old
// Property, until the table is destroyed. That is the price of a read path
// without hazard bookkeeping, and it is fine because both are rare.
//
// Threads: find/contains from any thread, lock-free and allocation-free.
// insert/remove/snapshot/size from any thread (they take the writers'
// mutex). Ownership: one per StateMap, destroyed with it; nobody may look up
// while it is being destroyed.
// Never: call `keep` for anything but the entry found under the mutex; never
// free an entry or a slot array before the destructor.

#include "kivUtils/Refcounted.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class Property;

class PathTable
{
public:
    // Slots in a new table; a power of two (the probe masks with size - 1).
    static constexpr size_t kInitialSlots = 256;

    PathTable();
    ~PathTable();
    PathTable(const PathTable&) = delete;
    PathTable& operator=(const PathTable&) = delete;

    // Any thread, lock-free: the property at the path, empty when none.
    kiv::refptr<Property> find(std::string_view path) const noexcept;
    bool contains(std::string_view path) const noexcept;

    // Publishes `created` at the path unless the table already holds a
    // property there that passes `keep` (an empty `keep` keeps any). Returns
    // the property at the path afterwards; `inserted` says whether it is
    // `created`. `keep` runs under the writers' mutex.
    kiv::refptr<Property> insert(std::string_view path,
                                 const kiv::refptr<Property>& created,
                                 const std::function<bool(Property*)>& keep,
                                 bool& inserted);
    // Takes the path out; the property itself lives on (see above). Returns
    // whether there was one.
    bool remove(std::string_view path);

    // Live paths (each counted once).
    size_t size() const noexcept { return m_live.load(std::memory_order_acquire); }
    // Every live property, in slot order.
    std::vector<kiv::refptr<Property>> snapshot() const;
    // Releases every entry and property; only when no reader is left.
    void clear();

    // std::hash measured faster than qHashBits on these paths (whose CRC
    // values collide often in the table's buckets).
    static size_t hashOf(std::string_view path) noexcept;

private:
    struct Entry;
    struct Slots;
    struct EntryDeleter
    {
        void operator()(Entry* entry) const noexcept;
    };
    using EntryPtr = std::unique_ptr<Entry, EntryDeleter>;

    const Entry* lookup(std::string_view path, size_t hash) const noexcept;
    // Writers only: the slot holding the path, or the empty slot ending its
    // probe chain.
    static std::atomic<const Entry*>& probe(const Slots& table, std::string_view path, size_t hash) noexcept;
    const Entry* makeEntry(std::string_view path, size_t hash, const kiv::refptr<Property>& property);
    void grow();

    std::atomic<const Slots*> m_current;
    std::atomic<size_t> m_live{0};
    // Writers only (under m_writeLock).
    mutable std::mutex m_writeLock;
    std::unique_ptr<Slots> m_slots;
    std::vector<std::unique_ptr<Slots>> m_retiredSlots;
    std::vector<EntryPtr> m_entries;
    size_t m_used = 0; // slots holding a key, removed paths included
};
