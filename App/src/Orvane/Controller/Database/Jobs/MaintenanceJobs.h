#pragma once

// The jobs that keep the track tables in step with the drives and with the
// user's actions: which files still exist, tracks of a dropped folder leaving
// the file-system database, tracks moving into their drive's library,
// played marks reset, and the availability of given tracks.
//
// All run on a queue worker, report progress through their channel and end
// Success (4), Failed (5) or Aborted (6).

#include "Orvane/Controller/Database/Jobs/Job.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class TrackCollection;
}

// For every track of a collection, whether its file is still there; the
// changes are written in batches of kBatch, those that appeared before
// those that went.
class FileExistsUpdateJob : public LibrarianJob
{
public:
    static constexpr int kBatch = 256;

    FileExistsUpdateJob(std::shared_ptr<librarian::Librarian> library,
                        std::shared_ptr<librarian::TrackCollection> collection);
    ~FileExistsUpdateJob() override;

protected:
    void run(ThreadWeaver::JobPointer self) override;

private:
    void flush(std::vector<int64_t>& ids, bool available);

    std::shared_ptr<librarian::TrackCollection> m_collection;
};

// Removes the tracks of the files below a folder from the file-system
// databases. The folder is compared exactly, as a prefix of the stored path
// followed by "/": neither letter case nor the wildcard characters of the
// folder's name widen it.
class RemoveTracksFromFilesystemDatabaseJob : public Job
{
public:
    RemoveTracksFromFilesystemDatabaseJob(std::weak_ptr<librarian::Librarian> library, std::string folderPath);
    ~RemoveTracksFromFilesystemDatabaseJob() override;

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::weak_ptr<librarian::Librarian> m_library;
    std::string m_folderPath;
};

// Brings tracks into the library database of their drive; those not yet
// analysed are handed to the analysis afterwards.
class AnalysisHelper;
class TransferTracksToMainDatabaseJob : public LibrarianJob
{
public:
    TransferTracksToMainDatabaseJob(std::shared_ptr<librarian::Librarian> library, std::vector<int64_t> trackIds,
                                    std::unique_ptr<AnalysisHelper> analysis = nullptr);
    ~TransferTracksToMainDatabaseJob() override;

    // Universal ids of the tracks as they are in the library now, in order.
    const std::vector<int64_t>& movedTrackIds() const { return m_moved; }

protected:
    void run(ThreadWeaver::JobPointer self) override;
    virtual void progressStep(const ThreadWeaver::JobPointer& self);

private:
    std::vector<int64_t> m_trackIds;
    std::vector<int64_t> m_moved;
    int m_handled = 0;
    std::unique_ptr<AnalysisHelper> m_analysis;
};

// Clears the played mark of every track of the drives' own libraries.
class ResetPlayedTracksJob : public LibrarianJob
{
public:
    explicit ResetPlayedTracksJob(std::shared_ptr<librarian::Librarian> library);
    ~ResetPlayedTracksJob() override;

protected:
    void run(ThreadWeaver::JobPointer self) override;
};

// A job that marks the tracks (universal ids) as available or not.
LibrarianJob* makeTrackAvailabilityJob(std::shared_ptr<librarian::Librarian> library, std::vector<int64_t> trackIds,
                                       bool available);

// Whether a path names a file of a linked unit, which counts as there.
bool isNetworkTrackPath(const std::string& path);
