// Statement helpers of the list classes: cached statements run with bound
// values. SQL texts are the classes' own; outside values are always bound.
#pragma once

#include "Librarian/Librarian.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace librarian::listsql
{
// Selects the List columns in the order List::assignFromRow reads them; the
// caller adds its joins and conditions.
inline const std::string kSelectList =
    "SELECT id, type, title, path, isFolder, trackCount, ordering, isExplicitlyExported FROM List ";

// Notifications of a writer inside a transaction wait for its commit under
// this key; 0 tells them at once.
inline int64_t deferralKey(DatabaseConnectionInterface& connection)
{
    return connection.isInTransaction() ? reinterpret_cast<int64_t>(&connection) : 0;
}

// Tells the record when the connection's transaction commits (at once outside
// one); a rollback drops it. The notifier is held weakly: a library gone by
// then tells nobody.
template <class Record>
void notifyAfterCommit(Librarian& librarian, DatabaseConnectionInterface& connection, Record record)
{
    std::weak_ptr<kiv::Notifier> notifier = librarian.notifier();
    librarian.deferNotification(deferralKey(connection), [notifier, record = std::move(record)] {
        if (const auto live = notifier.lock())
            live->notify(record);
    });
}

inline int execute(DatabaseConnectionInterface& connection, const std::string& key, int number,
                   const std::string& sql, const std::vector<DatabaseValue>& values)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, key, number, sql, statement); rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    return statement->executeWithValues(values);
}

// Calls `row` for every result row until it returns non-zero; 0 after the last row.
inline int forEachRow(DatabaseConnectionInterface& connection, const std::string& key, int number,
                      const std::string& sql, const std::vector<DatabaseValue>& values,
                      const std::function<int(StatementInterface&)>& row)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, key, number, sql, statement); rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues(values); rc != result::Ok)
        return rc;
    int rc = result::Ok;
    while ((rc = statement->executeForNextResult()) == result::Ok)
        if (const int stop = row(*statement); stop != result::Ok)
            return stop;
    return rc == result::NoRow ? result::Ok : rc;
}

// Calls `read` for the first result row only; 9 when there is none.
inline int forFirstRow(DatabaseConnectionInterface& connection, const std::string& key, int number,
                       const std::string& sql, const std::vector<DatabaseValue>& values,
                       const std::function<int(StatementInterface&)>& read)
{
    bool found = false;
    const int rc = forEachRow(connection, key, number, sql, values, [&](StatementInterface& statement) {
        found = true;
        const int rowRc = read(statement);
        return rowRc == result::Ok ? result::NoRow : rowRc;
    });
    if (rc == result::NoRow && found)
        return result::Ok;
    return rc == result::Ok ? result::NoRow : rc;
}

inline int selectInt64(DatabaseConnectionInterface& connection, const std::string& key, int number,
                       const std::string& sql, const std::vector<DatabaseValue>& values, long long& out)
{
    return forFirstRow(connection, key, number, sql, values,
                       [&](StatementInterface& statement) { return statement.getInt64(0, out); });
}
} // namespace librarian::listsql
