#include "Librarian/src/Crates/CraylistEntitiesQueries.h"

#include "Librarian/src/Crates/CraylistsQueries.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

namespace librarian
{
namespace
{
// Statement cache numbers of the crate-list statements on CraylistEntities.
constexpr int kAppendEntryStatement = 76;
constexpr int kOrderedTracksStatement = 92;

std::string entitiesStatementKey(const std::string& schemaName)
{
    return schemaName + CraylistEntitiesMappingClass::tableName();
}

std::string entitiesTableText(const std::string& schemaName)
{
    return CraylistsQueries::schemaPrefix(schemaName) + CraylistEntitiesMappingClass::tableName() + " ";
}

using TrackIdGroups = std::vector<std::pair<std::string, std::vector<long long>>>;

// Track ids by database UUID, groups in order of first appearance.
TrackIdGroups groupByDatabase(const TrackReferences& tracks)
{
    TrackIdGroups groups;
    for (const auto& track : tracks) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& group) { return group.first == track.databaseUuid(); });
        if (it == groups.end())
            it = groups.insert(groups.end(), {track.databaseUuid(), {}});
        it->second.push_back(track.value());
    }
    return groups;
}

// Runs `statementFor` once per UUID group and batch of at most the batch size
// of ids, with the ids' placeholder list "( ? , ? ... )" and the values
// list id (when not 0), UUID, ids. The first failure ends it.
int forEachTrackBatch(const TrackReferences& tracks, long long listId,
                      const std::function<int(const std::string& marks, const std::string& uuid,
                                              std::vector<DatabaseValue>& values)>& statementFor)
{
    for (const auto& [uuid, ids] : groupByDatabase(tracks)) {
        for (size_t begin = 0; begin < ids.size(); begin += CraylistEntitiesQueries::kTrackBatchSize) {
            const size_t end = std::min(ids.size(), begin + CraylistEntitiesQueries::kTrackBatchSize);
            std::string marks = "( ? ";
            std::vector<DatabaseValue> values;
            if (listId != 0)
                values.emplace_back(listId);
            values.emplace_back(uuid);
            for (size_t i = begin; i < end; ++i) {
                if (i != begin)
                    marks += " , ? ";
                values.emplace_back(ids[i]);
            }
            marks += " )";
            if (const int rc = statementFor(marks, uuid, values); rc != result::Ok)
                return rc;
        }
    }
    return result::Ok;
}

// The statement made of the prefix and the id list, run once per batch.
int executeForTrackBatches(DatabaseConnectionInterface& connection, long long listId, const TrackReferences& tracks,
                           const std::string& prefix)
{
    return forEachTrackBatch(tracks, listId,
                             [&](const std::string& marks, const std::string&, std::vector<DatabaseValue>& values) {
                                 std::shared_ptr<StatementInterface> statement;
                                 if (const int rc = connection.prepare(prefix + marks, statement); rc != result::Ok)
                                     return rc;
                                 StatementLock lock(*statement);
                                 return statement->executeWithValues(values);
                             });
}

// The references of `tracks` the list holds among the rows the prefix's
// condition selects ("SELECT trackId ... AND trackId IN ").
int selectTrackBatches(DatabaseConnectionInterface& connection, long long listId, const TrackReferences& tracks,
                       const std::string& prefix, TrackReferences& out)
{
    return forEachTrackBatch(tracks, listId,
                             [&](const std::string& marks, const std::string& uuid, std::vector<DatabaseValue>& values) {
                                 std::shared_ptr<StatementInterface> statement;
                                 if (const int rc = connection.prepare(prefix + marks, statement); rc != result::Ok)
                                     return rc;
                                 StatementLock lock(*statement);
                                 if (const int rc = statement->bindValues(values); rc != result::Ok)
                                     return rc;
                                 int rc = result::Ok;
                                 while ((rc = statement->executeForNextResult()) == result::Ok) {
                                     long long trackId = 0;
                                     if (const int readRc = statement->getInt64(0, trackId); readRc != result::Ok)
                                         return readRc;
                                     out.emplace_back(trackId, uuid);
                                 }
                                 return rc == result::NoRow ? result::Ok : rc;
                             });
}

// `tracks` without the references of `taken`, in order.
TrackReferences withoutTracks(const TrackReferences& tracks, const TrackReferences& taken)
{
    if (taken.empty())
        return tracks;
    const TrackReferenceSet takenSet(taken.begin(), taken.end());
    TrackReferences rest;
    for (const auto& track : tracks)
        if (takenSet.count(track) == 0)
            rest.push_back(track);
    return rest;
}

// Appends the tracks, in order, after the list's last entry, each counted as
// held by one child.
int appendInheritedEntries(DatabaseConnectionInterface& connection, long long listId, const TrackReferences& tracks,
                           const std::string& schemaName)
{
    if (tracks.empty())
        return result::Ok;
    const std::string table = entitiesTableText(schemaName);
    long long lastEntry = 0;
    {
        std::shared_ptr<StatementInterface> statement;
        if (const int rc =
                connection.prepare("SELECT id FROM " + table + "WHERE listId = ? AND nextEntityId = 0", statement);
            rc != result::Ok)
            return rc;
        StatementLock lock(*statement);
        if (const int rc = statement->bindValues({DatabaseValue(listId)}); rc != result::Ok)
            return rc;
        int rc = statement->executeForNextResult();
        if (rc == result::Ok) {
            if (const int readRc = statement->getInt64(0, lastEntry); readRc != result::Ok)
                return readRc;
            rc = statement->executeForNextResult();
            // Two last entries: appending would make the list's order a guess.
            if (rc == result::Ok)
                return craylistresult::BrokenChain;
        }
        if (rc != result::NoRow)
            return rc;
    }
    std::shared_ptr<StatementInterface> insert;
    if (const int rc = cachedOrPrepared(connection, entitiesStatementKey(schemaName), kAppendEntryStatement,
                                        "INSERT INTO " + table +
                                            "(listId, trackId, databaseUuid, nextEntityId, membershipReference) "
                                            "VALUES ( ? , ?, ?, ? , ? ) ",
                                        insert);
        rc != result::Ok)
        return rc;
    // Last new entry first, so that each one can name the entry after it.
    long long following = 0;
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
        StatementLock lock(*insert);
        if (const int rc = insert->executeWithValues({DatabaseValue(listId), DatabaseValue(it->value()),
                                                      DatabaseValue(it->databaseUuid()), DatabaseValue(following),
                                                      DatabaseValue(1)});
            rc != result::Ok)
            return rc;
        following = connection.lastInsertRowId();
    }
    if (lastEntry == 0)
        return result::Ok;
    return connection.executeSql("UPDATE " + table + "SET nextEntityId = ? WHERE id = ?",
                                 {DatabaseValue(following), DatabaseValue(lastEntry)});
}
} // namespace

void removeDuplicateTrackReferences(TrackReferences& tracks, TrackReferenceSet& seen)
{
    seen.reserve(tracks.size());
    const auto end = std::remove_if(tracks.begin(), tracks.end(),
                                    [&](const Identifier<Track>& track) { return !seen.insert(track).second; });
    tracks.erase(end, tracks.end());
}

int CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(const Connection& connection, long long listId,
                                                                   TrackReferences& out,
                                                                   const std::string& schemaName,
                                                                   const Uuid& databaseFilter)
{
    out.clear();
    if (!connection)
        return craylistresult::NoConnection;
    const std::string table = entitiesTableText(schemaName);
    // Walks each list backwards from its last entry (position 1).
    const std::string sql = "WITH OrderedList AS (\n\tSELECT id, trackId, databaseUuid, 1 AS Position FROM " + table +
        "\n\tWHERE nextEntityId = 0 AND listId = ? \n\tUNION ALL \n\tSELECT c.id, c.trackId, c.databaseUuid, "
        "l.Position + 1 FROM " +
        table + "c\n\tINNER JOIN OrderedList l ON c.nextEntityId = l.id \n)\nSELECT trackId, databaseUuid\nFROM "
                "OrderedList \nORDER BY Position DESC ";
    std::shared_ptr<StatementInterface> statement;
    if (const int rc =
            cachedOrPrepared(*connection, entitiesStatementKey(schemaName), kOrderedTracksStatement, sql, statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues({DatabaseValue(listId)}); rc != result::Ok)
        return rc;
    int rc = result::Ok;
    while ((rc = statement->executeForNextResult()) == result::Ok) {
        long long trackId = 0;
        std::string uuid;
        if (const int readRc = statement->getInt64(0, trackId); readRc != result::Ok)
            return readRc;
        if (const int readRc = statement->getString(1, uuid); readRc != result::Ok && readRc != result::NullValue)
            return readRc;
        if (!databaseFilter.value().empty() && databaseFilter.value() != uuid)
            continue;
        out.emplace_back(trackId, std::move(uuid));
    }
    return rc == result::NoRow ? result::Ok : rc;
}

int CraylistEntitiesQueries::findExistingTracks(const Connection& connection, long long listId,
                                                const TrackReferences& tracks, TrackReferences& out,
                                                const std::string& schemaName)
{
    out.clear();
    if (!connection)
        return craylistresult::NoConnection;
    return selectTrackBatches(*connection, listId, tracks,
                              "SELECT trackId FROM " + entitiesTableText(schemaName) +
                                  "WHERE listId = ? AND databaseUuid = ? AND trackId in ",
                              out);
}

int CraylistEntitiesQueries::removeTracksFromListAndAncestors(const Connection& connection, long long listId,
                                                              const TrackReferences& tracks,
                                                              const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    const std::string table = entitiesTableText(schemaName);
    TrackReferences releasing = tracks;
    for (long long list = listId;;) {
        // Entries only this child gave the list leave it; the others count
        // one child less. Own entries (0) are not touched.
        TrackReferences lost;
        if (const int rc = selectTrackBatches(*connection, list, releasing,
                                              "SELECT trackId FROM " + table +
                                                  "WHERE listId = ? AND databaseUuid = ? AND membershipReference = 1 "
                                                  "AND trackId in ",
                                              lost);
            rc != result::Ok)
            return rc;
        const TrackReferences kept = withoutTracks(releasing, lost);
        if (const int rc = executeForTrackBatches(*connection, list, kept,
                                                  "UPDATE " + table +
                                                      "SET membershipReference = membershipReference - 1 WHERE "
                                                      "listId = ? AND membershipReference > 1 AND databaseUuid = ? "
                                                      "AND trackId IN ");
            rc != result::Ok)
            return rc;
        if (const int rc = executeForTrackBatches(*connection, list, lost,
                                                  "DELETE FROM " + table +
                                                      "WHERE listId = ? AND databaseUuid = ? AND trackId IN ");
            rc != result::Ok)
            return rc;
        long long parent = 0;
        if (const int rc = CraylistsQueries::parentOf(connection, list, parent, schemaName); rc != result::Ok)
            return rc;
        if (!lost.empty())
            if (const int rc = CraylistsQueries::touch(connection, list, schemaName); rc != result::Ok)
                return rc;
        // The parent keeps what this list still holds.
        if (parent == 0 || lost.empty())
            return result::Ok;
        list = parent;
        releasing = std::move(lost);
    }
}

int CraylistEntitiesQueries::addTracksToListAndAncestors(const Connection& connection, long long listId,
                                                         const TrackReferences& tracks, TrackReferenceSet& trackSet,
                                                         const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    std::optional<Database::Transaction> transaction;
    if (!connection->isInTransaction())
        transaction.emplace(connection);
    const std::string table = entitiesTableText(schemaName);
    TrackReferences adding = tracks;
    for (long long list = listId;;) {
        TrackReferences held;
        if (const int rc = findExistingTracks(connection, list, adding, held, schemaName); rc != result::Ok)
            return rc;
        for (const auto& track : held)
            trackSet.erase(track);
        TrackReferences added;
        for (const auto& track : adding)
            if (trackSet.count(track) != 0)
                added.push_back(track);
        // Inherited entries count one child more; own entries stay own.
        if (const int rc = executeForTrackBatches(*connection, list, held,
                                                  "UPDATE " + table +
                                                      "SET membershipReference = membershipReference + 1 WHERE "
                                                      "listId = ? AND membershipReference > 0 AND databaseUuid = ? "
                                                      "AND trackId IN ");
            rc != result::Ok)
            return rc;
        if (const int rc = appendInheritedEntries(*connection, list, added, schemaName); rc != result::Ok)
            return rc;
        long long parent = 0;
        if (const int rc = CraylistsQueries::parentOf(connection, list, parent, schemaName); rc != result::Ok)
            return rc;
        if (const int rc = CraylistsQueries::touch(connection, list, schemaName); rc != result::Ok)
            return rc;
        // Only tracks new to this list change what its parent holds.
        if (parent == 0 || added.empty())
            break;
        list = parent;
        adding = std::move(added);
    }
    if (transaction)
        transaction->commit();
    return result::Ok;
}
} // namespace librarian

namespace librarian
{
namespace
{
constexpr int kFindTrackLinkStatement = 86;
constexpr int kOrderedOwnTracksStatement = 93;

// The entry that leads to `entryId` in the list (for 0: its last entry); 0
// when there is none. Two such entries mean a broken chain.
int findEntryBefore(DatabaseConnectionInterface& connection, long long listId, long long entryId,
                    const std::string& schemaName, long long& previous)
{
    previous = 0;
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare("SELECT id FROM " + entitiesTableText(schemaName) +
                                              "WHERE listId = ? AND nextEntityId = ?",
                                          statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues({DatabaseValue(listId), DatabaseValue(entryId)}); rc != result::Ok)
        return rc;
    int rc = statement->executeForNextResult();
    if (rc == result::NoRow)
        return result::Ok;
    if (rc != result::Ok)
        return rc;
    if (const int readRc = statement->getInt64(0, previous); readRc != result::Ok)
        return readRc;
    rc = statement->executeForNextResult();
    if (rc == result::Ok)
        return craylistresult::BrokenChain;
    return rc == result::NoRow ? result::Ok : rc;
}

int readReferences(StatementInterface& statement, TrackReferences& out)
{
    int rc = result::Ok;
    while ((rc = statement.executeForNextResult()) == result::Ok) {
        long long trackId = 0;
        std::string uuid;
        if (const int readRc = statement.getInt64(0, trackId); readRc != result::Ok)
            return readRc;
        if (const int readRc = statement.getString(1, uuid); readRc != result::Ok && readRc != result::NullValue)
            return readRc;
        out.emplace_back(trackId, std::move(uuid));
    }
    return rc == result::NoRow ? result::Ok : rc;
}
} // namespace

bool containsIdentifier(const std::vector<Identifier<Track>>& tracks, const Identifier<Track>& track)
{
    return std::find(tracks.begin(), tracks.end(), track) != tracks.end();
}

std::unordered_map<std::string, std::vector<long long>> groupTracksByDatabase(const TrackReferences& tracks)
{
    std::unordered_map<std::string, std::vector<long long>> groups;
    for (const auto& track : tracks)
        groups[track.databaseUuid()].push_back(track.value());
    return groups;
}

TrackReferences subtractTracks(const TrackReferences& tracks, TrackReferenceSet& set, const TrackReferences& taken)
{
    for (const auto& track : taken)
        set.erase(track);
    TrackReferences rest;
    for (const auto& track : tracks)
        if (set.count(track) != 0)
            rest.push_back(track);
    return rest;
}

int prepareCachedStatement(DatabaseConnectionInterface& connection, const std::string& key, int number,
                           std::shared_ptr<StatementInterface>& statement,
                           const std::function<void(std::ostream&)>& writer)
{
    if (auto cached = connection.cachedStatement(key, number)) {
        statement = std::move(cached);
        return result::Ok;
    }
    std::ostringstream sql;
    writer(sql);
    std::shared_ptr<StatementInterface> prepared;
    if (const int rc = connection.prepare(sql.str(), prepared); rc != result::Ok)
        return rc;
    connection.cacheStatement(key, number, prepared);
    statement = std::move(prepared);
    return result::Ok;
}

void writeOrderedListSelect(std::ostream& out, const std::string& table, const std::string& idColumn,
                            const std::string& linkColumn, const std::vector<std::string>& selectedColumns,
                            const std::string& filterColumn, bool withRowNumber, const std::string& alias)
{
    out << "WITH OrderedList AS (" << "\n\tSELECT " << idColumn;
    for (const auto& column : selectedColumns)
        out << ", " << column;
    out << ", 1 AS Position " << "FROM " << table << " " << "\n\tWHERE " << linkColumn << " = " << 0 << " ";
    if (!filterColumn.empty())
        out << "AND " << filterColumn << " = ? ";
    out << "\n\tUNION ALL " << "\n\tSELECT c." << idColumn;
    for (const auto& column : selectedColumns)
        out << ", c." << column;
    out << ", l.Position + 1 " << "FROM " << table << " c" << "\n\tINNER JOIN OrderedList l " << "ON c."
        << linkColumn << " = l." << idColumn << " " << "\n)";
    out << "\nSELECT ";
    const std::string prefix = alias.empty() ? std::string() : alias + ".";
    for (size_t i = 0; i < selectedColumns.size(); ++i)
        out << (i == 0 ? "" : ", ") << prefix << selectedColumns[i];
    if (withRowNumber)
        out << ", ROW_NUMBER() OVER (ORDER BY Position DESC) AS " << "trackNumber" << "\nFROM OrderedList " << alias
            << " ";
    else
        out << "\nFROM OrderedList " << alias << " " << "\nORDER BY " << prefix << "Position DESC ";
}

int CraylistEntitiesQueries::SQL_SELECT_findTrackLinkId(const Connection& connection, long long listId,
                                                        const Identifier<Track>& track, long long& entryId,
                                                        const std::string& schemaName)
{
    entryId = 0;
    if (track.value() == 0 && track.databaseUuid().empty())
        return result::Ok;
    if (!connection)
        return craylistresult::NoConnection;
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(*connection, entitiesStatementKey(schemaName), kFindTrackLinkStatement,
                                        "SELECT id FROM " + entitiesTableText(schemaName) +
                                            "WHERE listId = ? AND trackId = ? AND databaseUuid = ?",
                                        statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues(
            {DatabaseValue(listId), DatabaseValue(track.value()), DatabaseValue(track.databaseUuid())});
        rc != result::Ok)
        return rc;
    if (const int rc = statement->executeForNextResult(); rc != result::Ok)
        return rc;
    return statement->getInt64(0, entryId);
}

int CraylistEntitiesQueries::SQL_INSERT_batchAddTracks(const Connection& connection, long long listId,
                                                       const TrackReferences& tracks, long long beforeEntryId,
                                                       int membershipReference, const std::string& schemaName)
{
    if (tracks.empty())
        return result::Ok;
    if (!connection)
        return craylistresult::NoConnection;
    std::optional<Database::Transaction> transaction;
    if (!connection->isInTransaction())
        transaction.emplace(connection);
    // Found before the new entries: the last of them leads to the same entry.
    long long predecessor = 0;
    if (const int rc = findEntryBefore(*connection, listId, beforeEntryId, schemaName, predecessor); rc != result::Ok)
        return rc;
    std::shared_ptr<StatementInterface> insert;
    if (const int rc = cachedOrPrepared(*connection, entitiesStatementKey(schemaName), kAppendEntryStatement,
                                        "INSERT INTO " + entitiesTableText(schemaName) +
                                            "(listId, trackId, databaseUuid, nextEntityId, membershipReference) "
                                            "VALUES ( ? , ?, ?, ? , ? ) ",
                                        insert);
        rc != result::Ok)
        return rc;
    // Last new entry first, each written with its final successor.
    long long following = beforeEntryId;
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
        StatementLock lock(*insert);
        if (const int rc = insert->executeWithValues({DatabaseValue(listId), DatabaseValue(it->value()),
                                                      DatabaseValue(it->databaseUuid()), DatabaseValue(following),
                                                      DatabaseValue(membershipReference)});
            rc != result::Ok)
            return rc;
        following = connection->lastInsertRowId();
    }
    if (predecessor != 0)
        if (const int rc = connection->executeSql("UPDATE " + entitiesTableText(schemaName) +
                                                      "SET nextEntityId = ? WHERE id = ?",
                                                  {DatabaseValue(following), DatabaseValue(predecessor)});
            rc != result::Ok)
            return rc;
    if (transaction)
        transaction->commit();
    return result::Ok;
}

int CraylistEntitiesQueries::SQL_SELECT_returnOrderedOwnTracksForList(const Connection& connection, long long listId,
                                                                      TrackReferences& out)
{
    out.clear();
    if (!connection)
        return craylistresult::NoConnection;
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = prepareCachedStatement(
            *connection, entitiesStatementKey(""), kOrderedOwnTracksStatement, statement,
            [](std::ostream& sql) {
                writeOrderedListSelect(sql, CraylistEntitiesMappingClass::tableName(), "id", "nextEntityId",
                                       {"trackId", "databaseUuid", "membershipReference"}, "listId", true, "t");
                sql << " WHERE " << "t" << "." << "membershipReference" << " = 0" << " ORDER BY " << "trackNumber";
            });
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues({DatabaseValue(listId)}); rc != result::Ok)
        return rc;
    return readReferences(*statement, out);
}

int CraylistEntitiesQueries::SQL_SELECT_returnTracksForList(const Connection& connection, long long listId,
                                                            TrackReferences& out, const std::string& schemaName)
{
    out.clear();
    if (!connection)
        return craylistresult::NoConnection;
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection->prepare("SELECT trackId, databaseUuid FROM " + entitiesTableText(schemaName) +
                                               "WHERE listId = ?",
                                           statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues({DatabaseValue(listId)}); rc != result::Ok)
        return rc;
    return readReferences(*statement, out);
}

int CraylistEntitiesQueries::SQL_DELETE_removeTracks(const Connection& connection, long long listId,
                                                     const TrackReferences& tracks, const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    return executeForTrackBatches(*connection, listId, tracks,
                                  "DELETE FROM " + entitiesTableText(schemaName) +
                                      "WHERE listId = ? AND databaseUuid = ? AND trackId IN ");
}

int CraylistEntitiesQueries::SQL_DELETE_removeTracksFromChildren(const Connection& connection, long long listId,
                                                                 const TrackReferences& tracks,
                                                                 const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    const std::string lists = CraylistsQueries::schemaPrefix(schemaName) + "Craylists ";
    return executeForTrackBatches(
        *connection, listId, tracks,
        "WITH ChildrenCTE AS ( SELECT id, parentCraylistId FROM " + lists +
            "WHERE parentCraylistId = ? UNION ALL SELECT g.id, g.parentCraylistId FROM " + lists +
            "g INNER JOIN ChildrenCTE c ON g.parentCraylistId = c.id) DELETE FROM " + entitiesTableText(schemaName) +
            "WHERE listId IN (SELECT id FROM ChildrenCTE) AND databaseUuid = ? AND trackId IN ");
}

int CraylistEntitiesQueries::addTracksToCraylist(const Connection& connection, long long listId,
                                                 TrackReferences tracks, const Identifier<Track>& position,
                                                 const std::string& schemaName)
{
    if (tracks.empty())
        return result::Ok;
    if (!connection)
        return craylistresult::NoConnection;
    std::optional<Database::Transaction> transaction;
    if (!connection->isInTransaction())
        transaction.emplace(connection);
    TrackReferenceSet set;
    set.reserve(tracks.size());
    removeDuplicateTrackReferences(tracks, set);
    TrackReferences held;
    if (const int rc = findExistingTracks(connection, listId, tracks, held, schemaName); rc != result::Ok)
        return rc;
    const TrackReferences added = held.empty() ? tracks : subtractTracks(tracks, set, held);
    if (!held.empty())
        if (const int rc = executeForTrackBatches(*connection, listId, held,
                                                  "UPDATE " + entitiesTableText(schemaName) +
                                                      "SET membershipReference = 0 WHERE listId = ? AND "
                                                      "databaseUuid = ? AND trackId IN ");
            rc != result::Ok)
            return rc;
    long long before = 0;
    if (const int rc = SQL_SELECT_findTrackLinkId(connection, listId, position, before, schemaName); rc != result::Ok)
        return rc;
    if (const int rc = SQL_INSERT_batchAddTracks(connection, listId, added, before, 0, schemaName); rc != result::Ok)
        return rc;
    long long parent = 0;
    if (const int rc = CraylistsQueries::parentOf(connection, listId, parent, schemaName); rc != result::Ok)
        return rc;
    if (parent != 0 && !added.empty()) {
        TrackReferenceSet addedSet(added.begin(), added.end());
        if (const int rc = addInheritedTracks(connection, parent, added, addedSet, schemaName); rc != result::Ok)
            return rc;
    }
    if (const int rc = CraylistsQueries::touch(connection, listId, schemaName); rc != result::Ok)
        return rc;
    if (transaction)
        transaction->commit();
    return result::Ok;
}

int CraylistEntitiesQueries::removeTracksFromCraylist(const Connection& connection, long long listId,
                                                      const TrackReferences& tracks, const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    // Only what the list really loses may be released above it: a track it
    // never held was never counted in its parent.
    TrackReferences unique = tracks;
    TrackReferenceSet set;
    removeDuplicateTrackReferences(unique, set);
    TrackReferences held;
    if (const int rc = findExistingTracks(connection, listId, unique, held, schemaName); rc != result::Ok)
        return rc;
    if (const int rc = SQL_DELETE_removeTracks(connection, listId, held, schemaName); rc != result::Ok)
        return rc;
    if (const int rc = SQL_DELETE_removeTracksFromChildren(connection, listId, unique, schemaName); rc != result::Ok)
        return rc;
    long long parent = 0;
    if (const int rc = CraylistsQueries::parentOf(connection, listId, parent, schemaName); rc != result::Ok)
        return rc;
    if (parent != 0 && !held.empty())
        if (const int rc = releaseInheritedTracks(connection, parent, held, schemaName); rc != result::Ok)
            return rc;
    return CraylistsQueries::touch(connection, listId, schemaName);
}

void CraylistEntitiesQueries::SQL_INSERT_appendEntitiesOfDatabase(const Connection& connection, long long sourceId,
                                                                  long long targetId, const std::string& databaseUuid,
                                                                  const std::string& schemaName)
{
    if (!connection)
        throw exception(craylistresult::NoConnection, "No connection to copy crate list entries");
    TrackReferences tracks;
    if (const int rc = SQL_SELECT_returnOrderedTracksForList(connection, sourceId, tracks, schemaName,
                                                             Uuid(databaseUuid));
        rc != result::Ok)
        throw exception(rc, "Failed to read the entries of craylist [" + std::to_string(sourceId) + "]");
    // Entries the target holds already keep their place and count there.
    TrackReferences held;
    if (const int rc = findExistingTracks(connection, targetId, tracks, held, schemaName); rc != result::Ok)
        throw exception(rc, "Failed to read the entries of craylist [" + std::to_string(targetId) + "]");
    TrackReferenceSet set(tracks.begin(), tracks.end());
    const TrackReferences fresh = subtractTracks(tracks, set, held);
    if (fresh.empty())
        return;
    // One set-based copy keeps each entry's count: the counts are read with
    // the chain, row by row of the source.
    const std::string table = entitiesTableText(schemaName);
    long long last = 0;
    if (const int rc = findEntryBefore(*connection, targetId, 0, schemaName, last); rc != result::Ok)
        throw exception(rc, "Failed to find the last entry of craylist [" + std::to_string(targetId) + "]");
    std::shared_ptr<StatementInterface> insert = throwOnConnectionError(
        *connection, "INSERT INTO " + table +
                         "(listId, trackId, databaseUuid, nextEntityId, membershipReference) SELECT ?, trackId, "
                         "databaseUuid, ?, membershipReference FROM " +
                         table + "WHERE listId = ? AND trackId = ? AND databaseUuid = ?");
    long long following = 0;
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
        executeStatementWithValues(*insert, {DatabaseValue(targetId), DatabaseValue(following),
                                             DatabaseValue(sourceId), DatabaseValue(it->value()),
                                             DatabaseValue(it->databaseUuid())});
        following = connection->lastInsertRowId();
    }
    if (last != 0)
        if (const int rc = connection->executeSql("UPDATE " + table + "SET nextEntityId = ? WHERE id = ?",
                                                  {DatabaseValue(following), DatabaseValue(last)});
            rc != result::Ok)
            throw exception(rc, "Failed to link the entries of craylist [" + std::to_string(targetId) + "]");
}

void CraylistEntitiesQueries::SQL_SELECT_tracksOfDatabase(const Connection& connection, long long listId,
                                                          TrackReferences& out, const std::string& databaseUuid,
                                                          const std::string& schemaName)
{
    if (!connection)
        throw exception(craylistresult::NoConnection, "No connection to read crate list entries");
    std::shared_ptr<StatementInterface> statement = throwOnConnectionError(
        *connection, "SELECT trackId, databaseUuid FROM " + entitiesTableText(schemaName) +
                         "WHERE listId = ? AND databaseUuid " + (databaseUuid.empty() ? "!=" : "=") + " ? ");
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues({DatabaseValue(listId), DatabaseValue(databaseUuid)}); rc != result::Ok)
        throw exception(rc, "Failed to read crate list entries");
    int rc = result::Ok;
    while ((rc = statement->executeForNextResult()) == result::Ok) {
        long long trackId = 0;
        std::string uuid;
        if (statement->getInt64(0, trackId) != result::Ok || statement->getString(1, uuid) != result::Ok)
            continue;
        out.emplace_back(trackId, std::move(uuid));
    }
    if (rc != result::NoRow)
        throw exception(rc, "Failed to read crate list entries");
}
} // namespace librarian
