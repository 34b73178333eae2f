#include "Librarian/src/Database/MultipleDatabaseConnection.h"

#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnectionSqlite.h"
#include "Librarian/src/Database/Statement.h"

namespace librarian
{
namespace
{
const char* const kMultipleSource = "Libraries/private/Orvane/Librarian/src/Database/MultipleDatabaseConnectionPool";

std::shared_ptr<DatabaseConnectionInterface> ownConnection(Database& database, int schemaType)
{
    return schemaType == MetadataSchema ? database.getMetaDataConnection() : database.getPerformanceConnection();
}
} // namespace

int executeStatementWithValues(StatementInterface& statement, const std::vector<DatabaseValue>& values)
{
    StatementLock lock(statement);
    for (size_t i = 0; i < values.size(); ++i)
        if (const int rc = statement.bindValue(values[i], static_cast<int>(i) + 1); rc != result::Ok)
            throw exception(rc, std::string());
    if (const int rc = statement.execute(); rc != result::Ok)
        throw exception(rc, std::string());
    return result::Ok;
}

std::vector<std::shared_ptr<DatabaseConnectionInterface>> MultipleDatabaseConnectionInterface::attachedConnections(
    int typeMask)
{
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> out;
    for (const auto& entry : attachedEntries()) {
        const auto database = entry.database.lock();
        if (!database || (typeMask != 0 && (typeMask & database->databaseType()) == 0))
            continue;
        if (entry.schemaType != MetadataSchema && entry.schemaType != PerformanceSchema)
            continue;
        if (auto connection = ownConnection(*database, entry.schemaType))
            out.push_back(std::move(connection));
    }
    return out;
}

std::vector<std::shared_ptr<Database>> MultipleDatabaseConnectionInterface::attachedDatabases()
{
    std::vector<std::shared_ptr<Database>> out;
    for (const auto& entry : attachedEntries())
        out.push_back(entry.database.lock());
    return out;
}

MultipleDatabaseConnectionSqlite::MultipleDatabaseConnectionSqlite(LoggerFunction logger, std::string namePrefix,
                                                                   int schemaType)
    : MultipleDatabaseConnectionInterface(std::move(logger), std::move(namePrefix))
    , m_schemaType(schemaType)
{
}

bool MultipleDatabaseConnectionSqlite::wasReleased()
{
    return !m_main || m_main->wasReleased();
}

void MultipleDatabaseConnectionSqlite::releaseDatabaseConnection()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }
    if (!m_main)
        return;
    m_main->releaseDatabaseConnection();
    if (!wasReleased())
        throwCheckFailure("wasReleased()", "Postcondition failed",
                          "Libraries/private/Orvane/Librarian/src/Database/MultipleDatabaseConnectionSqlite", 256);
}

int MultipleDatabaseConnectionSqlite::interrupt() { return m_main ? m_main->interrupt() : result::Ok; }
int MultipleDatabaseConnectionSqlite::isAlive() { return m_main ? m_main->isAlive() : result::NotOpen; }

MultipleDatabaseConnectionInterface* MultipleDatabaseConnectionSqlite::findByType(const std::type_info& type)
{
    return typeid(*this) == type ? this : nullptr;
}

void MultipleDatabaseConnectionSqlite::attachDatabase(const std::shared_ptr<Database>& database, int schemaType)
{
    if (!database)
        throw exception(19, "Incompatible database for attach");
    if (schemaType != MetadataSchema && schemaType != PerformanceSchema)
        throw exception(result::UnknownSchemaType, "Unknown database schema type");
    const auto own = ownConnection(*database, schemaType);
    if (!own) {
        if (schemaType == MetadataSchema)
            throw exception(46, "Database has no metadata database connection");
        throw exception(47, "Database has no performance database connection");
    }
    if (!m_main) {
        m_main = std::make_shared<DatabaseConnectionSqlite>(loggerFunction(), own->schemaType(), own->databasePath(),
                                                            own->database(), own->isTemporary());
        if (m_main->wasReleased()) {
            m_main.reset();
            throw exception(17, "Failed to create unified database connection");
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({database, schemaType, std::string()});
        return;
    }
    // The alias is ours; the path comes from the drive and is bound.
    const std::string alias = "db" + std::to_string(m_aliasCounter++);
    executeStatementWithValues(*throwOnConnectionError(*m_main, "ATTACH DATABASE ? AS " + alias),
                               {own->databasePath()});
    executeStatementWithValues(*throwOnConnectionError(*m_main, "PRAGMA " + alias + ".journal_mode = PERSIST"), {});
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back({database, schemaType, alias});
}

void MultipleDatabaseConnectionSqlite::detachDatabase(const std::shared_ptr<Database>& database)
{
    std::string alias;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const AttachedDatabaseEntry& entry) {
            return !entry.database.owner_before(database) && !database.owner_before(entry.database);
        });
        if (found == m_entries.end() || found->alias.empty())
            return;
        alias = found->alias;
        m_entries.erase(found);
    }
    auto statement = throwOnConnectionError(*m_main, "DETACH DATABASE ?");
    auto detach = [&] {
        StatementLock lock(*statement);
        const int rc = statement->bindValue(alias, 1);
        return rc == result::Ok ? statement->execute() : rc;
    };
    if (detach() == result::Busy) {
        m_main->interrupt();
        if (const int rc = detach(); rc != result::Ok)
            warning(*this) << rc << " error while detaching " << (database ? database->folderPath() : std::string());
    }
}

AttachedDatabaseEntry MultipleDatabaseConnectionSqlite::attachedEntry(size_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_entries.size() ? m_entries[index] : AttachedDatabaseEntry();
}

std::vector<AttachedDatabaseEntry> MultipleDatabaseConnectionSqlite::attachedEntries()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

size_t MultipleDatabaseConnectionSqlite::attachedCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

std::shared_ptr<DatabaseConnectionInterface> MultipleDatabaseConnectionSqlite::mainConnection() { return m_main; }

int MultipleDatabaseConnectionSqlite::prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out)
{
    try {
        StatementDatabases databases;
        for (const auto& connection : attachedConnections(0))
            databases.emplace_back(connection->schemaType(), connection->database());
        if (!m_main || m_main->wasReleased() || databases.empty())
            return result::NoDatabaseToPrepareOn;
        auto statement = std::make_shared<StatementSqlite>(loggerFunction(), m_main->nativeHandle(),
                                                           std::move(databases));
        statement->initialize(*m_main, sql);
        out = std::move(statement);
        return result::Ok;
    } catch (const exception& e) {
        return e.code;
    } catch (...) {
        return result::PrepareFailed;
    }
}

MultipleDatabaseConnectionPool::MultipleDatabaseConnectionPool(LoggerFunction logger, int schemaType)
    : ConnectionPoolBase(std::move(logger))
    , m_schemaType(schemaType)
{
}

std::vector<std::shared_ptr<Database>> MultipleDatabaseConnectionPool::collectDatabases(size_t offset)
{
    if (offset > m_databases.size())
        throwCheckFailure("_databases.size() >= offset", "Precondition failed", kMultipleSource, 94);
    std::vector<std::shared_ptr<Database>> out;
    for (size_t i = offset; i < m_databases.size(); ++i)
        if (auto database = m_databases[i].lock())
            out.push_back(std::move(database));
    return out;
}

std::vector<std::shared_ptr<Database>> MultipleDatabaseConnectionPool::collectDatabasesExcept(
    const std::shared_ptr<Database>& excluded)
{
    std::vector<std::shared_ptr<Database>> out;
    for (const auto& weak : m_databases)
        if (auto database = weak.lock(); database && database != excluded)
            out.push_back(std::move(database));
    return out;
}

void MultipleDatabaseConnectionPool::addDatabase(const std::shared_ptr<Database>& database)
{
    if (!database)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_disposed)
        return;
    const bool known = std::any_of(m_databases.begin(), m_databases.end(), [&](const std::weak_ptr<Database>& weak) {
        return !weak.owner_before(database) && !database.owner_before(weak);
    });
    if (!known)
        m_databases.push_back(database);
}

void MultipleDatabaseConnectionPool::removeDatabase(const std::shared_ptr<Database>& database)
{
    std::vector<std::shared_ptr<Database>> remaining;
    std::vector<std::shared_ptr<MultipleDatabaseConnectionInterface>> free;
    std::vector<MultipleDatabaseConnectionInterface*> leased;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_disposed)
            return;
        remaining = collectDatabasesExcept(database);
        m_databases.assign(remaining.begin(), remaining.end());
        free.swap(m_free);
        leased.swap(m_leased);
    }
    for (auto* connection : leased)
        connection->releaseDatabaseConnection();
    for (const auto& connection : free) {
        const auto attached = connection->attachedDatabases();
        for (size_t i = 0; i < attached.size(); ++i)
            if (attached[i] && (i >= remaining.size() || attached[i] != remaining[i]))
                connection->detachDatabase(attached[i]);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free = std::move(free);
}

std::shared_ptr<MultipleDatabaseConnectionInterface> MultipleDatabaseConnectionPool::createConnection(
    std::unique_lock<std::mutex>& lock)
{
    if (!lock.owns_lock())
        throwCheckFailure("lock", "Precondition failed", kMultipleSource, 127);
    size_t attached = 0;
    for (const auto& connection : m_free)
        attached += connection->attachedCount();
    for (auto* connection : m_leased)
        attached += connection->attachedCount();
    if (attached >= maxAttachedDatabases)
        return nullptr;
    const auto databases = collectDatabases(0);
    lock.unlock();
    struct Relock
    {
        std::unique_lock<std::mutex>& lock;
        ~Relock() { lock.lock(); }
    } relock{lock};
    if (databases.empty())
        throw exception(result::NoDatabaseToPrepareOn, std::string());
    auto connection = std::make_shared<MultipleDatabaseConnectionSqlite>(loggerFunction(), std::string(), m_schemaType);
    for (const auto& database : databases)
        connection->attachDatabase(database, m_schemaType);
    return connection;
}

void MultipleDatabaseConnectionPool::prepareConnection(
    std::shared_ptr<MultipleDatabaseConnectionInterface>& connection, std::unique_lock<std::mutex>& lock)
{
    if (!lock.owns_lock())
        throwCheckFailure("lock", "Precondition failed", kMultipleSource, 159);
    if (m_databases.empty())
        throw exception(result::NoDatabaseToPrepareOn, std::string());
    const size_t attached = connection->attachedDatabases().size();
    if (attached == m_databases.size())
        return;
    const auto added = collectDatabases(attached);
    lock.unlock();
    struct Relock
    {
        std::unique_lock<std::mutex>& lock;
        ~Relock() { lock.lock(); }
    } relock{lock};
    for (const auto& database : added)
        connection->attachDatabase(database, m_schemaType);
}

std::shared_ptr<MultipleDatabaseConnectionInterface> UniqueMultipleConnection::acquireFrom(
    const std::shared_ptr<MultipleDatabaseConnectionPool>& pool)
{
    if (!pool)
        throw exception(result::PoolDisposed, "pool is nullptr");
    return pool->acquire();
}

UniqueMultipleConnection::UniqueMultipleConnection(const std::shared_ptr<MultipleDatabaseConnectionPool>& pool)
    : UniqueMultipleConnection(pool, acquireFrom(pool))
{
}

UniqueMultipleConnection::UniqueMultipleConnection(const std::shared_ptr<MultipleDatabaseConnectionPool>& pool,
                                                   std::shared_ptr<MultipleDatabaseConnectionInterface> connection)
    : BaseMultipleConnectionDecorator(connection.get())
    , m_pool(pool)
    , m_owned(std::move(connection))
{
}

UniqueMultipleConnection::~UniqueMultipleConnection()
{
    if (const auto pool = m_pool.lock())
        pool->release(m_owned);
}

InterruptableMultipleConnection::InterruptableMultipleConnection(
    std::shared_ptr<MultipleDatabaseConnectionInterface> connection,
    std::shared_ptr<DatabaseInterruptorPrivate> interruptor)
    : BaseMultipleConnectionDecorator(connection.get())
    , m_shared(std::move(connection))
    , m_interruptor(std::move(interruptor))
{
}

InterruptableMultipleConnection::~InterruptableMultipleConnection()
{
    if (m_registered)
        m_interruptor->unregisterConnection(m_registered);
}

std::shared_ptr<MultipleDatabaseConnectionInterface> InterruptableMultipleConnection::bindInterruptor(
    const std::shared_ptr<MultipleDatabaseConnectionInterface>& connection, const DatabaseInterruptor& interruptor)
{
    if (!connection)
        return connection;
    if (auto* bound = dynamic_cast<InterruptableMultipleConnection*>(
            connection->findByType(typeid(InterruptableMultipleConnection)))) {
        if (bound->interruptor() == interruptor.state())
            return connection;
        throwCheckFailure("interruptableConnection->interruptor() == interruptor", "Postcondition failed",
                          "Libraries/private/Orvane/Librarian/src/Database/MultipleDatabaseConnectionInterface", 108,
                          "There is nonsence to bound connection to more than one interruptor at a time");
    }
    auto decorator = std::make_shared<InterruptableMultipleConnection>(connection, interruptor.state());
    decorator->m_registered = connection->mainConnection();
    if (decorator->m_registered)
        interruptor.state()->registerConnection(decorator->m_registered);
    return decorator;
}

int InterruptableMultipleConnection::prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out)
{
    if (m_interruptor->isInterrupted())
        return result::Interrupted;
    std::shared_ptr<StatementInterface> statement;
    const int rc = m_connection->prepare(sql, statement);
    if (rc == result::Ok)
        out = InterruptableStatement::bindInterruptor(statement, DatabaseInterruptor(m_interruptor));
    return rc;
}

std::shared_ptr<DatabaseConnectionInterface> InterruptableMultipleConnection::mainConnection()
{
    return InterruptableConnection::bindInterruptor(m_connection->mainConnection(), DatabaseInterruptor(m_interruptor));
}

std::vector<std::shared_ptr<DatabaseConnectionInterface>> InterruptableMultipleConnection::attachedConnections(
    int typeMask)
{
    auto connections = m_connection->attachedConnections(typeMask);
    for (auto& connection : connections)
        connection = InterruptableConnection::bindInterruptor(connection, DatabaseInterruptor(m_interruptor));
    return connections;
}
} // namespace librarian
