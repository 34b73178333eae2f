#include "Orvane/Controller/Database/Jobs/TrackDataLibraryHost.h"

#include "Orvane/Controller/Database/Jobs/JobController.h"
#include "Orvane/Controller/Database/Jobs/JobsLogging.h"
#include "Orvane/Controller/Database/Jobs/MetaDataUpdateJob.h"
#include "Orvane/Controller/Database/Jobs/SavePerformanceDataJob.h"

#include <ThreadWeaver/ResourceRestrictionPolicy>

namespace
{
ThreadWeaver::ResourceRestrictionPolicy& saveRestriction()
{
    static ThreadWeaver::ResourceRestrictionPolicy restriction(TrackDataLibraryHost::kSaveRestriction);
    return restriction;
}
} // namespace

TrackDataLibraryHost::TrackDataLibraryHost(const kiv::refptr<JobController>& controller,
                                           std::shared_ptr<librarian::Librarian> library,
                                           std::shared_ptr<kivFileFactory> fileFactory)
    : m_controller(controller)
    , m_library(std::move(library))
    , m_files(std::move(fileFactory))
{
}

TrackDataLibraryHost::~TrackDataLibraryHost() = default;

void TrackDataLibraryHost::setDriveBeingEjected(const QString& rootPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ejecting = rootPath;
}

QString TrackDataLibraryHost::driveBeingEjected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ejecting;
}

LibrarianTrackDataHost::SaveRequest TrackDataLibraryHost::savePerformanceData(
    const std::shared_ptr<librarian::Librarian>& library, const std::shared_ptr<librarian::Database>& database,
    const std::shared_ptr<librarian::PerformanceDataRow>& row, bool notify, const QString& path)
{
    const QString ejecting = driveBeingEjected();
    if (!ejecting.isEmpty() && path.startsWith(ejecting))
        return SaveRequest::Refused;
    const kiv::refptr<JobController> controller = m_controller.lock<JobController>();
    if (!controller)
        return SaveRequest::NoQueue;
    auto* job = new SavePerformanceDataJob(library, row, database, notify);
    job->assignQueuePolicy(&saveRestriction());
    controller->enqueueJob(job, QStringLiteral("Saving track data"));
    return SaveRequest::Queued;
}

void TrackDataLibraryHost::updateTrackMetaData(int64_t trackId, int fieldCode, const QVariant& value)
{
    const kiv::refptr<JobController> controller = m_controller.lock<JobController>();
    if (!controller)
        return;
    QList<MetaDataUpdateJob::Target> targets{MetaDataUpdateJob::Target(static_cast<qint64>(trackId))};
    controller->enqueueJob(new MetaDataUpdateJob(m_files, m_library, targets, fieldCode, value),
                           QStringLiteral("Metadata update"));
}

void TrackDataLibraryHost::updateFileMetaData(const QString& path, int tagField, const QVariant& value)
{
    const kiv::refptr<JobController> controller = m_controller.lock<JobController>();
    if (!controller)
        return;
    QList<MetaDataUpdateJob::Target> targets{MetaDataUpdateJob::Target(path)};
    controller->enqueueJob(new MetaDataUpdateJob(m_files, m_library, targets, tagField, value),
                           QStringLiteral("Metadata update"));
}

void TrackDataLibraryHost::reimportTracksMetadata(const QVector<int64_t>& trackIds)
{
    // Re-reading tags belongs to the browser's metadata job, which this
    // queue does not run yet: the stale tracks keep their rows until the
    // user re-reads them.
    qCInfo(lcJobsDatabase()) << "Re-reading the metadata of" << trackIds.size() << "track(s) is not available";
}
