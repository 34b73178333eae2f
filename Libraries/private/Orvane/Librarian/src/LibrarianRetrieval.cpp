// Track collections that span the databases of several drives: all tracks of
// some drives and the tracks of a crate path, each asked as one ordered query
// over a connection that sees every drive.
#include "Librarian/Librarian.h"

#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Search/ListRetrieval.h"
#include "Librarian/src/Search/OrderValues.h"
#include "Librarian/src/Search/TrackSearch.h"
#include "Librarian/src/Track.h"

namespace librarian
{
namespace
{
using ConnectionList = std::vector<std::shared_ptr<DatabaseConnectionInterface>>;

// The metadata connections of the drives' databases the mask selects (all
// with `zeroMeansAll` and a mask of 0), with their databases.
ConnectionList connectionsOfDevices(const std::vector<std::shared_ptr<Device>>& devices, int mask, bool zeroMeansAll,
                                    std::vector<std::shared_ptr<Database>>* databases = nullptr)
{
    ConnectionList connections;
    for (const auto& device : devices) {
        if (!device)
            continue;
        for (const auto& database : device->getDatabases()) {
            if (!database)
                continue;
            const bool selected = (mask == 0 && zeroMeansAll) || (database->databaseType() & mask) != 0;
            if (!selected)
                continue;
            if (auto connection = database->getMetaDataConnection()) {
                connections.push_back(std::move(connection));
                if (databases)
                    databases->push_back(database);
            }
        }
    }
    return connections;
}
constexpr int kPlaylistPlayOrder = 24;
constexpr int kPrepareListPlayOrder = 25;

// The number of the track's first entry in the list; NULL when the list's
// database does not hold the track or the list has no entry of it.
DatabaseValue numberInList(const List& list, int64_t trackId)
{
    const auto database = list.getDatabase();
    const long long localId = database ? database->mappedId(trackId) : -1;
    const auto connection = localId == -1 ? nullptr : database->getMetaDataConnection();
    std::shared_ptr<StatementInterface> statement;
    if (!connection
        || cachedOrPrepared(*connection, "CollectionTrackNumber", 1,
                            "SELECT trackNumber FROM ListTrackList WHERE listId = ? AND listType = ? AND trackId = ? "
                            "ORDER BY trackNumber LIMIT 1",
                            statement)
               != result::Ok)
        return NullValue();
    StatementLock lock(*statement);
    int number = 0;
    if (statement->bindValues({list.id.value(), list.type.value(), localId}) != result::Ok
        || statement->executeForNextResult() != result::Ok || statement->getInt(0, number) != result::Ok)
        return NullValue();
    return number;
}
} // namespace

std::vector<std::pair<DatabaseValue, int>> Librarian::getCollectionTrackValues(
    const Track& track, const std::vector<std::pair<int, int>>& order, const TrackCollection& collection) const
{
    const auto list = collection.sourceList();
    if (!list)
        return {};
    OrderValues values = orderValuesOfTrack(track, order);
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].first == kPlaylistPlayOrder || order[i].first == kPrepareListPlayOrder)
            values[i].first = numberInList(*list, track.getId());
    return values;
}

std::vector<int> Librarian::filterCategories() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_filterCategories;
}

void Librarian::setFilterCategories(std::vector<int> categories)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_filterCategories = std::move(categories);
}

std::shared_ptr<TrackCollection> Librarian::collectTracksOfAllDevices(int databaseTypes)
{
    auto result = TrackCollection::create(this, TrackCollection::AllTracksOfDrives, true);
    for (const auto& device : devices()) {
        if (!device)
            continue;
        // A plain collection: it only carries the ids over.
        auto part = std::make_shared<TrackCollection>();
        DatabaseInterruptor interruptor;
        getAllTracksOfDevice(device, {}, databaseTypes, part, interruptor);
        result->appendCollection(*part);
    }
    return result;
}

std::shared_ptr<MultipleDatabaseConnectionInterface> Librarian::leaseGeneralMultipleConnection() const
{
    std::shared_ptr<MultipleDatabaseConnectionPool> pool;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pool = m_searchPool;
    }
    if (!pool)
        return nullptr;
    try {
        return std::make_shared<UniqueMultipleConnection>(pool);
    } catch (const exception& e) {
        warning(*this) << "Failed to retrieve multiple database connection: " << e.what();
        return nullptr;
    }
}

std::shared_ptr<TrackCollection> Librarian::getAllTracksOfDevices(const std::vector<std::shared_ptr<Device>>& devices,
                                                                  const std::vector<std::pair<int, int>>& order,
                                                                  int mask, std::shared_ptr<TrackCollection> collection,
                                                                  DatabaseInterruptor& interruptor)
{
    const ConnectionList connections = connectionsOfDevices(devices, mask, false);
    if (connections.empty() || !collection)
        return collection;
    const auto lease = leaseGeneralMultipleConnection();
    const auto bound = lease ? InterruptableMultipleConnection::bindInterruptor(lease, interruptor) : nullptr;
    if (!bound)
        return collection;
    collection->setOrder(order);
    const int rc = track::findAllWithOrderGetUniversalIds(*bound, order, connections, collection);
    if (rc != result::Ok)
        warning(*this) << "Failure in Track::getAllTracksOfDevices. Error code: " << rc;
    return collection;
}

std::shared_ptr<TrackCollection> Librarian::getAllTracksOfDevice(const std::shared_ptr<Device>& device,
                                                                 const std::vector<std::pair<int, int>>& order,
                                                                 int mask, std::shared_ptr<TrackCollection> collection,
                                                                 DatabaseInterruptor& interruptor)
{
    return getAllTracksOfDevices({device}, order, mask, std::move(collection), interruptor);
}

std::shared_ptr<TrackCollection> Librarian::getTracksOfCrate(const std::vector<std::string>& cratePath,
                                                             const std::vector<std::pair<int, int>>& order,
                                                             const std::vector<std::shared_ptr<Device>>& devices,
                                                             int mask, std::shared_ptr<TrackCollection> collection,
                                                             DatabaseInterruptor& interruptor)
{
    if (!collection) {
        warning(*this) << "Unable to pass result back, pointer was empty!";
        return nullptr;
    }
    const std::vector<std::shared_ptr<Device>> drives = devices.empty() ? this->devices() : devices;
    if (cratePath.empty())
        return getAllTracksOfDevices(drives, order, mask == 0 ? ~0 : mask, std::move(collection), interruptor);

    // The crate of that path in each database, with the crates below it,
    // ordered together by one statement over every drive.
    const ConnectionList connections = connectionsOfDevices(drives, mask, true);
    collection->setOrder(order);
    if (connections.empty())
        return collection;
    const auto lease = leaseGeneralMultipleConnection();
    const auto bound = lease ? InterruptableMultipleConnection::bindInterruptor(lease, interruptor) : nullptr;
    if (!bound) {
        warning(*this) << "Failed to retrieve multiple database connection";
        return collection;
    }
    const int rc =
        fetchListTracksWithSubLists(*bound, LIST_TYPE_CRATE, cratePath, false, connections, order, collection, interruptor);
    if (rc == result::Interrupted)
        info(*this) << "Retrieving tracks of crate was interrupted";
    else if (rc != result::Ok)
        warning(*this) << "Failure while retrieving tracks of crate. Error code: " << rc;
    return collection;
}
} // namespace librarian
