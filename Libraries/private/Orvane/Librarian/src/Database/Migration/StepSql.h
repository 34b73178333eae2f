// Statement helpers of the schema steps. Every text is the steps' own; values
// from the files are always bound.
#pragma once

#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Database/DatabaseAlterationHelper.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Lists/ListSql.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace librarian::stepsql
{
// One-off statements of a step sit in the connection's cache under their own
// text, apart from every row class's entries.
inline constexpr int kStepStatement = 200;

// The largest list type the List tables of these versions know (types 1 to 5).
inline constexpr int kLastListType = 5;
// Phases that report their progress in eighths.
inline constexpr float kEighth = 0.125f;

// Calls `row` for each result row until it returns non-zero; 0 after the last.
inline int forEachRow(DatabaseConnectionInterface& connection, const std::string& sql,
                      const std::vector<DatabaseValue>& values, const std::function<int(StatementInterface&)>& row)
{
    return listsql::forEachRow(connection, sql, kStepStatement, sql, values, row);
}

// Calls `read` for the first result row only; 9 when there is none.
inline int forFirstRow(DatabaseConnectionInterface& connection, const std::string& sql,
                       const std::vector<DatabaseValue>& values, const std::function<int(StatementInterface&)>& read)
{
    return listsql::forFirstRow(connection, sql, kStepStatement, sql, values, read);
}

inline int selectInt64(DatabaseConnectionInterface& connection, const std::string& sql, long long& out)
{
    return listsql::selectInt64(connection, sql, kStepStatement, sql, {}, out);
}

// Column 0 of every row as a 64-bit number, in row order; a row whose value
// is no number is passed over. The statement is cached under (key, number).
inline int collectInt64s(DatabaseConnectionInterface& connection, const std::string& key, int number,
                         const std::string& sql, std::vector<long long>& out)
{
    return listsql::forEachRow(connection, key, number, sql, {}, [&](StatementInterface& statement) {
        long long value = 0;
        if (statement.getInt64(0, value) == result::Ok)
            out.push_back(value);
        return result::Ok;
    });
}

// Runs the statements in order; the first failing code, or 0.
inline int runAll(DatabaseConnectionInterface& connection, std::initializer_list<std::string> statements)
{
    for (const std::string& sql : statements)
        if (const int rc = connection.executeSql(sql, {}); rc != result::Ok)
            return rc;
    return result::Ok;
}

// The connection's alteration helper with its column test; empty once the
// connection's interruptor has fired.
inline std::shared_ptr<DatabaseAlterationHelperSqlite> alterationHelper(DatabaseConnectionInterface& connection)
{
    return std::dynamic_pointer_cast<DatabaseAlterationHelperSqlite>(connection.createAlterationHelper());
}

// The statements of a group of the new file's schema, each made to create
// its object only where missing; `includeCrates` false leaves out those of
// the crate entries.
inline int runSchemaGroup(DatabaseConnectionInterface& connection, MetadataStatements group, bool includeCrates)
{
    for (std::string statement : metadataStatements(group)) {
        if (!includeCrates && statement.find("CrateTrackList") != std::string::npos)
            continue;
        for (const char* kind : {"CREATE VIEW ", "CREATE TRIGGER "})
            if (statement.rfind(kind, 0) == 0 && statement.rfind(std::string(kind) + "IF NOT EXISTS ", 0) != 0)
                statement.insert(std::string(kind).size(), "IF NOT EXISTS ");
        if (const int rc = connection.executeSql(statement, {}); rc != result::Ok)
            return rc;
    }
    return result::Ok;
}

// A phase on a connection; `missing` when there is none.
inline int on(const std::shared_ptr<DatabaseConnectionInterface>& connection, int missing,
              const std::function<int(DatabaseConnectionInterface&)>& work)
{
    return connection ? work(*connection) : missing;
}

// A phase through the connection's alteration helper; 29 when the
// connection gives none (its interruptor has fired).
inline int withHelper(DatabaseConnectionInterface& connection,
                      const std::function<int(DatabaseAlterationHelperSqlite&)>& alteration)
{
    const auto helper = alterationHelper(connection);
    return helper ? alteration(*helper) : result::Interrupted;
}

// A step that adds a column answers this when its file gives no connection.
inline constexpr int kColumnStepWithoutConnection = 83;

// The performance file's flag columns are declared as a new file declares
// them; the rows there read false.
inline int addPerformanceFlag(DatabaseConnectionInterface& performance, const std::string& column)
{
    const auto helper = stepsql::alterationHelper(performance);
    if (!helper)
        return kColumnStepWithoutConnection;
    bool exists = false;
    if (const int rc = helper->columnExists("PerformanceData", column, exists); rc != result::Ok || exists)
        return rc;
    if (const int rc = helper->addTypedColumn("PerformanceData", column, DatabaseValueType::Bool); rc != result::Ok)
        return rc;
    return performance.executeSql("UPDATE PerformanceData SET " + column + " = 0", {});
}
} // namespace librarian::stepsql
