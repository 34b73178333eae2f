#pragma once

#include "Librarian/src/Database/DatabaseValue.h"
#include "Librarian/src/Database/DatabaseVersion.h"
#include "Librarian/src/LoggingObject.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace librarian
{
class Database;
class DatabaseAlterationHelperInterface;
class Librarian;
class StatementInterface;

class DatabaseConnectionBase : public LoggingObject
{
public:
    using LoggingObject::LoggingObject;
    ~DatabaseConnectionBase() override = default;
};

enum SchemaType
{
    MetadataSchema = 0,
    PerformanceSchema = 1
};

// What the library asks of one connection to one database file. Results are
// library codes (0 success); operations that need the SQLite handle answer
// 100 on a connection that is not open.
class DatabaseConnectionInterface : public DatabaseConnectionBase
{
public:
    using DatabaseConnectionBase::DatabaseConnectionBase;
    ~DatabaseConnectionInterface() override = default;

    virtual bool wasReleased() = 0;
    virtual void releaseDatabaseConnection() = 0;
    virtual int interrupt() = 0;
    virtual int isAlive() = 0;
    virtual DatabaseConnectionInterface* findByType(const std::type_info& type) = 0;
    virtual int prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out) = 0;
    virtual bool tableExists(const std::string& name) = 0;
    virtual bool viewExists(const std::string& name) = 0;
    virtual bool tableOrViewExists(const std::string& name) = 0;
    virtual bool triggerExists(const std::string& name) = 0;
    virtual int executeSql(const std::string& sql, const std::vector<DatabaseValue>& values) = 0;
    virtual long long lastInsertRowId() = 0;
    virtual int lastInsertRowIdInto(DatabaseValue& value) = 0;
    virtual std::string databasePath() = 0;
    virtual std::shared_ptr<Database> database() = 0;
    virtual std::shared_ptr<Librarian> librarian() = 0;
    virtual int schemaType() = 0;
    virtual bool isTemporary() = 0;
    virtual std::string identifierQuote() = 0;
    virtual std::string identifierOpenBracket() = 0;
    virtual std::string identifierCloseBracket() = 0;
    virtual std::string escapeForLike(const std::string& text, char& escape) = 0;
    virtual std::shared_ptr<StatementInterface> cacheStatement(const std::string& key, int id,
                                                               const std::shared_ptr<StatementInterface>& statement) = 0;
    virtual std::shared_ptr<StatementInterface> cachedStatement(const std::string& key, int id) = 0;
    virtual int beginTransaction() = 0;
    virtual int commitTransaction() = 0;
    virtual int rollbackTransaction() = 0;
    virtual bool isInTransaction() = 0;
    virtual std::string dateFormat() = 0;
    virtual std::string dateSortFormat() = 0;
    virtual std::string dateTimeFormat() = 0;
    virtual std::string dateTimeSortFormat() = 0;
    virtual std::string sortableDateExpressionStart() = 0;
    virtual std::string unixTimeExpressionEnd() = 0;
    virtual std::string sortableDateTimeExpressionStart() = 0;
    virtual std::string unixTimeExpressionEnd2() = 0;
    virtual void setDatabaseUuid(const std::string& uuid) = 0;
    virtual std::string databaseUuid() = 0;
    virtual int writeDatabaseVersion(const DatabaseVersion& version) = 0;
    virtual DatabaseVersion readDatabaseVersion() = 0;
    virtual void markVacuumPending() = 0;
    virtual int vacuumIfPending() = 0;
    virtual int vacuum() = 0;
    virtual int clearContents() = 0;
    virtual std::string displayDateExpression(const std::string& expression) = 0;
    virtual std::string displayDateTimeExpression(const std::string& expression) = 0;
    virtual int formatDateTime(unsigned int unixTime, std::string& out) = 0;
    // The object through which migration steps change the schema; it must not
    // outlive this connection.
    virtual std::shared_ptr<DatabaseAlterationHelperInterface> createAlterationHelper() = 0;
    virtual std::string likeWildcard() = 0;
    virtual std::shared_ptr<DatabaseConnectionInterface> sharedFromThis() = 0;
    virtual int checkIntegrity() = 0;
    virtual int changeCount(int& out) = 0;
    virtual std::string concatExpression(const std::vector<std::string>& parts, bool quote) = 0;
};

using DatabaseConnectionPtr = std::shared_ptr<DatabaseConnectionInterface>;

// A statement from the connection's cache, prepared and cached on first use.
int cachedOrPrepared(DatabaseConnectionInterface& connection, const std::string& key, int number,
                     const std::string& sql, std::shared_ptr<StatementInterface>& out);
} // namespace librarian
