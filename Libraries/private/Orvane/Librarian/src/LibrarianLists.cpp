// The Librarian's entry points for lists that live in several databases:
// lookups by universal id and by path, crates filled from tracks of several
// drives, lists removed by path from whole drives, the drives a list is on,
// the session's history list and renumbering after removals.
#include "Librarian/Librarian.h"

#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListSql.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Notifier.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Track.h"

#include <algorithm>

namespace librarian
{
namespace
{
constexpr int kUnknownTrack = 38;
constexpr int kNoOriginTrack = 48;
constexpr int kTrackDatabaseGone = 12;
constexpr int kNoDatabaseOfType = 104;
constexpr int kNoMetadataConnection = 46;
constexpr int kNoCurrentDevice = 18;
constexpr int kNoListDatabase = 82;
constexpr int kNoDeviceForPath = 50;
constexpr int kEmptyListPath = 90;
constexpr int kNoDatabase = 22;
constexpr int kNoHistoryDatabase = 57;
constexpr int kEmptyDeviceLink = 50;
constexpr int kRemoveSubtreeStatement = 74;
constexpr int kRemoveEscapedSubtreeStatement = 75;

bool sharesType(const Database& database, int mask) { return mask == 0 || (database.databaseType() & mask) != 0; }

// The list lookup of one drive: the first database of the mask's type that
// can lease a metadata connection.
int findListOnDevice(const Device& device, int listType, const std::vector<std::string>& listPath,
                     int databaseTypeMask, List& list)
{
    for (const auto& database : device.getDatabases()) {
        if (!database || !sharesType(*database, databaseTypeMask))
            continue;
        if (auto connection = database->getMetaDataConnection())
            return List::findListByPath(*connection, listType, listPath, list);
    }
    return kNoListDatabase;
}

// Deletes the list at the path and every list below it, in one statement
// so that a failure leaves the database as it was. Their entries, parent
// and hierarchy rows go with them through the foreign keys.
int deleteListSubtree(DatabaseConnectionInterface& connection, int listType, const std::vector<std::string>& listPath)
{
    std::string path;
    try {
        path = List::joinListPath(listPath);
    } catch (const exception& e) {
        return e.code;
    }
    // Every name ends in the separator, so "Sets;%" cannot reach "Sets2;".
    // A "%" or "_" of a name is escaped and the escape character bound,
    // never spliced. LIKE folds ASCII case, which would take "sets;" with
    // "Sets;": the exact prefix comparison keeps only this list's subtree.
    // Lists the stored tree puts below it go too, whatever their path says,
    // as List::deleteRow takes them: left behind, they would hang from a
    // parent that no longer exists.
    char escape = 0;
    const std::string pattern = connection.escapeForLike(path, escape) + connection.likeWildcard();
    std::string sql = "DELETE FROM " + List::tableName() + " WHERE type = ? AND ((path LIKE ?";
    std::vector<DatabaseValue> values{listType, pattern};
    if (escape != 0) {
        sql += " ESCAPE ?";
        values.emplace_back(std::string(1, escape));
    }
    sql += " AND substr(path, 1, length(?)) = ?) OR (id, type) IN (SELECT h.listIdChild, h.listTypeChild FROM "
           "ListHierarchy AS h INNER JOIN List AS l ON l.id = h.listId AND l.type = h.listType WHERE l.type = ? "
           "AND l.path = ?))";
    values.insert(values.end(), {path, path, listType, path});
    const int rc = listsql::execute(connection, List::tableName(),
                                    escape != 0 ? kRemoveEscapedSubtreeStatement : kRemoveSubtreeStatement, sql,
                                    values);
    if (rc == result::Ok)
        connection.markVacuumPending();
    return rc;
}
} // namespace

std::shared_ptr<List> Librarian::getList(int64_t universalListId) const
{
    for (const auto& device : devices()) {
        for (const auto& database : device->getDatabases()) {
            if (!database || !database->hasBimapEntry(universalListId))
                continue;
            const auto [localId, listType] = database->bimapEntry(universalListId);
            auto connection = database->getMetaDataConnection();
            if (localId == -1 || !connection)
                return nullptr;
            auto list = std::make_shared<List>();
            if (List::findListById(localId, listType, *connection, *list) != result::Ok)
                return nullptr;
            return list;
        }
    }
    return nullptr;
}

int Librarian::renumberListTracks(int64_t universalListId)
{
    int rc = result::Ok;
    for (const auto& device : devices()) {
        for (const auto& database : device->getDatabases()) {
            if (!database || !database->hasBimapEntry(universalListId))
                continue;
            // An entry without a local id leaves the result as it is: an
            // earlier drive's failure must still reach the caller.
            const auto [localId, listType] = database->bimapEntry(universalListId);
            if (localId == -1)
                continue;
            auto connection = database->getMetaDataConnection();
            if (!connection) {
                rc = kNoMetadataConnection;
                break;
            }
            auto list = std::make_shared<List>();
            int step = List::findListById(localId, listType, *connection, *list);
            if (step == result::Ok)
                step = list->renumberTracks();
            if (step != result::Ok) {
                rc = step;
                break;
            }
        }
    }
    if (rc == result::Ok) {
        ListNotification::TrackCountChanged changed;
        changed.flags = {false, true};
        changed.list = static_cast<long long>(universalListId);
        notifier()->notify(changed);
    }
    return rc;
}

std::shared_ptr<Track> Librarian::getOriginTrack(const std::shared_ptr<Track>& track) const
{
    if (!track)
        return nullptr;
    const TrackRow row = track->row();
    if (!row.isExternalTrack.value())
        return track;
    if (row.uuidOfExternalDatabase.isNull() || row.idTrackInExternalDatabase.isNull())
        return nullptr;
    const auto database = getDatabaseByUuid(row.uuidOfExternalDatabase.value());
    if (!database)
        return nullptr;
    auto connection = database->getMetaDataConnection();
    TrackRow origin;
    if (!connection || origin.read(*connection, row.idTrackInExternalDatabase.value()) != result::Ok)
        return nullptr;
    return getTrack(database->getUniversalTrackId(origin.id.value()));
}

int Librarian::addTracksToCrateWithListPath(const std::vector<std::shared_ptr<Track>>& tracks,
                                            const std::vector<std::string>& listPath, int databaseTypeMask,
                                            int position)
{
    if (listPath.empty())
        return result::Ok;
    // Databases in the order their first track came, each with its tracks
    // in input order.
    std::vector<std::pair<std::shared_ptr<Database>, std::vector<std::shared_ptr<Track>>>> groups;
    for (auto track : tracks) {
        if (!track)
            return kUnknownTrack;
        if (track->row().isExternalTrack.value()) {
            track = getOriginTrack(track);
            if (!track)
                return kNoOriginTrack;
        }
        auto database = track->database();
        if (!database)
            continue;
        if (databaseTypeMask != 0 && !sharesType(*database, databaseTypeMask)) {
            if (const auto device = getDeviceOfDatabase(*database)) {
                database = device->databaseWithFlags(databaseTypeMask);
                if (!database)
                    return kNoDatabaseOfType;
            }
        }
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& entry) { return entry.first == database; });
        if (group == groups.end()) {
            groups.emplace_back(database, std::vector<std::shared_ptr<Track>>());
            group = std::prev(groups.end());
            group->second.reserve(tracks.size());
        }
        group->second.push_back(std::move(track));
    }

    bool added = false;
    for (auto& [database, members] : groups) {
        // A crate holds rows of its own database: a track of another one is
        // first brought into the drive's library database when that is the
        // crate's.
        for (auto& track : members) {
            if (track->database() == database)
                continue;
            if (!(database->databaseType() & DATABASE_TYPE_NORMAL))
                return listresult::TrackNotInDatabase;
            TrackRow copied;
            int64_t copiedId = -1;
            if (const int rc = moveTrackToLibrarian(track->getId(), copied, &copiedId); rc != result::Ok)
                return rc;
            auto own = getTrack(copiedId);
            if (!own || own->database() != database)
                return listresult::TrackNotInDatabase;
            track = std::move(own);
        }
        auto crate = std::make_shared<List>();
        if (const int rc = List::resolveListPath(database, LIST_TYPE_CRATE, listPath, false, *crate);
            rc != result::Ok)
            return rc;
        crate->setLibrarian(shared_from_this());
        if (const int rc = crate->addTracks(members, position, true); rc != result::Ok) {
            warning(*this) << "addTracksToCrateWithListPath failed " << rc;
            return rc;
        }
        added = added || !members.empty();
    }
    if (added)
        postTrackCountChanged(listPath, LIST_TYPE_CRATE, 0, false);
    return result::Ok;
}

int Librarian::addTrackToCrate(int64_t trackId, const std::vector<std::string>& crateListPath, int databaseTypeMask)
{
    auto track = getTrack(trackId);
    if (!track)
        return kUnknownTrack;
    if (track->row().isExternalTrack.value()) {
        track = getOriginTrack(track);
        if (!track)
            return kNoOriginTrack;
    }
    if (!track->database())
        return kTrackDatabaseGone;
    if (crateListPath.empty())
        return result::Ok;
    return addTracksToCrateWithListPath({track}, crateListPath, databaseTypeMask, -1);
}

int Librarian::getListByPath(int listType, const std::vector<std::string>& listPath, int databaseTypeMask, List& list)
{
    if (listType == LIST_TYPE_CRATE) {
        list.id.set(-1);
        list.type.set(LIST_TYPE_CRATE);
        const int rc = list.setPath(listPath);
        list.isFolder.set(false);
        list.setLibrarian(shared_from_this());
        return rc;
    }
    const auto device = currentDevice();
    if (!device)
        return kNoCurrentDevice;
    return findListOnDevice(*device, listType, listPath, databaseTypeMask, list);
}

int Librarian::getListByPathOnDevice(const std::string& devicePath, int listType,
                                     const std::vector<std::string>& listPath, int databaseTypeMask, List& list)
{
    if (devicePath.empty())
        return getListByPath(listType, listPath, databaseTypeMask, list);
    const auto device = getDeviceForPath(devicePath);
    if (!device)
        return kNoDeviceForPath;
    return findListOnDevice(*device, listType, listPath, databaseTypeMask, list);
}

int Librarian::removeListsWithPath(const std::shared_ptr<Device>& device, int databaseTypeMask, int listType,
                                   const std::vector<std::string>& listPath)
{
    if (!device)
        return kEmptyDeviceLink;
    for (const auto& database : device->getDatabases()) {
        if (!database || !sharesType(*database, databaseTypeMask))
            continue;
        const auto connection = database->getMetaDataConnection();
        if (!connection)
            continue;
        // Asked of each database: a drive's databases hold lists of their
        // own, and one without the list has nothing to remove or tell.
        List found;
        const int lookup = List::findListByPath(*connection, listType, listPath, found);
        if (lookup == result::NoRow)
            continue;
        if (lookup != result::Ok)
            return lookup;
        if (!listPath.empty())
            if (const int rc = deleteListSubtree(*connection, listType, listPath); rc != result::Ok)
                return rc;
        listsql::notifyAfterCommit(*this, *connection,
                                   ListNotification::Removed{connection->databaseUuid(), listType, listPath, false});
    }
    return result::Ok;
}

int Librarian::removeListsWithPath(int listType, const std::vector<std::string>& listPath, int databaseTypeMask)
{
    for (const auto& device : devices()) {
        if (!device)
            continue;
        if (const int rc = removeListsWithPath(device, databaseTypeMask, listType, listPath); rc != result::Ok)
            return rc;
    }
    return result::Ok;
}

int Librarian::linkListToDevice(const std::shared_ptr<Device>& device, int listType,
                                const std::vector<std::string>& listPath, int databaseTypeMask, List& list)
{
    if (!device)
        return kEmptyDeviceLink;
    if (const int rc = findListOnDevice(*device, listType, listPath, databaseTypeMask, list); rc != result::Ok)
        return rc;
    list.linkDevice(device);
    return result::Ok;
}

int Librarian::createList(int listType, const std::shared_ptr<Database>& database, std::vector<std::string> listPath,
                          bool isFolder, List& list, bool makeTitleUnique)
{
    if (listPath.empty())
        return kEmptyListPath;
    if (!database)
        return kNoDatabase;
    if (makeTitleUnique) {
        auto connection = database->getMetaDataConnection();
        if (!connection)
            return listresult::NoConnection;
        const std::string base = listPath.back();
        for (int n = 2;; ++n) {
            List existing;
            const int rc = List::findListByPath(*connection, listType, listPath, existing);
            if (rc == result::NoRow)
                break;
            if (rc != result::Ok)
                return rc;
            listPath.back() = base + " " + std::to_string(n);
        }
    }
    const int rc = List::resolveListPath(database, listType, listPath, isFolder, list);
    if (rc == result::Ok)
        list.setLibrarian(shared_from_this());
    return rc;
}

int Librarian::createHistoryListForCurrentSession(const std::string& title)
{
    if (sessionHistoryList())
        return result::Ok;
    const auto device = currentDevice();
    const auto database = device ? device->databaseWithFlags(DATABASE_TYPE_NORMAL) : nullptr;
    if (!database || !(database->databaseType() & DATABASE_TYPE_NORMAL))
        return kNoHistoryDatabase;
    auto list = std::make_shared<List>();
    const int rc = createList(LIST_TYPE_HISTORY, database, {title}, false, *list, false);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (rc == result::Ok && !m_sessionHistoryList)
        m_sessionHistoryList = std::move(list);
    return rc;
}

std::shared_ptr<List> Librarian::sessionHistoryList() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessionHistoryList;
}

void Librarian::setCurrentDevice(std::shared_ptr<Device> device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_currentDevice = std::move(device);
}

std::shared_ptr<Device> Librarian::currentDevice() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentDevice;
}

std::shared_ptr<Device> Librarian::getDeviceForPath(const std::string& path) const
{
    std::shared_ptr<Device> best;
    size_t bestLength = 0;
    for (const auto& device : devices()) {
        std::string root = device->getRootPath();
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        const bool inside = path.compare(0, root.size(), root) == 0 &&
                            (path.size() == root.size() || path[root.size()] == '/' || root == "/");
        if (inside && (!best || root.size() > bestLength)) {
            best = device;
            bestLength = root.size();
        }
    }
    return best;
}
} // namespace librarian
