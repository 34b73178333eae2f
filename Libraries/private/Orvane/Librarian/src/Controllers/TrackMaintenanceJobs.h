#pragma once

// The library jobs that stand on the metadata job: tags of chosen tracks read
// again, missing album art looked for in the files, tracks removed.
//
// Threads: run on a job-queue worker (or blockingExecute in the caller's
// thread); requestAbort from any thread.

#include "Orvane/Controller/Database/Jobs/Job.h"

#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

namespace librarian
{
class Librarian;
}

// The ids with every external track (a row that stands for a track of
// another database) replaced by its origin's id, same length and order; ids
// whose origin cannot be found stay as they are.
QVector<int64_t> originTrackIds(librarian::Librarian& library, const QVector<int64_t>& ids);

// Reads the tags of the tracks (universal ids) again and writes what changed.
// Without `importKeys` a track keeps the key it has (the analyser's, or one
// the user set).
class ReimportTrackMetadataJob : public LibrarianJob
{
public:
    ReimportTrackMetadataJob(QVector<int64_t> ids, std::shared_ptr<librarian::Librarian> library, bool importKeys);
    ~ReimportTrackMetadataJob() override;

    // Tracks whose rows were written.
    int updatedCount() const { return m_updated; }

protected:
    void run(ThreadWeaver::JobPointer self) override;

private:
    QVector<int64_t> m_ids;
    bool m_importKeys;
    int m_updated = 0;
};

// Looks for album art in the files of the tracks that have none.
class PopulateMissingAlbumArtJob : public LibrarianJob
{
public:
    explicit PopulateMissingAlbumArtJob(std::shared_ptr<librarian::Librarian> library);
    ~PopulateMissingAlbumArtJob() override;

    int examinedCount() const { return m_examined; }

protected:
    void run(ThreadWeaver::JobPointer self) override;

private:
    int m_examined = 0;
};

// Removes the tracks (universal ids) from every database of the library.
class RemoveTracksJob : public LibrarianJob
{
public:
    RemoveTracksJob(std::vector<int64_t> ids, std::shared_ptr<librarian::Librarian> library);
    ~RemoveTracksJob() override;

protected:
    void run(ThreadWeaver::JobPointer self) override;

private:
    std::vector<int64_t> m_ids;
};
