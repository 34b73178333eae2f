#include "Librarian/src/Crates/CraylistsQueries.h"

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/SqlNames.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <unordered_map>

namespace librarian
{
namespace
{
// Statement cache numbers of the crate-list statements on Craylists.
constexpr int kTouchCraylistStatement = 70;
constexpr int kChildRowsStatement = 72;
constexpr int kSetParentStatement = 77;
constexpr int kParentOfStatement = 79;
constexpr int kSetNextStatement = 80;
constexpr int kNextOfStatement = 87;
constexpr int kPreviousOfStatement = 89;

// One cached statement per schema: the schema name is part of the key.
std::string craylistsStatementKey(const std::string& schemaName)
{
    return schemaName + CraylistsMappingClass::tableName();
}

std::string craylistsTableText(const std::string& schemaName)
{
    return CraylistsQueries::schemaPrefix(schemaName) + CraylistsMappingClass::tableName() + " ";
}

int selectCraylistId(DatabaseConnectionInterface& connection, const std::string& schemaName, int number,
                     const std::string& sql, long long bound, long long& out)
{
    out = 0;
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, craylistsStatementKey(schemaName), number, sql, statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues({DatabaseValue(bound)}); rc != result::Ok)
        return rc;
    const int rc = statement->executeForNextResult();
    if (rc == result::NoRow)
        return craylistresult::NoSuchRow;
    if (rc != result::Ok)
        return rc;
    return statement->getInt64(0, out);
}

int runCraylistUpdate(DatabaseConnectionInterface& connection, const std::string& schemaName, int number,
                      const std::string& sql, const std::vector<DatabaseValue>& values)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, craylistsStatementKey(schemaName), number, sql, statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues(values); rc != result::Ok)
        return rc;
    return statement->execute();
}

// The rows in chain order, or an empty list when they are not one whole
// chain: exactly one last row, exactly one first row, every next naming a
// sibling, no row met twice and none left out.
std::vector<std::shared_ptr<CraylistsMappingClass>> chainOrder(
    const std::vector<std::shared_ptr<CraylistsMappingClass>>& rows)
{
    std::unordered_map<long long, size_t> byId;
    for (size_t i = 0; i < rows.size(); ++i)
        byId.emplace(rows[i]->id.value(), i);
    std::vector<bool> named(rows.size(), false);
    size_t lastCount = 0;
    for (const auto& row : rows) {
        const long long next = row->nextCraylistId.value();
        if (next == 0) {
            ++lastCount;
            continue;
        }
        const auto it = byId.find(next);
        if (it == byId.end() || named[it->second])
            return {};
        named[it->second] = true;
    }
    if (lastCount != 1)
        return {};
    size_t first = rows.size();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (named[i])
            continue;
        if (first != rows.size())
            return {};
        first = i;
    }
    if (first == rows.size())
        return {};
    std::vector<std::shared_ptr<CraylistsMappingClass>> ordered;
    std::vector<bool> visited(rows.size(), false);
    for (size_t at = first;;) {
        if (visited[at])
            return {};
        visited[at] = true;
        ordered.push_back(rows[at]);
        const long long next = rows[at]->nextCraylistId.value();
        if (next == 0)
            break;
        at = byId.at(next);
    }
    if (ordered.size() != rows.size())
        return {};
    return ordered;
}
} // namespace

std::string CraylistsQueries::schemaPrefix(const std::string& schemaName)
{
    return schemaName.empty() ? std::string() : quotedIdentifier(schemaName) + ".";
}

int CraylistsQueries::parentOf(const Connection& connection, long long listId, long long& parentId,
                               const std::string& schemaName)
{
    parentId = 0;
    if (!connection)
        return craylistresult::NoConnection;
    return selectCraylistId(*connection, schemaName, kParentOfStatement,
                            "SELECT parentCraylistId FROM " + craylistsTableText(schemaName) + "WHERE id = ?", listId,
                            parentId);
}

int CraylistsQueries::nextOf(const Connection& connection, long long listId, long long& nextId,
                             const std::string& schemaName)
{
    nextId = 0;
    if (!connection)
        return craylistresult::NoConnection;
    return selectCraylistId(*connection, schemaName, kNextOfStatement,
                            "SELECT nextCraylistId FROM " + craylistsTableText(schemaName) + "WHERE id = ?", listId,
                            nextId);
}

int CraylistsQueries::previousOf(const Connection& connection, long long listId, long long& previousId,
                                 const std::string& schemaName)
{
    previousId = 0;
    if (!connection)
        return craylistresult::NoConnection;
    return selectCraylistId(*connection, schemaName, kPreviousOfStatement,
                            "SELECT id FROM " + craylistsTableText(schemaName) + "WHERE nextCraylistId = ?", listId,
                            previousId);
}

int CraylistsQueries::setNext(const Connection& connection, long long listId, long long nextId,
                              const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    return runCraylistUpdate(*connection, schemaName, kSetNextStatement,
                             "UPDATE " + craylistsTableText(schemaName) + "SET nextCraylistId = ? WHERE id = ?",
                             {DatabaseValue(nextId), DatabaseValue(listId)});
}

int CraylistsQueries::setParent(const Connection& connection, long long listId, long long parentId,
                                const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    return runCraylistUpdate(*connection, schemaName, kSetParentStatement,
                             "UPDATE " + craylistsTableText(schemaName) + "SET parentCraylistId  = ? WHERE id = ? ",
                             {DatabaseValue(parentId), DatabaseValue(listId)});
}

int CraylistsQueries::touch(const Connection& connection, long long listId, const std::string& schemaName)
{
    if (!connection)
        return craylistresult::NoConnection;
    return runCraylistUpdate(*connection, schemaName, kTouchCraylistStatement,
                             "UPDATE " + craylistsTableText(schemaName) +
                                 "SET lastEditTime = datetime('now') WHERE id = ? ",
                             {DatabaseValue(listId)});
}

std::optional<long long> CraylistsQueries::findSiblingWithSameTitle(const Connection& connection, long long parentId,
                                                                    long long listId,
                                                                    const std::vector<AbstractValue*>& conditions,
                                                                    const std::string& schemaName)
{
    if (!connection)
        throw exception(craylistresult::NoConnection, "No connection to look for a crate list's title");
    const std::string table = craylistsTableText(schemaName);
    std::string sql = "SELECT id FROM " + table + "WHERE parentCraylistId = ? AND title = ( SELECT title FROM " +
        table + "WHERE id = ? ) ";
    std::vector<DatabaseValue> values{DatabaseValue(parentId), DatabaseValue(listId)};
    for (AbstractValue* condition : conditions) {
        sql += " AND " + quotedIdentifier(condition->columnName()) + " = ? ";
        values.push_back(condition->toDatabaseValue());
    }
    // The conditions vary from call to call: not worth a cache entry.
    const std::shared_ptr<StatementInterface> statement = throwOnConnectionError(*connection, sql);
    StatementLock lock(*statement);
    int rc = statement->bindValues(values);
    if (rc == result::Ok)
        rc = statement->executeForNextResult();
    if (rc == result::NoRow)
        return std::nullopt;
    long long id = 0;
    if (rc == result::Ok)
        rc = statement->getInt64(0, id);
    if (rc == result::NullValue)
        return std::nullopt;
    if (rc != result::Ok)
        throw exception(rc, "Failed to look for a crate list of the same title");
    return id;
}

int CraylistsQueries::findOrderedChildRows(const Connection& connection, long long parentId,
                                           std::vector<std::shared_ptr<CraylistsMappingClass>>& out,
                                           const std::string& schemaName)
{
    out.clear();
    if (!connection)
        return craylistresult::NoConnection;
    std::string names;
    {
        CraylistsMappingClass layout;
        for (AbstractValue* column : layout.columns())
            names += (names.empty() ? "" : ", ") + column->columnName();
    }
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(*connection, craylistsStatementKey(schemaName), kChildRowsStatement,
                                        "SELECT " + names + " FROM " + craylistsTableText(schemaName) +
                                            "WHERE parentCraylistId = ?",
                                        statement);
        rc != result::Ok)
        return rc;
    const std::shared_ptr<Database> database = connection->database();
    std::vector<std::shared_ptr<CraylistsMappingClass>> rows;
    {
        StatementLock lock(*statement);
        if (const int rc = statement->bindValues({DatabaseValue(parentId)}); rc != result::Ok)
            return rc;
        int rc = result::Ok;
        while ((rc = statement->executeForNextResult()) == result::Ok) {
            auto row = std::make_shared<CraylistsMappingClass>();
            const auto columns = row->columns();
            for (size_t i = 0; i < columns.size(); ++i) {
                DatabaseValue read;
                if (const int readRc = statement->getValue(columns[i]->valueType(), static_cast<int>(i), read);
                    readRc != result::Ok)
                    return readRc;
                // A value of another kind (lastEditTime holds datetime text)
                // is not a reason to lose the row.
                columns[i]->fromDatabaseValue(read);
                columns[i]->clearChanged();
            }
            row->database = database;
            rows.push_back(std::move(row));
        }
        if (rc != result::NoRow)
            return rc;
    }
    out = chainOrder(rows);
    if (out.size() != rows.size()) {
        out.clear();
        return craylistresult::BrokenChain;
    }
    return result::Ok;
}
} // namespace librarian
