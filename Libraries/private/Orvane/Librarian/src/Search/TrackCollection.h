#pragma once

#include "Librarian/src/Database/DatabaseValue.h"
#include "Librarian/src/Notifier.h"
#include "Librarian/src/Search/FilterValues.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace librarian
{
class DatabaseInterruptor;
class Device;
class Librarian;
class List;
class MultipleDatabaseConnectionInterface;
class Track;
class TrackCollection;
namespace ListNotification
{
struct Removed;
struct TrackCountChanged;
struct TracksAdded;
struct TracksRearranged;
} // namespace ListNotification
namespace TrackNotification
{
struct Changed;
struct MovedToLibrarian;
struct Removed;
struct UniversalIdChanged;
} // namespace TrackNotification

// A sort key: a track column selector and 0 for ascending, anything else
// for descending.
using OrderRequest = std::vector<std::pair<int, int>>;

// One entry of a list shown by a collection.
struct TrackCollectionEntry
{
    int64_t trackId = -1;
    // The entry's number in the list, from 1.
    int position = 0;
    // The entry's row in the list storage, as its producer stores it.
    int64_t entryId = 0;

    bool operator==(const TrackCollectionEntry& other) const
    {
        return trackId == other.trackId && position == other.position && entryId == other.entryId;
    }
};

// What a collection tells the views that show it. Called on the thread that
// appended, invalidated or finished the filter update, with no lock of the
// collection held: an observer may read the collection. A notice of staleness
// comes from inside the library's notifier: an observer must not let go of
// the last reference to the collection there (it forwards the notice to its
// own thread and replaces the collection from there), or the collection's
// teardown would wait for the very notice that runs it.
class TrackCollectionChangeObserverInterface
{
public:
    virtual ~TrackCollectionChangeObserverInterface() = default;
    // Tracks were appended at the end, starting at `first`.
    virtual void onTracksInserted(const std::shared_ptr<TrackCollection>& collection, int first, int count) = 0;
    // The collection went stale.
    virtual void onCollectionChanged(const std::shared_ptr<TrackCollection>& collection) = 0;
    // Filter values and totals are ready.
    virtual void onCollectionComplete(const std::shared_ptr<TrackCollection>& collection) = 0;
};

// Forwards a collection's notices to a receiver that has methods of the
// same names; the collection keeps only a weak reference to it.
template <class Receiver>
class TrackCollectionObserverForwarder : public TrackCollectionChangeObserverInterface,
                                         public std::enable_shared_from_this<TrackCollectionObserverForwarder<Receiver>>
{
public:
    explicit TrackCollectionObserverForwarder(Receiver* receiver)
        : m_receiver(receiver)
    {
    }
    void onTracksInserted(const std::shared_ptr<TrackCollection>& collection, int first, int count) override
    {
        m_receiver->onTracksInserted(collection, first, count);
    }
    void onCollectionChanged(const std::shared_ptr<TrackCollection>& collection) override
    {
        m_receiver->onCollectionChanged(collection);
    }
    void onCollectionComplete(const std::shared_ptr<TrackCollection>& collection) override
    {
        m_receiver->onCollectionComplete(collection);
    }

private:
    Receiver* m_receiver;
};

// The tracks a query yields (a list, a crate, a search, a drive), by
// universal id, in the order the query gave them, together with the query
// that produced them, the filter values and totals over them, and whether
// the library changed under them since (a collection goes stale by itself
// when it hears of a change to its tracks or its list; it is never filled
// again: its owner asks for a new one).
//
// Threads: filled on library job threads while views read it on the main
// thread; every member is guarded (ids and entries, filter selection,
// filter values and observers each by a read-write lock of their own). No
// lock is held while an observer, the library or a query is called. When two
// collections are locked together, the target's lock is taken first.
// Ownership: a std::shared_ptr made by create(); it holds no strong link to
// the library, which outlives it.
class TrackCollection : public std::enable_shared_from_this<TrackCollection>, public kiv::Notifier::Observer
{
public:
    // What a collection shows (flags()).
    enum Flag : int
    {
        AllTracksOfDrives = 0x1,
        MainDatabaseOfDrive = 0x2,
        Crate = 0x4,
        FileSystemDatabase = 0x8,
        OrderedList = 0x10,
        ITunes = 0x20,
        History = 0x40,
        Serato = 0x80,
        Traktor = 0x100,
        ModifiedTracks = 0x200,
        StreamingDatabase = 0x400,
        Rekordbox = 0x800,
        CrateList = 0x1000,
    };

    // For each filter key (a track column selector) the values a track must
    // have one of; a NULL value stands for "no value". An empty set does not filter.
    using FilterMap = std::map<int, std::vector<DatabaseValue>>;
    using NumberedTrack = TrackCollectionEntry;
    using UniqueFilterValues = std::map<int, std::vector<DatabaseValue>>;

    // A collection registered with the library's notifier: the one to use.
    static std::shared_ptr<TrackCollection> create(Librarian* librarian, int flags, bool withTotals);
    // Without registration (create registers); a collection made without a
    // library never goes stale by itself.
    explicit TrackCollection(Librarian* librarian = nullptr, int flags = 0, bool withTotals = false);
    virtual ~TrackCollection();
    TrackCollection(const TrackCollection&) = delete;
    TrackCollection& operator=(const TrackCollection&) = delete;

    // The flags of a list's collection: its type and its database's kind.
    static int listTypeFlags(int listType, int databaseType);
    // The flag of a collection over one database of that kind; 0 for kinds
    // that have none.
    static int databaseTypeFlag(int databaseType);

    // ---- Filling. Every append notifies the observers of what it added. ----

    // Without duplicates an id already held (or given before in the call)
    // is left out.
    virtual int appendTracks(const std::vector<int64_t>& ids, bool allowDuplicates = true);
    virtual int appendSingleTrack(const Track& track);
    // An empty pointer is reported and skipped.
    virtual int appendTrack(const std::vector<std::shared_ptr<Track>>& tracks);
    // Ids and entries together, in order.
    virtual int appendEntries(const std::vector<TrackCollectionEntry>& entries);
    int appendNumberedTracks(const std::vector<NumberedTrack>& tracks) { return appendEntries(tracks); }
    // Moves the entries of the 0-based inclusive index ranges behind the
    // track number `after` (0: to the front), keeping their order, and
    // numbers all entries 1, 2, ... The ids keep their order. 36 for a
    // position beyond the end, 39 for nothing to move or a range outside
    // the entries.
    virtual int sortTracks(const std::vector<std::pair<int, int>>& ranges, int after);
    // Appends another collection's ids, duplicates included; no entries,
    // no notice.
    void appendCollection(const TrackCollection& other);
    // Swaps in new ids (the caller gets the old ones back) and computes the
    // filter values and totals again.
    int replaceTrackIds(std::vector<int64_t>& ids, const DatabaseInterruptor& interruptor);
    // Swaps in a new id list; list numbers go. No notice.
    void replaceIds(std::vector<int64_t> ids);
    void clear();

    virtual void notifyTracksInserted(int first, int count);
    virtual void notifyChanged();
    virtual void notifyComplete();

    // ---- Reading (copies, taken under the read lock). ----

    unsigned getTrackCount() const;
    size_t size() const { return getTrackCount(); }
    // -1 beyond the end.
    int64_t getTrackIdAt(size_t index) const;
    // Null beyond the end, for a track without row id or when no database has it.
    std::shared_ptr<Track> getTrackAt(size_t index) const;
    std::vector<int64_t> snapshotTrackIds() const;
    std::vector<int64_t> trackIds() const { return snapshotTrackIds(); }
    std::vector<TrackCollectionEntry> snapshotEntries() const;
    // The list numbers of the tracks, 0 where a track came without one.
    std::vector<int> trackNumbers() const;
    // How many hand-overs filled the collection.
    int batchCount() const;

    // ---- What produced it. ----

    int flags() const;
    void setFlags(int flags);
    // The list whose tracks the collection shows (null for any other); its
    // type and database set the flags.
    void setSourceList(std::shared_ptr<List> list);
    std::shared_ptr<List> sourceList() const;
    // The universal ids of the lists whose entries the collection shows
    // (the source list's copies on every drive, the lists below it); a
    // change to any of them makes the collection stale.
    void setShownListIds(std::vector<int64_t> ids);
    std::vector<int64_t> shownListIds() const;
    // The type and path of the list a collection without a source list shows
    // (a list fetched over several drives); a change at or below that path
    // makes the collection stale.
    void setShownListPath(int listType, std::vector<std::string> path);
    // The names of the source list's path; empty without one. Throws
    // librarian::exception (115) for a malformed stored path.
    std::vector<std::string> getListPath() const;
    // The drive the tracks belong to, when the collection is one drive's.
    void setDevice(const std::shared_ptr<Device>& device);
    std::shared_ptr<Device> device() const;
    void setOrder(OrderRequest order);
    OrderRequest order() const;
    void setSearchTexts(std::vector<std::string> texts, std::vector<std::string> columns);
    std::vector<std::string> searchTexts() const;
    std::vector<std::string> searchedColumns() const;
    // The crate list (Craylists) a crate collection shows; -1 for none.
    void setCrateId(int64_t id);
    int64_t crateId() const;
    Librarian* librarian() const { return m_librarian; }
    bool withTotals() const { return m_withTotals; }

    // ---- Filter selection (the filter box's choice). ----

    // An empty text selects the NULL value (no value).
    void setFilterSelection(const FilterValueSet& selection);
    FilterValueSet getFilterSelection() const;
    // The selection as the search takes it.
    void setFilters(const FilterMap& filters);
    FilterMap filters() const;
    bool isFilterActive() const { return m_filterActive.load(); }

    // ---- Filter values and totals. ----

    // With `update`: the totals (when the collection keeps them), then the
    // distinct values of each of the library's filter categories; complete
    // afterwards and the observers hear of it. 29 when interrupted (quietly).
    int updateFilterValues(bool update, const DatabaseInterruptor& interruptor);
    int updateUniqueFilterValues(const DatabaseInterruptor& interruptor);
    // The same as updateFilterValues with totals its caller already knows
    // (summed from memory rather than asked of the databases again).
    int completeWithTotals(int64_t totalLength, int64_t totalFileBytes, const DatabaseInterruptor& interruptor);
    UniqueFilterValues getUniqueFilterValues() const;
    int getFilterValueCount(int category) const;
    bool isComplete() const { return m_complete.load(); }
    int64_t totalLength() const { return m_totalLength.load(); }
    int64_t totalFileBytes() const { return m_totalFileBytes.load(); }

    // The distinct values of one filter category over the collection's
    // tracks, in display order (upper-cased text, or the value itself).
    int queryFilterValues(MultipleDatabaseConnectionInterface& connection, int category,
                          std::vector<DatabaseValue>& values) const;
    // The sum of a Track column over the tracks of these universal ids
    // across the library's databases; `sum` is left alone for no ids.
    int querySum(const std::vector<int64_t>& ids, const std::string& column, int64_t& sum) const;

    // ---- Staleness. ----

    bool isValid() const { return m_valid.load(); }
    // Marks the collection stale and tells the observers; a collection that
    // is stale already is not announced again (it is replaced, never
    // repaired, so a second notice carries nothing new).
    void invalidate();

    // Observers, held weakly, each once, called in registration order.
    void addObserver(const std::shared_ptr<TrackCollectionChangeObserverInterface>& observer);
    void removeObserver(const std::shared_ptr<TrackCollectionChangeObserverInterface>& observer);

    // ---- Whole-collection operations. ----

    // 0 different source, 1 same source but another query, 2 same query but
    // other contents, 3 equal.
    int compareWith(const std::shared_ptr<TrackCollection>& other) const;
    // A new registered collection with this one's query, ids, entries and
    // filter values; without filter selection, crate id and totals.
    std::shared_ptr<TrackCollection> clone() const;
    // The collection's query run again in another sort order: a list's
    // through the list, any other as a search into `target` over the main
    // library databases and the kind of outside database the collection
    // shows. Without a target, an empty collection.
    static std::shared_ptr<TrackCollection> createSorted(const std::shared_ptr<TrackCollection>& collection,
                                                         const OrderRequest& order,
                                                         std::shared_ptr<TrackCollection>&& target,
                                                         const DatabaseInterruptor& interruptor);

    // Registers the collection's change handlers with the library's
    // notifier, once.
    void registerNotificationHandlers();
    void onTrackChanged(const TrackNotification::Changed& changed);
    void onTrackUniversalIdChanged(const TrackNotification::UniversalIdChanged& changed);
    void onTrackRemoved(const TrackNotification::Removed& removed);
    void onTrackMovedToLibrarian(const TrackNotification::MovedToLibrarian& moved);
    void onListRemoved(const ListNotification::Removed& removed);
    void onListTrackCountChanged(const ListNotification::TrackCountChanged& changed);
    void onListTracksRearranged(const ListNotification::TracksRearranged& changed);
    void onListTracksAdded(const ListNotification::TracksAdded& added);
    void onListChanged(int64_t universalListId);

private:
    void invalidateWhenHolding(int64_t trackId);
    void invalidateWhenListAtOrBelow(int listType, const std::vector<std::string>& path);
    std::vector<std::shared_ptr<TrackCollectionChangeObserverInterface>> liveObservers() const;
    template <class Call>
    void tellObservers(const Call& call);
    void setFlagsLocked(int flags);

    Librarian* const m_librarian;
    const bool m_withTotals;

    // What produced the collection.
    mutable std::mutex m_queryMutex;
    int m_flags;
    std::vector<std::string> m_searchTexts;
    std::vector<std::string> m_searchedColumns;
    OrderRequest m_order;
    std::shared_ptr<List> m_sourceList;
    std::vector<int64_t> m_shownListIds;
    int m_shownListType = 0;
    std::vector<std::string> m_shownListPath;
    std::weak_ptr<Device> m_device;
    int64_t m_crateId = -1;

    mutable std::shared_mutex m_selectionLock;
    FilterValueSet m_filterSelection;

    mutable std::shared_mutex m_valuesLock;
    UniqueFilterValues m_uniqueFilterValues;

    mutable std::shared_mutex m_observersLock;
    std::vector<std::weak_ptr<TrackCollectionChangeObserverInterface>> m_observers;

    mutable std::shared_mutex m_idLock;
    std::vector<int64_t> m_ids;
    std::vector<TrackCollectionEntry> m_entries;
    int m_batches = 0;

    std::mutex m_registrationMutex;
    bool m_handlersRegistered = false;

    std::atomic<bool> m_complete{false};
    std::atomic<bool> m_filterActive{false};
    std::atomic<bool> m_valid{true};
    std::atomic<int64_t> m_totalLength{0};
    std::atomic<int64_t> m_totalFileBytes{0};
};
} // namespace librarian
