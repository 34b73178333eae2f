#pragma once

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/LoggingObject.h"
#include "Librarian/src/Notifier.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace librarian
{
class DatabaseConnectionPool;
class StatementInterface;
class Librarian;
class List;
class DatabaseInterruptor;
class PerformanceDataRow;
class TrackCollection;
class TrackRow;
namespace TrackNotification
{
struct PerformanceDataChanged;
}

// Rows callers hold, found again by universal id without a query. Entries are
// weak: the cache never keeps a row alive, and a dead entry is replaced when
// its id is loaded again.
template <class Row>
class RowCache
{
public:
    RowCache() { m_rows.max_load_factor(1.0f); }

    std::shared_ptr<Row> find(int64_t universalId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_rows.find(universalId);
        return it == m_rows.end() ? nullptr : it->second.lock();
    }
    // Stores `row` unless a live row of that id got there first; returns the
    // row every caller shares.
    std::shared_ptr<Row> store(int64_t universalId, std::shared_ptr<Row> row)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& entry = m_rows[universalId];
        if (auto existing = entry.lock())
            return existing;
        entry = row;
        return row;
    }
    void erase(int64_t universalId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rows.erase(universalId);
    }
    // Drops the entries whose rows nobody holds any more; returns how many.
    size_t purgeExpired()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return size_t(std::erase_if(m_rows, [](const auto& entry) { return entry.second.expired(); }));
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rows.size();
    }

private:
    std::mutex m_mutex;
    std::unordered_map<int64_t, std::weak_ptr<Row>> m_rows;
};

// The kind of a database, one bit; each kind has its own pair of files.
enum EDatabaseType
{
    DATABASE_TYPE_NORMAL = 1,
    DATABASE_TYPE_FILESYSTEM = 2,
    DATABASE_TYPE_ITUNES = 4,
    DATABASE_TYPE_SERATO = 8,
    DATABASE_TYPE_TRAKTOR = 16,
    DATABASE_TYPE_STREAMING = 32,
    DATABASE_TYPE_REKORDBOX = 64
};

// One library database of a drive: a folder holding a metadata and a
// performance file, a pool of connections for each, and the connections bound
// to the threads that have a transaction open on it.
class Database : public LoggingObject, public kiv::Notifier::Observer, public std::enable_shared_from_this<Database>
{
public:
    // Empty when force is false and the folder does not exist.
    static std::shared_ptr<Database> create(LoggerFunction logger, const std::string& path,
                                            const std::shared_ptr<Librarian>& librarian, bool force, int typeFlags);
    ~Database() override;

    // The folder as given; ":memory:" is kept as "memory".
    const std::string& folderPath() const { return m_folderPath; }
    std::string name() const { return m_folderPath; }
    // The folder path cut right after its last "/Solvar Library"; the path
    // itself when it holds none.
    const std::string& libraryRootPath() const { return m_libraryRootPath; }
    // The folder that relative track paths are read against: the drive's
    // root, by default the folder that holds the library folder.
    std::string rootFolder() const;
    void setRootFolder(std::string folder);
    // Stored track paths are used as they are (imported libraries).
    bool keepsPathsAsStored() const;
    void setKeepsPathsAsStored(bool keep);
    // The UUID of the metadata file's Information row; empty without a connection.
    std::string uuid();

    // Tracks are named across databases by universal ids drawn from one
    // process-wide counter; statements use the database's own row ids.
    int64_t getUniversalTrackId(long long localId);
    // The local id of a universal id; -1 when this database has none.
    long long mappedId(int64_t universalId) const;
    bool containsTrack(int64_t universalId) const;
    // Lists have universal ids of their own counter, for a (local id, type) pair.
    int64_t getUniversalListId(long long localListId, int listType);
    // (local id, type) of a universal list id; (-1, 0) when unknown.
    std::pair<long long, int> bimapEntry(int64_t universalListId) const;
    bool hasBimapEntry(int64_t universalListId) const;

    // The stored row of a track, shared with every caller that holds it;
    // empty when this database has no such track or it cannot be read.
    std::shared_ptr<TrackRow> getTrack(int64_t universalTrackId);
    // The universal id of the track whose file is at `path` (absolute, made
    // relative as this database stores paths); -1 when none.
    int64_t findTrackIdByPath(const std::string& path);
    std::shared_ptr<TrackRow> getTrackByPath(const std::string& path);
    // The analysis results of a track, shared the same way; dropped from the
    // cache when their track's PerformanceDataChanged asks for a reload.
    std::shared_ptr<PerformanceDataRow> getPerformanceData(int64_t universalTrackId);
    // Removes the tracks this database holds (others are ignored): their id
    // pairs, Track rows (metadata rows and list entries go with them),
    // PerformanceData rows and cached analysis results; the lists that lost
    // entries are renumbered. False when a step failed.
    bool deleteTracks(const std::vector<int64_t>& universalTrackIds);
    void onPerformanceDataChanged(const TrackNotification::PerformanceDataChanged& changed);
    // Forgets the cached rows of both caches that nobody holds any more; the
    // client's idle work runs it now and then so the caches do not grow
    // with every track ever looked at. Returns the entries dropped.
    size_t purgeCaches() { return m_trackCache.purgeExpired() + m_performanceDataCache.purgeExpired(); }
    size_t cachedRowCount() { return m_trackCache.size() + m_performanceDataCache.size(); }
    int databaseType() const { return m_type; }
    std::shared_ptr<Librarian> librarian() const { return m_librarian.lock(); }

    // The list the tracks played from now on go into; null until the drive's
    // history job chose or created one.
    std::shared_ptr<List> currentHistoryList() const;
    void setCurrentHistoryList(std::shared_ptr<List> list);

    // The calling thread's connection: the one bound by an open transaction,
    // else a fresh lease; empty when none could be had.
    std::shared_ptr<DatabaseConnectionInterface> getMetaDataConnection();
    std::shared_ptr<DatabaseConnectionInterface> getPerformanceConnection();

    // Writes the version into the Information row of both files (those that
    // have a connection); 1 when neither has.
    int writeSchemaVersion(const DatabaseVersion& version);

    // ---- Work on the contents of the two files. ----

    // Empties both files; the metadata file's code when it failed, else the
    // performance file's (0 without connections).
    int clearPerformanceData();
    // The played indicator of the Information row, read once and then kept;
    // 0 until a read succeeded. Setting it keeps the value even when the
    // write fails, so the session goes on with the value it chose.
    int64_t getCurrentPlayedIndiciator();
    void setCurrentPlayedIndiciator(int64_t value);
    // The lists of one type, bound to this database; empty when the
    // database's type shares no bit with `mask` (no file is touched then).
    std::vector<std::shared_ptr<List>> getAllPlaylists(int listType, int mask);
    // Writes a new list below the list (parentId, parentType), or at the top
    // when parentId is -1, with its parent row (and its ancestors' rows).
    // An ordering of -1 places it after the highest ordering below that
    // parent (of its type at the top). ListNotification::Added is told now,
    // or when the connection's transaction commits. `created` gets the list
    // as stored.
    int createListInPath(List& list, long long parentId, int parentType, int ordering, bool isFolder,
                         std::shared_ptr<List>* created = nullptr);
    // Tracks whose analysis is missing by their metadata or by their
    // performance row, each once; the second query is skipped once `stop`
    // (read under `stopLock`) is set.
    std::shared_ptr<TrackCollection> findTracksToAnalyze(const bool& stop, std::mutex& stopLock);

    // One track copied in from another database.
    struct CopiedTrackEntry
    {
        // The row to write; its path as this database stores it.
        TrackRow* row = nullptr;
        // Its analysis results; none is written when null.
        PerformanceDataRow* performance = nullptr;
        // Set by insertCopiedTracks: the universal id of the copy here.
        int64_t copiedTrackId = -1;
    };
    // Writes the rows as new tracks of this database in one transaction
    // (through a connection the interruptor can stop), then their analysis
    // results. Each row gets a new key; unless `prepared`, its derived
    // length is worked out first. Rows get their new ids only when all were
    // written.
    int insertCopiedTracks(std::vector<CopiedTrackEntry>& tracks, DatabaseInterruptor& interruptor, bool prepared);

    const std::shared_ptr<DatabaseConnectionPool>& metaDataPool() const { return m_metaDataPool; }
    const std::shared_ptr<DatabaseConnectionPool>& performancePool() const { return m_performancePool; }

    // Keeps the calling thread's two connections bound while it lives, so that
    // everything the thread does on this Database uses them. Nests: only the
    // outermost binding on a thread owns the entries.
    class ThreadConnectionBinding
    {
    public:
        explicit ThreadConnectionBinding(std::shared_ptr<Database> database);
        ~ThreadConnectionBinding();
        ThreadConnectionBinding(const ThreadConnectionBinding&) = delete;
        ThreadConnectionBinding& operator=(const ThreadConnectionBinding&) = delete;

    private:
        std::shared_ptr<Database> m_database;
        bool m_owner = false;
    };

    // One write transaction ("BEGIN IMMEDIATE TRANSACTION") over the
    // Database's two connections of this thread, or over one connection.
    // commit() ends them all and delivers the notifications held meanwhile;
    // destruction without commit rolls back and drops them. Transactions do
    // not nest: a second one on the same connections throws code 4.
    class Transaction
    {
    public:
        explicit Transaction(std::shared_ptr<Database> database);
        explicit Transaction(std::shared_ptr<DatabaseConnectionInterface> connection);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

        void begin(std::shared_ptr<DatabaseConnectionInterface> connection);
        void commit();
        // 1 commits at destruction (the migration run uses it), 0 rolls back.
        void setMode(bool commitAtEnd) { m_mode = commitAtEnd; }
        int64_t key() const { return m_key; }

    private:
        void end(DatabaseConnectionInterface& connection);

        bool m_mode = false;
        ThreadConnectionBinding m_binding;
        std::shared_ptr<Librarian> m_librarian;
        int64_t m_key = 0;
        bool m_finished = false;
        std::vector<std::shared_ptr<DatabaseConnectionInterface>> m_connections;
    };

private:
    Database(LoggerFunction logger, std::string folderPath, const std::shared_ptr<Librarian>& librarian, int type);
    std::shared_ptr<DatabaseConnectionInterface> threadConnection(
        std::map<pthread_t, std::shared_ptr<DatabaseConnectionInterface>>& map,
        const std::shared_ptr<DatabaseConnectionPool>& pool, const char* failure);

    void removeFileSystemDatabaseFiles();

    std::string m_folderPath;
    std::string m_libraryRootPath;
    std::string m_rootFolder;
    bool m_keepPathsAsStored = false;
    mutable std::shared_mutex m_idLock;
    std::map<long long, int64_t> m_universalByLocal;
    std::map<int64_t, long long> m_localByUniversal;
    mutable std::shared_mutex m_listIdsLock;
    std::map<std::pair<long long, int>, int64_t> m_universalByLocalList;
    std::map<int64_t, std::pair<long long, int>> m_localListByUniversal;
    RowCache<TrackRow> m_trackCache;
    RowCache<PerformanceDataRow> m_performanceDataCache;
    int m_type;
    std::weak_ptr<Librarian> m_librarian;
    std::shared_ptr<DatabaseConnectionPool> m_metaDataPool;
    std::shared_ptr<DatabaseConnectionPool> m_performancePool;
    mutable std::mutex m_historyListLock;
    std::shared_ptr<List> m_currentHistoryList;
    std::shared_mutex m_connectionsLock;
    std::map<pthread_t, std::shared_ptr<DatabaseConnectionInterface>> m_metaDataConnectionsByThread;
    std::map<pthread_t, std::shared_ptr<DatabaseConnectionInterface>> m_performanceConnectionsByThread;
    std::mutex m_playedIndicatorLock;
    bool m_hasPlayedIndicator = false;
    int64_t m_playedIndicator = 0;
};

// The version stored in the Database's metadata file; unknown (-1) without a connection.
DatabaseVersion databaseVersion(Database& database);

// Whether the Database's Track table holds a row; false on any failure.
bool databaseHasTracks(Database& database);

// Deletes the lists of that type that hold no track; the statement's code
// (0 and nothing done without a connection).
int deleteEmptyLists(Database& database, int listType);

// Copies the database files of the folder above `target` (a drive's old
// library files) into `target`, emptied first but for its ".migration" log,
// and marks the copies' analysis as to be done again. The old files are left
// as they were. 79 on any failure, with the reason in the log and `target`
// emptied again.
int copyLegacyDatabaseFiles(const std::string& target);

// (database UUID, track id) of one row; either is absent where the column is NULL.
struct TrackIdentifier
{
    std::optional<std::string> databaseUuid;
    std::optional<long long> trackId;
};
// Runs a statement that selects (track id, database UUID) with the values
// bound at 1..n and returns the rows in order; throws librarian::exception.
std::vector<TrackIdentifier> readTrackIdentifiers(StatementInterface& statement,
                                                  const std::vector<DatabaseValue>& values);
} // namespace librarian
