#include "Librarian/Librarian.h"

#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackPaths.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseSchema.h"
#include "Librarian/src/Database/FileLayer.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/Migration/DatabaseMigration.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Notifier.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/TrackSearch.h"
#include "Librarian/src/Track.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include <QLoggingCategory>
#include <QString>

namespace librarian
{
namespace
{
Q_LOGGING_CATEGORY(librarianLog, "kiv.orvane.librarian", QtWarningMsg)

int64_t drawPlayedIndicator()
{
    std::random_device device;
    std::mt19937_64 generator((static_cast<uint64_t>(device()) << 32) ^ device());
    return static_cast<int64_t>(generator());
}
}

void Librarian::defaultLogFunction(Level level, const std::string& name, const std::string& text)
{
    const QString message = QString::fromUtf8(text.c_str());
    switch (level) {
    case Debug:
        qCDebug(librarianLog).noquote() << message;
        break;
    case Info:
        qCInfo(librarianLog).noquote() << message;
        break;
    case Warning:
        qCWarning(librarianLog).noquote() << message;
        break;
    case Critical:
        qCCritical(librarianLog).noquote() << message;
        break;
    case Fatal:
        qFatal("Librarian: (%s) %s", name.c_str(), text.c_str());
    }
}

Librarian::Librarian(LoggerFunction logger)
    : LoggingObject(logger ? std::move(logger) : LoggerFunction(&Librarian::defaultLogFunction), std::string())
    , m_notifier(std::make_shared<kiv::Notifier>())
    , m_playedIndicator(drawPlayedIndicator())
{
}

namespace
{
std::vector<uint8_t> readAlbumArt(Database& database, long long albumArtId)
{
    auto connection = database.getMetaDataConnection();
    std::shared_ptr<StatementInterface> statement;
    if (!connection || connection->prepare("SELECT albumArt FROM AlbumArt WHERE id = ?", statement) != result::Ok
        || !statement)
        return {};
    BlobData art;
    if (statement->bindValue(DatabaseValue(albumArtId), 1) != result::Ok
        || statement->executeForNextResult() != result::Ok || statement->getBlob(0, art) != result::Ok)
        return {};
    return art;
}
} // namespace

std::shared_ptr<Track> Librarian::getTrack(int64_t trackId) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_tracks.find(trackId);
        if (found != m_tracks.end())
            return found->second;
    }
    const auto database = findDatabaseContainingTrack(trackId);
    const auto row = database ? database->getTrack(trackId) : nullptr;
    if (!row)
        return nullptr;
    auto track = std::make_shared<Track>(trackId, *row);
    track->setDatabase(database);
    if (!row->idAlbumArt.isNull())
        track->setAlbumArt(readAlbumArt(*database, row->idAlbumArt.value()));
    if (auto self = std::const_pointer_cast<Librarian>(weak_from_this().lock()))
        track->listenTo(self);
    return track;
}

std::shared_ptr<Track> Librarian::findTrackByPathInAllDatabases(const std::string& path, int excludeMask) const
{
    std::vector<std::shared_ptr<Database>> later;
    std::shared_ptr<Track> firstReference;
    const auto ask = [&](const std::shared_ptr<Database>& database) -> std::shared_ptr<Track> {
        const int64_t id = database->findTrackIdByPath(path);
        auto track = id == -1 ? nullptr : getTrack(id);
        if (!track)
            return nullptr;
        if (!track->row().isExternalTrack.value())
            return track;
        if (!firstReference)
            firstReference = track;
        return nullptr;
    };
    for (const auto& device : devices()) {
        for (const auto& database : device->getDatabases()) {
            if (!database || (database->databaseType() & excludeMask))
                continue;
            if (!(database->databaseType() & DATABASE_TYPE_NORMAL)) {
                later.push_back(database);
                continue;
            }
            if (auto track = ask(database))
                return track;
        }
    }
    for (const auto& database : later)
        if (auto track = ask(database))
            return track;
    return firstReference;
}

std::shared_ptr<Track> Librarian::getLibraryTrackByPath(const std::string& path) const
{
    const auto database = findNormalDatabaseForPath(path);
    if (!database)
        return nullptr;
    const int64_t id = database->findTrackIdByPath(path);
    return id == -1 ? nullptr : getTrack(id);
}

std::shared_ptr<Track> Librarian::getDriveTrackByPath(const std::string& path) const
{
    for (const auto& device : devices()) {
        if (findNormalDatabaseForPath(path) != device->databaseWithFlags(DATABASE_TYPE_NORMAL))
            continue;
        const auto database = databaseOfType(DATABASE_TYPE_SERATO, device->getRootPath());
        const int64_t id = database ? database->findTrackIdByPath(path) : -1;
        return id == -1 ? nullptr : getTrack(id);
    }
    return nullptr;
}

std::shared_ptr<Track> Librarian::getStreamingTrackByPath(const std::string& path) const
{
    for (const auto& device : devices())
        if (const auto database = device->databaseWithFlags(DATABASE_TYPE_STREAMING))
            if (const int64_t id = database->findTrackIdByPath(path); id != -1)
                return getTrack(id);
    return nullptr;
}

std::shared_ptr<Track> Librarian::getFileSystemTrackByPath(const std::string& path) const
{
    for (const auto& device : devices())
        if (const auto database = device->databaseWithFlags(DATABASE_TYPE_FILESYSTEM))
            if (const int64_t id = database->findTrackIdByPath(path); id != -1)
                return getTrack(id);
    return nullptr;
}

std::shared_ptr<Track> Librarian::getStreamingTrackByUri(const std::string& uri) const
{
    for (const auto& device : devices()) {
        const auto database = device->databaseWithFlags(DATABASE_TYPE_STREAMING);
        auto connection = database ? database->getMetaDataConnection() : nullptr;
        if (!connection)
            continue;
        std::shared_ptr<StatementInterface> statement;
        long long localId = -1;
        if (connection->prepare("SELECT id FROM Track WHERE uri = ? ORDER BY id LIMIT 1", statement) == result::Ok
            && statement && statement->bindValue(DatabaseValue(uri), 1) == result::Ok
            && statement->executeForNextResult() == result::Ok && statement->getInt64(0, localId) == result::Ok)
            return getTrack(database->getUniversalTrackId(localId));
    }
    return nullptr;
}

bool Librarian::hasUniversalTrackId(int64_t trackId) const
{
    for (const auto& device : devices())
        for (const auto& database : device->getDatabases())
            if (database && !(database->databaseType() & DATABASE_TYPE_FILESYSTEM) && database->containsTrack(trackId))
                return true;
    return false;
}

std::shared_ptr<PerformanceDataRow> Librarian::getPerformanceData(int64_t trackId) const
{
    const auto database = findDatabaseContainingTrack(trackId);
    return database ? database->getPerformanceData(trackId) : nullptr;
}

int Librarian::findReferencesToTrack(const Track& track, std::vector<int64_t>& ids) const
{
    const auto database = track.database();
    if (!database)
        return 12;
    int rc = result::Ok;
    for (const auto& [other, localId] : findReferencesTo(*database, track.row().id.value(), rc))
        ids.push_back(other->getUniversalTrackId(localId));
    // A database without a connection has no references to give.
    return rc == 12 ? result::Ok : rc;
}

int Librarian::setTracksFileAvailability(const std::vector<int64_t>& trackIds, bool available)
{
    constexpr int kAvailabilityType = 16;
    for (const auto& device : devices()) {
        for (const auto& database : device->getDatabases()) {
            auto connection = database ? database->getMetaDataConnection() : nullptr;
            if (!connection)
                return 14;
            std::string list;
            for (const int64_t id : trackIds) {
                const long long localId = database->mappedId(id);
                if (localId == -1)
                    continue;
                list += (list.empty() ? "" : ", ") + std::to_string(localId);
            }
            if (list.empty())
                continue;
            std::shared_ptr<StatementInterface> statement;
            const std::string sql = "UPDATE MetaData SET text = ? WHERE type = " + std::to_string(kAvailabilityType)
                + " AND id IN (" + list + ")";
            if (const int rc = connection->prepare(sql, statement); rc != result::Ok)
                return rc;
            if (!statement)
                return result::NoStatement;
            if (const int rc = statement->bindValue(DatabaseValue(available), 1); rc != result::Ok)
                return rc;
            if (const int rc = statement->execute(); rc != result::Ok)
                return rc;
        }
    }
    for (const int64_t id : trackIds)
        m_notifier->notify(TrackNotification::Changed{nullptr, false, id});
    return result::Ok;
}

void Librarian::notifyTrackChanged(const Track& track)
{
    m_notifier->notify(TrackNotification::Changed{&track, false, track.getId()});
}

void Librarian::addTrack(std::shared_ptr<Track> track)
{
    if (!track)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tracks[track->id()] = std::move(track);
}

void Librarian::addDevice(std::shared_ptr<Device> device)
{
    if (!device)
        return;
    std::shared_ptr<MultipleDatabaseConnectionPool> pool;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_searchPool)
            m_searchPool = std::make_shared<MultipleDatabaseConnectionPool>(loggerFunction(), MetadataSchema);
        pool = m_searchPool;
        m_devices.push_back(device);
    }
    for (const auto& database : device->getDatabases())
        pool->addDatabase(database);
    m_notifier->notify(DeviceNotification::Added{device});
}

void Librarian::removeDevice(const std::shared_ptr<Device>& device)
{
    std::shared_ptr<MultipleDatabaseConnectionPool> pool;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto before = m_devices.size();
        m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), device), m_devices.end());
        if (before == m_devices.size())
            return;
        pool = m_searchPool;
        for (auto& [type, table] : m_databasesByType)
            table.erase(device->getRootPath());
        const auto databases = device->getDatabases();
        for (auto it = m_databasesByFilePath.begin(); it != m_databasesByFilePath.end();) {
            const bool ofDevice = std::find(databases.begin(), databases.end(), it->second) != databases.end();
            it = ofDevice ? m_databasesByFilePath.erase(it) : std::next(it);
        }
    }
    for (const auto& database : device->getDatabases())
        pool->removeDatabase(database);
    m_notifier->notify(DeviceNotification::Removed{device});
}

std::shared_ptr<Database> Librarian::findNormalDatabaseForPath(const std::string& path) const
{
    const auto device = getDeviceForPath(path);
    return device ? device->databaseWithFlags(DATABASE_TYPE_NORMAL) : nullptr;
}

std::vector<std::shared_ptr<Device>> Librarian::devices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices;
}

std::shared_ptr<Device> Librarian::getDeviceOfDatabase(Database& database) const
{
    std::string uuid;
    for (const auto& device : devices()) {
        for (const auto& candidate : device->getDatabases()) {
            if (candidate.get() == &database)
                return device;
            if (candidate->databaseType() != database.databaseType() ||
                candidate->keepsPathsAsStored() != database.keepsPathsAsStored())
                continue;
            if (uuid.empty())
                uuid = database.uuid();
            if (!uuid.empty() && candidate->uuid() == uuid)
                return device;
        }
    }
    return nullptr;
}

std::shared_ptr<Database> Librarian::getDatabaseByUuid(const std::string& uuid) const
{
    for (const auto& device : devices())
        for (const auto& database : device->getDatabases())
            if (database->uuid() == uuid)
                return database;
    return nullptr;
}

std::shared_ptr<Database> Librarian::findDatabaseContainingTrack(int64_t universalId) const
{
    for (const auto& device : devices())
        for (const auto& database : device->getDatabases())
            if (database->containsTrack(universalId))
                return database;
    return nullptr;
}

std::shared_ptr<Device> Librarian::openDrive(const std::string& rootPath, bool mainDrive)
{
    DatabaseInterruptor interruptor;
    return openDrive(rootPath, mainDrive, interruptor, nullptr);
}

std::shared_ptr<Device> Librarian::openDrive(const std::string& rootPath, bool mainDrive,
                                             DatabaseInterruptor& interruptor, MigrationObserver* observer)
{
    auto device = std::make_shared<Device>(loggerFunction(), rootPath, mainDrive, shared_from_this());
    auto databases = addDefaultDatabasesToDevice(device, true, interruptor, {}, observer);
    if (!databases.hasValue()) {
        warning(*this) << "Failed to create database for: " << rootPath;
        return nullptr;
    }
    // Announced once its databases exist, so that observers find them.
    addDevice(device);
    return device;
}

int Librarian::addTracks(Database& database, std::vector<TrackRow>& tracks, std::vector<int64_t>* ids)
{
    auto connection = database.getMetaDataConnection();
    if (!connection)
        return result::NotOpen;
    const bool asStored = trackpaths::pathsUsedAsStored(database.databaseType(), database.keepsPathsAsStored());
    const std::string root = database.rootFolder();
    for (auto& track : tracks)
        track.path.set(trackpaths::makeRelative(root, track.path.value(), asStored));
    if (const int rc = insertTracks(*connection, tracks); rc != result::Ok)
        return rc;
    if (ids)
        for (const auto& track : tracks)
            ids->push_back(database.getUniversalTrackId(track.id.value()));
    return result::Ok;
}

int Librarian::readTrack(int64_t universalId, TrackRow& out) const
{
    auto database = findDatabaseContainingTrack(universalId);
    if (!database)
        return result::NoRow;
    auto connection = database->getMetaDataConnection();
    if (!connection)
        return result::NotOpen;
    return out.read(*connection, database->mappedId(universalId));
}

std::string Librarian::trackFilePath(int64_t universalId) const
{
    auto database = findDatabaseContainingTrack(universalId);
    if (!database)
        return std::string();
    auto connection = database->getMetaDataConnection();
    TrackRow row;
    if (!connection || row.read(*connection, database->mappedId(universalId)) != result::Ok)
        return std::string();
    return trackpaths::absolute(
        database->rootFolder(), row.path.value(),
        trackpaths::pathsUsedAsStored(database->databaseType(), database->keepsPathsAsStored()));
}

int Librarian::searchTracks(const std::string& text, const std::vector<std::pair<int, int>>& order,
                            const std::shared_ptr<TrackCollection>& result) const
{
    std::shared_ptr<MultipleDatabaseConnectionPool> pool;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pool = m_searchPool;
    }
    if (!pool) {
        // No drive: nothing to find.
        if (result)
            result->setOrder(order);
        return result ? result::Ok : 86;
    }
    UniqueMultipleConnection connection(pool);
    TrackSearchRequest request;
    request.texts = splitSearchWords(text);
    request.columns = defaultSearchColumns();
    request.order = order;
    request.bpmDecimals = bpmDecimals();
    const int rc = track::findAllContainingText(connection, request, 0, result);
    if (rc == result::Interrupted)
        info(*this) << "Track::findAllWithOrderGetUniversalIds was interrupted";
    else if (rc != result::Ok)
        warning(*this) << "Failure in Track::findAllWithOrderGetUniversalIds. Error code: " << rc;
    return rc;
}

int Librarian::searchListTracks(const std::shared_ptr<Database>& database, int64_t listId, int listType,
                                const std::string& text, const std::vector<std::pair<int, int>>& order,
                                const std::shared_ptr<TrackCollection>& result) const
{
    if (!database)
        return 104;
    auto metaData = database->getMetaDataConnection();
    if (!metaData)
        return 14;
    std::shared_ptr<MultipleDatabaseConnectionPool> pool;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pool = m_searchPool;
    }
    if (!pool)
        return 104;
    UniqueMultipleConnection connection(pool);
    TrackSearchRequest request;
    request.texts = splitSearchWords(text);
    request.columns = defaultSearchColumns();
    request.order = order;
    request.bpmDecimals = bpmDecimals();
    request.listId = listId;
    request.listType = listType;
    const int rc = track::findAllContainingText(connection, request, {metaData}, result);
    if (rc != result::Ok && rc != result::Interrupted)
        warning(*this) << "Failure in List::searchTracks. Error code: " << rc;
    return rc;
}

int Librarian::bpmDecimals() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bpmDecimals;
}

void Librarian::setBpmDecimals(int decimals)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bpmDecimals = decimals;
}

std::string Librarian::dateFormat() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dateFormat;
}

std::string Librarian::dateTimeFormat() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dateTimeFormat;
}

void Librarian::setDateFormats(std::string date, std::string dateTime)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dateFormat = std::move(date);
    m_dateTimeFormat = std::move(dateTime);
}

std::vector<SchemaStep> Librarian::schemaSteps(int schemaType) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto it = m_schemaSteps.find(schemaType); it != m_schemaSteps.end())
            return it->second;
    }
    return defaultSchemaSteps(schemaType);
}

void Librarian::setSchemaSteps(int schemaType, std::vector<SchemaStep> steps)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_schemaSteps[schemaType] = std::move(steps);
}

void Librarian::setFileFactory(std::shared_ptr<VfsFileFactory> factory)
{
    auto layer = factory ? std::make_shared<DatabaseConnectionSqliteVFS>(loggerFunction(), std::move(factory)) : nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileLayer = std::move(layer);
}

const char* Librarian::fileLayerName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileLayer ? DatabaseConnectionSqliteVFS::name : nullptr;
}

void Librarian::addCorruptionHandler(CorruptionHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corruptionHandlers.push_back(std::move(handler));
}

void Librarian::handleCorruptedDatabase(const std::shared_ptr<Database>& database)
{
    std::vector<CorruptionHandler> handlers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handlers = m_corruptionHandlers;
    }
    critical(*this) << "Found corrupted database";
    for (const auto& handler : handlers)
        handler(database);
}

void Librarian::addMigrationProgressHandler(MigrationProgressHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_migrationProgressHandlers.push_back(std::move(handler));
}

void Librarian::postMigrationProgress(const DatabaseMigrationNotification::Progress& progress)
{
    std::vector<MigrationProgressHandler> handlers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handlers = m_migrationProgressHandlers;
    }
    for (const auto& handler : handlers)
        handler(progress);
    m_notifier->notify(progress);
}

void Librarian::deferNotification(int64_t transactionKey, std::function<void()> delivery)
{
    if (transactionKey == 0) {
        delivery();
        return;
    }
    m_notifier->postDeferred(static_cast<uint64_t>(transactionKey), std::move(delivery));
}

void Librarian::deliverDeferred(int64_t transactionKey)
{
    m_notifier->flushDeferred(static_cast<uint64_t>(transactionKey));
}

void Librarian::dropDeferred(int64_t transactionKey)
{
    m_notifier->discardDeferred(static_cast<uint64_t>(transactionKey));
}

void Librarian::postTrackCountChanged(const std::vector<std::string>& listPath, int listType,
                                      int64_t transactionKey, bool flag)
{
    ListNotification::TrackCountChanged notification;
    notification.flags = {false, flag};
    notification.list = ListNotification::ListPath{listPath, listType, std::string()};
    deferTrackCountChanged(m_notifier, notification, transactionKey);
}

void Librarian::deferTrackCountChanged(const std::shared_ptr<kiv::Notifier>& notifier,
                                       const ListNotification::TrackCountChanged& notification,
                                       int64_t transactionKey)
{
    if (!notifier)
        return;
    if (transactionKey == 0) {
        notifier->notify(notification);
        return;
    }
    // The delivery keeps only a weak link: a held batch must not keep the
    // notifier that holds it alive.
    std::weak_ptr<kiv::Notifier> weak = notifier;
    notifier->postDeferred(static_cast<uint64_t>(transactionKey), [weak, notification] {
        if (const auto live = weak.lock())
            live->notify(notification);
    });
}
} // namespace librarian
