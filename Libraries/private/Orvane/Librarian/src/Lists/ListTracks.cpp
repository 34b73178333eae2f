#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListSql.h"
#include "Librarian/src/Lists/ListTrackReferences.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Track.h"

#include <algorithm>
#include <map>
#include <set>

namespace librarian
{
namespace
{
const std::string kEntries = "ListTrackList";
constexpr int kShiftStatement = 5;
constexpr int kDeleteTrackStatement = 51;
constexpr int kNumberStatement = 52;
// 800 bound values per statement at most.
constexpr size_t kNumbersPerStatement = 400;
constexpr int kEntriesStatement = 53;
constexpr int kDeleteAllStatement = 54;
constexpr int kCountStatement = 55;
constexpr int kHighestNumberStatement = 62;

void logWarning(const std::shared_ptr<Librarian>& librarian, const std::string& text)
{
    if (librarian)
        LoggingObject::warning(*librarian) << text;
}

ListTrackList makeEntry(long long listId, int listType, long long trackId, long long originTrackId,
                        const std::string& databaseUuid, int number)
{
    ListTrackList entry;
    entry.listId.set(listId);
    entry.listType.set(listType);
    entry.trackId.set(trackId);
    entry.trackIdInOriginDatabase.set(originTrackId);
    entry.databaseUuid.set(databaseUuid);
    entry.trackNumber.set(number);
    return entry;
}

int writeEntry(DatabaseConnectionInterface& connection, ListTrackList& entry)
{
    int rc;
    while ((rc = entry.writeRow(connection)) == result::Busy) {
    }
    return rc;
}
} // namespace

int List::withConnection(std::shared_ptr<Database>& database, std::shared_ptr<DatabaseConnectionInterface>& connection)
{
    database = m_database.lock();
    if (!database)
        return listresult::DatabaseGone;
    connection = database->getMetaDataConnection();
    return connection ? result::Ok : listresult::NoConnection;
}

int List::countTracks(int& count)
{
    std::shared_ptr<Database> database;
    std::shared_ptr<DatabaseConnectionInterface> connection;
    if (const int rc = withConnection(database, connection); rc != result::Ok)
        return rc;
    long long counted = 0;
    const int rc = listsql::selectInt64(*connection, kEntries, kCountStatement,
                                        "SELECT COUNT(*) FROM ListTrackList WHERE listId = ? AND listType = ?",
                                        {id.value(), type.value()}, counted);
    count = static_cast<int>(counted);
    return rc;
}

int List::readEntries(DatabaseConnectionInterface& connection, std::vector<Entry>& entries)
{
    entries.clear();
    return listsql::forEachRow(connection, kEntries, kEntriesStatement,
                               "SELECT id, trackId, trackNumber FROM ListTrackList WHERE listId = ? AND listType = ? "
                               "ORDER BY trackNumber, id",
                               {id.value(), type.value()}, [&](StatementInterface& statement) {
                                   Entry entry;
                                   int rc = statement.getInt64(0, entry.entryId);
                                   if (rc == result::Ok)
                                       rc = statement.getInt64(1, entry.trackId);
                                   if (rc == result::Ok)
                                       rc = statement.getInt(2, entry.trackNumber);
                                   entries.push_back(entry);
                                   return rc;
                               });
}

int List::writeNumbers(DatabaseConnectionInterface& connection, const std::vector<Entry>& order)
{
    // Only changed entries are written, many per statement: reordering a
    // long list touches most of its entries.
    std::vector<DatabaseValue> pairs;
    const auto flush = [&]() -> int {
        if (pairs.empty())
            return result::Ok;
        const size_t count = pairs.size() / 2;
        std::string sql = "UPDATE ListTrackList SET trackNumber = n.column2 FROM ( VALUES ";
        for (size_t i = 0; i < count; ++i)
            sql += i ? ", (?, ?)" : "(?, ?)";
        sql += " ) AS n WHERE ListTrackList.id = n.column1";
        int rc;
        if (count == kNumbersPerStatement) {
            rc = listsql::execute(connection, kEntries, kNumberStatement, sql, pairs);
        } else {
            std::shared_ptr<StatementInterface> statement;
            rc = connection.prepare(sql, statement);
            if (rc == result::Ok) {
                StatementLock lock(*statement);
                rc = statement->executeWithValues(pairs);
            }
        }
        pairs.clear();
        return rc;
    };
    for (size_t i = 0; i < order.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        if (order[i].trackNumber == number)
            continue;
        pairs.emplace_back(order[i].entryId);
        pairs.emplace_back(number);
        if (pairs.size() == 2 * kNumbersPerStatement)
            if (const int rc = flush(); rc != result::Ok)
                return rc;
    }
    return flush();
}

int List::trackIds(std::vector<int64_t>& ids)
{
    std::shared_ptr<Database> database;
    std::shared_ptr<DatabaseConnectionInterface> connection;
    if (const int rc = withConnection(database, connection); rc != result::Ok)
        return rc;
    std::vector<Entry> entries;
    if (const int rc = readEntries(*connection, entries); rc != result::Ok)
        return rc;
    ids.clear();
    for (const Entry& entry : entries)
        ids.push_back(database->getUniversalTrackId(entry.trackId));
    return result::Ok;
}

void List::postTrackCountChanged(DatabaseConnectionInterface& connection)
{
    const auto librarian = m_librarian.lock();
    if (!librarian)
        return;
    ListNotification::TrackCountChanged changed;
    // Crates are told by path, so that a crate of the same path in the
    // newer storage hears of it too.
    if (type.value() == LIST_TYPE_CRATE) {
        changed.flags = {false, false};
        const auto database = m_database.lock();
        changed.list = ListNotification::ListPath{pathNames(), type.value(), database ? database->uuid() : ""};
    } else {
        changed.flags = {true, false};
        changed.list = static_cast<long long>(getUniversalId());
    }
    Librarian::deferTrackCountChanged(librarian->notifier(), changed, listsql::deferralKey(connection));
}

void List::postTracksAdded(DatabaseConnectionInterface& connection, std::vector<int64_t> trackIds, int firstNumber)
{
    const auto librarian = m_librarian.lock();
    if (!librarian)
        return;
    listsql::notifyAfterCommit(*librarian, connection,
                               ListNotification::TracksAdded{getUniversalId(), std::move(trackIds), firstNumber});
}

void List::postTracksRearranged(DatabaseConnectionInterface& connection)
{
    const auto librarian = m_librarian.lock();
    if (!librarian)
        return;
    listsql::notifyAfterCommit(*librarian, connection, ListNotification::TracksRearranged{getUniversalId(), false});
}

int List::addTracks(const std::vector<std::shared_ptr<Track>>& tracks, int position, bool shiftFollowing)
{
    const auto database = m_database.lock();
    if (!database)
        return listresult::DatabaseGone;
    std::vector<int64_t> ids;
    std::map<int64_t, Origin> origins;
    for (const auto& track : tracks)
        if (!track || track->getId() < 0)
            return listresult::UnusableTrack;
    for (const auto& track : tracks) {
        const auto own = track->database();
        if ((!own || own == database) && database->containsTrack(track->getId())) {
            ids.push_back(track->getId());
            continue;
        }
        // Entries name rows of the list's own database: a track of another
        // one is entered through a reference row made (or refreshed) here.
        const auto librarian = m_librarian.lock();
        if (!librarian)
            return listresult::LibrarianGone;
        long long local = -1;
        if (const int rc = copyOrUpdateTrackReferenceToDatabase(*librarian, database, track->getId(), local);
            rc != result::Ok) {
            logWarning(librarian, "copyOrUpdateTrackReferenceToDatabase failed " + std::to_string(rc));
            return rc;
        }
        ids.push_back(database->getUniversalTrackId(local));
        if (const auto origin = track->database())
            origins[ids.back()] = Origin{origin->uuid(), origin->mappedId(track->getId())};
    }
    return addEntries(ids, origins, position, shiftFollowing);
}

int List::addTracksById(const std::vector<int64_t>& requested, int position, bool shiftFollowing)
{
    return addEntries(requested, {}, position, shiftFollowing);
}

int List::addEntries(const std::vector<int64_t>& requested, const std::map<int64_t, Origin>& origins, int position,
                     bool shiftFollowing)
{
    std::shared_ptr<Database> database;
    std::shared_ptr<DatabaseConnectionInterface> connection;
    if (const int rc = withConnection(database, connection); rc != result::Ok)
        return rc;
    // Every id is checked before anything is written.
    std::vector<std::pair<int64_t, long long>> tracks;
    for (int64_t universal : requested) {
        const long long local = database->mappedId(universal);
        if (local < 0)
            return listresult::TrackNotInDatabase;
        tracks.emplace_back(universal, local);
    }
    if (type.value() == LIST_TYPE_CRATE) {
        std::vector<Entry> entries;
        if (const int rc = readEntries(*connection, entries); rc != result::Ok)
            return rc;
        std::set<long long> held;
        for (const Entry& entry : entries)
            held.insert(entry.trackId);
        std::vector<std::pair<int64_t, long long>> kept;
        for (const auto& track : tracks)
            if (held.insert(track.second).second)
                kept.push_back(track);
        tracks = std::move(kept);
    }
    if (tracks.empty())
        return result::Ok;

    long long highest = 0;
    if (const int rc = listsql::selectInt64(*connection, kEntries, kHighestNumberStatement,
                                            "SELECT IFNULL(MAX(trackNumber), 0) FROM ListTrackList WHERE listId = ? "
                                            "AND listType = ?",
                                            {id.value(), type.value()}, highest);
        rc != result::Ok)
        return rc;
    // A number past the end would leave a gap.
    int first = static_cast<int>(highest) + 1;
    if (position >= 1 && position < first) {
        first = position;
        if (shiftFollowing) {
            int rc;
            while ((rc = listsql::execute(*connection, kEntries, kShiftStatement,
                                          "UPDATE ListTrackList SET trackNumber = trackNumber + ? WHERE listId = ? "
                                          "AND listType = ? AND trackNumber >= ?",
                                          {static_cast<int>(tracks.size()), id.value(), type.value(), first})) ==
                   result::Busy) {
            }
            if (rc != result::Ok) {
                logWarning(m_librarian.lock(), "increaseTrackNumberByWhereTrackNumberLargerThan failed " + std::to_string(rc));
                return rc;
            }
        }
    }
    const std::string uuid = database->uuid();
    std::vector<int64_t> added;
    int number = first;
    for (const auto& [universal, local] : tracks) {
        // A reference's entry names the track it stands for.
        const auto origin = origins.find(universal);
        ListTrackList entry =
            origin == origins.end()
                ? makeEntry(id.value(), type.value(), local, local, uuid, number++)
                : makeEntry(id.value(), type.value(), local, origin->second.trackId, origin->second.databaseUuid,
                            number++);
        if (const int rc = writeEntry(*connection, entry); rc != result::Ok) {
            logWarning(m_librarian.lock(), "Could not add track " + std::to_string(rc));
            return rc;
        }
        added.push_back(universal);
    }
    trackCount.set(trackCount.value() + static_cast<int>(added.size()));
    postTracksAdded(*connection, std::move(added), first);
    postTrackCountChanged(*connection);
    return result::Ok;
}

int List::setTracks(const std::vector<int64_t>& trackIds)
{
    std::shared_ptr<Database> database;
    std::shared_ptr<DatabaseConnectionInterface> connection;
    if (const int rc = withConnection(database, connection); rc != result::Ok)
        return rc;
    if (const int rc = listsql::execute(*connection, kEntries, kDeleteAllStatement,
                                        "DELETE FROM ListTrackList WHERE listId = ? AND listType = ?",
                                        {id.value(), type.value()});
        rc != result::Ok)
        return rc;
    const std::string uuid = database->uuid();
    int number = 1;
    for (int64_t universal : trackIds) {
        const long long local = database->mappedId(universal);
        if (local < 0)
            continue;
        ListTrackList entry = makeEntry(id.value(), type.value(), local, local, uuid, number++);
        if (const int rc = writeEntry(*connection, entry); rc != result::Ok)
            return rc;
    }
    trackCount.set(number - 1);
    postTrackCountChanged(*connection);
    return result::Ok;
}

int List::removeTracks(const std::vector<int64_t>& trackIds)
{
    std::shared_ptr<Database> database;
    std::shared_ptr<DatabaseConnectionInterface> connection;
    if (const int rc = withConnection(database, connection); rc != result::Ok)
        return rc;
    for (int64_t universal : trackIds) {
        const long long local = database->mappedId(universal);
        if (local < 0)
            continue;
        if (const int rc = listsql::execute(*connection, kEntries, kDeleteTrackStatement,
                                            "DELETE FROM ListTrackList WHERE listId = ? AND listType = ? AND "
                                            "trackId = ?",
                                            {id.value(), type.value(), local});
            rc != result::Ok)
            return rc;
    }
    if (const int rc = renumberTracks(); rc != result::Ok)
        return rc;
    postTrackCountChanged(*connection);
    return result::Ok;
}

int List::removeTrackAt(int trackNumber)
{
    std::shared_ptr<Database> database;
    std::shared_ptr<DatabaseConnectionInterface> connection;
    if (const int rc = withConnection(database, connection); rc != result::Ok)
        return rc;
    std::vector<Entry> entries;
    if (const int rc = readEntries(*connection, entries); rc != result::Ok)
        return rc;
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry& entry) { return entry.trackNumber == trackNumber; });
    if (at == entries.end())
        return result::NoRow;
    if (const int rc = connection->executeSql("DELETE FROM ListTrackList WHERE id = ?", {at->entryId});
        rc != result::Ok)
        return rc;
    entries.erase(at);
    if (const int rc = writeNumbers(*connection, entries); rc != result::Ok)
        return rc;
    postTrackCountChanged(*connection);
    return result::Ok;
}

int List::moveTracks(const std::vector<std::pair<int, int>>& ranges, int after)
{
    std::shared_ptr<Database> database;
    std::shared_ptr<DatabaseConnectionInterface> connection;
    if (const int rc = withConnection(database, connection); rc != result::Ok)
        return rc;
    std::vector<Entry> entries;
    if (const int rc = readEntries(*connection, entries); rc != result::Ok)
        return rc;
    const int size = static_cast<int>(entries.size());
    std::vector<bool> moving(entries.size(), false);
    for (const auto& [from, to] : ranges) {
        if (from < 0 || to < from || to >= size)
            return result::LogicError;
        for (int i = from; i <= to; ++i)
            moving[static_cast<size_t>(i)] = true;
    }
    if (after < 0)
        after = 0;
    std::vector<Entry> moved;
    std::vector<Entry> staying;
    // The target is a place in the list as it was: behind the staying
    // entries whose old position is at most `after`.
    size_t insertAt = 0;
    for (int i = 0; i < size; ++i) {
        if (moving[static_cast<size_t>(i)]) {
            moved.push_back(entries[static_cast<size_t>(i)]);
        } else {
            staying.push_back(entries[static_cast<size_t>(i)]);
            if (i + 1 <= after)
                insertAt = staying.size();
        }
    }
    if (moved.empty())
        return result::Ok;
    staying.insert(staying.begin() + static_cast<std::ptrdiff_t>(insertAt), moved.begin(), moved.end());
    if (const int rc = writeNumbers(*connection, staying); rc != result::Ok)
        return rc;
    postTracksRearranged(*connection);
    return result::Ok;
}

int List::removeAllTracks()
{
    std::shared_ptr<Database> database;
    std::shared_ptr<DatabaseConnectionInterface> connection;
    if (const int rc = withConnection(database, connection); rc != result::Ok)
        return rc;
    if (const int rc = listsql::execute(*connection, kEntries, kDeleteAllStatement,
                                        "DELETE FROM ListTrackList WHERE listId = ? AND listType = ?",
                                        {id.value(), type.value()});
        rc != result::Ok)
        return rc;
    if (trackCount.value() != 0)
        trackCount.set(0);
    if (!m_librarian.lock())
        return listresult::LibrarianGone;
    postTrackCountChanged(*connection);
    return result::Ok;
}

int List::renumberTracks()
{
    std::shared_ptr<Database> database;
    std::shared_ptr<DatabaseConnectionInterface> connection;
    if (const int rc = withConnection(database, connection); rc != result::Ok)
        return rc;
    std::vector<Entry> entries;
    if (const int rc = readEntries(*connection, entries); rc != result::Ok)
        return rc;
    return writeNumbers(*connection, entries);
}
} // namespace librarian
