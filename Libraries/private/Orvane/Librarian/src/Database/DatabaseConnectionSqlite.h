#pragma once

#include "Librarian/src/Database/DatabaseConnection.h"

#include <map>
#include <mutex>
#include <utility>

struct sqlite3;

namespace librarian
{
// The library's connection to one SQLite database file of a drive.
class DatabaseConnectionSqlite : public DatabaseConnectionInterface,
                                 public std::enable_shared_from_this<DatabaseConnectionSqlite>
{
public:
    // Opens at once; a file that cannot be opened or set up throws
    // librarian::exception (it is never replaced by some other database).
    DatabaseConnectionSqlite(LoggerFunction logger, int schemaType, const std::string& path,
                             std::shared_ptr<Database> database, bool temporary);
    ~DatabaseConnectionSqlite() override;
    DatabaseConnectionSqlite(const DatabaseConnectionSqlite&) = delete;
    DatabaseConnectionSqlite& operator=(const DatabaseConnectionSqlite&) = delete;

    bool wasReleased() override;
    void releaseDatabaseConnection() override;
    int interrupt() override;
    int isAlive() override;
    DatabaseConnectionInterface* findByType(const std::type_info& type) override;
    int prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out) override;
    bool tableExists(const std::string& name) override;
    bool viewExists(const std::string& name) override;
    bool tableOrViewExists(const std::string& name) override;
    bool triggerExists(const std::string& name) override;
    int executeSql(const std::string& sql, const std::vector<DatabaseValue>& values) override;
    long long lastInsertRowId() override;
    int lastInsertRowIdInto(DatabaseValue& value) override;
    std::string databasePath() override;
    std::shared_ptr<Database> database() override;
    std::shared_ptr<Librarian> librarian() override;
    int schemaType() override;
    bool isTemporary() override;
    std::string identifierQuote() override;
    std::string identifierOpenBracket() override;
    std::string identifierCloseBracket() override;
    std::string escapeForLike(const std::string& text, char& escape) override;
    std::shared_ptr<StatementInterface> cacheStatement(const std::string& key, int id,
                                                       const std::shared_ptr<StatementInterface>& statement) override;
    std::shared_ptr<StatementInterface> cachedStatement(const std::string& key, int id) override;
    int beginTransaction() override;
    int commitTransaction() override;
    int rollbackTransaction() override;
    bool isInTransaction() override;
    std::string dateFormat() override;
    std::string dateSortFormat() override;
    std::string dateTimeFormat() override;
    std::string dateTimeSortFormat() override;
    std::string sortableDateExpressionStart() override;
    std::string unixTimeExpressionEnd() override;
    std::string sortableDateTimeExpressionStart() override;
    std::string unixTimeExpressionEnd2() override;
    void setDatabaseUuid(const std::string& uuid) override;
    std::string databaseUuid() override;
    int writeDatabaseVersion(const DatabaseVersion& version) override;
    DatabaseVersion readDatabaseVersion() override;
    void markVacuumPending() override;
    int vacuumIfPending() override;
    int vacuum() override;
    int clearContents() override;
    std::string displayDateExpression(const std::string& expression) override;
    std::string displayDateTimeExpression(const std::string& expression) override;
    int formatDateTime(unsigned int unixTime, std::string& out) override;
    std::shared_ptr<DatabaseAlterationHelperInterface> createAlterationHelper() override;
    std::string likeWildcard() override;
    std::shared_ptr<DatabaseConnectionInterface> sharedFromThis() override;
    int checkIntegrity() override;
    int changeCount(int& out) override;
    std::string concatExpression(const std::vector<std::string>& parts, bool quote) override;

    int getJournalMode(std::string& out);
    // The SQLite handle, for code that measures or extends the connection
    // (benchmarks against the raw API, test functions); null when closed.
    sqlite3* nativeHandle() const { return m_handle; }
    int setJournalMode(const std::string& mode);

    // Waits for a locked database: sleeps longer with each call for the same
    // lock and gives up on the 601st (about 55 s in all).
    static int busyHandler(void* connection, int calls);

private:
    void openDatabaseConnection(int schemaType, const std::string& path, bool temporary);
    void createSchema(Librarian& librarian);
    int runTransactionStatement(int id, const char* sql);
    bool existsQuery(const char* sql, const std::string& name);
    int countSchemaObjects(long long& count);
    void endTransactionState();

    sqlite3* m_handle = nullptr;
    bool m_open = false;
    std::mutex m_connectionMutex;
    std::mutex m_stateMutex;
    bool m_inTransaction = false;
    std::string m_path;
    int m_schemaType;
    std::weak_ptr<Database> m_database;
    bool m_temporary;
    std::map<std::pair<std::string, int>, std::shared_ptr<StatementInterface>> m_statementCache;
    std::mutex m_statementCacheMutex;
    std::string m_databaseUuid;
    bool m_vacuumPending = false;
    sqlite3* m_integrityHandle = nullptr;
    std::string m_vfsName;
};
} // namespace librarian
