#include "Librarian/src/Search/TrackCollection.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackSearch.h"
#include "Librarian/src/Track.h"

#include <algorithm>
#include <iostream>

namespace librarian
{
namespace
{
constexpr int kPositionBeyondEnd = 36;
constexpr int kNothingToMove = 39;

std::vector<int64_t> listIdsOf(const std::shared_ptr<List>& list)
{
    const int64_t id = list ? list->getUniversalId() : -1;
    return id == -1 ? std::vector<int64_t>() : std::vector<int64_t>{id};
}

// The selection with every empty text turned into the NULL value.
FilterValueSet withEmptyTextsAsNull(FilterValueSet selection)
{
    for (auto& [column, values] : selection) {
        (void)column;
        for (auto it = values.begin(); it != values.end(); ++it) {
            const auto* text = std::get_if<std::string>(&*it);
            if (!text || !text->empty())
                continue;
            values.erase(it);
            values.insert(DatabaseValue(NullValue()));
            break;
        }
    }
    return selection;
}
} // namespace

std::shared_ptr<TrackCollection> TrackCollection::create(Librarian* librarian, int flags, bool withTotals)
{
    auto collection = std::make_shared<TrackCollection>(librarian, flags, withTotals);
    collection->registerNotificationHandlers();
    return collection;
}

TrackCollection::TrackCollection(Librarian* librarian, int flags, bool withTotals)
    : m_librarian(librarian)
    , m_withTotals(withTotals)
    , m_flags(flags)
{
}

TrackCollection::~TrackCollection()
{
    // No handler may run on a collection that is going.
    disconnectAll();
}

int TrackCollection::databaseTypeFlag(int databaseType)
{
    switch (databaseType) {
    case DATABASE_TYPE_FILESYSTEM:
        return FileSystemDatabase;
    case DATABASE_TYPE_ITUNES:
        return ITunes;
    case DATABASE_TYPE_SERATO:
        return Serato;
    case DATABASE_TYPE_TRAKTOR:
        return Traktor;
    case DATABASE_TYPE_STREAMING:
        return StreamingDatabase;
    case DATABASE_TYPE_REKORDBOX:
        return Rekordbox;
    default:
        return 0;
    }
}

int TrackCollection::listTypeFlags(int listType, int databaseType)
{
    int flags = 0;
    switch (listType) {
    case LIST_TYPE_PLAYLIST:
    case LIST_TYPE_PREPARE:
        flags = OrderedList;
        break;
    case LIST_TYPE_HISTORY:
        flags = History;
        break;
    case LIST_TYPE_CRATE:
        flags = Crate;
        break;
    case 5:
        flags = CrateList;
        break;
    default:
        break;
    }
    // A list of a streaming database carries no kind of its own.
    if (databaseType != DATABASE_TYPE_STREAMING)
        flags |= databaseTypeFlag(databaseType);
    return flags;
}

// ---- Filling ---------------------------------------------------------------

int TrackCollection::appendTracks(const std::vector<int64_t>& ids, bool allowDuplicates)
{
    size_t first = 0;
    size_t count = 0;
    {
        std::unique_lock<std::shared_mutex> lock(m_idLock);
        first = m_ids.size();
        m_ids.reserve(first + ids.size());
        for (const int64_t id : ids)
            if (allowDuplicates || std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end())
                m_ids.push_back(id);
        count = m_ids.size() - first;
        if (count > 0)
            ++m_batches;
    }
    if (count > 0)
        notifyTracksInserted(static_cast<int>(first), static_cast<int>(count));
    return result::Ok;
}

int TrackCollection::appendSingleTrack(const Track& track)
{
    return appendTracks({track.getId()}, false);
}

int TrackCollection::appendTrack(const std::vector<std::shared_ptr<Track>>& tracks)
{
    std::vector<int64_t> ids;
    ids.reserve(tracks.size());
    for (const auto& track : tracks) {
        if (!track) {
            std::cerr << "Unable to append track to track collection. Track-object was empty!" << std::endl;
            continue;
        }
        ids.push_back(track->getId());
    }
    return appendTracks(ids, false);
}

int TrackCollection::appendEntries(const std::vector<TrackCollectionEntry>& entries)
{
    size_t first = 0;
    {
        std::unique_lock<std::shared_mutex> lock(m_idLock);
        first = m_ids.size();
        m_ids.reserve(first + entries.size());
        m_entries.reserve(m_entries.size() + entries.size());
        for (const auto& entry : entries) {
            m_ids.push_back(entry.trackId);
            m_entries.push_back(entry);
        }
        if (!entries.empty())
            ++m_batches;
    }
    if (!entries.empty())
        notifyTracksInserted(static_cast<int>(first), static_cast<int>(entries.size()));
    return result::Ok;
}

int TrackCollection::sortTracks(const std::vector<std::pair<int, int>>& ranges, int after)
{
    std::unique_lock<std::shared_mutex> lock(m_idLock);
    if (static_cast<unsigned>(after) > m_ids.size())
        return kPositionBeyondEnd;
    if (m_entries.empty() || ranges.empty())
        return kNothingToMove;
    int moved = 0;
    for (const auto& [first, last] : ranges) {
        // A range outside the entries would renumber entries that are not there.
        if (first < 0 || last < first || static_cast<size_t>(last) >= m_entries.size())
            return kNothingToMove;
        moved += last - first + 1;
    }
    for (auto& entry : m_entries)
        if (entry.position > after)
            entry.position += moved;
    int k = 1;
    for (const auto& [first, last] : ranges)
        for (int i = first; i <= last; ++i)
            m_entries[static_cast<size_t>(i)].position = after + k++;
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const TrackCollectionEntry& a, const TrackCollectionEntry& b) { return a.position < b.position; });
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].position = static_cast<int>(i + 1);
    return result::Ok;
}

void TrackCollection::appendCollection(const TrackCollection& other)
{
    if (&other == this)
        return;
    std::unique_lock<std::shared_mutex> lock(m_idLock);
    std::shared_lock<std::shared_mutex> otherLock(other.m_idLock);
    m_ids.insert(m_ids.end(), other.m_ids.begin(), other.m_ids.end());
}

int TrackCollection::replaceTrackIds(std::vector<int64_t>& ids, const DatabaseInterruptor& interruptor)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_idLock);
        m_ids.swap(ids);
    }
    return updateFilterValues(true, interruptor);
}

void TrackCollection::replaceIds(std::vector<int64_t> ids)
{
    std::unique_lock<std::shared_mutex> lock(m_idLock);
    m_ids = std::move(ids);
    m_entries.clear();
}

void TrackCollection::clear()
{
    std::unique_lock<std::shared_mutex> lock(m_idLock);
    m_ids.clear();
    m_entries.clear();
    m_batches = 0;
}

// ---- Observers ---------------------------------------------------------------

std::vector<std::shared_ptr<TrackCollectionChangeObserverInterface>> TrackCollection::liveObservers() const
{
    std::vector<std::shared_ptr<TrackCollectionChangeObserverInterface>> live;
    std::shared_lock<std::shared_mutex> lock(m_observersLock);
    for (const auto& observer : m_observers)
        if (auto locked = observer.lock())
            live.push_back(std::move(locked));
    return live;
}

template <class Call>
void TrackCollection::tellObservers(const Call& call)
{
    // The observers get the owning pointer: a collection no shared pointer
    // owns (any more) tells nobody.
    const auto self = weak_from_this().lock();
    if (!self)
        return;
    for (const auto& observer : liveObservers())
        call(*observer, self);
}

void TrackCollection::notifyTracksInserted(int first, int count)
{
    tellObservers([&](auto& observer, const auto& self) { observer.onTracksInserted(self, first, count); });
}

void TrackCollection::notifyChanged()
{
    tellObservers([](auto& observer, const auto& self) { observer.onCollectionChanged(self); });
}

void TrackCollection::notifyComplete()
{
    tellObservers([](auto& observer, const auto& self) { observer.onCollectionComplete(self); });
}

void TrackCollection::addObserver(const std::shared_ptr<TrackCollectionChangeObserverInterface>& observer)
{
    if (!observer)
        return;
    std::unique_lock<std::shared_mutex> lock(m_observersLock);
    for (const auto& known : m_observers)
        if (known.lock() == observer)
            return;
    m_observers.push_back(observer);
}

void TrackCollection::removeObserver(const std::shared_ptr<TrackCollectionChangeObserverInterface>& observer)
{
    std::unique_lock<std::shared_mutex> lock(m_observersLock);
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
        if (it->lock() == observer) {
            m_observers.erase(it);
            return;
        }
    }
}

// ---- Reading -----------------------------------------------------------------

unsigned TrackCollection::getTrackCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_idLock);
    return static_cast<unsigned>(m_ids.size());
}

int64_t TrackCollection::getTrackIdAt(size_t index) const
{
    std::shared_lock<std::shared_mutex> lock(m_idLock);
    return index < m_ids.size() ? m_ids[index] : -1;
}

std::shared_ptr<Track> TrackCollection::getTrackAt(size_t index) const
{
    const int64_t id = getTrackIdAt(index);
    if (id == -1 || !m_librarian)
        return nullptr;
    return m_librarian->getTrack(id);
}

std::vector<int64_t> TrackCollection::snapshotTrackIds() const
{
    std::shared_lock<std::shared_mutex> lock(m_idLock);
    return m_ids;
}

std::vector<TrackCollectionEntry> TrackCollection::snapshotEntries() const
{
    std::shared_lock<std::shared_mutex> lock(m_idLock);
    return m_entries;
}

std::vector<int> TrackCollection::trackNumbers() const
{
    std::shared_lock<std::shared_mutex> lock(m_idLock);
    std::vector<int> numbers(m_ids.size(), 0);
    if (m_entries.size() == m_ids.size())
        for (size_t i = 0; i < m_entries.size(); ++i)
            numbers[i] = m_entries[i].position;
    return numbers;
}

int TrackCollection::batchCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_idLock);
    return m_batches;
}

// ---- The query ---------------------------------------------------------------

int TrackCollection::flags() const
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    return m_flags;
}

void TrackCollection::setFlagsLocked(int flags)
{
    m_flags = flags;
    // A Serato crate below the top is ordered like a playlist.
    if ((flags & Serato) && m_sourceList && !m_sourceList->pathNames().empty())
        m_flags |= OrderedList;
}

void TrackCollection::setFlags(int flags)
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    setFlagsLocked(flags);
}

void TrackCollection::setSourceList(std::shared_ptr<List> list)
{
    // Read from the list before the lock: the database's own locks are
    // never taken under the collection's.
    const auto database = list ? list->getDatabase() : nullptr;
    const int listFlags = database ? listTypeFlags(list->type.value(), database->databaseType()) : -1;
    std::vector<int64_t> shown = listIdsOf(list);
    std::lock_guard<std::mutex> lock(m_queryMutex);
    m_sourceList = std::move(list);
    m_shownListIds = std::move(shown);
    if (listFlags != -1)
        setFlagsLocked(listFlags);
}

std::shared_ptr<List> TrackCollection::sourceList() const
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    return m_sourceList;
}

void TrackCollection::setShownListIds(std::vector<int64_t> ids)
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    m_shownListIds = std::move(ids);
}

std::vector<int64_t> TrackCollection::shownListIds() const
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    return m_shownListIds;
}

void TrackCollection::setShownListPath(int listType, std::vector<std::string> path)
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    m_shownListType = listType;
    m_shownListPath = std::move(path);
}

std::vector<std::string> TrackCollection::getListPath() const
{
    const auto list = sourceList();
    if (!list)
        return {};
    return List::splitListPath(list->path.value());
}

void TrackCollection::setDevice(const std::shared_ptr<Device>& device)
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    m_device = device;
}

std::shared_ptr<Device> TrackCollection::device() const
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    return m_device.lock();
}

void TrackCollection::setOrder(OrderRequest order)
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    m_order = std::move(order);
}

OrderRequest TrackCollection::order() const
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    return m_order;
}

void TrackCollection::setSearchTexts(std::vector<std::string> texts, std::vector<std::string> columns)
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    m_searchTexts = std::move(texts);
    m_searchedColumns = std::move(columns);
}

std::vector<std::string> TrackCollection::searchTexts() const
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    return m_searchTexts;
}

std::vector<std::string> TrackCollection::searchedColumns() const
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    return m_searchedColumns;
}

void TrackCollection::setCrateId(int64_t id)
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    m_crateId = id;
}

int64_t TrackCollection::crateId() const
{
    std::lock_guard<std::mutex> lock(m_queryMutex);
    return m_crateId;
}

// ---- Filter selection ----------------------------------------------------------

void TrackCollection::setFilterSelection(const FilterValueSet& selection)
{
    FilterValueSet stored = withEmptyTextsAsNull(selection);
    const bool active =
        std::any_of(selection.begin(), selection.end(), [](const auto& column) { return !column.second.empty(); });
    std::unique_lock<std::shared_mutex> lock(m_selectionLock);
    m_filterSelection = std::move(stored);
    m_filterActive.store(active);
}

FilterValueSet TrackCollection::getFilterSelection() const
{
    std::shared_lock<std::shared_mutex> lock(m_selectionLock);
    return m_filterSelection;
}

void TrackCollection::setFilters(const FilterMap& filters)
{
    FilterValueSet selection;
    for (const auto& [column, values] : filters)
        selection[column].insert(values.begin(), values.end());
    setFilterSelection(selection);
}

TrackCollection::FilterMap TrackCollection::filters() const
{
    FilterMap map;
    for (const auto& [column, values] : getFilterSelection())
        map[column].assign(values.begin(), values.end());
    return map;
}

// ---- Filter values and totals ----------------------------------------------------

int TrackCollection::completeWithTotals(int64_t totalLength, int64_t totalFileBytes,
                                        const DatabaseInterruptor& interruptor)
{
    if (m_withTotals) {
        m_totalLength.store(totalLength);
        m_totalFileBytes.store(totalFileBytes);
    }
    const int rc = m_librarian ? updateUniqueFilterValues(interruptor) : result::Ok;
    if (rc != result::Ok)
        return rc;
    m_complete.store(true);
    notifyComplete();
    return result::Ok;
}

int TrackCollection::updateFilterValues(bool update, const DatabaseInterruptor& interruptor)
{
    // A collection made without the library has no databases to ask.
    if (!update || !m_librarian)
        return result::Ok;
    if (m_withTotals) {
        m_totalFileBytes.store(0);
        m_totalLength.store(0);
        const std::vector<int64_t> ids = snapshotTrackIds();
        int64_t bytes = 0;
        if (const int rc = querySum(ids, "fileBytes", bytes); rc != result::Ok)
            return rc;
        m_totalFileBytes.store(bytes);
        int64_t length = 0;
        if (const int rc = querySum(ids, "length", length); rc != result::Ok)
            return rc;
        m_totalLength.store(length);
    }
    const int rc = updateUniqueFilterValues(interruptor);
    if (rc == result::Ok) {
        m_complete.store(true);
        notifyComplete();
        return result::Ok;
    }
    if (rc == result::Interrupted)
        return rc;
    std::cerr << "Failure while updating unique filter values. ErrorCode: " << rc << std::endl;
    m_complete.store(false);
    return rc;
}

int TrackCollection::updateUniqueFilterValues(const DatabaseInterruptor& interruptor)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_valuesLock);
        m_uniqueFilterValues.clear();
    }
    if (getTrackCount() == 0 || !m_librarian)
        return result::Ok;
    const std::vector<int> categories = m_librarian->filterCategories();
    if (categories.empty())
        return result::Ok;
    const auto lease = m_librarian->leaseGeneralMultipleConnection();
    const auto connection = lease ? InterruptableMultipleConnection::bindInterruptor(lease, interruptor) : nullptr;
    if (!connection)
        return result::Ok;
    for (const int category : categories) {
        std::vector<DatabaseValue> values;
        if (const int rc = queryFilterValues(*connection, category, values); rc != result::Ok)
            return rc;
        std::unique_lock<std::shared_mutex> lock(m_valuesLock);
        m_uniqueFilterValues.emplace(category, std::move(values));
    }
    return result::Ok;
}

TrackCollection::UniqueFilterValues TrackCollection::getUniqueFilterValues() const
{
    std::shared_lock<std::shared_mutex> lock(m_valuesLock);
    return m_uniqueFilterValues;
}

int TrackCollection::getFilterValueCount(int category) const
{
    std::shared_lock<std::shared_mutex> lock(m_valuesLock);
    const auto it = m_uniqueFilterValues.find(category);
    return it == m_uniqueFilterValues.end() ? 0 : static_cast<int>(it->second.size());
}

// ---- Staleness -------------------------------------------------------------------

void TrackCollection::invalidate()
{
    if (m_valid.exchange(false))
        notifyChanged();
}

void TrackCollection::registerNotificationHandlers()
{
    if (!m_librarian)
        return;
    std::lock_guard<std::mutex> lock(m_registrationMutex);
    if (m_handlersRegistered)
        return;
    const std::shared_ptr<kiv::Notifier>& notifier = m_librarian->notifier();
    if (!notifier)
        return;
    notifier->registerHandler(this, &TrackCollection::onTrackChanged);
    notifier->registerHandler(this, &TrackCollection::onTrackUniversalIdChanged);
    notifier->registerHandler(this, &TrackCollection::onTrackRemoved);
    notifier->registerHandler(this, &TrackCollection::onTrackMovedToLibrarian);
    notifier->registerHandler(this, &TrackCollection::onListRemoved);
    notifier->registerHandler(this, &TrackCollection::onListTrackCountChanged);
    notifier->registerHandler(this, &TrackCollection::onListTracksRearranged);
    notifier->registerHandler(this, &TrackCollection::onListTracksAdded);
    m_handlersRegistered = true;
}

void TrackCollection::invalidateWhenHolding(int64_t trackId)
{
    if (trackId == -1)
        return;
    bool held = false;
    {
        std::shared_lock<std::shared_mutex> lock(m_idLock);
        held = std::find(m_ids.begin(), m_ids.end(), trackId) != m_ids.end();
    }
    if (held)
        invalidate();
}

void TrackCollection::onTrackChanged(const TrackNotification::Changed& changed)
{
    invalidateWhenHolding(changed.trackId);
}

void TrackCollection::onTrackUniversalIdChanged(const TrackNotification::UniversalIdChanged& changed)
{
    invalidateWhenHolding(changed.oldTrackId);
}

void TrackCollection::onTrackRemoved(const TrackNotification::Removed&)
{
    // Cheaper than a search: removals are rare and any view may hold them.
    invalidate();
}

void TrackCollection::onTrackMovedToLibrarian(const TrackNotification::MovedToLibrarian& moved)
{
    invalidateWhenHolding(moved.oldTrackId);
}

void TrackCollection::onListChanged(int64_t universalListId)
{
    int flags = 0;
    bool shown = false;
    {
        std::lock_guard<std::mutex> lock(m_queryMutex);
        flags = m_flags;
        shown = std::find(m_shownListIds.begin(), m_shownListIds.end(), universalListId) != m_shownListIds.end();
    }
    // Whole databases, the list itself, or a crate list, whose contents
    // include its children's.
    if ((flags & (AllTracksOfDrives | MainDatabaseOfDrive)) || shown || (flags & CrateList))
        invalidate();
}

void TrackCollection::invalidateWhenListAtOrBelow(int listType, const std::vector<std::string>& path)
{
    int flags = 0;
    std::shared_ptr<List> list;
    int shownType = 0;
    std::vector<std::string> own;
    {
        std::lock_guard<std::mutex> lock(m_queryMutex);
        flags = m_flags;
        list = m_sourceList;
        shownType = m_shownListType;
        own = m_shownListPath;
    }
    if (flags & (AllTracksOfDrives | MainDatabaseOfDrive)) {
        invalidate();
        return;
    }
    if (list) {
        shownType = list->type.value();
        own = list->pathNames();
    } else if (own.empty()) {
        return;
    }
    if (shownType != listType || own.size() > path.size())
        return;
    // The changed list is this collection's list or one below it.
    if (std::equal(own.begin(), own.end(), path.begin()))
        invalidate();
}

void TrackCollection::onListRemoved(const ListNotification::Removed& removed)
{
    invalidateWhenListAtOrBelow(removed.type, removed.path);
}

void TrackCollection::onListTrackCountChanged(const ListNotification::TrackCountChanged& changed)
{
    if (const auto* id = std::get_if<long long>(&changed.list))
        onListChanged(*id);
    else if (const auto* path = std::get_if<ListNotification::ListPath>(&changed.list))
        invalidateWhenListAtOrBelow(path->type, path->path);
}

void TrackCollection::onListTracksRearranged(const ListNotification::TracksRearranged& changed)
{
    onListChanged(changed.listId);
}

void TrackCollection::onListTracksAdded(const ListNotification::TracksAdded& added)
{
    onListChanged(added.listId);
}

// ---- Whole-collection operations ----------------------------------------------------

int TrackCollection::compareWith(const std::shared_ptr<TrackCollection>& other) const
{
    if (!other)
        return 0;
    if (other.get() == this)
        return 3;
    const auto ownList = sourceList();
    const auto otherList = other->sourceList();
    if (ownList && otherList && ownList->getUniversalId() != otherList->getUniversalId())
        return 0;
    if ((ownList ? ownList->pathNames() : std::vector<std::string>()) !=
        (otherList ? otherList->pathNames() : std::vector<std::string>()))
        return 0;
    if (device() != other->device())
        return 0;
    if (searchTexts() != other->searchTexts() || searchedColumns() != other->searchedColumns() ||
        order() != other->order() || !filterValuesEqual(getFilterSelection(), other->getFilterSelection()) ||
        flags() != other->flags())
        return 1;
    if (snapshotTrackIds() != other->snapshotTrackIds() || snapshotEntries() != other->snapshotEntries())
        return 2;
    return 3;
}

std::shared_ptr<TrackCollection> TrackCollection::clone() const
{
    auto copy = std::make_shared<TrackCollection>(m_librarian, flags(), m_withTotals);
    {
        std::lock_guard<std::mutex> lock(m_queryMutex);
        copy->m_searchTexts = m_searchTexts;
        copy->m_searchedColumns = m_searchedColumns;
        copy->m_order = m_order;
        copy->m_sourceList = m_sourceList;
        copy->m_shownListIds = m_shownListIds;
        copy->m_device = m_device;
    }
    {
        std::unique_lock<std::shared_mutex> target(copy->m_idLock);
        std::shared_lock<std::shared_mutex> source(m_idLock);
        copy->m_ids = m_ids;
        copy->m_entries = m_entries;
        std::shared_lock<std::shared_mutex> values(m_valuesLock);
        copy->m_uniqueFilterValues = m_uniqueFilterValues;
    }
    copy->m_complete.store(m_complete.load());
    copy->registerNotificationHandlers();
    {
        std::unique_lock<std::shared_mutex> target(copy->m_observersLock);
        std::shared_lock<std::shared_mutex> source(m_observersLock);
        copy->m_observers = m_observers;
    }
    return copy;
}

std::shared_ptr<TrackCollection> TrackCollection::createSorted(const std::shared_ptr<TrackCollection>& collection,
                                                               const OrderRequest& order,
                                                               std::shared_ptr<TrackCollection>&& target,
                                                               const DatabaseInterruptor& interruptor)
{
    if (!collection)
        return nullptr;
    Librarian* const library = collection->m_librarian;
    if (!target)
        return create(library, collection->flags(), true);
    if (const auto list = collection->sourceList())
        return list->getSortedTrackCollection(order);
    const auto lease = library ? library->leaseGeneralMultipleConnection() : nullptr;
    const auto connection = lease ? InterruptableMultipleConnection::bindInterruptor(lease, interruptor) : nullptr;
    if (!connection)
        return std::move(target);
    // The main library databases, and the kind of outside database shown.
    const int flags = collection->flags();
    int databases = DATABASE_TYPE_NORMAL;
    if (flags & Rekordbox)
        databases |= DATABASE_TYPE_REKORDBOX;
    else if (flags & Traktor)
        databases |= DATABASE_TYPE_TRAKTOR;
    else if (flags & Serato)
        databases |= DATABASE_TYPE_SERATO;
    else if (flags & (OrderedList | ITunes))
        databases |= DATABASE_TYPE_ITUNES;
    else if (flags & FileSystemDatabase)
        databases |= DATABASE_TYPE_FILESYSTEM;
    TrackSearchRequest request;
    request.texts = collection->searchTexts();
    for (const auto& name : collection->searchedColumns())
        request.columns.push_back(trackColumnNamed(name));
    if (request.columns.empty())
        request.columns = defaultSearchColumns();
    request.order = order;
    request.filters = collection->filters();
    request.bpmDecimals = library->bpmDecimals();
    request.includeExternalTracks = (flags & (ITunes | Serato | Traktor | Rekordbox)) != 0;
    track::findAllContainingText(*connection, request, databases, target);
    target->setOrder(order);
    return std::move(target);
}
} // namespace librarian
