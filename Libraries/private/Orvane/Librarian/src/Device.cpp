#include "Librarian/src/Device.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Search/TrackCollection.h"

#include <mutex>

namespace librarian
{
Device::Device(LoggerFunction logger, std::string rootPath, bool flag, const std::shared_ptr<Librarian>& librarian)
    : LoggingObject(std::move(logger), "device.")
    , m_rootPath(std::move(rootPath))
    , m_flag(flag)
    , m_librarian(librarian)
{
}

std::vector<std::shared_ptr<Database>> Device::getDatabases() const
{
    std::shared_lock<std::shared_mutex> lock(m_databasesLock);
    return m_databases;
}

std::shared_ptr<TrackCollection> Device::collectUnanalyzedTracks(const DatabaseInterruptor& interruptor) const
{
    const auto librarian = m_librarian.lock();
    if (!librarian)
        return nullptr;
    auto result = TrackCollection::create(librarian.get(), TrackCollection::AllTracksOfDrives, true);
    const bool stop = false;
    std::mutex stopLock;
    for (const auto& weak : getDatabasesWeak()) {
        if (interruptor.isInterrupted())
            break;
        const auto database = weak.lock();
        if (!database || !(database->databaseType() & DATABASE_TYPE_NORMAL))
            continue;
        if (const auto part = database->findTracksToAnalyze(stop, stopLock))
            result->appendCollection(*part);
    }
    return result;
}

std::vector<std::weak_ptr<Database>> Device::getDatabasesWeak() const
{
    std::shared_lock<std::shared_mutex> lock(m_databasesLock);
    return {m_databases.begin(), m_databases.end()};
}

bool Device::hasTracks() const
{
    for (const auto& weak : getDatabasesWeak())
        if (const auto database = weak.lock(); database && databaseHasTracks(*database))
            return true;
    return false;
}

bool Device::hasCurrentHistoryList() const
{
    std::shared_lock<std::shared_mutex> lock(m_databasesLock);
    return !m_databases.empty() && m_databases.front() && m_databases.front()->currentHistoryList() != nullptr;
}

std::shared_ptr<Database> Device::databaseWithFlags(int mask) const
{
    std::shared_lock<std::shared_mutex> lock(m_databasesLock);
    for (const auto& database : m_databases)
        if (mask == 0 || (database->databaseType() & mask) != 0)
            return database;
    return nullptr;
}

void Device::addDatabase(std::shared_ptr<Database> database)
{
    if (!database)
        return;
    std::unique_lock<std::shared_mutex> lock(m_databasesLock);
    m_databases.push_back(std::move(database));
}
std::shared_ptr<Database> Device::findDatabase(int type, const std::string& folderPath) const
{
    std::shared_lock<std::shared_mutex> lock(m_databasesLock);
    for (const auto& database : m_databases)
        if (database && database->databaseType() == type && database->folderPath() == folderPath)
            return database;
    return nullptr;
}

std::vector<std::shared_ptr<DatabaseConnectionInterface>> Device::getMetaDataConnectionsOfNormalDatabases() const
{
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> connections;
    // Leased outside the lock: a lease may wait for a connection.
    for (const auto& database : getDatabases()) {
        if (!database || !(database->databaseType() & DATABASE_TYPE_NORMAL))
            continue;
        if (auto connection = database->getMetaDataConnection())
            connections.push_back(std::move(connection));
    }
    return connections;
}
} // namespace librarian
