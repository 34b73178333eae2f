#include "Orvane/Controller/Database/Jobs/CraylistJobStorage.h"

#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_set>

using namespace librarian;

namespace craylistjobs
{
namespace
{
// The moving row's next id while it is out of its chain: no sibling has it.
constexpr long long kDetached = -1;

std::string craylists(const std::string& schema)
{
    return CraylistsQueries::schemaPrefix(schema) + "Craylists ";
}

std::string entities(const std::string& schema)
{
    return CraylistsQueries::schemaPrefix(schema) + "CraylistEntities ";
}

// Runs a query and hands each row to `onRow`; the end of the rows is success.
template <class OnRow>
int forEachRow(const Connection& connection, const std::string& sql, const std::vector<DatabaseValue>& values,
               OnRow&& onRow)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection->prepare(sql, statement); rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues(values); rc != result::Ok)
        return rc;
    int rc = result::Ok;
    while ((rc = statement->executeForNextResult()) == result::Ok)
        if (const int rowRc = onRow(*statement); rowRc != result::Ok)
            return rowRc;
    return rc == result::NoRow ? result::Ok : rc;
}

int selectIds(const Connection& connection, const std::string& sql, const std::vector<DatabaseValue>& values,
              std::vector<long long>& ids)
{
    ids.clear();
    return forEachRow(connection, sql, values, [&](StatementInterface& statement) {
        long long id = 0;
        const int rc = statement.getInt64(0, id);
        ids.push_back(id);
        return rc;
    });
}

// The single id a query answers; `found` false without a row.
int selectOptionalId(const Connection& connection, const std::string& sql, const std::vector<DatabaseValue>& values,
                     long long& id, bool& found)
{
    std::vector<long long> ids;
    const int rc = selectIds(connection, sql, values, ids);
    found = !ids.empty();
    id = found ? ids.front() : 0;
    return rc;
}

int nextFreeId(const Connection& connection, const std::string& schema, long long& id)
{
    bool found = false;
    return selectOptionalId(connection, "SELECT IFNULL(MAX(id), 0) + 1 FROM " + craylists(schema), {}, id, found);
}

// The row under `parentId` whose next is `nextId` (its predecessor in the
// chain); 0 when none is.
int rowPointingTo(const Connection& connection, const std::string& schema, long long parentId, long long nextId,
                  long long& id)
{
    bool found = false;
    return selectOptionalId(connection,
                            "SELECT id FROM " + craylists(schema) + "WHERE parentCraylistId = ? AND nextCraylistId = ?",
                            {DatabaseValue(parentId), DatabaseValue(nextId)}, id, found);
}

int pathOf(const Connection& connection, const std::string& schema, long long listId, std::string& path)
{
    path.clear();
    if (listId == 0)
        return result::Ok;
    std::vector<std::string> paths;
    const int rc = forEachRow(connection, "SELECT path FROM " + craylists(schema) + "WHERE id = ?",
                              {DatabaseValue(listId)}, [&](StatementInterface& statement) {
                                  std::string text;
                                  const int readRc = statement.getString(0, text);
                                  paths.push_back(text);
                                  return readRc == result::NullValue ? result::Ok : readRc;
                              });
    if (rc != result::Ok)
        return rc;
    if (paths.empty())
        return craylistresult::NoSuchRow;
    path = paths.front();
    return result::Ok;
}

// Every list's path ("A;B;") computed from the tree, as a query prefix that
// defines the relation CraylistPaths(id, path).
std::string pathsOf(const std::string& schema)
{
    return "WITH RECURSIVE CraylistPaths(id, path) AS (SELECT id, title || ';' FROM " + craylists(schema) +
        "WHERE parentCraylistId = 0 UNION ALL SELECT c.id, p.path || c.title || ';' FROM " + craylists(schema) +
        "AS c INNER JOIN CraylistPaths AS p ON c.parentCraylistId = p.id) ";
}

// Takes one entry out of the list's chain.
int deleteEntry(const Connection& connection, const std::string& schema, long long listId,
                const Identifier<Track>& track)
{
    std::vector<std::pair<long long, long long>> found;
    int rc = forEachRow(connection,
                        "SELECT id, nextEntityId FROM " + entities(schema) +
                            "WHERE listId = ? AND trackId = ? AND databaseUuid = ?",
                        {DatabaseValue(listId), DatabaseValue(track.value()), DatabaseValue(track.databaseUuid())},
                        [&](StatementInterface& statement) {
                            long long id = 0;
                            long long next = 0;
                            int readRc = statement.getInt64(0, id);
                            if (readRc == result::Ok)
                                readRc = statement.getInt64(1, next);
                            found.emplace_back(id, next);
                            return readRc;
                        });
    if (rc != result::Ok)
        return rc;
    for (const auto& [id, next] : found) {
        rc = connection->executeSql("DELETE FROM " + entities(schema) + "WHERE id = ?", {DatabaseValue(id)});
        if (rc == result::Ok)
            rc = connection->executeSql("UPDATE " + entities(schema) +
                                            "SET nextEntityId = ? WHERE listId = ? AND nextEntityId = ?",
                                        {DatabaseValue(next), DatabaseValue(listId), DatabaseValue(id)});
        if (rc != result::Ok)
            return rc;
    }
    return result::Ok;
}

int orderedEntryIds(const Connection& connection, const std::string& schema, long long listId,
                    std::vector<long long>& ids)
{
    return selectIds(connection,
                     "WITH RECURSIVE Ordered(id, position) AS (SELECT id, 1 FROM " + entities(schema) +
                         "WHERE nextEntityId = 0 AND listId = ? UNION ALL SELECT c.id, o.position + 1 FROM " +
                         entities(schema) +
                         "AS c INNER JOIN Ordered AS o ON c.nextEntityId = o.id AND c.listId = ?) "
                         "SELECT id FROM Ordered ORDER BY position DESC",
                     {DatabaseValue(listId), DatabaseValue(listId)}, ids);
}
} // namespace

bool isValidTitle(const std::string& title)
{
    // U+FFFF joins the names of paths the UI exchanges.
    return !title.empty() && title.find(';') == std::string::npos && title.find("\xEF\xBF\xBF") == std::string::npos;
}

int insertCraylist(const Connection& connection, const std::string& schema, const std::string& title,
                   long long parentId, bool persisted, long long& newId)
{
    newId = 0;
    if (const int rc = nextFreeId(connection, schema, newId); rc != result::Ok)
        return rc;
    return insertCraylistBefore(connection, schema, newId, title, parentId, 0, persisted);
}

int insertCraylistBefore(const Connection& connection, const std::string& schema, long long id,
                         const std::string& title, long long parentId, long long nextId, bool persisted)
{
    if (!isValidTitle(title))
        return kInvalidTitle;
    std::string parentPath;
    if (const int rc = pathOf(connection, schema, parentId, parentPath); rc != result::Ok)
        return rc;
    long long predecessor = 0;
    if (const int rc = rowPointingTo(connection, schema, parentId, nextId, predecessor); rc != result::Ok)
        return rc;
    // Out of the chain until its place is ready; a title taken under the
    // parent fails here with 92, before anything else changed.
    if (const int rc = connection->executeSql(
            "INSERT INTO " + craylists(schema) +
                "(id, title, path, trackCount, parentCraylistId, isPersisted, nextCraylistId, lastEditTime) "
                "VALUES (?, ?, ?, 0, ?, ?, ?, datetime('now'))",
            {DatabaseValue(id), DatabaseValue(title), DatabaseValue(parentPath + title + ";"), DatabaseValue(parentId),
             DatabaseValue(persisted), DatabaseValue(kDetached)});
        rc != result::Ok)
        return rc;
    if (predecessor != 0)
        if (const int rc = CraylistsQueries::setNext(connection, predecessor, id, schema); rc != result::Ok)
            return rc;
    return CraylistsQueries::setNext(connection, id, nextId, schema);
}

int setTitle(const Connection& connection, const std::string& schema, long long listId, const std::string& title)
{
    if (!isValidTitle(title))
        return kInvalidTitle;
    std::string parentPath;
    long long parent = 0;
    if (const int rc = CraylistsQueries::parentOf(connection, listId, parent, schema); rc != result::Ok)
        return rc;
    if (const int rc = pathOf(connection, schema, parent, parentPath); rc != result::Ok)
        return rc;
    if (const int rc = connection->executeSql("UPDATE " + craylists(schema) + "SET title = ?, path = ? WHERE id = ?",
                                              {DatabaseValue(title), DatabaseValue(parentPath + title + ";"),
                                               DatabaseValue(listId)});
        rc != result::Ok)
        return rc;
    return CraylistsQueries::touch(connection, listId, schema);
}

int setPersisted(const Connection& connection, const std::string& schema, long long listId, bool persisted)
{
    return connection->executeSql("UPDATE " + craylists(schema) + "SET isPersisted = ? WHERE id = ?",
                                  {DatabaseValue(persisted), DatabaseValue(listId)});
}

int isPersisted(const Connection& connection, const std::string& schema, long long listId, bool& persisted)
{
    long long value = 0;
    bool found = false;
    const int rc = selectOptionalId(connection, "SELECT IFNULL(isPersisted, 0) FROM " + craylists(schema) + "WHERE id = ?",
                                    {DatabaseValue(listId)}, value, found);
    persisted = value != 0;
    return rc != result::Ok ? rc : (found ? result::Ok : craylistresult::NoSuchRow);
}

int titleOf(const Connection& connection, const std::string& schema, long long listId, std::string& title)
{
    bool found = false;
    const int rc = forEachRow(connection, "SELECT title FROM " + craylists(schema) + "WHERE id = ?",
                              {DatabaseValue(listId)}, [&](StatementInterface& statement) {
                                  found = true;
                                  return statement.getString(0, title);
                              });
    return rc != result::Ok ? rc : (found ? result::Ok : craylistresult::NoSuchRow);
}

int childIds(const Connection& connection, const std::string& schema, long long parentId,
             std::vector<long long>& ids)
{
    ids.clear();
    std::vector<std::shared_ptr<CraylistsMappingClass>> rows;
    if (const int rc = CraylistsQueries::findOrderedChildRows(connection, parentId, rows, schema); rc != result::Ok)
        return rc;
    for (const auto& row : rows)
        ids.push_back(row->id.value());
    return result::Ok;
}

int subtreeIds(const Connection& connection, const std::string& schema, long long listId,
               std::vector<long long>& ids)
{
    std::vector<long long> children;
    if (const int rc = childIds(connection, schema, listId, children); rc != result::Ok)
        return rc;
    for (const long long child : children) {
        // A tree that loops back is damaged; walking it would never end.
        if (std::find(ids.begin(), ids.end(), child) != ids.end())
            return craylistresult::BrokenChain;
        if (const int rc = subtreeIds(connection, schema, child, ids); rc != result::Ok)
            return rc;
    }
    ids.push_back(listId);
    return result::Ok;
}

int childrenWithTitle(const Connection& connection, const std::string& schema, long long parentId,
                      const std::string& title, std::vector<std::pair<long long, bool>>& found)
{
    found.clear();
    return forEachRow(connection,
                      "SELECT id, IFNULL(isPersisted, 0) FROM " + craylists(schema) +
                          "WHERE parentCraylistId = ? AND title = ?",
                      {DatabaseValue(parentId), DatabaseValue(title)}, [&](StatementInterface& statement) {
                          long long id = 0;
                          long long persisted = 0;
                          int rc = statement.getInt64(0, id);
                          if (rc == result::Ok)
                              rc = statement.getInt64(1, persisted);
                          found.emplace_back(id, persisted != 0);
                          return rc;
                      });
}

int deleteSubtree(const Connection& connection, const std::string& schema, long long listId)
{
    long long parent = 0;
    long long next = 0;
    if (const int rc = CraylistsQueries::parentOf(connection, listId, parent, schema); rc != result::Ok)
        return rc;
    if (const int rc = CraylistsQueries::nextOf(connection, listId, next, schema); rc != result::Ok)
        return rc;
    TrackReferences held;
    if (const int rc = CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(connection, listId, held, schema,
                                                                                     Uuid(std::string()));
        rc != result::Ok)
        return rc;
    std::vector<long long> subtree;
    if (const int rc = subtreeIds(connection, schema, listId, subtree); rc != result::Ok)
        return rc;
    if (const int rc = CraylistsQueries::setNext(connection, listId, kDetached, schema); rc != result::Ok)
        return rc;
    long long predecessor = 0;
    if (const int rc = rowPointingTo(connection, schema, parent, listId, predecessor); rc != result::Ok)
        return rc;
    if (predecessor != 0)
        if (const int rc = CraylistsQueries::setNext(connection, predecessor, next, schema); rc != result::Ok)
            return rc;
    for (const long long id : subtree) {
        if (const int rc =
                connection->executeSql("DELETE FROM " + entities(schema) + "WHERE listId = ?", {DatabaseValue(id)});
            rc != result::Ok)
            return rc;
        if (const int rc = connection->executeSql("DELETE FROM " + craylists(schema) + "WHERE id = ?", {DatabaseValue(id)});
            rc != result::Ok)
            return rc;
    }
    if (parent == 0 || held.empty())
        return result::Ok;
    TrackReferenceSet seen;
    removeDuplicateTrackReferences(held, seen);
    return CraylistEntitiesQueries::removeTracksFromListAndAncestors(connection, parent, held, schema);
}

int addOwnEntries(const Connection& connection, const std::string& schema, long long listId,
                  const TrackReferences& tracks)
{
    TrackReferences unique = tracks;
    TrackReferenceSet seen;
    removeDuplicateTrackReferences(unique, seen);
    // Empty identities name no track.
    unique.erase(std::remove_if(unique.begin(), unique.end(),
                                [](const Identifier<Track>& track) {
                                    return track.value() <= 0 || track.databaseUuid().empty();
                                }),
                 unique.end());
    TrackReferences held;
    if (const int rc = CraylistEntitiesQueries::findExistingTracks(connection, listId, unique, held, schema);
        rc != result::Ok)
        return rc;
    const TrackReferenceSet heldSet(held.begin(), held.end());
    TrackReferences added;
    for (const auto& track : unique)
        if (heldSet.count(track) == 0)
            added.push_back(track);
    if (added.empty())
        return result::Ok;

    long long last = 0;
    bool hasLast = false;
    if (const int rc = selectOptionalId(connection,
                                        "SELECT id FROM " + entities(schema) + "WHERE listId = ? AND nextEntityId = 0",
                                        {DatabaseValue(listId)}, last, hasLast);
        rc != result::Ok)
        return rc;
    long long following = 0;
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
        if (const int rc = connection->executeSql(
                "INSERT INTO " + entities(schema) +
                    "(listId, trackId, databaseUuid, nextEntityId, membershipReference) VALUES (?, ?, ?, ?, 0)",
                {DatabaseValue(listId), DatabaseValue(it->value()), DatabaseValue(it->databaseUuid()),
                 DatabaseValue(following)});
            rc != result::Ok)
            return rc;
        following = connection->lastInsertRowId();
    }
    if (hasLast)
        if (const int rc = connection->executeSql("UPDATE " + entities(schema) + "SET nextEntityId = ? WHERE id = ?",
                                                  {DatabaseValue(following), DatabaseValue(last)});
            rc != result::Ok)
            return rc;
    if (const int rc = CraylistsQueries::touch(connection, listId, schema); rc != result::Ok)
        return rc;
    long long parent = 0;
    if (const int rc = CraylistsQueries::parentOf(connection, listId, parent, schema); rc != result::Ok)
        return rc;
    if (parent == 0)
        return result::Ok;
    TrackReferenceSet addedSet(added.begin(), added.end());
    return CraylistEntitiesQueries::addTracksToListAndAncestors(connection, parent, added, addedSet, schema);
}

int removeEntriesFromSubtree(const Connection& connection, const std::string& schema, long long listId,
                             const TrackReferences& tracks)
{
    TrackReferences unique = tracks;
    TrackReferenceSet seen;
    removeDuplicateTrackReferences(unique, seen);
    TrackReferences held;
    if (const int rc = CraylistEntitiesQueries::findExistingTracks(connection, listId, unique, held, schema);
        rc != result::Ok)
        return rc;
    std::vector<long long> subtree;
    if (const int rc = subtreeIds(connection, schema, listId, subtree); rc != result::Ok)
        return rc;
    for (const long long id : subtree)
        for (const auto& track : unique)
            if (const int rc = deleteEntry(connection, schema, id, track); rc != result::Ok)
                return rc;
    long long parent = 0;
    if (const int rc = CraylistsQueries::parentOf(connection, listId, parent, schema); rc != result::Ok)
        return rc;
    if (parent == 0 || held.empty())
        return result::Ok;
    return CraylistEntitiesQueries::removeTracksFromListAndAncestors(connection, parent, held, schema);
}

int ownEntries(const Connection& connection, const std::string& schema, long long listId, const std::string& uuid,
               TrackReferences& out)
{
    out.clear();
    TrackReferences ordered;
    if (const int rc = CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(connection, listId, ordered,
                                                                                     schema, Uuid(uuid));
        rc != result::Ok)
        return rc;
    std::set<std::pair<long long, std::string>> own;
    const int rc = forEachRow(connection,
                              "SELECT trackId, databaseUuid FROM " + entities(schema) +
                                  "WHERE listId = ? AND membershipReference = 0",
                              {DatabaseValue(listId)}, [&](StatementInterface& statement) {
                                  long long id = 0;
                                  std::string text;
                                  int readRc = statement.getInt64(0, id);
                                  if (readRc == result::Ok)
                                      readRc = statement.getString(1, text);
                                  own.emplace(id, text);
                                  return readRc;
                              });
    if (rc != result::Ok)
        return rc;
    for (const auto& track : ordered)
        if (own.count({track.value(), track.databaseUuid()}))
            out.push_back(track);
    return result::Ok;
}

int rechainEntries(const Connection& connection, const std::string& schema, long long listId,
                   const std::vector<long long>& ordered)
{
    std::vector<long long> stored;
    if (const int rc = orderedEntryIds(connection, schema, listId, stored); rc != result::Ok)
        return rc;
    const std::unordered_set<long long> storedSet(stored.begin(), stored.end());
    std::vector<long long> chain;
    std::unordered_set<long long> placed;
    for (const long long id : ordered)
        // An id the list does not hold, or one given twice, would tie the
        // chain into a knot.
        if (storedSet.count(id) && placed.insert(id).second)
            chain.push_back(id);
    for (const long long id : stored)
        if (!placed.count(id))
            chain.push_back(id);
    for (size_t i = 0; i < chain.size(); ++i) {
        const long long next = i + 1 < chain.size() ? chain[i + 1] : 0;
        if (const int rc = connection->executeSql("UPDATE " + entities(schema) +
                                                      "SET nextEntityId = ? WHERE id = ? AND listId = ?",
                                                  {DatabaseValue(next), DatabaseValue(chain[i]), DatabaseValue(listId)});
            rc != result::Ok)
            return rc;
    }
    return result::Ok;
}

int syncAllCraylists(const Connection& connection, const std::vector<std::string>& schemaNames)
{
    if (schemaNames.size() < 2)
        return result::Ok;
    std::optional<Database::Transaction> transaction;
    if (!connection->isInTransaction())
        transaction.emplace(connection);
    const std::string& first = schemaNames.front();
    for (size_t i = 1; i < schemaNames.size(); ++i) {
        const std::string& schema = schemaNames[i];
        for (const std::string& sql :
             {std::string("CREATE TEMP TABLE IF NOT EXISTS PersistedListBackup (path TEXT, PRIMARY KEY(path)) "
                          "WITHOUT ROWID"),
              std::string("DELETE FROM temp.PersistedListBackup"),
              pathsOf(schema) + "INSERT OR IGNORE INTO temp.PersistedListBackup (path) SELECT p.path FROM "
                                "CraylistPaths AS p INNER JOIN " +
                  craylists(schema) + "AS c ON p.id = c.id WHERE c.isPersisted = 1",
              "DELETE FROM " + entities(schema), "DELETE FROM " + craylists(schema),
              "INSERT INTO " + craylists(schema) + "SELECT * FROM " + craylists(first),
              "INSERT INTO " + entities(schema) + "SELECT * FROM " + entities(first),
              pathsOf(schema) + "UPDATE " + craylists(schema) +
                  "SET isPersisted = EXISTS (SELECT 1 FROM CraylistPaths AS p INNER JOIN temp.PersistedListBackup "
                  "AS b ON p.path = b.path WHERE p.id = " +
                  CraylistsQueries::schemaPrefix(schema) + "Craylists.id)"}) {
            if (const int rc = connection->executeSql(sql, {}); rc != result::Ok)
                return rc;
        }
    }
    if (transaction)
        transaction->commit();
    return result::Ok;
}
} // namespace craylistjobs
