#include "Orvane/Controller/Database/Jobs/SyncModifiedTracksJob.h"

#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Search/TrackMaintenance.h"
#include "Librarian/src/Track.h"
#include "Rovuve/Loading/ITrackDataFactory.h"
#include "Rovuve/Loading/LibrarianTrackData.h"
#include "kivUtils/HandOff.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <future>

namespace
{
const char* const kSignature = "virtual void SyncModifiedTracksJob::run(ThreadWeaver::JobPointer)";

bool flagOf(const librarian::TrackRow& row, const char* attribute)
{
    const auto& value = row.category(attribute);
    const bool* on = std::get_if<bool>(&value.value());
    return !value.isNull() && on && *on;
}
} // namespace

SyncModifiedTracksJob::SyncModifiedTracksJob(std::shared_ptr<librarian::Librarian> library,
                                             std::shared_ptr<librarian::Device> device,
                                             std::map<qint64, bool> modifiedTracks,
                                             const kiv::refptr<ITrackDataFactory>& factory, LoadedTracks loadedTracks)
    : LibrarianJob(std::move(library))
    , m_device(std::move(device))
    , m_modifiedTracks(std::move(modifiedTracks))
    , m_factory(factory)
    , m_loadedTracks(std::move(loadedTracks))
{
}

SyncModifiedTracksJob::~SyncModifiedTracksJob() = default;

void SyncModifiedTracksJob::flushDecks()
{
    const auto factory = m_factory.lock<ITrackDataFactory>();
    if (!factory || !m_loadedTracks || !m_device)
        return;
    librarian::Librarian& library = *librarian();
    const std::string root = m_device->getRootPath();
    for (const int64_t id : m_loadedTracks()) {
        const auto track = library.getTrack(id);
        if (!track || !flagOf(track->row(), "hasPerfomanceDataOfPackedTrackChanged"))
            continue;
        const std::string path = library.trackFilePath(id);
        if (path.rfind(root, 0) != 0)
            continue;
        const kiv::refptr<ITrackData> data = factory->createTrackData(QString::fromStdString(path));
        auto* bound = dynamic_cast<LibrarianTrackData*>(data.get());
        if (!bound || !bound->track() || !bound->performanceData())
            continue;
        // The track data lives on its own thread, which edits it: it writes
        // there, and this job waits (not forever: the main thread may be
        // waiting for the queue) for the write to end.
        auto written = std::make_shared<std::promise<bool>>();
        std::future<bool> result = written->get_future();
        const kiv::refptr<LibrarianTrackData> keep(bound);
        if (QThread::currentThread() == bound->thread()) {
            written->set_value(bound->storeToPerformanceData(false, true));
        } else {
            kiv::invokeQueued(bound, [keep, written] { written->set_value(keep->storeToPerformanceData(false, true)); });
        }
        if (result.wait_for(std::chrono::milliseconds(kDeckFlushWaitMs)) != std::future_status::ready)
            qCWarning(lcJobsDatabase()) << kSignature << "The deck's track data did not write in time:"
                                        << QString::fromStdString(path);
        else if (!result.get())
            qCWarning(lcJobsDatabase()) << kSignature << "The deck's track data could not be written:"
                                        << QString::fromStdString(path);
    }
}

void SyncModifiedTracksJob::syncTrack(int64_t trackId)
{
    librarian::Librarian& library = *librarian();
    const std::shared_ptr<librarian::Track> packed = library.getTrack(trackId);
    const auto packedDatabase = packed ? packed->database() : nullptr;
    const auto connection = packedDatabase ? packedDatabase->getMetaDataConnection() : nullptr;
    if (!connection)
        return;
    const std::shared_ptr<librarian::Track> source = library.getCopiedTrackOrigin(*packed, *connection);
    const auto sourceDatabase = source ? source->database() : nullptr;
    if (!sourceDatabase)
        return;

    librarian::TrackRow packedRow = packed->row();
    bool flagsChanged = false;
    const auto packedPerformance = library.getPerformanceData(trackId);
    std::shared_ptr<librarian::PerformanceDataRow> sourcePerformance;
    if (packedPerformance) {
        sourcePerformance = sourceDatabase->getPerformanceData(source->getId());
        if (sourcePerformance) {
            librarian::PerformanceDataRow::assignValues(*sourcePerformance, *packedPerformance);
            const auto performanceConnection = sourceDatabase->getPerformanceConnection();
            const int rc = performanceConnection ? sourcePerformance->writeRow(*performanceConnection) : 47;
            if (rc != 0) {
                qCWarning(lcJobsDatabase()) << kSignature << "Failed to save track performance data. Universal track id:"
                                            << source->getId();
            } else if (flagOf(packedRow, "hasPerfomanceDataOfPackedTrackChanged")) {
                // Only a change that reached the source is done with.
                packedRow.category("hasPerfomanceDataOfPackedTrackChanged").set(false);
                flagsChanged = true;
            }
        }
    }

    librarian::TrackRow sourceRow = source->row();
    librarian::track::updateMetadataFrom(sourceRow, source->getId(), packedRow, trackId);
    if (sourcePerformance && !sourcePerformance->isAnalyzed.isNull() && sourcePerformance->isAnalyzed.value() &&
        flagOf(packedRow, "isAnalyzed") && !flagOf(sourceRow, "isAnalyzed"))
        sourceRow.category("isAnalyzed").set(true);
    source->setRow(sourceRow);
    if (const int rc = source->update(true); rc != 0) {
        qCWarning(lcJobsDatabase()) << kSignature << "Failed to save track:"
                                    << QString::fromStdString(library.trackFilePath(source->getId()));
    } else if (flagOf(packedRow, "hasMetadataOfPackedTrackChanged")) {
        packedRow.category("hasMetadataOfPackedTrackChanged").set(false);
        flagsChanged = true;
    }
    if (!flagsChanged)
        return;
    packed->setRow(packedRow);
    if (packed->update(true) != 0)
        qCWarning(lcJobsDatabase()) << kSignature << "Failed to save track:"
                                    << QString::fromStdString(library.trackFilePath(trackId));
}

void SyncModifiedTracksJob::run(ThreadWeaver::JobPointer self)
{
    if (DrivesInUseInterface* registry = drivesInUse(); registry && m_device)
        registry->registerDriveUse(self, QString::fromStdString(m_device->getRootPath()));
    std::vector<int64_t> ids;
    for (const auto& entry : m_modifiedTracks)
        ids.push_back(entry.first);
    registerDrivesOfTracks(ids);
    setStatus(Status_Running);
    reportProgress(self, 0.0f);
    flushDecks();
    const auto count = static_cast<int>(ids.size());
    int n = 0;
    for (const int64_t id : ids) {
        if (isAbortRequested())
            break;
        ++n;
        reportProgress(self, float(n) / float(count));
        reportProgressMessage(self, QStringLiteral("%1 remaining").arg(count - n));
        syncTrack(id);
    }
    reportProgress(self, 1.0f);
    // A stopped sync left tracks unsynced: it is no success.
    setStatus(isAbortRequested() ? Status_Aborted : Status_Success);
}
