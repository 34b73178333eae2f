// Setting up the databases of a drive that joins the library: each one found
// or created, migrated, and registered for lookups, with the drive's
// migration announced around it.
#include "Librarian/Librarian.h"

#include "Librarian/src/Columns/Information.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/ConnectionPool.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/Migration/DatabaseMigration.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/DeviceMigrationManager.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/TrackMaintenance.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace librarian
{
namespace
{
constexpr int kNoDevice = 50;
constexpr int kNoLibrarian = 44;
constexpr int kIncompatible = 149;
constexpr const char* kNetworkPrefix = "net://";

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string databaseFolder(const std::string& rootPath, std::string folder)
{
    if (startsWith(folder, "./"))
        folder.erase(0, 1);
    std::string joined = rootPath;
    if (!folder.empty() && folder.front() != '/' && !joined.empty() && joined.back() != '/')
        joined += '/';
    joined += folder;
    if (startsWith(rootPath, kNetworkPrefix))
        return joined;
    std::string normal = std::filesystem::path(joined).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// The drive's progress waits in the notifier under the drive's identity.
uint64_t deferralKeyOf(const Device* device)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(device) & 0xffffffffu);
}

std::string filePathOf(const Database& database, int schemaType)
{
    return (std::filesystem::path(database.folderPath())
            / DatabaseConnectionPool::fileName(database.databaseType(), schemaType))
        .string();
}

int writePlayedIndicator(DatabaseConnectionInterface& connection, int64_t indicator)
{
    Information information;
    if (const int rc = Information::readSchemaVersion(connection, information); rc != result::Ok)
        return rc;
    information.currentPlayedIndiciator.set(indicator);
    return information.update(connection);
}
} // namespace

kiv::expected<Librarian::DatabaseList, std::error_code> Librarian::addDatabasesToDevice(
    const std::shared_ptr<Device>& device, const std::vector<int>& types, const std::string& folder,
    bool createFiles, DatabaseInterruptor& interruptor, const PathCallback& callback, MigrationObserver* observer)
{
    (void)callback;
    if (types.empty() || types.front() != DATABASE_TYPE_NORMAL)
        throw std::logic_error("size(dbTypes) && *begin(dbTypes) == DATABASE_TYPE_NORMAL\nPrecondition failed\n"
                               "Librarian::addDatabasesToDevice");
    if (!device)
        return kiv::makeUnexpected(makeErrorCode(kNoDevice));

    const std::string devicePath = device->getRootPath();
    const uint64_t deferralKey = deferralKeyOf(device.get());
    auto manager = std::make_unique<DeviceMigrationManager>(this, devicePath, deferralKey, observer, &interruptor);
    m_notifier->registerHandler(manager.get(), &DeviceMigrationManager::onDatabaseMigrationProgress);

    DatabaseList result;
    result.reserve(types.size());
    m_notifier->notify(DeviceNotification::AboutToMigrate{device});

    // Migrated goes out on every way out, the early error included.
    bool migrationSuccess = false;
    struct Finish
    {
        Librarian& librarian;
        const std::shared_ptr<Device>& device;
        const bool& success;
        uint64_t key;
        std::unique_ptr<DeviceMigrationManager>& manager;
        ~Finish()
        {
            sendDeviceMigrated(librarian, device, success, key);
            manager.reset();
        }
    } finish{*this, device, migrationSuccess, deferralKey, manager};

    const auto started = std::chrono::steady_clock::now();
    for (const int type : types) {
        auto created = getOrCreateDeviceDatabase(device, folder, createFiles, type, interruptor);
        if (!created.hasValue()) {
            if (type == DATABASE_TYPE_NORMAL)
                return kiv::makeUnexpected(created.error());
            continue;
        }
        m_notifier->flushDeferred(deferralKey);
        const std::shared_ptr<Database> database = created.value();
        if (!database)
            throw std::logic_error("db\nPrecondition failed\nLibrarian::addDatabasesToDevice");

        if (type == DATABASE_TYPE_NORMAL || type == DATABASE_TYPE_SERATO || type == DATABASE_TYPE_STREAMING) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_databasesByType[type][devicePath] = database;
        }
        const bool writesIndicator = type == DATABASE_TYPE_STREAMING
            || (type == DATABASE_TYPE_NORMAL && !startsWith(devicePath, kNetworkPrefix));
        if (auto performance = database->getPerformanceConnection()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_databasesByFilePath[filePathOf(*database, PerformanceSchema)] = database;
        }
        if (auto metaData = database->getMetaDataConnection()) {
            if (writesIndicator) {
                if (const int rc = writePlayedIndicator(*metaData, m_playedIndicator); rc != result::Ok)
                    warning(*this) << "Cannot write the played indicator of " << database->folderPath()
                                   << ". Error code: " << rc;
            }
            std::shared_ptr<MultipleDatabaseConnectionPool> pool;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_databasesByFilePath[filePathOf(*database, MetadataSchema)] = database;
                if (!m_searchPool)
                    m_searchPool = std::make_shared<MultipleDatabaseConnectionPool>(loggerFunction(), MetadataSchema);
                pool = m_searchPool;
            }
            pool->addDatabase(database);
        }
        result.push_back(database);
    }

    const double seconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count()
        / 1e9;
    debug(*this) << "Took " << seconds << " seconds to create the databases for " << devicePath;

    migrationSuccess = !result.empty();
    // Databases that needed no step report nothing: the job hears the end.
    if (migrationSuccess && observer)
        observer->migrationProgress(1.0f);
    if (!migrationSuccess || !(result.front()->databaseType() & DATABASE_TYPE_NORMAL))
        throw std::logic_error("migrationSuccess && result.front()->isOfDatabaseType(DATABASE_TYPE_NORMAL)\n"
                               "Postcondition failed\nLibrarian::addDatabasesToDevice");
    return result;
}

kiv::expected<Librarian::DatabaseList, std::error_code> Librarian::addDefaultDatabasesToDevice(
    const std::shared_ptr<Device>& device, bool createFiles, DatabaseInterruptor& interruptor,
    const PathCallback& callback, MigrationObserver* observer)
{
    return addDatabasesToDevice(device, {DATABASE_TYPE_NORMAL, DATABASE_TYPE_SERATO, DATABASE_TYPE_STREAMING},
                                std::string("/") + libraryFolderName, createFiles, interruptor, callback, observer);
}

kiv::expected<std::shared_ptr<Database>, std::error_code> Librarian::addStandardDatabasesToDevice(
    const std::shared_ptr<Device>& device, bool createFiles, DatabaseInterruptor& interruptor,
    const PathCallback& callback)
{
    auto databases = addDefaultDatabasesToDevice(device, createFiles, interruptor, callback);
    if (databases.hasValue())
        return databases.value().front();
    if (databases.hasError())
        return kiv::makeUnexpected(databases.error());
    throw std::logic_error("p\nPostcondition failed\nLibrarian::addStandardDatabasesToDevice");
}

kiv::expected<std::shared_ptr<Database>, std::error_code> Librarian::getOrCreateDeviceDatabase(
    const std::shared_ptr<Device>& device, const std::string& folder, bool createFiles, int type,
    DatabaseInterruptor& interruptor)
{
    if (!device)
        return kiv::makeUnexpected(makeErrorCode(kNoDevice));
    const std::string path = databaseFolder(device->getRootPath(), folder);
    if (auto existing = device->findDatabase(type, path))
        return existing;

    const std::shared_ptr<Librarian> librarian = device->librarian();
    if (!librarian)
        return kiv::makeUnexpected(makeErrorCode(kNoLibrarian));
    auto database = Database::create(device->loggerFunction(), path, librarian, createFiles, type);
    if (!database)
        return kiv::makeUnexpected(makeErrorCode(result::OpenFailed));
    database->setRootFolder(device->getRootPath());
    if (createFiles) {
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
    }
    if (!database->getMetaDataConnection() || !database->getPerformanceConnection())
        return kiv::makeUnexpected(makeErrorCode(result::OpenFailed));

    const std::shared_ptr<DatabaseMigrationManagerInterface> manager =
        DatabaseMigrationManagerFactory::createManager(database);
    std::vector<std::shared_ptr<DatabaseMigrationBase>> steps;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        steps = m_extraMigrations;
    }
    for (const auto& step : steps)
        manager->addMigration(step);

    // A file a newer program wrote is refused before anything is written
    // into it: no step of this program knows its tables.
    const bool newer = manager->isNewerThanKnown(interruptor);
    const auto [minorBehind, majorBehind] = manager->needsMigration(interruptor);
    if (newer || minorBehind || majorBehind) {
        const int rc = newer ? result::NewerDatabase : manager->migrate(interruptor);
        if (rc != result::Ok) {
            warning(*this) << "Incompatible database version. Failed to migrate database: " << rc;
            if (manager->isCompatible(interruptor))
                return kiv::makeUnexpected(makeErrorCode(rc));
            if (!device->markIncompatible()) {
                const DatabaseVersion stored = databaseVersion(*database);
                if (stored.majorVersion > 1) {
                    removeDevice(device);
                    std::lock_guard<std::mutex> lock(m_callbackMutex);
                    if (m_incompatibleDeviceCallback)
                        m_incompatibleDeviceCallback(device);
                }
            }
            return kiv::makeUnexpected(makeErrorCode(newer ? rc : kIncompatible));
        }
    }

    device->addDatabase(database);
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(path) / ".migration", ec);
    return database;
}

std::shared_ptr<TrackCollection> Librarian::getAllModifiedTracksOfDevice(const std::shared_ptr<Device>& device,
                                                                         DatabaseInterruptor& interruptor)
{
    auto collection = std::make_shared<TrackCollection>();
    collection->setDevice(device);
    const auto connections =
        device ? device->getMetaDataConnectionsOfNormalDatabases()
               : std::vector<std::shared_ptr<DatabaseConnectionInterface>>();
    if (connections.empty()) {
        std::cerr << "Failure in Librarian::getAllModifiedTracksOfDevice: no metadata db connections found"
                  << std::endl;
        return collection;
    }
    auto connection = InterruptableConnection::bindInterruptor(connections.front(), interruptor);
    if (const int rc = track::findModifiedTracks(*connection, *collection); rc != result::Ok)
        std::cerr << "Failure in Track::findModifiedTracks. Error code: " << rc << std::endl;
    return collection;
}

void Librarian::addMigration(std::shared_ptr<DatabaseMigrationBase> step)
{
    if (!step)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_extraMigrations.push_back(std::move(step));
}

void Librarian::setIncompatibleDeviceCallback(IncompatibleDeviceCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_incompatibleDeviceCallback = std::move(callback);
}

std::shared_ptr<Database> Librarian::databaseForFilePath(const std::string& filePath) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_databasesByFilePath.find(filePath);
    return found == m_databasesByFilePath.end() ? nullptr : found->second;
}

std::shared_ptr<Database> Librarian::databaseOfType(int type, const std::string& rootPath) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto table = m_databasesByType.find(type);
    if (table == m_databasesByType.end())
        return nullptr;
    const auto found = table->second.find(rootPath);
    return found == table->second.end() ? nullptr : found->second;
}
} // namespace librarian
