#pragma once

#include "Rovuve/Loading/LibrarianTrackDataHost.h"

#include "kivUtils/Refcounted.h"

#include <QString>

#include <memory>
#include <mutex>

class JobController;
class kivFileFactory;

namespace librarian
{
class Librarian;
}

// The library side of the decks' track data: it turns their saves into
// queued SavePerformanceDataJobs and their metadata edits into
// MetaDataUpdateJobs on the job controller's queue, and refuses saves of
// tracks on a drive that is being ejected (their changes stay marked and
// go with the next save).
//
// Threads: the track data call it on the main thread; the eject state is
// set from the drives' side on any thread.
// Owner: the client; counted. Holds the controller through a weak link.
class TrackDataLibraryHost : public LibrarianTrackDataHost, public kiv::refcounted
{
public:
    // Saves of all track data share one restriction: at most this many run
    // at once, so that a flood of saves leaves workers for other jobs.
    static constexpr int kSaveRestriction = 100;

    TrackDataLibraryHost(const kiv::refptr<JobController>& controller, std::shared_ptr<librarian::Librarian> library,
                         std::shared_ptr<kivFileFactory> fileFactory);
    ~TrackDataLibraryHost() override;

    // The root of the drive being ejected; empty when none is.
    void setDriveBeingEjected(const QString& rootPath);
    QString driveBeingEjected() const;

    SaveRequest savePerformanceData(const std::shared_ptr<librarian::Librarian>& library,
                                    const std::shared_ptr<librarian::Database>& database,
                                    const std::shared_ptr<librarian::PerformanceDataRow>& row, bool notify,
                                    const QString& path) override;
    void updateTrackMetaData(int64_t trackId, int fieldCode, const QVariant& value) override;
    void updateFileMetaData(const QString& path, int tagField, const QVariant& value) override;
    void reimportTracksMetadata(const QVector<int64_t>& trackIds) override;

private:
    kiv::WeakLink m_controller;
    std::shared_ptr<librarian::Librarian> m_library;
    std::shared_ptr<kivFileFactory> m_files;
    mutable std::mutex m_mutex;
    QString m_ejecting;
};
