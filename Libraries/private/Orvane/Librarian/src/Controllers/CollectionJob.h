#pragma once
// The query behind the library browser's track list: what to show (a drive,
// a crate, a playlist, a history list, a folder), in which order, narrowed by
// which search text and filters, and the collections that hold its input and
// its result.
//
// Threads: a CollectionJob runs on a job queue worker; requestAbort comes
// from the controller's thread. Settings are plain values, copied freely;
// the collections in them are shared and guard themselves.
#include "Orvane/Controller/Database/Jobs/Job.h"

#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Search/FilterValues.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

namespace librarian
{
class Device;
class Librarian;
class TrackCollection;

// Kinds of a browser collection (bits).
enum ETrackCollectionType : int
{
    WholeDatabase = 1,
    WholeDevice = 2,
    CrateCollection = 4,
    FileSystem = 8,
    Playlist = 16,
    ITunesCollection = 32,
    HistoryList = 64,
    SeratoCollection = 128,
    TraktorCollection = 256,
    SearchResult = 512,
    RekordboxCollection = 2048,
    CraylistCollection = 4096,
};
} // namespace librarian

class CollectionJob : public Job
{
public:
    struct Settings
    {
        QString searchString;
        // Track column selectors the search words are looked for in.
        std::vector<int> searchColumns;
        // (column selector, 0 ascending / 1 descending) in the order chosen.
        std::vector<std::pair<int, int>> sortColumns;
        qint32 listType = 0;
        qint64 listId = -1;
        std::weak_ptr<librarian::Device> device;
        std::shared_ptr<librarian::TrackCollection> baseCollection;
        std::shared_ptr<librarian::TrackCollection> displayedCollection;
        std::weak_ptr<librarian::Librarian> librarian;
        qint32 trackCollectionType = 0;
        qint32 databaseType = 0;
        librarian::FilterValueSet filters;
        QStringList cratePath;
        bool allDatabases = false;

        // A query names a kind and either databases or one list.
        bool isValid() const { return trackCollectionType != 0 && (databaseType != 0 || listId != -1); }
        // The query alone: the collections, the library and allDatabases
        // take no part.
        bool operator==(const Settings& other) const;
        bool operator!=(const Settings& other) const { return !(*this == other); }
    };

    // What a job leaves behind, shared with its starter: the job object
    // itself belongs to the queue and may be gone when its end is told.
    struct Outcome
    {
        Settings settings;
        // 0 until the job ended; then the queue's success or aborted status.
        int status = 0;
    };

    explicit CollectionJob(Settings settings);
    ~CollectionJob() override;

    void requestAbort() override;
    // The job's output once it ended: displayedCollection holds what to show.
    const Settings& settings() const { return m_settings; }
    const std::shared_ptr<Outcome>& outcome() const { return m_outcome; }

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    bool query(const std::shared_ptr<librarian::Librarian>& library, const std::shared_ptr<librarian::Device>& device);
    std::shared_ptr<librarian::TrackCollection> resultCollection(
        const std::shared_ptr<librarian::Librarian>& library) const;
    // The search over the working collection from the library's in-memory
    // index; false when the index cannot answer it.
    bool searchWithIndex(const std::shared_ptr<librarian::Librarian>& library);
    // The same through the library's search statement.
    void search(const std::shared_ptr<librarian::Librarian>& library);

    Settings m_settings;
    std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
    std::shared_ptr<librarian::TrackCollection> m_working;
    librarian::DatabaseInterruptor m_interruptor;
};

uint qHash(const CollectionJob::Settings& settings, uint seed = 0);
