#pragma once

#include "Librarian/src/Database/DatabaseValue.h"
#include "Librarian/src/LoggingObject.h"

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace librarian
{
class Database;
class DatabaseConnectionInterface;

class DatabaseValueVisitor
{
public:
    virtual ~DatabaseValueVisitor() = default;
    virtual int visit(const DatabaseValue& value) = 0;
};

// One SQL statement of the library. Results are library codes (0 success).
// Callers that share a statement (the connection's statement cache) hold it
// through lock()/unlock(); unlock() also rewinds it and clears its bindings.
class StatementInterface
{
public:
    virtual ~StatementInterface() = default;

    virtual int bindValue(const DatabaseValue& value, int position) = 0;
    virtual int bindValues(const std::vector<DatabaseValue>& values) = 0;
    virtual int execute() = 0;
    virtual int executeForNextResult() = 0;
    virtual int executeWithValues(const std::vector<DatabaseValue>& values) = 0;
    virtual int clearBindings() = 0;
    virtual int getValue(DatabaseValueType type, int column, DatabaseValue& value) = 0;
    virtual int getInt(int column, int& out) = 0;
    virtual int getInt64(int column, long long& out) = 0;
    virtual int getString(int column, std::string& out) = 0;
    virtual int getDouble(int column, double& out) = 0;
    virtual int getFloat(int column, float& out) = 0;
    virtual int getBool(int column, bool& out) = 0;
    virtual int getBlob(int column, BlobData& out) = 0;
    virtual int visitValue(DatabaseValueType type, int column, DatabaseValueVisitor& visitor) = 0;
    virtual int reset() = 0;
    virtual void lock() = 0;
    virtual int unlock() = 0;
    virtual bool try_lock() = 0;
    virtual StatementInterface* findByType(const std::type_info& type) = 0;
};

// (schema type, Database) of each database a statement was prepared over; used
// to find the database to report when SQLite says a file is corrupt.
using StatementDatabases = std::vector<std::pair<int, std::weak_ptr<Database>>>;

class StatementSqlite : public LoggingObject, public StatementInterface
{
public:
    StatementSqlite(LoggerFunction logger, sqlite3* handle, StatementDatabases databases);
    ~StatementSqlite() override;
    StatementSqlite(const StatementSqlite&) = delete;
    StatementSqlite& operator=(const StatementSqlite&) = delete;

    // Prepares the SQL on the handle, retrying a busy database for about a
    // second; throws librarian::exception 3 on failure.
    void initialize(DatabaseConnectionInterface& connection, const std::string& sql);

    int bindValue(const DatabaseValue& value, int position) override;
    int bindValues(const std::vector<DatabaseValue>& values) override;
    int execute() override;
    int executeForNextResult() override;
    int executeWithValues(const std::vector<DatabaseValue>& values) override;
    int clearBindings() override;
    int getValue(DatabaseValueType type, int column, DatabaseValue& value) override;
    int getInt(int column, int& out) override;
    int getInt64(int column, long long& out) override;
    int getString(int column, std::string& out) override;
    int getDouble(int column, double& out) override;
    int getFloat(int column, float& out) override;
    int getBool(int column, bool& out) override;
    int getBlob(int column, BlobData& out) override;
    int visitValue(DatabaseValueType type, int column, DatabaseValueVisitor& visitor) override;
    int reset() override;
    void lock() override;
    int unlock() override;
    bool try_lock() override;
    StatementInterface* findByType(const std::type_info& type) override;

    void writeStatusReport(std::ostream& out) const;
    const std::string& sql() const { return m_sql; }
    const StatementDatabases& databases() const { return m_databases; }
    bool hasStatementHandle() const { return m_statement != nullptr; }

private:
    sqlite3_value* columnValue(int column, int& rc);

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
    bool m_hasRow = false;
    std::mutex m_mutex;
    StatementDatabases m_databases;
    std::string m_sql;
    std::string m_mainDatabasePath;
};

// SQLite's symbolic name of a result code ("SQLITE_IOERR_ACCESS"); an extended
// code without a name of its own is named after its primary code.
std::string sqliteCodeName(int code);

// Prepares through the connection; a non-zero result is thrown.
std::shared_ptr<StatementInterface> throwOnConnectionError(DatabaseConnectionInterface& connection,
                                                           const std::string& sql);
// The statement cached under (key, id), prepared and cached on first use.
std::shared_ptr<StatementInterface> prepareStatementOrThrow(DatabaseConnectionInterface& connection,
                                                            const std::string& key, int id, const std::string& sql);

// Holds a shared statement for one use and gives it back rewound.
class StatementLock
{
public:
    explicit StatementLock(StatementInterface& statement)
        : m_statement(statement)
    {
        m_statement.lock();
    }
    ~StatementLock() { m_statement.unlock(); }
    StatementLock(const StatementLock&) = delete;
    StatementLock& operator=(const StatementLock&) = delete;

private:
    StatementInterface& m_statement;
};
} // namespace librarian
