#pragma once

#include "Librarian/src/Database/ConnectionPool.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Interruptor.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace librarian
{
class Database;
class DatabaseConnectionSqlite;
class StatementInterface;

// One attached database of a multiple-database connection; the main one has
// the empty alias.
struct AttachedDatabaseEntry
{
    std::weak_ptr<Database> database;
    int schemaType = 0;
    std::string alias;
};

// One SQLite connection that sees the databases of several drives: the first
// is opened as main, every further one attached as "db1", "db2", ...
class MultipleDatabaseConnectionInterface : public DatabaseConnectionBase
{
public:
    using DatabaseConnectionBase::DatabaseConnectionBase;

    virtual bool wasReleased() = 0;
    virtual void releaseDatabaseConnection() = 0;
    virtual int interrupt() = 0;
    virtual int isAlive() = 0;
    virtual MultipleDatabaseConnectionInterface* findByType(const std::type_info& type) = 0;
    virtual void attachDatabase(const std::shared_ptr<Database>& database, int schemaType) = 0;
    virtual void detachDatabase(const std::shared_ptr<Database>& database) = 0;
    virtual AttachedDatabaseEntry attachedEntry(size_t index) = 0;
    virtual std::vector<AttachedDatabaseEntry> attachedEntries() = 0;
    virtual size_t attachedCount() = 0;
    virtual std::shared_ptr<DatabaseConnectionInterface> mainConnection() = 0;
    virtual int schemaType() = 0;
    virtual int prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out) = 0;
    // The attached databases' own connections of the calling thread, for the
    // databases whose type shares a bit with the mask (all with 0).
    virtual std::vector<std::shared_ptr<DatabaseConnectionInterface>> attachedConnections(int typeMask);

    // The attached databases that still exist, in attach order (empty where gone).
    std::vector<std::shared_ptr<Database>> attachedDatabases();
};

class MultipleDatabaseConnectionSqlite : public MultipleDatabaseConnectionInterface
{
public:
    MultipleDatabaseConnectionSqlite(LoggerFunction logger, std::string namePrefix, int schemaType);

    bool wasReleased() override;
    void releaseDatabaseConnection() override;
    int interrupt() override;
    int isAlive() override;
    MultipleDatabaseConnectionInterface* findByType(const std::type_info& type) override;
    // Throws librarian::exception: 19 no database, 46/47 the database has no
    // connection of the schema, 81 unknown schema, 17 no main connection, or
    // SQLite's failure of the ATTACH.
    void attachDatabase(const std::shared_ptr<Database>& database, int schemaType) override;
    void detachDatabase(const std::shared_ptr<Database>& database) override;
    AttachedDatabaseEntry attachedEntry(size_t index) override;
    std::vector<AttachedDatabaseEntry> attachedEntries() override;
    size_t attachedCount() override;
    std::shared_ptr<DatabaseConnectionInterface> mainConnection() override;
    int schemaType() override { return m_schemaType; }
    int prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out) override;

private:
    int m_schemaType;
    std::shared_ptr<DatabaseConnectionSqlite> m_main;
    std::vector<AttachedDatabaseEntry> m_entries;
    int m_aliasCounter = 1;
    std::mutex m_mutex;
};

// Runs one statement with the values bound at 1..n; throws the first failure.
int executeStatementWithValues(StatementInterface& statement, const std::vector<DatabaseValue>& values);

// Forwards every operation to a multiple-database connection it does not own.
class BaseMultipleConnectionDecorator : public MultipleDatabaseConnectionInterface
{
public:
    explicit BaseMultipleConnectionDecorator(MultipleDatabaseConnectionInterface* connection)
        : MultipleDatabaseConnectionInterface(connection->loggerFunction(), connection->namePrefix())
        , m_connection(connection)
    {
    }
    MultipleDatabaseConnectionInterface* decorated() const { return m_connection; }

    bool wasReleased() override { return m_connection->wasReleased(); }
    void releaseDatabaseConnection() override { m_connection->releaseDatabaseConnection(); }
    int interrupt() override { return m_connection->interrupt(); }
    int isAlive() override { return m_connection->isAlive(); }
    MultipleDatabaseConnectionInterface* findByType(const std::type_info& type) override
    {
        return typeid(*this) == type ? this : m_connection->findByType(type);
    }
    void attachDatabase(const std::shared_ptr<Database>& database, int schemaType) override
    {
        m_connection->attachDatabase(database, schemaType);
    }
    void detachDatabase(const std::shared_ptr<Database>& database) override { m_connection->detachDatabase(database); }
    AttachedDatabaseEntry attachedEntry(size_t index) override { return m_connection->attachedEntry(index); }
    std::vector<AttachedDatabaseEntry> attachedEntries() override { return m_connection->attachedEntries(); }
    size_t attachedCount() override { return m_connection->attachedCount(); }
    std::shared_ptr<DatabaseConnectionInterface> mainConnection() override { return m_connection->mainConnection(); }
    int schemaType() override { return m_connection->schemaType(); }
    int prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out) override
    {
        return m_connection->prepare(sql, out);
    }
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> attachedConnections(int typeMask) override
    {
        return m_connection->attachedConnections(typeMask);
    }

protected:
    MultipleDatabaseConnectionInterface* m_connection;
};

// Connections that see every database the Librarian added to the pool. The
// limit counts attached database files: at most 100 across the pool's
// connections.
class MultipleDatabaseConnectionPool : public ConnectionPoolBase<MultipleDatabaseConnectionInterface>
{
public:
    static constexpr size_t maxAttachedDatabases = 100;

    MultipleDatabaseConnectionPool(LoggerFunction logger, int schemaType);

    void addDatabase(const std::shared_ptr<Database>& database);
    // Takes a database out of use: leased connections are closed (they retire
    // when returned), free ones detach it.
    void removeDatabase(const std::shared_ptr<Database>& database);

protected:
    std::shared_ptr<MultipleDatabaseConnectionInterface> createConnection(std::unique_lock<std::mutex>& lock) override;
    void prepareConnection(std::shared_ptr<MultipleDatabaseConnectionInterface>& connection,
                           std::unique_lock<std::mutex>& lock) override;

private:
    std::vector<std::shared_ptr<Database>> collectDatabases(size_t offset);
    std::vector<std::shared_ptr<Database>> collectDatabasesExcept(const std::shared_ptr<Database>& excluded);

    int m_schemaType;
    std::vector<std::weak_ptr<Database>> m_databases;
};

// The lease of a multiple-database connection.
class UniqueMultipleConnection : public BaseMultipleConnectionDecorator
{
public:
    explicit UniqueMultipleConnection(const std::shared_ptr<MultipleDatabaseConnectionPool>& pool);
    ~UniqueMultipleConnection() override;
    UniqueMultipleConnection(const UniqueMultipleConnection&) = delete;
    UniqueMultipleConnection& operator=(const UniqueMultipleConnection&) = delete;

    // Read through the forwarded entries, not forwarded itself.
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> attachedConnections(int typeMask) override
    {
        return MultipleDatabaseConnectionInterface::attachedConnections(typeMask);
    }

private:
    UniqueMultipleConnection(const std::shared_ptr<MultipleDatabaseConnectionPool>& pool,
                             std::shared_ptr<MultipleDatabaseConnectionInterface> connection);
    static std::shared_ptr<MultipleDatabaseConnectionInterface> acquireFrom(
        const std::shared_ptr<MultipleDatabaseConnectionPool>& pool);

    std::weak_ptr<MultipleDatabaseConnectionPool> m_pool;
    std::shared_ptr<MultipleDatabaseConnectionInterface> m_owned;
};

// A multiple-database connection bound to an interruptor: its statements and
// the connections it hands out are bound to the same one.
class InterruptableMultipleConnection : public BaseMultipleConnectionDecorator
{
public:
    InterruptableMultipleConnection(std::shared_ptr<MultipleDatabaseConnectionInterface> connection,
                                    std::shared_ptr<DatabaseInterruptorPrivate> interruptor);
    ~InterruptableMultipleConnection() override;

    static std::shared_ptr<MultipleDatabaseConnectionInterface> bindInterruptor(
        const std::shared_ptr<MultipleDatabaseConnectionInterface>& connection, const DatabaseInterruptor& interruptor);

    const std::shared_ptr<DatabaseInterruptorPrivate>& interruptor() const { return m_interruptor; }

    MultipleDatabaseConnectionInterface* findByType(const std::type_info& type) override
    {
        return typeid(*this) == type ? this : m_connection->findByType(type);
    }
    int prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out) override;
    std::shared_ptr<DatabaseConnectionInterface> mainConnection() override;
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> attachedConnections(int typeMask) override;

private:
    std::shared_ptr<MultipleDatabaseConnectionInterface> m_shared;
    std::shared_ptr<DatabaseInterruptorPrivate> m_interruptor;
    // What the interruptor stops: the main connection, on whose handle every
    // statement of this connection runs.
    std::shared_ptr<DatabaseConnectionInterface> m_registered;
};
} // namespace librarian
