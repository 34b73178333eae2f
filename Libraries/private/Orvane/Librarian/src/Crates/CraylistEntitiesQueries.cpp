#include "Librarian/src/Crates/CraylistEntitiesQueries.h"

#include "Librarian/src/Crates/CraylistsQueries.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <algorithm>
#include <functional>
#include <optional>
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
