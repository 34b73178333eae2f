#include "Librarian/src/Controllers/TrackMaintenanceJobs.h"

#include "Librarian/src/Controllers/UpdateTracksMetadataJob.h"

#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Track.h"

namespace
{
constexpr int kMainDatabaseType = 1;
} // namespace

QVector<int64_t> originTrackIds(librarian::Librarian& library, const QVector<int64_t>& ids)
{
    QVector<int64_t> out = ids;
    for (int64_t& id : out) {
        const auto track = library.getTrack(id);
        if (!track || !track->row().isExternalTrack.value())
            continue;
        if (const auto origin = library.getOriginTrack(track); origin && origin != track && origin->getId() != -1)
            id = origin->getId();
    }
    return out;
}

ReimportTrackMetadataJob::ReimportTrackMetadataJob(QVector<int64_t> ids, std::shared_ptr<librarian::Librarian> library,
                                                   bool importKeys)
    : LibrarianJob(library)
    , m_ids(std::move(ids))
    , m_importKeys(importKeys)
{
}

ReimportTrackMetadataJob::~ReimportTrackMetadataJob() = default;

void ReimportTrackMetadataJob::run(ThreadWeaver::JobPointer self)
{
    const auto& library = librarian();
    const QVector<int64_t> ids = originTrackIds(*library, m_ids);
    registerDrivesOfTracks(std::vector<int64_t>(ids.begin(), ids.end()));
    std::vector<std::shared_ptr<librarian::Track>> tracks;
    std::vector<librarian::CategoryValue> keys;
    for (const int64_t id : ids) {
        if (auto track = library->getTrack(id)) {
            keys.push_back(track->row().category("key"));
            tracks.push_back(std::move(track));
        }
    }
    auto reading = QSharedPointer<UpdateTracksMetadataJob>::create(
        tracks, library, nullptr, UpdateTracksMetadataJob::NoPerformanceData | UpdateTracksMetadataJob::NoTrackRows);
    reading->setProgressInterface(progressInterface());
    reading->blockingExecute();
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (isAbortRequested())
            break;
        librarian::TrackRow row = tracks[i]->row();
        if (!m_importKeys && !keys[i].isNull()) {
            row.category("key").takeOver(keys[i]);
            tracks[i]->setRow(row);
        }
        if (row.visitColumns() != 1)
            continue;
        if (const int rc = tracks[i]->update(true); rc != 0)
            qCWarning(lcJobsDatabase()) << "Failed updating meta data for universal id:" << tracks[i]->getId()
                                        << ", error code" << rc;
        else
            ++m_updated;
    }
    reportProgress(self, 1.0f);
    setStatus(isAbortRequested() ? Status_Aborted : Status_Success);
}

PopulateMissingAlbumArtJob::PopulateMissingAlbumArtJob(std::shared_ptr<librarian::Librarian> library)
    : LibrarianJob(library)
{
}

PopulateMissingAlbumArtJob::~PopulateMissingAlbumArtJob() = default;

void PopulateMissingAlbumArtJob::run(ThreadWeaver::JobPointer self)
{
    const auto& library = librarian();
    registerAllDrives();
    reportProgress(self, -1.0f);
    const auto all = library->collectTracksOfAllDevices(kMainDatabaseType);
    std::vector<std::shared_ptr<librarian::Track>> missing;
    for (const int64_t id : all->snapshotTrackIds()) {
        if (isAbortRequested())
            break;
        auto track = library->getTrack(id);
        if (track && track->row().idAlbumArt.isNull())
            missing.push_back(std::move(track));
    }
    m_examined = int(missing.size());
    if (!missing.empty() && !isAbortRequested()) {
        auto reading = QSharedPointer<UpdateTracksMetadataJob>::create(
            missing, library, nullptr, UpdateTracksMetadataJob::TagsOnly | UpdateTracksMetadataJob::TagsOnlyAlso |
                UpdateTracksMetadataJob::NoPerformanceData);
        reading->setProgressInterface(progressInterface());
        reading->blockingExecute();
    }
    setStatus(isAbortRequested() ? Status_Aborted : Status_Success);
}

RemoveTracksJob::RemoveTracksJob(std::vector<int64_t> ids, std::shared_ptr<librarian::Librarian> library)
    : LibrarianJob(library)
    , m_ids(std::move(ids))
{
}

RemoveTracksJob::~RemoveTracksJob() = default;

void RemoveTracksJob::run(ThreadWeaver::JobPointer self)
{
    registerDrivesOfTracks(m_ids);
    reportProgress(self, 0.0f);
    const bool removed = librarian()->removeTracks(m_ids);
    reportProgress(self, 1.0f);
    if (!removed) {
        setJobError(QStringLiteral("Remove tracks"), QStringLiteral("Not every track could be removed"));
        setStatus(Status_Failed);
        return;
    }
    setStatus(Status_Success);
}
