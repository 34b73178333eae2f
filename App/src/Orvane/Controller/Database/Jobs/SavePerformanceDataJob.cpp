#include "Orvane/Controller/Database/Jobs/SavePerformanceDataJob.h"

#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Notifier.h"

#include <QString>

SavePerformanceDataJob::SavePerformanceDataJob(std::shared_ptr<librarian::Librarian> library,
                                               std::shared_ptr<librarian::PerformanceDataRow> row,
                                               std::shared_ptr<librarian::Database> database, bool notify)
    : m_library(std::move(library))
    , m_row(std::move(row))
    , m_database(std::move(database))
    , m_notify(notify ? 1 : 0)
{
}

SavePerformanceDataJob::~SavePerformanceDataJob() = default;

bool SavePerformanceDataJob::isEquivalentTo(const IdempotentJob* other) const
{
    const auto* save = dynamic_cast<const SavePerformanceDataJob*>(other);
    return save && save->m_row == m_row && save->m_database == m_database;
}

void SavePerformanceDataJob::runOnce(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (!m_row || !m_database) {
        setStatus(Status_Failed);
        return;
    }
    if (DrivesInUseInterface* registry = drivesInUse())
        registry->registerDriveUse(self, QString::fromStdString(m_database->folderPath()));
    const auto connection = m_database->getPerformanceConnection();
    if (!connection) {
        qCWarning(lcJobsDatabase()) << "Failed to get Performance database connection:"
                                    << QString::fromStdString(m_database->folderPath());
        setStatus(Status_Failed);
        return;
    }
    if (const int rc = m_row->writeRow(*connection); rc != 0) {
        qCWarning(lcJobsDatabase()) << "Failed to save track performance data, error code:" << rc;
        setStatus(Status_Failed);
        return;
    }
    if (m_notify && m_library) {
        librarian::TrackNotification::PerformanceDataChanged changed;
        changed.trackId = m_database->getUniversalTrackId(m_row->id.value());
        changed.reload = false;
        m_library->notifier()->notify(changed);
    }
    reportProgress(self, 1.0f);
}
