#include "Orvane/Controller/Database/Jobs/MaintenanceJobs.h"

#include "Orvane/Controller/Database/Jobs/AnalysisJobs.h"
#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Track.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMissingFiles, "kiv.orvane.missingfiles")

namespace
{
bool flagOf(const librarian::TrackRow& row, const char* attribute)
{
    const auto& value = row.category(attribute);
    const bool* on = std::get_if<bool>(&value.value());
    return !value.isNull() && on && *on;
}
} // namespace

bool isNetworkTrackPath(const std::string& path)
{
    return path.rfind("net://", 0) == 0 || path.rfind("/net:/", 0) == 0;
}

// ---- FileExistsUpdateJob ----

FileExistsUpdateJob::FileExistsUpdateJob(std::shared_ptr<librarian::Librarian> library,
                                         std::shared_ptr<librarian::TrackCollection> collection)
    : LibrarianJob(std::move(library))
    , m_collection(std::move(collection))
{
}

FileExistsUpdateJob::~FileExistsUpdateJob() = default;

void FileExistsUpdateJob::flush(std::vector<int64_t>& ids, bool available)
{
    if (ids.empty() || isAbortRequested())
        return;
    if (librarian()->setTracksFileAvailability(ids, available) != 0)
        qCWarning(lcMissingFiles) << "Unable to update file availability";
    ids.clear();
}

void FileExistsUpdateJob::run(ThreadWeaver::JobPointer self)
{
    std::vector<int64_t> appeared;
    std::vector<int64_t> missing;
    appeared.reserve(kBatch);
    missing.reserve(kBatch);
    registerAllDrives();
    librarian::Librarian& library = *librarian();
    for (size_t i = 0; m_collection && i < m_collection->size(); ++i) {
        const size_t size = m_collection->size();
        if (i % kBatch == 0) {
            reportProgressMessage(self, QStringLiteral("%1 files remaining").arg(size - i));
            reportProgress(self, float(i) / float(size));
        }
        if (isAbortRequested())
            break;
        const int64_t id = m_collection->getTrackIdAt(i);
        const auto track = id == -1 ? nullptr : library.getTrack(id);
        if (!track) {
            qCWarning(lcMissingFiles) << "Aborting missing files check as retrieving a track failed.";
            break;
        }
        const std::string path = library.trackFilePath(id);
        qCDebug(lcMissingFiles) << "Checking track:" << QString::fromStdString(path);
        const bool network = isNetworkTrackPath(track->row().path.value()) || isNetworkTrackPath(path);
        const bool physically = !path.empty() && QFileInfo::exists(QString::fromStdString(path));
        const bool exists = network || physically;
        qCDebug(lcMissingFiles) << "Exists:" << exists << " (exists physically:" << physically << ", isNfs:" << network
                                << ")";
        const librarian::TrackRow row = track->row();
        const bool stored = !row.category("isAvailable").isNull() && flagOf(row, "isAvailable");
        if (row.category("isAvailable").isNull() || exists != stored)
            (exists ? appeared : missing).push_back(id);
        if (i % kBatch == 0) {
            flush(appeared, true);
            flush(missing, false);
        }
    }
    flush(appeared, true);
    flush(missing, false);
    setStatus(isAbortRequested() ? Status_Aborted : Status_Success);
}

// ---- RemoveTracksFromFilesystemDatabaseJob ----

RemoveTracksFromFilesystemDatabaseJob::RemoveTracksFromFilesystemDatabaseJob(std::weak_ptr<librarian::Librarian> library,
                                                                             std::string folderPath)
    : m_library(std::move(library))
    , m_folderPath(std::move(folderPath))
{
}

RemoveTracksFromFilesystemDatabaseJob::~RemoveTracksFromFilesystemDatabaseJob() = default;

void RemoveTracksFromFilesystemDatabaseJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (isAbortRequested()) {
        setStatus(Status_Aborted);
        return;
    }
    if (DrivesInUseInterface* registry = drivesInUse())
        registry->registerDriveUse(self, QString::fromStdString(m_folderPath));
    reportProgress(self, -1.0f);
    const auto library = m_library.lock();
    std::vector<std::shared_ptr<librarian::Database>> databases;
    if (library)
        for (const auto& device : library->devices())
            if (auto database = device ? device->databaseWithFlags(librarian::DATABASE_TYPE_FILESYSTEM) : nullptr;
                database && (database->databaseType() & librarian::DATABASE_TYPE_FILESYSTEM))
                databases.push_back(std::move(database));
    if (databases.empty()) {
        setStatus(Status_Failed);
        return;
    }
    reportProgress(self, 0.05f);
    std::string prefix = m_folderPath;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    for (const auto& database : databases) {
        const auto connection = database->getMetaDataConnection();
        if (!connection) {
            setStatus(Status_Failed);
            return;
        }
        // The folder is a value, compared byte for byte with the start of
        // the path: a LIKE pattern would read "_" and "%" of a folder's name
        // as wildcards and ignore the case of ASCII letters.
        const std::string sql = "DELETE FROM Track WHERE substr(" + connection->identifierOpenBracket() + "path" +
            connection->identifierCloseBracket() + ", 1, length(?1)) = ?1";
        if (connection->executeSql(sql, {librarian::DatabaseValue(prefix)}) != 0) {
            setStatus(Status_Failed);
            return;
        }
    }
    setStatus(Status_Success);
    reportProgress(self, 1.0f);
}

// ---- TransferTracksToMainDatabaseJob ----

TransferTracksToMainDatabaseJob::TransferTracksToMainDatabaseJob(std::shared_ptr<librarian::Librarian> library,
                                                                 std::vector<int64_t> trackIds,
                                                                 std::unique_ptr<AnalysisHelper> analysis)
    : LibrarianJob(std::move(library))
    , m_trackIds(std::move(trackIds))
    , m_analysis(std::move(analysis))
{
}

TransferTracksToMainDatabaseJob::~TransferTracksToMainDatabaseJob() = default;

void TransferTracksToMainDatabaseJob::progressStep(const ThreadWeaver::JobPointer& self)
{
    ++m_handled;
    const auto total = static_cast<int>(m_trackIds.size());
    reportProgress(self, float(m_handled) / float(total));
    reportProgressMessage(self, QStringLiteral("%1 remaining").arg(total - m_handled));
}

void TransferTracksToMainDatabaseJob::run(ThreadWeaver::JobPointer self)
{
    if (!librarian())
        return;
    librarian::Librarian& library = *librarian();
    registerDrivesOfTracks(m_trackIds);
    QVector<int64_t> unanalysed;
    for (const int64_t id : m_trackIds) {
        if (isAbortRequested()) {
            setStatus(Status_Aborted);
            break;
        }
        std::shared_ptr<librarian::Track> track = library.getTrack(id);
        if (!track)
            continue;
        const auto database = track->database();
        const bool inPlace = database && (track->row().isExternalTrack.value() ||
                                          database->databaseType() == librarian::DATABASE_TYPE_NORMAL);
        if (!inPlace) {
            librarian::TrackRow moved;
            int64_t movedId = -1;
            if (const int rc = library.moveTrackToLibrarian(id, moved, &movedId); rc != 0) {
                qCWarning(lcJobsDatabase()) << "Failed to move track to normal database (error code:" << rc << ")";
                continue;
            }
            track = library.getTrack(movedId);
            if (!track)
                continue;
        }
        m_moved.push_back(track->getId());
        progressStep(self);
        if (!flagOf(track->row(), "isAnalyzed"))
            unanalysed.push_back(track->getId());
    }
    if (m_analysis && !unanalysed.isEmpty())
        m_analysis->queueForAnalysis(unanalysed);
}

// ---- ResetPlayedTracksJob ----

ResetPlayedTracksJob::ResetPlayedTracksJob(std::shared_ptr<librarian::Librarian> library)
    : LibrarianJob(std::move(library))
{
}

ResetPlayedTracksJob::~ResetPlayedTracksJob() = default;

void ResetPlayedTracksJob::run(ThreadWeaver::JobPointer self)
{
    registerAllDrives();
    reportProgressMessage(self, QStringLiteral("Resetting played state..."));
    reportProgress(self, -1.0f);
    librarian::Librarian& library = *librarian();
    const auto collection = library.collectTracksOfAllDevices(librarian::DATABASE_TYPE_NORMAL |
                                                              librarian::DATABASE_TYPE_FILESYSTEM |
                                                              librarian::DATABASE_TYPE_ITUNES);
    const std::vector<int64_t> ids = collection ? collection->trackIds() : std::vector<int64_t>();
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i % FileExistsUpdateJob::kBatch == 0) {
            reportProgressMessage(self, QStringLiteral("%1 files remaining").arg(ids.size() - i));
            reportProgress(self, float(i) / float(ids.size()));
        }
        if (isAbortRequested())
            break;
        std::shared_ptr<librarian::Track> track = library.getTrack(ids[i]);
        if (!track || !flagOf(track->row(), "trackPlayed"))
            continue;
        if (track->row().isExternalTrack.value())
            if (auto origin = library.getOriginTrack(track))
                track = std::move(origin);
        librarian::TrackRow row = track->row();
        if (!flagOf(row, "trackPlayed"))
            continue;
        row.category("trackPlayed").set(false);
        track->setRow(row);
        if (const int rc = track->update(true); rc != 0)
            qCWarning(lcJobsDatabase()) << "Failed to reset the played state of track" << track->getId() << rc;
    }
    setStatus(isAbortRequested() ? Status_Aborted : Status_Success);
}

// ---- Track availability ----

LibrarianJob* makeTrackAvailabilityJob(std::shared_ptr<librarian::Librarian> library, std::vector<int64_t> trackIds,
                                       bool available)
{
    return new LibrarianJob(std::move(library), [ids = std::move(trackIds), available](librarian::Librarian& lib,
                                                                                        LibrarianJob& job) {
        job.registerDrivesOfTracks(ids);
        job.setStatus(lib.setTracksFileAvailability(ids, available) != 0 ? ThreadWeaver::JobInterface::Status_Failed
                                                                         : ThreadWeaver::JobInterface::Status_Success);
    });
}
