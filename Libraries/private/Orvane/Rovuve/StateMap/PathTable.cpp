#include "Rovuve/StateMap/PathTable.h"

#include "Rovuve/StateMap/Property.h"

#include <cstring>
#include <new>

// Immutable once published. The key bytes follow the struct in the same
// allocation, so a probe that matches touches one cache line for the hash,
// the length and the first bytes of the key.
struct PathTable::Entry
{
    size_t hash;
    kiv::refptr<Property> property; // empty for a removed path
    size_t length;

    const char* key() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    bool matches(std::string_view path, size_t pathHash) const noexcept
    {
        return hash == pathHash && length == path.size() && std::memcmp(key(), path.data(), length) == 0;
    }
};

struct PathTable::Slots
{
    explicit Slots(size_t count)
        : mask(count - 1)
        , cells(new std::atomic<const Entry*>[count]())
    {}
    size_t capacity() const noexcept { return mask + 1; }

    const size_t mask;
    const std::unique_ptr<std::atomic<const Entry*>[]> cells;
};

void PathTable::EntryDeleter::operator()(Entry* entry) const noexcept
{
    entry->~Entry();
    ::operator delete(entry);
}

PathTable::PathTable()
    : m_slots(std::make_unique<Slots>(kInitialSlots))
{
    m_current.store(m_slots.get(), std::memory_order_release);
}

PathTable::~PathTable() = default;

size_t PathTable::hashOf(std::string_view path) noexcept
{
    return std::hash<std::string_view>()(path);
}

const PathTable::Entry* PathTable::lookup(std::string_view path, size_t hash) const noexcept
{
    // The acquire loads pair with the release stores of insert/remove/grow:
    // a slot array or an entry seen here is completely built. The table is
    // never more than half full, so the probe ends at an empty slot.
    const Slots* table = m_current.load(std::memory_order_acquire);
    for (size_t i = hash & table->mask;; i = (i + 1) & table->mask) {
        const Entry* entry = table->cells[i].load(std::memory_order_acquire);
        if (!entry)
            return nullptr;
        if (entry->matches(path, hash))
            return entry;
    }
}

kiv::refptr<Property> PathTable::find(std::string_view path) const noexcept
{
    const Entry* entry = lookup(path, hashOf(path));
    return entry ? entry->property : kiv::refptr<Property>();
}

bool PathTable::contains(std::string_view path) const noexcept
{
    const Entry* entry = lookup(path, hashOf(path));
    return entry && entry->property;
}

std::atomic<const PathTable::Entry*>& PathTable::probe(const Slots& table, std::string_view path, size_t hash) noexcept
{
    for (size_t i = hash & table.mask;; i = (i + 1) & table.mask) {
        std::atomic<const Entry*>& slot = table.cells[i];
        const Entry* entry = slot.load(std::memory_order_relaxed);
        if (!entry || entry->matches(path, hash))
            return slot;
    }
}

const PathTable::Entry* PathTable::makeEntry(std::string_view path, size_t hash, const kiv::refptr<Property>& property)
{
    void* memory = ::operator new(sizeof(Entry) + path.size());
    EntryPtr entry(new (memory) Entry{hash, property, path.size()});
    std::memcpy(const_cast<char*>(entry->key()), path.data(), path.size());
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

void PathTable::grow()
{
    // Removed paths are not carried over: their cells become free again.
    auto bigger = std::make_unique<Slots>(m_slots->capacity() * 2);
    size_t used = 0;
    for (size_t i = 0; i < m_slots->capacity(); ++i) {
        const Entry* entry = m_slots->cells[i].load(std::memory_order_relaxed);
        if (!entry || !entry->property)
            continue;
        for (size_t j = entry->hash & bigger->mask;; j = (j + 1) & bigger->mask) {
            if (!bigger->cells[j].load(std::memory_order_relaxed)) {
                bigger->cells[j].store(entry, std::memory_order_relaxed);
                break;
            }
        }
        ++used;
    }
    // Readers still probing the old array finish there; it stays valid (and
    // frozen) until the table goes.
    m_current.store(bigger.get(), std::memory_order_release);
    m_retiredSlots.push_back(std::exchange(m_slots, std::move(bigger)));
    m_used = used;
}

kiv::refptr<Property> PathTable::insert(std::string_view path,
                                        const kiv::refptr<Property>& created,
                                        const std::function<bool(Property*)>& keep,
                                        bool& inserted)
{
    inserted = false;
    const size_t hash = hashOf(path);
    std::lock_guard<std::mutex> guard(m_writeLock);
    std::atomic<const Entry*>* slot = &probe(*m_slots, path, hash);
    const Entry* existing = slot->load(std::memory_order_relaxed);
    if (existing && existing->property && (!keep || keep(existing->property.get())))
        return existing->property;
    if (!existing && 2 * (m_used + 1) > m_slots->capacity()) {
        grow();
        slot = &probe(*m_slots, path, hash);
    }
    // The entry is complete before the release store makes it reachable.
    const Entry* entry = makeEntry(path, hash, created);
    slot->store(entry, std::memory_order_release);
    if (!existing)
        ++m_used;
    if (!existing || !existing->property)
        m_live.fetch_add(1, std::memory_order_release);
    inserted = true;
    return created;
}

bool PathTable::remove(std::string_view path)
{
    const size_t hash = hashOf(path);
    std::lock_guard<std::mutex> guard(m_writeLock);
    std::atomic<const Entry*>& slot = probe(*m_slots, path, hash);
    const Entry* existing = slot.load(std::memory_order_relaxed);
    if (!existing || !existing->property)
        return false;
    // The key stays in its slot so that the probe chains through it hold.
    slot.store(makeEntry(path, hash, {}), std::memory_order_release);
    m_live.fetch_sub(1, std::memory_order_release);
    return true;
}

std::vector<kiv::refptr<Property>> PathTable::snapshot() const
{
    std::vector<kiv::refptr<Property>> properties;
    std::lock_guard<std::mutex> guard(m_writeLock);
    properties.reserve(m_live.load(std::memory_order_relaxed));
    for (size_t i = 0; i < m_slots->capacity(); ++i) {
        const Entry* entry = m_slots->cells[i].load(std::memory_order_relaxed);
        if (entry && entry->property)
            properties.push_back(entry->property);
    }
    return properties;
}

void PathTable::clear()
{
    std::lock_guard<std::mutex> guard(m_writeLock);
    auto empty = std::make_unique<Slots>(kInitialSlots);
    m_current.store(empty.get(), std::memory_order_release);
    m_slots = std::move(empty);
    m_retiredSlots.clear();
    m_entries.clear();
    m_used = 0;
    m_live.store(0, std::memory_order_release);
}
