#include "Librarian/src/Database/ConnectionPool.h"

#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnectionSqlite.h"
#include "Librarian/src/ResultCodes.h"

#include <algorithm>

namespace librarian
{
namespace
{
const char* const kPoolSource = "Libraries/private/Orvane/Librarian/src/Database/DatabaseConnectionPool";
}

DatabaseConnectionPool::DatabaseConnectionPool(LoggerFunction logger, Database* database, int schemaType)
    : ConnectionPoolBase(std::move(logger))
    , m_database(database)
    , m_schemaType(schemaType)
{
}

std::string DatabaseConnectionPool::fileName(int databaseType, int schemaType)
{
    static const struct
    {
        int type;
        const char* metadata;
        const char* performance;
    } names[] = {{1, "m.db", "p.db"},     {2, "fsm.db", "fsp.db"}, {4, "itm.db", "itp.db"}, {8, "sm.db", "sp.db"},
                 {16, "trm.db", "trp.db"}, {32, "stm.db", "stp.db"}, {64, "rbm.db", "rbp.db"}};
    const auto found =
        std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return n.type == databaseType; });
    if (found == std::end(names))
        throwCheckFailure("false", "Programming error", kPoolSource, 80, "Unsupported database type");
    if (schemaType != MetadataSchema && schemaType != PerformanceSchema)
        throwCheckFailure("false", "Programming error", kPoolSource, 99, "Unsupported schema type");
    return schemaType == MetadataSchema ? found->metadata : found->performance;
}

std::shared_ptr<DatabaseConnectionInterface> DatabaseConnectionPool::createConnection(
    std::unique_lock<std::mutex>& lock)
{
    if (!lock.owns_lock())
        throwCheckFailure("lock", "Precondition failed", kPoolSource, 25);
    if (m_free.size() + m_leased.size() >= maxConnections)
        return nullptr;
    const std::string path = m_database->folderPath() + "/" + fileName(m_database->databaseType(), m_schemaType);
    std::shared_ptr<Database> database = m_database->shared_from_this();
    return std::make_shared<DatabaseConnectionSqlite>(loggerFunction(), m_schemaType, path, database, false);
}

std::shared_ptr<DatabaseConnectionInterface> UniqueConnection::acquireFrom(
    const std::shared_ptr<DatabaseConnectionPool>& pool)
{
    if (!pool)
        throw exception(result::PoolDisposed, "pool is nullptr");
    return pool->acquire();
}

UniqueConnection::UniqueConnection(const std::shared_ptr<DatabaseConnectionPool>& pool)
    : UniqueConnection(pool, acquireFrom(pool))
{
}

UniqueConnection::UniqueConnection(const std::shared_ptr<DatabaseConnectionPool>& pool,
                                   std::shared_ptr<DatabaseConnectionInterface> connection)
    : BaseConnectionDecorator(connection.get())
    , m_pool(pool)
    , m_owned(std::move(connection))
{
}

UniqueConnection::~UniqueConnection()
{
    if (const auto pool = m_pool.lock())
        pool->release(m_owned);
}
} // namespace librarian
