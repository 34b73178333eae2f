// Crate lists kept alike across the library databases of all drives: the
// merge into the first database and the copy back, and the carrying of a
// list's contents to its replacement on a rename or move.
#include "Librarian/src/Crates/CraylistEntitiesQueries.h"
#include "Librarian/src/Crates/CraylistsQueries.h"

#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/SqlNames.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <algorithm>
#include <optional>

namespace librarian
{
namespace
{
// The sync names the main database explicitly.
std::string syncPrefix(const std::string& schemaName)
{
    return schemaName.empty() ? std::string("main.") : quotedIdentifier(schemaName) + ".";
}

int pathDepth(const std::string& path) { return static_cast<int>(std::count(path.begin(), path.end(), ';')); }

int runCrateSql(DatabaseConnectionInterface& connection, const std::string& sql,
            const std::vector<DatabaseValue>& values = {})
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    return statement->executeWithValues(values);
}

// Every inherited entry counts the children that hold its track; the
// trackCount of every list is the number of its entries. Used after the
// entries of several lists met in one.
int recountLists(DatabaseConnectionInterface& connection, const std::string& schemaName)
{
    const std::string lists = syncPrefix(schemaName) + "Craylists";
    const std::string entries = syncPrefix(schemaName) + "CraylistEntities";
    if (const int rc = runCrateSql(connection, "UPDATE " + entries +
                                               " AS e SET membershipReference = (SELECT COUNT(*) FROM " + lists +
                                               " c INNER JOIN " + entries +
                                               " ce ON ce.listId = c.id WHERE c.parentCraylistId = e.listId AND "
                                               "ce.trackId = e.trackId AND ce.databaseUuid = e.databaseUuid) WHERE "
                                               "e.membershipReference > 0 AND EXISTS (SELECT 1 FROM " +
                                               lists + " c INNER JOIN " + entries +
                                               " ce ON ce.listId = c.id WHERE c.parentCraylistId = e.listId AND "
                                               "ce.trackId = e.trackId AND ce.databaseUuid = e.databaseUuid)");
        rc != result::Ok)
        return rc;
    return runCrateSql(connection, "UPDATE " + lists + " AS l SET trackCount = (SELECT COUNT(*) FROM " + entries +
                                   " e WHERE e.listId = l.id)");
}

// The children of `sourceId` become children of `targetId`, after its own;
// a child whose title `targetId` already has under it gives its entries and
// children to that namesake and goes.
// Appends the entries the list holds through its children (membership
// above zero) in one schema.
void appendInheritedEntries(const CraylistsQueries::Connection& connection, long long listId,
                            const std::string& schema, TrackReferences& out)
{
    auto statement = throwOnConnectionError(
        *connection, "SELECT trackId, databaseUuid FROM " + CraylistsQueries::schemaPrefix(schema) +
                         "CraylistEntities WHERE listId = ? AND membershipReference > 0");
    StatementLock lock(*statement);
    statement->bindValues({DatabaseValue(listId)});
    while (statement->executeForNextResult() == result::Ok) {
        long long trackId = 0;
        std::string trackUuid;
        statement->getInt64(0, trackId);
        statement->getString(1, trackUuid);
        out.emplace_back(trackId, trackUuid);
    }
}

void carryChildren(const CraylistsQueries::Connection& connection, long long sourceId, long long targetId,
                   const std::string& schemaName)
{
    const auto check = [&](int rc, long long child) {
        if (rc != result::Ok)
            throw exception(rc, "Failed to update visible child craylist " + std::to_string(child) +
                                    " to invisible on database: " + schemaName);
    };
    std::vector<std::shared_ptr<CraylistsMappingClass>> children;
    check(CraylistsQueries::orderChildCraylists(connection, sourceId, children, schemaName), sourceId);
    if (children.empty())
        return;
    std::vector<std::shared_ptr<CraylistsMappingClass>> targetChildren;
    check(CraylistsQueries::orderChildCraylists(connection, targetId, targetChildren, schemaName), targetId);
    long long last = targetChildren.empty() ? 0 : targetChildren.back()->id.value();
    for (const auto& child : children) {
        const long long childId = child->id.value();
        const auto namesake = std::find_if(targetChildren.begin(), targetChildren.end(), [&](const auto& row) {
            return row->title.value() == child->title.value();
        });
        if (namesake != targetChildren.end()) {
            const long long keptId = (*namesake)->id.value();
            check(CraylistEntitiesQueries::SQL_INSERT_mergeEntities(connection, schemaName, keptId, schemaName,
                                                                    childId),
                  childId);
            carryChildren(connection, childId, keptId, schemaName);
            check(CraylistsQueries::SQL_DELETE_craylist(connection, childId, schemaName), childId);
            continue;
        }
        // Detached while it changes parent: no two siblings may name the same
        // next list.
        check(CraylistsQueries::setNext(connection, childId, -1, schemaName), childId);
        check(CraylistsQueries::setParent(connection, childId, targetId, schemaName), childId);
        if (last != 0)
            check(CraylistsQueries::setNext(connection, last, childId, schemaName), last);
        check(CraylistsQueries::setNext(connection, childId, 0, schemaName), childId);
        last = childId;
    }
}
} // namespace

int CraylistsQueries::SQL_SELECT_pathsToMerge(const Connection& connection, const std::string& targetSchema,
                                              const std::string& sourceSchema, std::vector<PathRow>& rows)
{
    if (!connection)
        return craylistresult::NoConnection;
    std::shared_ptr<StatementInterface> statement = throwOnConnectionError(
        *connection, "SELECT c.path, m.id, c.id \nFROM " + syncPrefix(sourceSchema) + "CraylistsPath c LEFT JOIN " +
                         syncPrefix(targetSchema) + "CraylistsPath m USING (path)");
    StatementLock lock(*statement);
    int rc = result::Ok;
    while ((rc = statement->executeForNextResult()) == result::Ok) {
        PathRow row;
        for (const auto& [column, read] :
             {std::pair<int, int>{0, statement->getString(0, row.path)}, {1, statement->getInt64(1, row.targetId)},
              {2, statement->getInt64(2, row.sourceId)}})
            if (read != result::Ok && read != result::NullValue)
                return read;
        rows.push_back(std::move(row));
    }
    if (rc != result::NoRow)
        return rc;
    // A parent is created before its children can be looked up below it.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PathRow& a, const PathRow& b) { return pathDepth(a.path) < pathDepth(b.path); });
    return result::Ok;
}

int CraylistEntitiesQueries::SQL_INSERT_mergeEntities(const Connection& connection, const std::string& targetSchema,
                                                      long long targetId, const std::string& sourceSchema,
                                                      long long sourceId)
{
    if (!connection)
        return craylistresult::NoConnection;
    const std::string source = syncPrefix(sourceSchema) + "CraylistEntities";
    const std::string target = syncPrefix(targetSchema) + "CraylistEntities";
    long long last = 0;
    {
        std::shared_ptr<StatementInterface> statement =
            throwOnConnectionError(*connection, "SELECT id FROM " + target + " WHERE listId = ? AND nextEntityId = 0");
        StatementLock lock(*statement);
        if (const int rc = statement->bindValues({DatabaseValue(targetId)}); rc != result::Ok)
            return rc;
        const int rc = statement->executeForNextResult();
        if (rc == result::Ok)
            statement->getInt64(0, last);
        else if (rc != result::NoRow)
            return rc;
    }
    long long base = 0;
    {
        std::shared_ptr<StatementInterface> statement =
            throwOnConnectionError(*connection, "SELECT IFNULL(MAX(id), 0) FROM " + target);
        StatementLock lock(*statement);
        if (const int rc = statement->executeForNextResult(); rc != result::Ok)
            return rc;
        statement->getInt64(0, base);
    }
    // The source's chain numbered from its last entry (0) backwards; the
    // entries the target lacks (by track id and database together) get the
    // ids above the target's highest one, each leading to the one after it.
    const std::string chain =
        "WITH RECURSIVE SortedList AS ( SELECT trackId, databaseUuid, membershipReference, id, 0 as newID FROM " +
        source +
        " WHERE listId = ? AND nextEntityId = 0 UNION ALL SELECT a.trackId, a.databaseUuid, a.membershipReference, "
        "a.id, b.newID + 1 FROM " +
        source + " a INNER JOIN SortedList b ON a.nextEntityId = b.id ), Kept AS ( SELECT trackId, databaseUuid, "
                 "membershipReference, ROW_NUMBER() OVER (ORDER BY newID) AS k FROM SortedList WHERE (trackId, "
                 "databaseUuid) NOT IN (SELECT trackId, databaseUuid FROM " +
        target + " WHERE listId = ?) ) ";
    if (const int rc = runCrateSql(*connection,
                               chain + "INSERT INTO " + target +
                                   " ( id, listId, trackId, databaseUuid, nextEntityId, membershipReference ) SELECT "
                                   "? + k, ?, trackId, databaseUuid, CASE k WHEN 1 THEN 0 ELSE ? + k - 1 END, "
                                   "membershipReference FROM Kept ORDER BY k DESC",
                               {DatabaseValue(sourceId), DatabaseValue(targetId), DatabaseValue(base),
                                DatabaseValue(targetId), DatabaseValue(base)});
        rc != result::Ok)
        return rc;
    long long first = 0;
    {
        std::shared_ptr<StatementInterface> statement = throwOnConnectionError(
            *connection, "SELECT IFNULL(MAX(id), 0) FROM " + target + " WHERE listId = ? AND id > ?");
        StatementLock lock(*statement);
        if (const int rc = statement->bindValues({DatabaseValue(targetId), DatabaseValue(base)}); rc != result::Ok)
            return rc;
        if (const int rc = statement->executeForNextResult(); rc != result::Ok)
            return rc;
        statement->getInt64(0, first);
    }
    if (first != 0 && last != 0)
        if (const int rc = runCrateSql(*connection, "UPDATE " + target + " SET nextEntityId = ? WHERE id = ?",
                                   {DatabaseValue(first), DatabaseValue(last)});
            rc != result::Ok)
            return rc;
    // A track added to the list itself on any drive stays the list's own.
    return runCrateSql(*connection,
                   "UPDATE " + target +
                       " SET membershipReference = 0 WHERE listId = ? AND membershipReference != 0 AND (trackId, "
                       "databaseUuid) IN (SELECT trackId, databaseUuid FROM " +
                       source + " WHERE listId = ? AND membershipReference = 0)",
                   {DatabaseValue(targetId), DatabaseValue(sourceId)});
}

int CraylistsQueries::SQL_INSERT_backupPersistedPaths(const Connection& connection, const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    const std::string prefix = syncPrefix(schemaName);
    for (const std::string& sql :
         {std::string("DROP TABLE IF EXISTS PersistedListBackup;"),
          std::string("CREATE TEMP TABLE PersistedListBackup (path TEXT,  PRIMARY KEY(path) ) WITHOUT ROWID;"),
          "INSERT INTO PersistedListBackup (path) SELECT cp.path from " + prefix + "CraylistsPath AS cp INNER JOIN " +
              prefix + "Craylists as c ON cp.id=c.id WHERE c.isPersisted=1;"})
        if (const int rc = connection->executeSql(sql, {}); rc != result::Ok)
            return rc;
    return result::Ok;
}

int CraylistsQueries::SQL_COPY_craylistsTable(const Connection& connection, const std::string& sourceSchema,
                                              const std::string& targetSchema)
{
    if (!connection)
        return craylistresult::NoConnection;
    if (const int rc = runCrateSql(*connection, "DELETE FROM " + syncPrefix(targetSchema) + "Craylists ;\n");
        rc != result::Ok)
        return rc;
    return runCrateSql(*connection, "INSERT INTO " + syncPrefix(targetSchema) + "Craylists\nSELECT * FROM " +
                                    syncPrefix(sourceSchema) + "Craylists;\n");
}

int CraylistsQueries::SQL_UPDATE_restorePersisted(const Connection& connection, const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    const std::string prefix = syncPrefix(schemaName);
    return connection->executeSql("UPDATE " + prefix + "Craylists as c SET isPersisted = COALESCE( (SELECT 1 FROM " +
                                      prefix +
                                      "CraylistsPath AS cp INNER JOIN PersistedListBackup AS plb ON cp.path=plb.path "
                                      "WHERE cp.id=c.id), 0);",
                                  {});
}

int CraylistEntitiesQueries::SQL_COPY_entitiesTable(const Connection& connection, const std::string& sourceSchema,
                                                    const std::string& targetSchema)
{
    if (!connection)
        return craylistresult::NoConnection;
    if (const int rc = runCrateSql(*connection, "DELETE FROM " + syncPrefix(targetSchema) + "CraylistEntities");
        rc != result::Ok)
        return rc;
    return runCrateSql(*connection, "INSERT INTO " + syncPrefix(targetSchema) + "CraylistEntities\nSELECT * FROM " +
                                    syncPrefix(sourceSchema) + "CraylistEntities");
}

int CraylistsQueries::syncAllDatabases(const Connection& connection, const std::vector<std::string>& schemaNames)
{
    if (!connection)
        return craylistresult::NoConnection;
    if (schemaNames.size() < 2)
        return result::Ok;
    // One transaction over all attached files: a drive pulled or a crash in
    // the middle must not leave a database with its lists deleted and not
    // yet copied back.
    std::optional<Database::Transaction> transaction;
    if (!connection->isInTransaction())
        transaction.emplace(connection);
    const std::string& target = schemaNames.front();
    for (size_t s = 1; s < schemaNames.size(); ++s) {
        std::vector<PathRow> rows;
        if (const int rc = SQL_SELECT_pathsToMerge(connection, target, schemaNames[s], rows); rc != result::Ok)
            return rc;
        for (PathRow& row : rows) {
            if (row.targetId == 0) {
                // A parent created for an earlier row has the path by now.
                int rc = SQL_SELECT_findIdByPath(connection, target, row.path, row.targetId);
                if (rc == result::NoRow)
                    rc = createCraylistPath(connection, target, row.path, row.targetId);
                if (rc != result::Ok)
                    return rc;
            }
            if (const int rc = CraylistEntitiesQueries::SQL_INSERT_mergeEntities(connection, target, row.targetId,
                                                                                 schemaNames[s], row.sourceId);
                rc != result::Ok)
                return rc;
        }
    }
    if (const int rc = recountLists(*connection, target); rc != result::Ok)
        return rc;
    for (size_t s = 1; s < schemaNames.size(); ++s) {
        const std::string& schema = schemaNames[s];
        if (const int rc = SQL_INSERT_backupPersistedPaths(connection, schema); rc != result::Ok)
            return rc;
        if (const int rc = SQL_COPY_craylistsTable(connection, target, schema); rc != result::Ok)
            return rc;
        if (const int rc = SQL_UPDATE_restorePersisted(connection, schema); rc != result::Ok)
            return rc;
        if (const int rc = CraylistEntitiesQueries::SQL_COPY_entitiesTable(connection, target, schema);
            rc != result::Ok)
            return rc;
        // The copied counts were raised again by the copied entries.
        if (const int rc = recountLists(*connection, schema); rc != result::Ok)
            return rc;
    }
    if (transaction)
        transaction->commit();
    return result::Ok;
}

long long CraylistEntitiesQueries::transferCraylistEntities(const Connection& connection,
                                                            const std::vector<std::string>& schemaNames,
                                                            long long sourceId, long long sourceParentId,
                                                            long long targetId, long long newParentId, long long nextId,
                                                            const std::string& schemaName, const Uuid& localUuid)
{
    if (!connection)
        throw exception(craylistresult::NoConnection, "No connection to transfer a craylist");
    const std::string& uuid = localUuid.value();
    const std::string S = std::to_string(sourceId);
    // The replacement in each schema: the caller's, or a copy made here.
    std::vector<long long> targets;
    for (const auto& schema : schemaNames) {
        long long target = targetId;
        if (targetId == 0) {
            // Written detached, then linked in before `nextId` (as the last
            // child for 0): no two siblings may name the same next list.
            target = CraylistsQueries::SQL_INSERT_copyCraylist(connection, sourceId, newParentId, -1,
                                                               schema.empty() || schema == schemaName, schema);
            long long previous = 0;
            if (nextId != 0) {
                const int rc = CraylistsQueries::previousOf(connection, nextId, previous, schema);
                if (rc != result::Ok && rc != craylistresult::NoSuchRow)
                    throw exception(rc, "Failed to link copied craylist [" + S + "] on database " + schema);
            } else {
                std::vector<std::shared_ptr<CraylistsMappingClass>> siblings;
                if (const int rc = CraylistsQueries::orderChildCraylists(connection, newParentId, siblings, schema);
                    rc != result::Ok && rc != craylistresult::BrokenChain)
                    throw exception(rc, "Failed to link copied craylist [" + S + "] on database " + schema);
                for (const auto& sibling : siblings)
                    if (sibling->id.value() != target && sibling->nextCraylistId.value() == 0)
                        previous = sibling->id.value();
            }
            int rc = previous != 0 ? CraylistsQueries::setNext(connection, previous, target, schema) : result::Ok;
            if (rc == result::Ok)
                rc = CraylistsQueries::setNext(connection, target, nextId, schema);
            if (rc != result::Ok)
                throw exception(rc, "Failed to link copied craylist [" + S + "] on database " + schema);
        }
        // The children go with the replacement, and with them what they
        // gave the list: its inherited entries of every database.
        SQL_INSERT_appendEntitiesOfDatabase(connection, sourceId, target, uuid, schema);
        TrackReferences inherited;
        appendInheritedEntries(connection, sourceId, schema, inherited);
        if (!uuid.empty() && !inherited.empty())
            SQL_INSERT_appendEntitiesOfDatabase(connection, sourceId, target, std::string(), schema);
        carryChildren(connection, sourceId, target, schema);
        targets.push_back(target);
    }
    long long localTarget = targets.empty() ? targetId : targets.back();
    for (size_t i = 0; i < schemaNames.size(); ++i)
        if (schemaNames[i] == schemaName)
            localTarget = targets[i];

    TrackReferences entries;
    if (const int rc =
            SQL_SELECT_returnOrderedTracksForList(connection, sourceId, entries, schemaName, Uuid(uuid));
        rc != result::Ok)
        throw exception(rc, "Failed to get craylist [" + std::to_string(localTarget) +
                                "] local entities on database " + schemaName);
    for (const auto& schema : schemaNames) {
        // What left with the children leaves the list too.
        TrackReferences leaving = entries;
        appendInheritedEntries(connection, sourceId, schema, leaving);
        TrackReferenceSet set;
        removeDuplicateTrackReferences(leaving, set);
        if (sourceParentId == newParentId) {
            if (const int rc = SQL_DELETE_removeTracks(connection, sourceId, leaving, schema); rc != result::Ok)
                throw exception(rc, "Failed to delete visible craylist [" + S + "] entities on database " + schema);
            if (const int rc = SQL_DELETE_removeTracksFromChildren(connection, sourceId, leaving, schema);
                rc != result::Ok)
                throw exception(rc, "Failed to delete visible craylist [" + S + "] entities in children on database " +
                                        schema);
        } else {
            if (const int rc = removeTracksFromCraylist(connection, sourceId, leaving, schema); rc != result::Ok)
                throw exception(rc, "Failed to delete craylist [" + S + "] entities on database: " + schema);
            if (newParentId != 0 && !leaving.empty()) {
                TrackReferenceSet adding(leaving.begin(), leaving.end());
                if (const int rc = addInheritedTracks(connection, newParentId, leaving, adding, schema);
                    rc != result::Ok)
                    throw exception(rc, "Failed to propagate visible craylist [" + S +
                                            "] entities to new parent on database " + schema);
            }
        }
        // A replacement that held tracks before shares them with the list's
        // former children now: the counts above it are taken again.
        if (targetId != 0)
            if (const int rc = recountLists(*connection, schema); rc != result::Ok)
                throw exception(rc, "Failed to count the entries of craylist [" + std::to_string(targetId) +
                                        "] on database " + schema);
    }
    if (const int rc = CraylistsQueries::SQL_UPDATE_setPersisted(connection, localTarget, true, schemaName);
        rc != result::Ok)
        throw exception(rc, "Failed to update invisible craylist " + std::to_string(localTarget) +
                                " to visible on database " + schemaName);
    long long left = 0;
    {
        auto statement =
            throwOnConnectionError(*connection, "SELECT COUNT(*) FROM CraylistEntities WHERE listId = ? ");
        StatementLock lock(*statement);
        int rc = statement->bindValues({DatabaseValue(sourceId)});
        if (rc == result::Ok)
            rc = statement->executeForNextResult();
        if (rc == result::Ok)
            rc = statement->getInt64(0, left);
        if (rc != result::Ok)
            throw exception(rc, "Failed to get visible craylist [" + S + "] entities count. ");
    }
    for (const auto& schema : schemaNames) {
        if (left != 0) {
            if (schema.empty())
                continue;
            if (const int rc = CraylistsQueries::SQL_UPDATE_setPersisted(connection, sourceId, false, schema);
                rc != result::Ok)
                throw exception(rc, "Failed to set visible craylist [" + S + "] to delete later on database " + schema);
            continue;
        }
        // The old list leaves its sibling chain whole behind it.
        long long next = 0;
        long long previous = 0;
        int rc = CraylistsQueries::nextOf(connection, sourceId, next, schema);
        if (rc == result::Ok) {
            rc = CraylistsQueries::previousOf(connection, sourceId, previous, schema);
            if (rc == craylistresult::NoSuchRow)
                rc = result::Ok;
        }
        if (rc == result::Ok)
            rc = CraylistsQueries::SQL_DELETE_craylist(connection, sourceId, schema);
        if (rc == result::Ok && previous != 0)
            rc = CraylistsQueries::setNext(connection, previous, next, schema);
        if (rc != result::Ok)
            throw exception(rc, "Failed to delete visible craylist [" + S + "] on database " + schema);
    }
    return localTarget;
}
} // namespace librarian
