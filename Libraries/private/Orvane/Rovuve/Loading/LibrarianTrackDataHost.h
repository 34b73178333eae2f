// What the library-bound track data asks of the library's controller: the
// jobs that write metadata into rows and tags, the re-reading of a track's
// tags, and the queue that saves performance data. The track data holds the
// host only through a weak link: once the controller is gone, these requests
// are dropped (and a queued save reports that nothing was written).
//
// Threads: called on the main thread (the track data's thread); the host
// queues the work and returns.
// Owner: the application's library controller; counted.
#pragma once

#include "kivUtils/Refcounted.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <memory>

namespace librarian
{
class Database;
class Librarian;
class PerformanceDataRow;
} // namespace librarian

class LibrarianTrackDataHost : public virtual kiv::Irefcounted
{
public:
    enum class SaveRequest {
        // A job will write the row.
        Queued,
        // The track's drive is being ejected: nothing is written now.
        Refused,
        // No job queue: nothing is written.
        NoQueue,
    };

    ~LibrarianTrackDataHost() override = default;

    // Queues the write of a performance-data row (with a change notice when
    // `notify`) for the track of `path`.
    virtual SaveRequest savePerformanceData(const std::shared_ptr<librarian::Librarian>& librarian,
                                            const std::shared_ptr<librarian::Database>& database,
                                            const std::shared_ptr<librarian::PerformanceDataRow>& row, bool notify,
                                            const QString& path) = 0;
    // A field of the track row (257 title, 258 artist, 261 key, 262 rating,
    // 267 genre) and a field of the file's tags (1 artist, 2 title, 6 key
    // text, 7 rating, 8 genre).
    virtual void updateTrackMetaData(int64_t trackId, int fieldCode, const QVariant& value) = 0;
    virtual void updateFileMetaData(const QString& path, int tagField, const QVariant& value) = 0;
    // Reads the tags of the tracks again.
    virtual void reimportTracksMetadata(const QVector<int64_t>& trackIds) = 0;
};
