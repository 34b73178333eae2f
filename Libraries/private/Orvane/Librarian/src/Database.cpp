#include "Librarian/src/Database.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackPaths.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Database/ConnectionPool.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <atomic>
#include <filesystem>

namespace librarian
{
std::shared_ptr<Database> Database::create(LoggerFunction logger, const std::string& path,
                                           const std::shared_ptr<Librarian>& librarian, bool force, int typeFlags)
{
    std::error_code ec;
    if (!force && !std::filesystem::is_directory(path, ec))
        return nullptr;
    std::shared_ptr<Database> database(new Database(std::move(logger), path, librarian, typeFlags));
    database->removeFileSystemDatabaseFiles();
    if (librarian)
        librarian->notifier()->registerHandler(database.get(), &Database::onPerformanceDataChanged);
    return database;
}

namespace
{
std::string storedPath(const std::string& path)
{
    return path == ":memory:" ? std::string("memory") : path;
}

std::string libraryRootOf(const std::string& path)
{
    static const std::string folder = "/Solvar Library";
    const auto at = path.rfind(folder);
    return at == std::string::npos ? path : path.substr(0, at + folder.size());
}
} // namespace

void Database::removeFileSystemDatabaseFiles()
{
    if (!(m_type & DATABASE_TYPE_FILESYSTEM))
        return;
    for (const char* file : {"fsm.db", "fsp.db"}) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(m_folderPath) / file, ec);
        if (ec) {
            warning(*this) << "Failed to remove filesytem database file:" << ec.message();
            return;
        }
    }
}

Database::Database(LoggerFunction logger, std::string folderPath, const std::shared_ptr<Librarian>& librarian,
                   int type)
    : LoggingObject(logger, "database.")
    , m_folderPath(storedPath(folderPath))
    , m_libraryRootPath(libraryRootOf(m_folderPath))
    , m_type(type)
    , m_librarian(librarian)
    , m_metaDataPool(std::make_shared<DatabaseConnectionPool>(logger, this, MetadataSchema))
    , m_performancePool(std::make_shared<DatabaseConnectionPool>(logger, this, PerformanceSchema))
{
}

std::string Database::rootFolder() const
{
    std::shared_lock<std::shared_mutex> lock(m_idLock);
    if (!m_rootFolder.empty())
        return m_rootFolder;
    const auto slash = m_folderPath.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : m_folderPath.substr(0, slash);
}

void Database::setRootFolder(std::string folder)
{
    std::unique_lock<std::shared_mutex> lock(m_idLock);
    m_rootFolder = std::move(folder);
}

bool Database::keepsPathsAsStored() const
{
    std::shared_lock<std::shared_mutex> lock(m_idLock);
    return m_keepPathsAsStored;
}

void Database::setKeepsPathsAsStored(bool keep)
{
    std::unique_lock<std::shared_mutex> lock(m_idLock);
    m_keepPathsAsStored = keep;
}

std::string Database::uuid()
{
    auto connection = getMetaDataConnection();
    return connection ? connection->databaseUuid() : std::string();
}

int64_t Database::getUniversalTrackId(long long localId)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_idLock);
        const auto found = m_universalByLocal.find(localId);
        if (found != m_universalByLocal.end())
            return found->second;
    }
    std::unique_lock<std::shared_mutex> lock(m_idLock);
    const auto found = m_universalByLocal.find(localId);
    if (found != m_universalByLocal.end())
        return found->second;
    const auto librarian = m_librarian.lock();
    if (!librarian)
        return -1;
    const int64_t universal = librarian->takeUniversalTrackId();
    m_universalByLocal.emplace(localId, universal);
    m_localByUniversal.emplace(universal, localId);
    return universal;
}

int64_t Database::getUniversalListId(long long localListId, int listType)
{
    const auto key = std::make_pair(localListId, listType);
    std::unique_lock<std::shared_mutex> lock(m_listIdsLock);
    const auto found = m_universalByLocalList.find(key);
    if (found != m_universalByLocalList.end())
        return found->second;
    const auto librarian = m_librarian.lock();
    if (!librarian)
        return -1;
    const int64_t universal = librarian->takeUniversalListId();
    m_universalByLocalList.emplace(key, universal);
    m_localListByUniversal.emplace(universal, key);
    return universal;
}

std::pair<long long, int> Database::bimapEntry(int64_t universalListId) const
{
    std::shared_lock<std::shared_mutex> lock(m_listIdsLock);
    const auto found = m_localListByUniversal.find(universalListId);
    return found == m_localListByUniversal.end() ? std::make_pair(-1LL, 0) : found->second;
}

bool Database::hasBimapEntry(int64_t universalListId) const
{
    std::shared_lock<std::shared_mutex> lock(m_listIdsLock);
    return m_localListByUniversal.count(universalListId) != 0;
}

std::shared_ptr<TrackRow> Database::getTrack(int64_t universalTrackId)
{
    const long long localId = mappedId(universalTrackId);
    if (localId == -1)
        return nullptr;
    if (auto cached = m_trackCache.find(universalTrackId))
        return cached;
    const auto connection = getMetaDataConnection();
    if (!connection)
        return nullptr;
    // Loaded without the cache's lock: two threads may both read the row,
    // and the second to store gets the first one's object.
    auto row = std::make_shared<TrackRow>();
    if (row->read(*connection, localId) != result::Ok)
        return nullptr;
    return m_trackCache.store(universalTrackId, std::move(row));
}

int64_t Database::findTrackIdByPath(const std::string& path)
{
    const auto connection = getMetaDataConnection();
    if (!connection)
        return -1;
    const std::string stored = trackpaths::makeRelative(
        rootFolder(), path, trackpaths::pathsUsedAsStored(databaseType(), keepsPathsAsStored()));
    std::shared_ptr<StatementInterface> statement;
    if (connection->prepare("SELECT id FROM Track WHERE path = ? ORDER BY id LIMIT 1", statement) != result::Ok
        || !statement)
        return -1;
    long long localId = -1;
    if (statement->bindValue(DatabaseValue(stored), 1) != result::Ok
        || statement->executeForNextResult() != result::Ok || statement->getInt64(0, localId) != result::Ok)
        return -1;
    return getUniversalTrackId(localId);
}

std::shared_ptr<TrackRow> Database::getTrackByPath(const std::string& path)
{
    const int64_t id = findTrackIdByPath(path);
    return id == -1 ? nullptr : getTrack(id);
}

std::shared_ptr<PerformanceDataRow> Database::getPerformanceData(int64_t universalTrackId)
{
    const long long localId = mappedId(universalTrackId);
    if (localId == -1)
        return nullptr;
    if (auto cached = m_performanceDataCache.find(universalTrackId))
        return cached;
    const auto connection = getPerformanceConnection();
    if (!connection)
        return nullptr;
    auto row = std::make_shared<PerformanceDataRow>();
    if (row->read(*connection, localId) != result::Ok)
        return nullptr;
    return m_performanceDataCache.store(universalTrackId, std::move(row));
}

void Database::onPerformanceDataChanged(const TrackNotification::PerformanceDataChanged& changed)
{
    if (changed.reload)
        m_performanceDataCache.erase(changed.trackId);
}

long long Database::mappedId(int64_t universalId) const
{
    std::shared_lock<std::shared_mutex> lock(m_idLock);
    const auto found = m_localByUniversal.find(universalId);
    return found == m_localByUniversal.end() ? -1 : found->second;
}

bool Database::containsTrack(int64_t universalId) const { return mappedId(universalId) != -1; }

Database::~Database()
{
    removeFileSystemDatabaseFiles();
    // No handler may run on a Database whose members are going.
    disconnectAll();
    {
        std::unique_lock<std::shared_mutex> lock(m_connectionsLock);
        m_metaDataConnectionsByThread.clear();
        m_performanceConnectionsByThread.clear();
    }
    m_performancePool->dispose();
    m_metaDataPool->dispose();
}

std::shared_ptr<DatabaseConnectionInterface> Database::threadConnection(
    std::map<pthread_t, std::shared_ptr<DatabaseConnectionInterface>>& map,
    const std::shared_ptr<DatabaseConnectionPool>& pool, const char* failure)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_connectionsLock);
        if (const auto it = map.find(pthread_self()); it != map.end())
            return it->second;
    }
    try {
        return std::make_shared<UniqueConnection>(pool);
    } catch (const exception& e) {
        warning(*this) << failure << e.what();
        return nullptr;
    }
}

std::shared_ptr<List> Database::currentHistoryList() const
{
    std::lock_guard<std::mutex> lock(m_historyListLock);
    return m_currentHistoryList;
}

void Database::setCurrentHistoryList(std::shared_ptr<List> list)
{
    std::lock_guard<std::mutex> lock(m_historyListLock);
    m_currentHistoryList = std::move(list);
}

std::shared_ptr<DatabaseConnectionInterface> Database::getMetaDataConnection()
{
    return threadConnection(m_metaDataConnectionsByThread, m_metaDataPool,
                            "Failed to get MetaData database connection:");
}

std::shared_ptr<DatabaseConnectionInterface> Database::getPerformanceConnection()
{
    return threadConnection(m_performanceConnectionsByThread, m_performancePool,
                            "Failed to get Performance database connection:");
}

int Database::writeSchemaVersion(const DatabaseVersion& version)
{
    const auto metaData = getMetaDataConnection();
    const auto performance = getPerformanceConnection();
    if (!metaData && !performance)
        return result::LogicError;
    for (const auto& connection : {metaData, performance}) {
        if (!connection)
            continue;
        if (const int rc = connection->writeDatabaseVersion(version); rc != result::Ok)
            return rc;
    }
    return result::Ok;
}

Database::ThreadConnectionBinding::ThreadConnectionBinding(std::shared_ptr<Database> database)
    : m_database(std::move(database))
{
    if (!m_database)
        return;
    auto metaData = m_database->getMetaDataConnection();
    auto performance = m_database->getPerformanceConnection();
    std::unique_lock<std::shared_mutex> lock(m_database->m_connectionsLock);
    const pthread_t thread = pthread_self();
    if (m_database->m_metaDataConnectionsByThread.count(thread))
        return;
    m_database->m_metaDataConnectionsByThread[thread] = std::move(metaData);
    m_database->m_performanceConnectionsByThread[thread] = std::move(performance);
    m_owner = true;
}

Database::ThreadConnectionBinding::~ThreadConnectionBinding()
{
    if (!m_owner)
        return;
    std::shared_ptr<DatabaseConnectionInterface> metaData;
    std::shared_ptr<DatabaseConnectionInterface> performance;
    {
        std::unique_lock<std::shared_mutex> lock(m_database->m_connectionsLock);
        const pthread_t thread = pthread_self();
        // The leases go back to their pools outside the lock.
        if (auto it = m_database->m_metaDataConnectionsByThread.find(thread);
            it != m_database->m_metaDataConnectionsByThread.end()) {
            metaData = std::move(it->second);
            m_database->m_metaDataConnectionsByThread.erase(it);
        }
        if (auto it = m_database->m_performanceConnectionsByThread.find(thread);
            it != m_database->m_performanceConnectionsByThread.end()) {
            performance = std::move(it->second);
            m_database->m_performanceConnectionsByThread.erase(it);
        }
    }
}

Database::Transaction::Transaction(std::shared_ptr<Database> database)
    : m_binding(database)
    , m_librarian(database ? database->librarian() : nullptr)
{
    if (!database)
        throw exception(result::NoMigrationDatabase, "Failed starting transaction");
    auto metaData = database->getMetaDataConnection();
    m_key = reinterpret_cast<int64_t>(metaData.get());
    if (!metaData)
        throw exception(result::NotOpen, "Failed starting transaction");
    auto performance = database->getPerformanceConnection();
    if (!performance)
        throw exception(result::NotOpen, "Failed starting transaction");
    begin(metaData);
    try {
        begin(performance);
    } catch (...) {
        // The metadata transaction is not left open behind a failed constructor.
        metaData->rollbackTransaction();
        throw;
    }
}

Database::Transaction::Transaction(std::shared_ptr<DatabaseConnectionInterface> connection)
    : m_binding(nullptr)
{
    begin(std::move(connection));
}

void Database::Transaction::begin(std::shared_ptr<DatabaseConnectionInterface> connection)
{
    if (!connection)
        throw exception(result::NotOpen, "Failed starting transaction");
    if (const int rc = connection->beginTransaction(); rc != result::Ok)
        throw exception(rc, "Failed starting transaction");
    m_connections.push_back(std::move(connection));
}

void Database::Transaction::end(DatabaseConnectionInterface& connection)
{
    if (m_mode) {
        const int rc = connection.commitTransaction();
        if (rc == result::Ok)
            return;
        if (const int rollback = connection.rollbackTransaction(); rollback != result::Ok)
            throw exception(rollback, "Committing and the attempted rollback failed");
        throw exception(rc, "Commit failed, changes have been rolled back");
    }
    if (const int rc = connection.rollbackTransaction(); rc != result::Ok)
        throw exception(rc, "Rollback failed");
}

void Database::Transaction::commit()
{
    m_finished = true;
    m_mode = true;
    try {
        for (const auto& connection : m_connections)
            end(*connection);
    } catch (...) {
        if (m_librarian)
            m_librarian->dropDeferred(m_key);
        throw;
    }
    if (m_librarian)
        m_librarian->deliverDeferred(m_key);
}

Database::Transaction::~Transaction()
{
    if (m_finished)
        return;
    m_finished = true;
    try {
        for (const auto& connection : m_connections)
            end(*connection);
    } catch (...) {
        if (m_librarian)
            m_librarian->dropDeferred(m_key);
        return;
    }
    if (m_librarian) {
        if (m_mode)
            m_librarian->deliverDeferred(m_key);
        else
            m_librarian->dropDeferred(m_key);
    }
}

DatabaseVersion databaseVersion(Database& database)
{
    const auto connection = database.getMetaDataConnection();
    return connection ? connection->readDatabaseVersion() : DatabaseVersion();
}

bool databaseHasTracks(Database& database)
{
    const auto connection = database.getMetaDataConnection();
    if (!connection)
        return false;
    try {
        auto statement = prepareStatementOrThrow(*connection, "empty", 45, "SELECT id FROM Track");
        StatementLock lock(*statement);
        return statement->executeForNextResult() == result::Ok;
    } catch (const exception&) {
        return false;
    }
}

int deleteEmptyLists(Database& database, int listType)
{
    const auto connection = database.getMetaDataConnection();
    if (!connection)
        return result::Ok;
    try {
        auto statement = prepareStatementOrThrow(
            *connection, "List", 30,
            "DELETE FROM List WHERE type = ? AND id NOT IN ( SELECT listId FROM ListTrackList WHERE listType = ? )");
        StatementLock lock(*statement);
        return statement->executeWithValues({listType, listType});
    } catch (const exception& e) {
        return e.code;
    }
}

std::vector<TrackIdentifier> readTrackIdentifiers(StatementInterface& statement,
                                                  const std::vector<DatabaseValue>& values)
{
    StatementLock lock(statement);
    if (const int rc = statement.bindValues(values); rc != result::Ok)
        throw exception(rc, std::string());
    std::vector<TrackIdentifier> out;
    int rc;
    while ((rc = statement.executeForNextResult()) == result::Ok) {
        TrackIdentifier row;
        long long id = 0;
        if (const int read = statement.getInt64(0, id); read == result::Ok)
            row.trackId = id;
        else if (read != result::NullValue)
            throw exception(read, std::string());
        std::string uuid;
        if (const int read = statement.getString(1, uuid); read == result::Ok)
            row.databaseUuid = uuid;
        else if (read != result::NullValue)
            throw exception(read, std::string());
        out.push_back(std::move(row));
    }
    if (rc != result::NoRow)
        throw exception(rc, std::string());
    return out;
}
} // namespace librarian
