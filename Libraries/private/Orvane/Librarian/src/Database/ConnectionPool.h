#pragma once

#include "Librarian/src/Database/ConnectionDecorator.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace librarian
{
class Database;

// Open connections to one database file, handed out as leases. The free list
// is a stack (the connection returned last is reused first); at most
// maxConnections exist at once and further acquirers wait.
class DatabaseConnectionPool : public LoggingObject, public std::enable_shared_from_this<DatabaseConnectionPool>
{
public:
    static constexpr size_t maxConnections = 100;

    DatabaseConnectionPool(LoggerFunction logger, Database* database, int schemaType);
    ~DatabaseConnectionPool() override;
    DatabaseConnectionPool(const DatabaseConnectionPool&) = delete;
    DatabaseConnectionPool& operator=(const DatabaseConnectionPool&) = delete;

    // Marks the pool disposed, wakes every waiter and closes every connection;
    // later acquires throw librarian::exception 114.
    void dispose();
    bool isDisposed();

    // Takes a connection back from a lease; keeps it for reuse only when it is
    // still open, stops whatever it still runs and answers "SELECT 1".
    void release(std::shared_ptr<DatabaseConnectionInterface>& connection);

    // Blocks until a connection is free or can be made.
    std::shared_ptr<DatabaseConnectionInterface> acquire();

    // The file name of a database type and schema ("m.db", "p.db", ...).
    static std::string fileName(int databaseType, int schemaType);

    size_t freeCount();
    size_t leasedCount();

protected:
    virtual std::shared_ptr<DatabaseConnectionInterface> createConnection(std::unique_lock<std::mutex>& lock);

private:
    bool m_disposed = false;
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> m_free;
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> m_retired;
    std::vector<DatabaseConnectionInterface*> m_leased;
    std::mutex m_mutex;
    std::condition_variable m_available;
    Database* m_database;
    int m_schemaType;
};

// A lease: the full connection interface over a pooled connection, which goes
// back to its pool (or is closed, when unhealthy or the pool is gone) when the
// lease is destroyed.
class UniqueConnection : public BaseConnectionDecorator
{
public:
    // Throws librarian::exception 114 for a null or disposed pool.
    explicit UniqueConnection(const std::shared_ptr<DatabaseConnectionPool>& pool);
    ~UniqueConnection() override;
    UniqueConnection(const UniqueConnection&) = delete;
    UniqueConnection& operator=(const UniqueConnection&) = delete;

private:
    UniqueConnection(const std::shared_ptr<DatabaseConnectionPool>& pool,
                     std::shared_ptr<DatabaseConnectionInterface> connection);
    static std::shared_ptr<DatabaseConnectionInterface> acquireFrom(const std::shared_ptr<DatabaseConnectionPool>& pool);

    std::weak_ptr<DatabaseConnectionPool> m_pool;
    std::shared_ptr<DatabaseConnectionInterface> m_owned;
};
} // namespace librarian
