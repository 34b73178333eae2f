// Crate lists as rows of a tree: creating, copying, hiding and removing them,
// their children in list order and their paths.
#include "Librarian/src/Crates/CraylistEntitiesQueries.h"
#include "Librarian/src/Crates/CraylistsQueries.h"

#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <map>
#include <optional>
#include <sstream>

namespace librarian
{
namespace
{
constexpr int kOrderedChildrenStatement = 71;
constexpr int kDeleteCraylistStatement = 75;
// The next id of a list that is not yet (or no longer) in its chain.
constexpr long long kDetachedNextId = -1;

std::string craylistsTableName(const std::string& schemaName)
{
    return CraylistsQueries::schemaPrefix(schemaName) + CraylistsMappingClass::tableName();
}

// A list row read by position; a value of another kind (lastEditTime holds
// the text of datetime('now')) leaves the member as it was.
int readCraylistRow(StatementInterface& statement, CraylistsMappingClass& row)
{
    const auto columns = row.columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        DatabaseValue read;
        const int rc = statement.getValue(columns[i]->valueType(), static_cast<int>(i), read);
        if (rc != result::Ok && rc != result::NullValue && rc != result::WrongValueType)
            return rc;
        if (rc == result::Ok)
            columns[i]->fromDatabaseValue(read);
        columns[i]->clearChanged();
    }
    return result::Ok;
}

std::string craylistColumnNames()
{
    CraylistsMappingClass layout;
    std::string names;
    for (AbstractValue* column : layout.columns())
        names += (names.empty() ? "t." : ", t.") + column->columnName();
    return names;
}

// Titles of a path "A;B;" in order; empty parts are dropped.
std::vector<std::string> splitCratePath(const std::string& path)
{
    std::vector<std::string> names;
    std::string current;
    for (const char c : path) {
        if (c == ';') {
            if (!current.empty())
                names.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        names.push_back(std::move(current));
    return names;
}
} // namespace

int CraylistsQueries::orderChildCraylists(const Connection& connection, long long parentId,
                                          std::vector<std::shared_ptr<CraylistsMappingClass>>& out,
                                          const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    std::vector<std::shared_ptr<CraylistsMappingClass>> rows;
    {
        std::shared_ptr<StatementInterface> statement;
        if (const int rc = connection->prepare("SELECT " + craylistColumnNames() + " FROM " +
                                                   craylistsTableName(schemaName) + " as t WHERE parentCraylistId = ?",
                                               statement);
            rc != result::Ok)
            return rc;
        StatementLock lock(*statement);
        if (const int rc = statement->bindValues({DatabaseValue(parentId)}); rc != result::Ok)
            return rc;
        int rc = result::Ok;
        while ((rc = statement->executeForNextResult()) == result::Ok) {
            auto row = std::make_shared<CraylistsMappingClass>();
            if (const int readRc = readCraylistRow(*statement, *row); readRc != result::Ok)
                return readRc;
            rows.push_back(std::move(row));
        }
        if (rc != result::NoRow)
            return rc;
    }
    const std::shared_ptr<Database> database = connection->database();
    for (const auto& row : rows)
        row->database = database;
    if (rows.size() <= 1) {
        out = rows;
        return result::Ok;
    }
    // Walked back from the last child through the rows that name it.
    std::vector<std::shared_ptr<CraylistsMappingClass>> ordered;
    std::map<long long, std::shared_ptr<CraylistsMappingClass>> linkingTo;
    bool broken = false;
    long long current = 0;
    for (const auto& row : rows) {
        if (row->nextCraylistId.value() == 0) {
            if (!ordered.empty())
                broken = true;
            else {
                ordered.push_back(row);
                current = row->id.value();
            }
        } else {
            linkingTo[row->nextCraylistId.value()] = row;
        }
    }
    if (broken || ordered.empty()) {
        out = rows;
        return craylistresult::BrokenChain;
    }
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto it = linkingTo.find(current);
        if (it == linkingTo.end() || it->second->id.value() == current) {
            out = rows;
            return craylistresult::BrokenChain;
        }
        ordered.push_back(it->second);
        current = it->second->id.value();
        // Each row is placed once: a loop among the rows cannot pass for n.
        linkingTo.erase(it);
    }
    out.assign(ordered.rbegin(), ordered.rend());
    return result::Ok;
}

std::vector<std::optional<long long>> CraylistsQueries::readOptionalIds(StatementInterface& statement,
                                                                        const std::vector<DatabaseValue>& values)
{
    StatementLock lock(statement);
    if (const int rc = statement.bindValues(values); rc != result::Ok)
        throw exception(rc, "Failed to bind the values of a crate list query");
    std::vector<std::optional<long long>> ids;
    int rc = result::Ok;
    while ((rc = statement.executeForNextResult()) == result::Ok) {
        long long id = 0;
        const int readRc = statement.getInt64(0, id);
        if (readRc == result::NullValue)
            ids.emplace_back();
        else if (readRc != result::Ok)
            throw exception(readRc, "Failed to read a crate list id");
        else
            ids.emplace_back(id);
    }
    if (rc != result::NoRow)
        throw exception(rc, "Failed to read crate list ids");
    return ids;
}

std::vector<long long> CraylistsQueries::SQL_SELECT_findOrderedChildren(const Connection& connection,
                                                                        long long parentId,
                                                                        const std::string& schemaName)
{
    if (!connection)
        throw exception(craylistresult::NoConnection, "No connection to read child crate lists");
    std::ostringstream sql;
    writeOrderedListSelect(sql, craylistsTableName(schemaName), "id", "nextCraylistId", {"id"}, "parentCraylistId",
                           false, "");
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = prepareCachedStatement(*connection, CraylistsMappingClass::tableName() + schemaName,
                                              kOrderedChildrenStatement, statement,
                                              [&](std::ostream& out) { out << sql.str(); });
        rc != result::Ok)
        throw exception(rc, "Failed to prepare the child crate list query");
    std::vector<long long> children;
    for (const auto& id : readOptionalIds(*statement, {DatabaseValue(parentId)}))
        if (id)
            children.push_back(*id);
    return children;
}

int CraylistsQueries::SQL_INSERT_craylist(const Connection& connection, const std::string& title, long long parentId,
                                          bool isPersisted, const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    const std::string table = craylistsTableName(schemaName);
    std::shared_ptr<StatementInterface> statement = throwOnConnectionError(
        *connection, "INSERT INTO " + table + " (id, title, parentCraylistId, nextCraylistId, isPersisted)" +
                         "VALUES ( (SELECT MAX(id) + 1 FROM " + table + "), ? , ? , ?, ? ) ");
    StatementLock lock(*statement);
    return statement->executeWithValues(
        {DatabaseValue(title), DatabaseValue(parentId), DatabaseValue(0LL), DatabaseValue(isPersisted)});
}

int CraylistsQueries::insertCraylistAt(const Connection& connection, const std::string& title, long long referenceId,
                                       InsertLocation location, long long& newId)
{
    if (!connection)
        return craylistresult::NoConnection;
    std::optional<Database::Transaction> transaction;
    if (!connection->isInTransaction())
        transaction.emplace(connection);
    if (location != InsertLocation::Before && location != InsertLocation::Into && location != InsertLocation::After)
        return craylistresult::BadInsertLocation;
    long long parent = referenceId;
    if (location != InsertLocation::Into)
        if (const int rc = parentOf(connection, referenceId, parent, ""); rc != result::Ok)
            return rc;
    // The list that will lead to the new one, and the one the new one leads to.
    long long previous = 0;
    long long next = 0;
    switch (location) {
    case InsertLocation::Into: {
        std::vector<std::shared_ptr<CraylistsMappingClass>> children;
        if (const int rc = orderChildCraylists(connection, parent, children, ""); rc != result::Ok)
            return rc;
        if (!children.empty())
            previous = children.back()->id.value();
        break;
    }
    case InsertLocation::After:
        previous = referenceId;
        if (const int rc = nextOf(connection, referenceId, next, ""); rc != result::Ok)
            return rc;
        break;
    case InsertLocation::Before:
        next = referenceId;
        if (const int rc = previousOf(connection, referenceId, previous, "");
            rc != result::Ok && rc != craylistresult::NoSuchRow)
            return rc;
        break;
    }
    CraylistsMappingClass row;
    row.title.set(title);
    row.parentCraylistId.set(parent);
    row.isPersisted.set(true);
    // No two siblings may name the same next list: the new one is written
    // detached and takes its place once its predecessor leads to it.
    row.nextCraylistId.set(kDetachedNextId);
    if (const int rc = row.insert(*connection); rc != result::Ok)
        return rc;
    newId = connection->lastInsertRowId();
    if (previous != 0)
        if (const int rc = setNext(connection, previous, newId, ""); rc != result::Ok)
            return rc;
    if (const int rc = setNext(connection, newId, next, ""); rc != result::Ok)
        return rc;
    if (transaction)
        transaction->commit();
    return result::Ok;
}

int CraylistsQueries::appendCraylist(const Connection& connection, const std::string& title, long long parentId,
                                     bool isPersisted, const std::string& schemaName, long long& newId)
{
    if (!connection)
        return craylistresult::NoConnection;
    std::vector<std::shared_ptr<CraylistsMappingClass>> siblings;
    if (const int rc = orderChildCraylists(connection, parentId, siblings, schemaName); rc != result::Ok)
        return rc;
    const std::string table = craylistsTableName(schemaName);
    std::shared_ptr<StatementInterface> statement = throwOnConnectionError(
        *connection, "INSERT INTO " + table + " (id, title, parentCraylistId, nextCraylistId, isPersisted)" +
                         "VALUES ( (SELECT MAX(id) + 1 FROM " + table + "), ? , ? , ?, ? ) ");
    {
        StatementLock lock(*statement);
        if (const int rc = statement->executeWithValues({DatabaseValue(title), DatabaseValue(parentId),
                                                         DatabaseValue(kDetachedNextId), DatabaseValue(isPersisted)});
            rc != result::Ok)
            return rc;
    }
    newId = connection->lastInsertRowId();
    if (!siblings.empty())
        if (const int rc = setNext(connection, siblings.back()->id.value(), newId, schemaName); rc != result::Ok)
            return rc;
    return setNext(connection, newId, 0, schemaName);
}

long long CraylistsQueries::SQL_INSERT_copyCraylist(const Connection& connection, long long sourceId,
                                                    long long parentId, long long nextId, bool isPersisted,
                                                    const std::string& schemaName)
{
    if (!connection)
        throw exception(craylistresult::NoConnection, "No connection to copy a crate list");
    const std::string table = craylistsTableName(schemaName);
    std::shared_ptr<StatementInterface> statement = throwOnConnectionError(
        *connection, "INSERT INTO " + table +
                         " \n(title, parentCraylistId, isPersisted, nextCraylistId) \nSELECT title, ? as "
                         "parentCraylistId, ? as isPersisted, ? as nextCraylistId \nFROM " +
                         table + " \nWHERE id = ? ");
    executeStatementWithValues(*statement, {DatabaseValue(parentId), DatabaseValue(isPersisted),
                                            DatabaseValue(nextId), DatabaseValue(sourceId)});
    // An id that names no list copies nothing; the last insert row id would
    // then be some earlier row's.
    long long copied = 0;
    auto changes = throwOnConnectionError(*connection, "SELECT changes()");
    StatementLock lock(*changes);
    if (changes->executeForNextResult() != result::Ok || changes->getInt64(0, copied) != result::Ok || copied != 1)
        throw exception(craylistresult::NoSuchRow,
                        "Failed to copy craylist [" + std::to_string(sourceId) + "]: no such craylist");
    return connection->lastInsertRowId();
}

int CraylistsQueries::SQL_UPDATE_setPersisted(const Connection& connection, long long listId, bool isPersisted,
                                              const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    std::shared_ptr<StatementInterface> statement = throwOnConnectionError(
        *connection, "UPDATE " + craylistsTableName(schemaName) + " SET isPersisted = ? WHERE id = ? ");
    StatementLock lock(*statement);
    return statement->executeWithValues({DatabaseValue(isPersisted), DatabaseValue(listId)});
}

int CraylistsQueries::SQL_DELETE_craylist(const Connection& connection, long long listId,
                                          const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    if (!connection->database())
        return craylistresult::NoDatabase;
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(*connection, CraylistsMappingClass::tableName() + schemaName,
                                        kDeleteCraylistStatement,
                                        "DELETE FROM " + craylistsTableName(schemaName) + " WHERE id = ?", statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    const int rc = statement->executeWithValues({DatabaseValue(listId)});
    if (rc == result::Ok)
        connection->markVacuumPending();
    return rc;
}

std::optional<long long> CraylistsQueries::findUnpersistedNamesake(const Connection& connection, long long parentId,
                                                                   long long listId, const std::string& schemaName)
{
    CraylistsMappingClass condition;
    condition.isPersisted.set(false);
    return findSiblingWithSameTitle(connection, parentId, listId, {&condition.isPersisted}, schemaName);
}

int CraylistsQueries::removeCraylist(const Connection& connection, long long listId, const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    long long parent = 0;
    if (const int rc = parentOf(connection, listId, parent, schemaName); rc != result::Ok)
        return rc;
    // Everything the list holds includes what its descendants hold: letting
    // it go releases exactly what the list gave its ancestors.
    TrackReferences tracks;
    if (const int rc = CraylistEntitiesQueries::SQL_SELECT_returnTracksForList(connection, listId, tracks, schemaName);
        rc != result::Ok)
        return rc;
    if (const int rc = CraylistEntitiesQueries::removeTracksFromCraylist(connection, listId, tracks, schemaName);
        rc != result::Ok)
        return rc;
    long long next = 0;
    if (const int rc = nextOf(connection, listId, next, schemaName); rc != result::Ok)
        return rc;
    long long previous = 0;
    if (const int rc = previousOf(connection, listId, previous, schemaName);
        rc != result::Ok && rc != craylistresult::NoSuchRow)
        return rc;
    const std::string table = craylistsTableName(schemaName);
    // The subtree goes with one statement; the entries go with their lists.
    if (const int rc = connection->executeSql("WITH RECURSIVE Subtree(id) AS (SELECT ? UNION ALL SELECT c.id FROM " +
                                                  table + " c INNER JOIN Subtree s ON c.parentCraylistId = s.id) "
                                                          "DELETE FROM " +
                                                  table + " WHERE id IN (SELECT id FROM Subtree)",
                                              {DatabaseValue(listId)});
        rc != result::Ok)
        return rc;
    if (previous != 0)
        if (const int rc = setNext(connection, previous, next, schemaName); rc != result::Ok)
            return rc;
    if (parent != 0)
        return touch(connection, parent, schemaName);
    return result::Ok;
}

int CraylistsQueries::SQL_SELECT_findIdByPath(const Connection& connection, const std::string& schemaName,
                                              const std::string& path, long long& id)
{
    if (!connection)
        return craylistresult::NoConnection;
    std::shared_ptr<StatementInterface> statement =
        throwOnConnectionError(*connection, "SELECT id FROM " + craylistsTableName(schemaName) + "Path WHERE path = ?");
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues({DatabaseValue(path)}); rc != result::Ok)
        return rc;
    const int rc = statement->executeForNextResult();
    if (rc != result::Ok)
        return rc;
    return statement->getInt64(0, id);
}

int CraylistsQueries::createCraylistPath(const Connection& connection, const std::string& schemaName,
                                         const std::string& path, long long& id)
{
    if (!connection)
        return craylistresult::NoConnection;
    const std::vector<std::string> names = splitCratePath(path);
    if (names.empty())
        return craylistresult::EmptyPath;
    long long parent = 0;
    if (names.size() > 1) {
        std::string parentPath;
        for (size_t i = 0; i + 1 < names.size(); ++i)
            parentPath += names[i] + ";";
        int rc = SQL_SELECT_findIdByPath(connection, schemaName, parentPath, parent);
        if (rc == result::NoRow)
            rc = createCraylistPath(connection, schemaName, parentPath, parent);
        if (rc != result::Ok)
            return rc;
    }
    return appendCraylist(connection, names.back(), parent, false, "", id);
}
} // namespace librarian
