#pragma once

// Brings the library rows of tracks up to date with what their audio files
// say: tags, audio facts, embedded album art and the cues, loops and beat
// grid another DJ program left in the tags. It never writes to the files.
//
// The files are read on a private queue of max(1, cores - 2) threads, since
// reading is mostly waiting for the drive; results gather in memory and go
// to the databases in batches of kBatchEntries, one transaction per database
// and per table, while the reading goes on. Batch writes of all such jobs
// are serialised program-wide, so two imports never fight over a database.
//
// Threads: run() on a job-queue worker or, through blockingExecute, in the
// starter's thread; the reading on the private queue's workers. Abort from
// any thread: tasks not started return at once and nothing more is written.
// Ownership: a ThreadWeaver job, owned by its queue or its starter.

#include "Orvane/Controller/Database/Jobs/Job.h"
#include "Orvane/Controller/Database/Jobs/SeratoTagDecoder.h"

#include "Rovuve/StateMap/StateMap.h"
#include "kivUtils/Refcounted.h"

#include <QByteArray>
#include <QColor>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>


class kivFileFactory;
struct TrackTagInfo;

namespace librarian
{
class Librarian;
class PerformanceDataRow;
class Track;
class TrackRow;
} // namespace librarian

class UpdateTracksMetadataJob : public Job
{
public:
    enum Option : uint32_t
    {
        // Only BPM, key, art and the DJ program's data, where still missing.
        TagsOnly = 1,
        TagsOnlyAlso = 2,
        NoAlbumArt = 4,
        // Performance data is neither read nor written.
        NoPerformanceData = 8,
        // Track rows are left to the caller to write.
        NoTrackRows = 16,
    };

    static constexpr size_t kBatchEntries = 1024;
    static constexpr int kPadPaletteColors = 8;

    using Entry = std::pair<std::shared_ptr<librarian::Track>, std::shared_ptr<librarian::PerformanceDataRow>>;

    UpdateTracksMetadataJob(std::vector<std::shared_ptr<librarian::Track>> tracks,
                            std::weak_ptr<librarian::Librarian> library, kiv::refptr<StateMap> stateMap,
                            uint32_t options, std::shared_ptr<kivFileFactory> files = nullptr);
    ~UpdateTracksMetadataJob() override;

    // All cores but two, at least one.
    static int defaultThreadCount();
    // For measurements: the reading threads of the next run.
    void setThreadCount(int threads) { m_threads = threads < 1 ? 1 : threads; }

    uint32_t options() const { return m_options; }
    const std::vector<QColor>& padPalette() const { return m_padPalette; }
    // Tracks whose files were read, and database batches written so far.
    int doneCount() const;
    int batchesWritten() const { return m_batchesWritten.load(); }

    // The full reading: every tag field, the file's facts, art and the DJ
    // program's data. May replace `track` by its origin track. Null when the
    // file cannot be read.
    std::shared_ptr<librarian::PerformanceDataRow> readTrackFully(std::shared_ptr<librarian::Track>& track);
    // BPM, key and art where the track has none yet, and the DJ program's data.
    std::shared_ptr<librarian::PerformanceDataRow> readTrackTags(const std::shared_ptr<librarian::Track>& track);
    // Cues, loops and the beat grid of the tags into the performance data;
    // the cue and loop blobs are always replaced.
    void applySeratoData(const librarian::TrackRow& row, librarian::PerformanceDataRow& performance,
                         const serato::TagData& data, const QString& sampleRateText) const;
    // Sets the track's art from the picture bytes of its tags (empty: none).
    void updateAlbumArt(librarian::Track& track, librarian::TrackRow& row, const QByteArray& picture) const;
    // Whether the sister-brand controller can play the file (0 or 1).
    static void updateQrl5400Compatibility(librarian::TrackRow& row, const TrackTagInfo& info);

    // The Serato data of the payloads the tag reader collected, taken in
    // the order the reader found them.
    static serato::TagData decodeSeratoPayloads(const TrackTagInfo& info);

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    void updateTrackTask(const std::shared_ptr<librarian::Track>& track);
    void writeToDatabase(std::vector<Entry>& entries);
    bool readFile(const std::string& path, TrackTagInfo& info, bool withArt) const;
    // The end both readings share: the art, the row stored in the track, and
    // the performance data with the tags' DJ data applied.
    std::shared_ptr<librarian::PerformanceDataRow> storeRowAndReadPerformance(librarian::Librarian& library,
                                                                             librarian::Track& track,
                                                                             librarian::TrackRow& row,
                                                                             const TrackTagInfo& info) const;

    std::vector<std::shared_ptr<librarian::Track>> m_tracks;
    std::weak_ptr<librarian::Librarian> m_library;
    std::vector<QColor> m_padPalette;
    uint32_t m_options;
    std::shared_ptr<kivFileFactory> m_files;
    ThreadWeaver::JobPointer m_self;
    std::vector<Entry> m_pending;
    mutable std::mutex m_pendingMutex;
    int m_doneCount = 0;
    int m_threads;
    std::atomic<int> m_batchesWritten{0};
};

// A new track for a file that is not in the library yet: path and file name
// in composed form, the file name as title.
std::shared_ptr<librarian::Track> newTrackFromFile(const QString& path);

// Reads the file's tags into the new track through a one-track metadata job
// in the calling thread (no rows written). False when the file could not be
// read as audio.
bool readTrackMetadata(const std::shared_ptr<librarian::Librarian>& library,
                       const std::shared_ptr<librarian::Track>& track, const QString& path, bool withoutAlbumArt,
                       const std::shared_ptr<kivFileFactory>& files = nullptr);
