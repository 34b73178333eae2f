#pragma once

// The state map's table from slash paths to Properties, built so that a
// lookup never waits: lookups run on controller-script and engine threads
// (some of them real-time), thousands of times per second, while a path is
// created only a few times in the life of a map.
//
// An open-addressing table of atomic slot pointers. Each slot points at an
// immutable entry (hash, key bytes, one counted reference to the Property);
// a reader probes with plain loads inside a GracePeriod::Reader section and
// writes nothing shared except the count of the reference it returns (the
// section only touches the thread's own slot). Writers serialise under one
// mutex. A removed path
// leaves a shared tombstone in its slot so that probe chains stay whole; a
// later insertion on the chain takes the tombstone's slot again. When the
// slots in use (tombstones included) pass half the array, the live entries
// are copied into a fresh array sized for them (larger or smaller) and it is
// published in one store.
//
// A replaced or removed entry (and with it the table's reference to the old
// Property) and a replaced slot array are retired: a reader may still be
// looking at them. Retired memory is gathered into batches that go to the
// collector thread (kiv::GarbageCollection), which frees a batch after a
// grace period (GracePeriod::wait()), once no section that could have seen
// it is open. A batch is handed over when it is full or at the next idle
// tick (releaseRetired()), so a unit that creates and removes nodes for
// hours keeps only its live paths, up to one batch, and what the collector
// has not reached yet.
//
// Threads: find/contains/peek from any thread, lock-free and
// allocation-free. insert/remove/snapshot/size/releaseRetired from any
// thread (they take the writers' mutex). Ownership: one per StateMap,
// destroyed with it; nobody may look up while it is being destroyed; batches
// already with the collector need nothing from the table.
// Never: call `keep` for anything but the entry found under the mutex; free
// an entry or a slot array except through a batch (or in clear()); write to
// the table from inside a GracePeriod::Reader section (without a running
// collector a full batch is freed on the writer's thread, which then waits
// for its own section).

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
    // The table never shrinks below it.
    static constexpr size_t kInitialSlots = 256;
    // Retired entries (a slot array counts as one) gathered before a batch
    // goes to the collector without waiting for the idle tick.
    static constexpr size_t kRetiredPerBatch = 64;

    PathTable();
    ~PathTable();
    PathTable(const PathTable&) = delete;
    PathTable& operator=(const PathTable&) = delete;

    // Any thread, lock-free: the property at the path, empty when none.
    kiv::refptr<Property> find(std::string_view path) const noexcept;
    bool contains(std::string_view path) const noexcept;
    // Any thread, lock-free, and without touching the property's count: only
    // inside a GracePeriod::Reader section, and the pointer is good until the
    // section ends.
    Property* peek(std::string_view path) const noexcept;

    // Publishes `created` at the path unless the table already holds a
    // property there that passes `keep` (an empty `keep` keeps any). Returns
    // the property at the path afterwards; `inserted` says whether it is
    // `created`. `keep` runs under the writers' mutex.
    kiv::refptr<Property> insert(std::string_view path,
                                 const kiv::refptr<Property>& created,
                                 const std::function<bool(Property*)>& keep,
                                 bool& inserted);
    // Takes the path out; the property itself lives on while anybody holds
    // it, and the table's reference goes with the entry's batch. Returns
    // whether there was one.
    bool remove(std::string_view path);
    // Hands what was retired since the last batch to the collector (the
    // state map calls it at every idle tick).
    void releaseRetired();

    // Live paths (each counted once).
    size_t size() const noexcept { return m_live.load(std::memory_order_acquire); }
    // Slots of the current array.
    size_t capacity() const;
    // Every live property, in slot order.
    std::vector<kiv::refptr<Property>> snapshot() const;
    // Releases every entry and property; only when no reader is left.
    void clear();

    // Entries and slot cells allocated by every table of the process and
    // not yet freed, retired ones included.
    struct Footprint
    {
        size_t entries;
        size_t slotCells;
    };
    static Footprint footprint() noexcept;

    // std::hash measured faster than qHashBits on these paths (whose CRC
    // values collide often in the table's buckets).
    static size_t hashOf(std::string_view path) noexcept;

    // Public only for the helpers of the .cpp.
    struct Entry;

private:
    struct Slots;
    class RetiredBatch;

    const Entry* lookup(std::string_view path, size_t hash) const noexcept;
    const Entry* makeEntry(std::string_view path, size_t hash, const kiv::refptr<Property>& property);
    // Writers only (under m_writeLock).
    void rehash(size_t live);
    void retire(const Entry* entry);
    void retire(std::unique_ptr<Slots> array);
    // Takes the batch out when it is full (or always, with `all`); the
    // caller releases it after leaving the mutex.
    kiv::refptr<RetiredBatch> takeBatch(bool all);

    std::atomic<const Slots*> m_current;
    std::atomic<size_t> m_live{0};
    mutable std::mutex m_writeLock;
    std::unique_ptr<Slots> m_slots;
    kiv::refptr<RetiredBatch> m_retired;
    size_t m_used = 0; // slots holding an entry or a tombstone
};
