#include "Orvane/Controller/Database/Jobs/TrackByFilePathJobs.h"

#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Track.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

namespace
{
constexpr double kRelativeTempoTolerance = 1e-5;
const char* const kAvailabilityAttribute = "isAvailable";

// Paths from the file system and from outside libraries may carry decomposed
// accents; the library stores composed ones.
std::string libraryPath(const QString& path)
{
    return path.normalized(QString::NormalizationForm_C).toStdString();
}

bool isNetworkPath(const std::string& path)
{
    return path.rfind("net:", 0) == 0 || path.rfind("/net:/", 0) == 0;
}

// A network track counts as available; any other needs its file.
void refreshAvailability(librarian::Librarian& library, librarian::Track& track)
{
    const librarian::TrackRow row = track.row();
    const std::string file = library.trackFilePath(track.getId());
    const bool available = isNetworkPath(row.path.value()) || !row.uri.value().empty() ||
        (!file.empty() && QFileInfo::exists(QString::fromStdString(file)));
    const auto& stored = row.category(kAvailabilityAttribute);
    const bool storedAvailable = !stored.isNull() && std::get_if<bool>(&stored.value()) && std::get<bool>(stored.value());
    if (!stored.isNull() && storedAvailable == available)
        return;
    if (const int rc = library.setTracksFileAvailability({track.getId()}, available); rc != 0)
        qCWarning(lcJobController()) << "Failed to update the availability of track" << QString::fromStdString(file)
                                     << "error code" << rc;
}
} // namespace

GetTrackByFilePathJob::GetTrackByFilePathJob(const std::weak_ptr<librarian::Librarian>& librarian, const QString& path)
    : m_librarian(librarian)
    , m_path(path)
{
}

GetTrackByFilePathJob::~GetTrackByFilePathJob() = default;

bool GetTrackByFilePathJob::isEquivalentTo(const IdempotentJob*) const
{
    return false;
}

std::shared_ptr<librarian::Track> GetTrackByFilePathJob::result() const
{
    return m_result;
}

void GetTrackByFilePathJob::runOnce(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (DrivesInUseInterface* registry = drivesInUse())
        registry->registerDriveUse(self, m_path);
    if (const auto library = m_librarian.lock()) {
        m_result = library->findTrackByPathInAllDatabases(libraryPath(m_path));
        if (m_refreshAvailability && m_result)
            refreshAvailability(*library, *m_result);
    }
    reportProgress(self, 1.0f);
}

UpdateTrackByFilePathJob::UpdateTrackByFilePathJob(const std::weak_ptr<librarian::Librarian>& librarian,
                                                   const QString& path, bool writeFlag, double analysedTempo)
    : m_librarian(librarian)
    , m_path(path)
    , m_analysedTempo(analysedTempo)
    , m_writeFlag(writeFlag)
{
}

UpdateTrackByFilePathJob::~UpdateTrackByFilePathJob() = default;

bool UpdateTrackByFilePathJob::isEquivalentTo(const IdempotentJob* other) const
{
    const auto* update = dynamic_cast<const UpdateTrackByFilePathJob*>(other);
    return update && update->m_path == m_path && update->m_analysedTempo == m_analysedTempo &&
        update->m_checkPerformanceData == m_checkPerformanceData && update->m_writeFlag == m_writeFlag;
}

bool UpdateTrackByFilePathJob::sameTempo(double a, double b)
{
    if (a == b)
        return true;
    const double difference = std::fabs(a - b);
    if (difference < std::numeric_limits<double>::epsilon())
        return true;
    const double larger = std::max(std::fabs(a), std::fabs(b));
    return difference / larger <= kRelativeTempoTolerance;
}

void UpdateTrackByFilePathJob::runOnce(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (DrivesInUseInterface* registry = drivesInUse())
        registry->registerDriveUse(self, m_path);
    const auto library = m_librarian.lock();
    if (!library) {
        setStatus(Status_Failed);
        return;
    }
    const auto track = library->findTrackByPathInAllDatabases(libraryPath(m_path));
    if (track) {
        librarian::TrackRow row = track->row();
        if (row.isBeatGridLocked.value()) {
            reportProgress(self, 1.0f);
            return;
        }
        if (m_checkPerformanceData) {
            const auto performance = library->getPerformanceData(track->getId());
            if (!performance || performance->isAnalyzed.isNull() || !performance->isAnalyzed.value()) {
                setStatus(Status_Failed);
                return;
            }
        }
        if (row.bpmAnalyzed.isNull() || !sameTempo(row.bpmAnalyzed.value(), m_analysedTempo)) {
            row.bpmAnalyzed.set(m_analysedTempo);
            // A packed copy tells its source that its metadata moved on.
            if (!row.uuidOfExternalDatabase.isNull() && !row.uuidOfExternalDatabase.value().empty())
                row.category("hasMetadataOfPackedTrackChanged").set(true);
            track->setRow(row);
            if (track->update(m_writeFlag) != 0) {
                qCWarning(lcJobsDatabase()) << "Failed to update analyzed bpm of track:" << m_path;
                setStatus(Status_Failed);
            }
        }
    }
    reportProgress(self, 1.0f);
}
