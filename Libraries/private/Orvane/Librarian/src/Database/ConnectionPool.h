#pragma once

#include "Librarian/src/Database/ConnectionDecorator.h"
#include "Librarian/src/ResultCodes.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace librarian
{
class Database;

// Open connections handed out as leases. The free list is a stack (the
// connection returned last is reused first); when createConnection makes no
// more, acquirers wait for a returned one. T is the connection interface.
template <typename T>
class ConnectionPoolBase : public LoggingObject
{
public:
    explicit ConnectionPoolBase(LoggerFunction logger)
        : LoggingObject(std::move(logger), std::string())
    {
    }
    ~ConnectionPoolBase() override = default;
    ConnectionPoolBase(const ConnectionPoolBase&) = delete;
    ConnectionPoolBase& operator=(const ConnectionPoolBase&) = delete;

    // Blocks until a connection is free or can be made; throws
    // librarian::exception 114 on a disposed pool.
    std::shared_ptr<T> acquire()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_disposed)
            throw exception(result::PoolDisposed, "pool is disposed");
        for (;;) {
            if (!m_free.empty()) {
                auto connection = std::move(m_free.back());
                m_free.pop_back();
                prepareConnection(connection, lock);
                if (!lock.owns_lock())
                    throwCheckFailure("lock", "Invariant failed", kSource, 71);
                if (m_disposed)
                    throw exception(result::PoolDisposed, "pool is disposed");
                m_leased.push_back(connection.get());
                return connection;
            }
            auto connection = createConnection(lock);
            if (!lock.owns_lock())
                throwCheckFailure("lock", "Invariant failed", kSource, 83);
            if (m_disposed)
                throw exception(result::PoolDisposed, "pool is disposed");
            if (connection) {
                m_leased.push_back(connection.get());
                return connection;
            }
            m_available.wait(lock);
            if (m_disposed)
                throw exception(result::PoolDisposed, "pool is disposed");
        }
    }

    // Takes a connection back from a lease; keeps it for reuse only when it is
    // still open, stops whatever it still runs and answers its liveness query.
    // A connection the pool no longer lists is retired.
    void release(std::shared_ptr<T>& connection)
    {
        if (!connection)
            throwCheckFailure("connection", "Precondition failed", kSource, 25);
        const bool healthy = !connection->wasReleased() && connection->interrupt() == result::Ok
            && connection->isAlive() == result::Ok;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto leased = std::find(m_leased.begin(), m_leased.end(), connection.get());
        if (leased == m_leased.end()) {
            m_retired.push_back(std::move(connection));
            return;
        }
        m_leased.erase(leased);
        if (healthy && !m_disposed)
            m_free.push_back(std::move(connection));
        m_available.notify_one();
    }

    // Final: wakes every waiter, closes leased connections (their leases keep
    // them) and drops the pool's own.
    void dispose()
    {
        std::vector<std::shared_ptr<T>> free;
        std::vector<T*> leased;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_disposed)
                return;
            m_disposed = true;
            free.swap(m_free);
            leased.swap(m_leased);
            m_available.notify_all();
        }
        for (T* connection : leased)
            connection->releaseDatabaseConnection();
        free.clear();
        std::vector<std::shared_ptr<T>> retired;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            retired.swap(m_retired);
            m_available.notify_all();
        }
    }

    bool isDisposed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_disposed;
    }
    size_t freeCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_free.size();
    }
    size_t leasedCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_leased.size();
    }

protected:
    // Called with the lock held; may release it meanwhile but returns with it
    // held. Nothing when the pool is at its limit.
    virtual std::shared_ptr<T> createConnection(std::unique_lock<std::mutex>& lock) = 0;
    // Brings a free connection up to date before it is leased (same lock rules).
    virtual void prepareConnection(std::shared_ptr<T>& connection, std::unique_lock<std::mutex>& lock) {}

    static constexpr const char* kSource = "Libraries/private/Orvane/Librarian/src/Database/ConnectionPoolBase";

    bool m_disposed = false;
    std::vector<std::shared_ptr<T>> m_free;
    std::vector<std::shared_ptr<T>> m_retired;
    std::vector<T*> m_leased;
    std::mutex m_mutex;
    std::condition_variable m_available;
};

// Connections to one database file; at most maxConnections at once.
class DatabaseConnectionPool : public ConnectionPoolBase<DatabaseConnectionInterface>
{
public:
    static constexpr size_t maxConnections = 100;

    DatabaseConnectionPool(LoggerFunction logger, Database* database, int schemaType);

    // The file name of a database type and schema ("m.db", "p.db", ...).
    static std::string fileName(int databaseType, int schemaType);

protected:
    std::shared_ptr<DatabaseConnectionInterface> createConnection(std::unique_lock<std::mutex>& lock) override;

private:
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
