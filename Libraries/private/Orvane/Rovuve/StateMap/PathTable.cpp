#include "Rovuve/StateMap/PathTable.h"

#include "Rovuve/StateMap/GracePeriod.h"
#include "Rovuve/StateMap/Property.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>

// Immutable once published. The key bytes follow the struct in the same
// allocation, so a probe that matches touches one cache line for the hash,
// the length and the first bytes of the key.
struct PathTable::Entry
{
    size_t hash;
    kiv::refptr<Property> property; // empty only in the tombstone
    size_t length;

    const char* key() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    bool matches(std::string_view path, size_t pathHash) const noexcept
    {
        return hash == pathHash && length == path.size() && std::memcmp(key(), path.data(), length) == 0;
    }
};

namespace {

// What a removed path leaves in its slot: one object for every table, whose
// length no path can have, so no probe ever matches it.
const PathTable::Entry* tombstone() noexcept;

std::atomic<size_t> g_entries{0};
std::atomic<size_t> g_slotCells{0};

} // namespace

struct PathTable::Slots
{
    explicit Slots(size_t count)
        : mask(count - 1)
        , cells(new std::atomic<const Entry*>[count]())
    {
        g_slotCells.fetch_add(count, std::memory_order_relaxed);
    }
    ~Slots() { g_slotCells.fetch_sub(capacity(), std::memory_order_relaxed); }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
    size_t capacity() const noexcept { return mask + 1; }

    const size_t mask;
    const std::unique_ptr<std::atomic<const Entry*>[]> cells;
};

namespace {

const PathTable::Entry* tombstone() noexcept
{
    static const PathTable::Entry removed{0, {}, std::numeric_limits<size_t>::max()};
    return &removed;
}

void freeEntry(const PathTable::Entry* entry) noexcept
{
    auto* mutableEntry = const_cast<PathTable::Entry*>(entry);
    mutableEntry->~Entry();
    ::operator delete(mutableEntry);
    g_entries.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace

// Memory no longer reachable from the table, freed by whichever thread drops
// the last reference: the collector thread, or the writer itself when the
// process has no collector.
class PathTable::RetiredBatch : public kiv::refcounted
{
public:
    RetiredBatch() { entries.reserve(kRetiredPerBatch); }
    ~RetiredBatch() override
    {
        GracePeriod::waitFor(sealed);
        for (const Entry* entry : entries)
            freeEntry(entry);
    }
    size_t count() const noexcept { return entries.size() + arrays.size(); }

    std::vector<const Entry*> entries;
    std::vector<std::unique_ptr<Slots>> arrays;
    // GracePeriod::ticket() when the batch left the table; all of it was
    // unlinked by then.
    uint64_t sealed = 0;
};

PathTable::PathTable()
    : m_slots(std::make_unique<Slots>(kInitialSlots))
{
    m_current.store(m_slots.get(), std::memory_order_release);
}

PathTable::~PathTable()
{
    clear();
}

size_t PathTable::hashOf(std::string_view path) noexcept
{
    return std::hash<std::string_view>()(path);
}

PathTable::Footprint PathTable::footprint() noexcept
{
    return {g_entries.load(std::memory_order_relaxed), g_slotCells.load(std::memory_order_relaxed)};
}

const PathTable::Entry* PathTable::lookup(std::string_view path, size_t hash) const noexcept
{
    // Sequentially consistent loads (on x86 and ARMv8 the same instruction as
    // acquire): together with the section's count they are what lets
    // GracePeriod::wait() decide that nobody still sees a retired entry.
    // The table is never more than half full, so the probe ends at an empty
    // slot.
    const Slots* table = m_current.load(std::memory_order_seq_cst);
    for (size_t i = hash & table->mask;; i = (i + 1) & table->mask) {
        const Entry* entry = table->cells[i].load(std::memory_order_seq_cst);
        if (!entry)
            return nullptr;
        if (entry->matches(path, hash))
            return entry;
    }
}

kiv::refptr<Property> PathTable::find(std::string_view path) const noexcept
{
    const size_t hash = hashOf(path);
    const GracePeriod::Reader section;
    // The copy takes the reference while the entry still holds its own.
    const Entry* entry = lookup(path, hash);
    return entry ? entry->property : kiv::refptr<Property>();
}

bool PathTable::contains(std::string_view path) const noexcept
{
    const size_t hash = hashOf(path);
    const GracePeriod::Reader section;
    return lookup(path, hash) != nullptr;
}

Property* PathTable::peek(std::string_view path) const noexcept
{
    const Entry* entry = lookup(path, hashOf(path));
    return entry ? entry->property.get() : nullptr;
}

const PathTable::Entry* PathTable::makeEntry(std::string_view path, size_t hash, const kiv::refptr<Property>& property)
{
    void* memory = ::operator new(sizeof(Entry) + path.size());
    auto* entry = new (memory) Entry{hash, property, path.size()};
    std::memcpy(const_cast<char*>(entry->key()), path.data(), path.size());
    g_entries.fetch_add(1, std::memory_order_relaxed);
    return entry;
}

void PathTable::retire(const Entry* entry)
{
    if (!m_retired)
        m_retired = kiv::makeRef<RetiredBatch>();
    m_retired->entries.push_back(entry);
}

void PathTable::retire(std::unique_ptr<Slots> array)
{
    if (!m_retired)
        m_retired = kiv::makeRef<RetiredBatch>();
    m_retired->arrays.push_back(std::move(array));
}

kiv::refptr<PathTable::RetiredBatch> PathTable::takeBatch(bool all)
{
    if (!m_retired || (!all && m_retired->count() < kRetiredPerBatch))
        return {};
    m_retired->sealed = GracePeriod::ticket();
    return std::move(m_retired);
}

void PathTable::rehash(size_t live)
{
    // Room for the live paths at most a quarter full, so that the next
    // rehash is at least as many insertions away as the live count; the
    // size follows the live paths down as well as up.
    const size_t wanted = std::max(kInitialSlots, std::bit_ceil(4 * (live + 1)));
    auto fresh = std::make_unique<Slots>(wanted);
    size_t used = 0;
    for (size_t i = 0; i < m_slots->capacity(); ++i) {
        const Entry* entry = m_slots->cells[i].load(std::memory_order_relaxed);
        if (!entry || entry == tombstone())
            continue;
        for (size_t j = entry->hash & fresh->mask;; j = (j + 1) & fresh->mask) {
            if (!fresh->cells[j].load(std::memory_order_relaxed)) {
                fresh->cells[j].store(entry, std::memory_order_relaxed);
                break;
            }
        }
        ++used;
    }
    // Readers still probing the old array finish there; it is frozen from
    // now on and goes with the next batch.
    m_current.store(fresh.get(), std::memory_order_seq_cst);
    retire(std::exchange(m_slots, std::move(fresh)));
    m_used = used;
}

kiv::refptr<Property> PathTable::insert(std::string_view path,
                                        const kiv::refptr<Property>& created,
                                        const std::function<bool(Property*)>& keep,
                                        bool& inserted)
{
    inserted = false;
    const size_t hash = hashOf(path);
    kiv::refptr<RetiredBatch> full;
    std::lock_guard<std::mutex> guard(m_writeLock);
    std::atomic<const Entry*>* slot = nullptr;
    std::atomic<const Entry*>* reusable = nullptr;
    for (size_t i = hash & m_slots->mask;; i = (i + 1) & m_slots->mask) {
        std::atomic<const Entry*>& cell = m_slots->cells[i];
        const Entry* entry = cell.load(std::memory_order_relaxed);
        if (!entry || entry->matches(path, hash)) {
            slot = &cell;
            break;
        }
        if (entry == tombstone() && !reusable)
            reusable = &cell;
    }
    const Entry* existing = slot->load(std::memory_order_relaxed);
    if (existing) {
        if (!keep || keep(existing->property.get()))
            return existing->property;
        // The path keeps its slot: it is never absent for a reader.
        slot->store(makeEntry(path, hash, created), std::memory_order_seq_cst);
        retire(existing);
    } else {
        if (reusable) {
            slot = reusable;
        } else if (2 * (m_used + 1) > m_slots->capacity()) {
            rehash(m_live.load(std::memory_order_relaxed) + 1);
            slot = &m_slots->cells[hash & m_slots->mask];
            while (slot->load(std::memory_order_relaxed))
                slot = &m_slots->cells[(size_t(slot - m_slots->cells.get()) + 1) & m_slots->mask];
            ++m_used;
        } else {
            ++m_used;
        }
        // The entry is complete before the store makes it reachable.
        slot->store(makeEntry(path, hash, created), std::memory_order_seq_cst);
        m_live.fetch_add(1, std::memory_order_release);
    }
    inserted = true;
    full = takeBatch(false);
    return created;
}

bool PathTable::remove(std::string_view path)
{
    const size_t hash = hashOf(path);
    kiv::refptr<RetiredBatch> full;
    std::lock_guard<std::mutex> guard(m_writeLock);
    for (size_t i = hash & m_slots->mask;; i = (i + 1) & m_slots->mask) {
        std::atomic<const Entry*>& cell = m_slots->cells[i];
        const Entry* entry = cell.load(std::memory_order_relaxed);
        if (!entry)
            return false;
        if (!entry->matches(path, hash))
            continue;
        cell.store(tombstone(), std::memory_order_seq_cst);
        m_live.fetch_sub(1, std::memory_order_release);
        retire(entry);
        full = takeBatch(false);
        return true;
    }
}

void PathTable::releaseRetired()
{
    kiv::refptr<RetiredBatch> batch;
    std::lock_guard<std::mutex> guard(m_writeLock);
    batch = takeBatch(true);
}

size_t PathTable::capacity() const
{
    std::lock_guard<std::mutex> guard(m_writeLock);
    return m_slots->capacity();
}

std::vector<kiv::refptr<Property>> PathTable::snapshot() const
{
    std::vector<kiv::refptr<Property>> properties;
    std::lock_guard<std::mutex> guard(m_writeLock);
    properties.reserve(m_live.load(std::memory_order_relaxed));
    for (size_t i = 0; i < m_slots->capacity(); ++i) {
        const Entry* entry = m_slots->cells[i].load(std::memory_order_relaxed);
        if (entry && entry != tombstone())
            properties.push_back(entry->property);
    }
    return properties;
}

void PathTable::clear()
{
    kiv::refptr<RetiredBatch> batch;
    std::unique_ptr<Slots> old;
    {
        std::lock_guard<std::mutex> guard(m_writeLock);
        auto empty = std::make_unique<Slots>(kInitialSlots);
        m_current.store(empty.get(), std::memory_order_seq_cst);
        old = std::exchange(m_slots, std::move(empty));
        batch = takeBatch(true);
        m_used = 0;
        m_live.store(0, std::memory_order_release);
    }
    for (size_t i = 0; i < old->capacity(); ++i) {
        const Entry* entry = old->cells[i].load(std::memory_order_relaxed);
        if (entry && entry != tombstone())
            freeEntry(entry);
    }
}
