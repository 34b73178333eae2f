#pragma once

#include "Librarian/src/Database/DatabaseValue.h"
#include "Librarian/src/LoggingObject.h"
#include "kivUtils/Expected.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace kiv
{
class Notifier;
}

namespace librarian
{
class Database;
class DatabaseConnectionInterface;
class DatabaseInterruptor;
class DatabaseMigrationBase;
class Device;
class List;
class ListStructureNode;
class MigrationObserver;
class MultipleDatabaseConnectionInterface;
class MultipleDatabaseConnectionPool;
class PerformanceDataRow;
class Track;
class TrackCollection;
class TrackRow;
class DatabaseConnectionSqliteVFS;
class VfsFileFactory;
namespace DatabaseMigrationNotification
{
struct Progress;
}
namespace ListNotification
{
struct TrackCountChanged;
}

enum class ListStructureOrder : int;

// Creates one part of a new database file's schema; returns a library code.
using SchemaStep = std::function<int(DatabaseConnectionInterface& connection)>;

// The library facade over drives and their databases. Thread-safe: the QML
// image loader asks for tracks on its own thread.
class Librarian : public LoggingObject, public std::enable_shared_from_this<Librarian>
{
public:
    // Without a logger function the library's lines go to the category
    // "kiv.orvane.librarian".
    explicit Librarian(LoggerFunction logger = LoggerFunction());
    ~Librarian() override = default;

    // The track of that universal id: one made known with addTrack, else a
    // new Track read from the database that holds it, kept current by the
    // library's notifications. Null when no database holds it.
    virtual std::shared_ptr<Track> getTrack(int64_t trackId) const;

    // The track of a file: the first row that is not a reference, asked of
    // the drives' librarian databases first and then of the others, skipping
    // databases whose type shares a bit with `excludeMask`. When every row
    // found is a reference, the first of them; null when none names the file.
    std::shared_ptr<Track> findTrackByPathInAllDatabases(const std::string& path, int excludeMask = 0) const;
    // The track of a file in the librarian database of its drive; null when none.
    std::shared_ptr<Track> getLibraryTrackByPath(const std::string& path) const;
    // The same in the drive's imported Serato database, in its streaming
    // database and in a file-system database.
    std::shared_ptr<Track> getDriveTrackByPath(const std::string& path) const;
    std::shared_ptr<Track> getStreamingTrackByPath(const std::string& path) const;
    std::shared_ptr<Track> getFileSystemTrackByPath(const std::string& path) const;
    // The streaming track of a service URI; null when none.
    std::shared_ptr<Track> getStreamingTrackByUri(const std::string& uri) const;
    // Whether a database other than a file-system one knows the universal id.
    bool hasUniversalTrackId(int64_t trackId) const;
    // The analysis results of a track in whichever database holds it.
    std::shared_ptr<PerformanceDataRow> getPerformanceData(int64_t trackId) const;
    // Universal ids of the rows of other databases that refer to the track.
    // 12 when the track's database is gone.
    int findReferencesToTrack(const Track& track, std::vector<int64_t>& ids) const;
    // Removes the tracks from every database of every drive, together with
    // the references to them (or, for a reference, the track it points at),
    // their performance data and every crate entry that names them. True when
    // every database removed its part.
    bool removeTracks(const std::vector<int64_t>& universalTrackIds);
    // Marks whether the tracks' files exist, with one statement per database
    // that knows any of them, then tells TrackNotification::Changed for each id.
    int setTracksFileAvailability(const std::vector<int64_t>& trackIds, bool available);

    // ---- Analysis results and tracks copied between databases. ----

    // The stored analysis results of a track, else a new unsaved row keyed
    // to the track's id in the first database that holds it (the caller
    // writes it); null when no database holds the track.
    std::shared_ptr<PerformanceDataRow> getOrCreatePerformanceData(int64_t trackId) const;
    // Copies the tracks, with their analysis results, into the database of
    // `databaseType` on the drive of each one's file; tracks without such a
    // database, or already in it, are left out. With `remember` a
    // CopiedTrack row records each copy's origin. Unless the copies went
    // into a file-system database, the file-system rows of the same files go
    // (30 when that fails). `prepared` is handed to insertCopiedTracks.
    // Every target is tried; the result is the last failing target's code.
    // `copiedIds` gets the copies' universal ids of the targets that took
    // them.
    int rememberCopiedTracks(const std::vector<std::shared_ptr<Track>>& tracks, bool remember, int databaseType,
                             DatabaseInterruptor& interruptor, bool prepared,
                             std::vector<int64_t>* copiedIds = nullptr);
    // The same for the tracks of a collection.
    int copyTracks(const std::shared_ptr<TrackCollection>& tracks, bool remember, int databaseType,
                   DatabaseInterruptor& interruptor, bool prepared);
    // The track a copy was made from, by its CopiedTrack row read through
    // `connection` (the copy's database); null without such a row, when the
    // row names no usable origin, or when the origin database is not here.
    std::shared_ptr<Track> getCopiedTrackOrigin(const Track& track, DatabaseConnectionInterface& connection) const;
    // Tells CollectionNotification::Changed.
    void notifyCollectionChanged();

    // Makes a track known that no database holds.
    void addTrack(std::shared_ptr<Track> track);

    // Tells every Track of the same id that this one's row was written.
    void notifyTrackChanged(const Track& track);
    // Rows of other databases that refer to this row of `database` take over
    // its values. Failures of single rows are not reported: they are brought
    // up to date at their next write.
    void updateCopiesInOtherDatabases(Database& database, const TrackRow& row) const;

    // The drives known to the library and their databases. Adding and
    // removing a drive is told through the notifier (DeviceNotification).
    void addDevice(std::shared_ptr<Device> device);
    void removeDevice(const std::shared_ptr<Device>& device);
    std::vector<std::shared_ptr<Device>> devices() const;
    // The drive one of whose databases is this one (the same object, or the
    // same UUID, type and path rule); null when none.
    std::shared_ptr<Device> getDeviceOfDatabase(Database& database) const;
    std::shared_ptr<Database> getDatabaseByUuid(const std::string& uuid) const;
    std::shared_ptr<Database> findDatabaseContainingTrack(int64_t universalId) const;
    // The normal database of the drive whose root folder holds `path` (the
    // deepest such root); null for a path outside every known drive.
    virtual std::shared_ptr<Database> findNormalDatabaseForPath(const std::string& path) const;

    // Opens the library of a drive: its databases in the "Solvar Library"
    // folder below the root, created at the current schema when missing and
    // migrated when older. Null when its normal database cannot be had.
    std::shared_ptr<Device> openDrive(const std::string& rootPath, bool mainDrive);
    // The same as a job runs it, on any thread (the main thread's freeze
    // watchdog must not wait for a long migration): the drive's progress
    // goes to the observer, which can stop the run, as can the interruptor
    // from another thread. A stopped or failed run leaves every finished step
    // in place; the next opening resumes at the first unfinished one.
    std::shared_ptr<Device> openDrive(const std::string& rootPath, bool mainDrive, DatabaseInterruptor& interruptor,
                                      MigrationObserver* observer);
    static constexpr const char* libraryFolderName = "Solvar Library";

    using DatabaseList = std::vector<std::shared_ptr<Database>>;
    // Handed down with a drive's databases; never called by the library itself.
    using PathCallback = std::function<bool(const std::string&)>;

    // Finds or creates the databases of these types (bit values, the normal
    // type first) in `folder` below the drive's root, migrating each, and
    // registers them for lookups and searches. An error of the normal
    // database fails the whole call; another type that fails is left out.
    // The drive's migration is announced before (AboutToMigrate) and after
    // (Migrated) on the calling thread, with its combined progress between.
    kiv::expected<DatabaseList, std::error_code> addDatabasesToDevice(const std::shared_ptr<Device>& device,
                                                                      const std::vector<int>& types,
                                                                      const std::string& folder, bool createFiles,
                                                                      DatabaseInterruptor& interruptor,
                                                                      const PathCallback& callback,
                                                                      MigrationObserver* observer = nullptr);
    // A drive's own three databases (normal, Serato, streaming) in its
    // "/Solvar Library" folder.
    kiv::expected<DatabaseList, std::error_code> addDefaultDatabasesToDevice(const std::shared_ptr<Device>& device,
                                                                             bool createFiles,
                                                                             DatabaseInterruptor& interruptor,
                                                                             const PathCallback& callback,
                                                                             MigrationObserver* observer = nullptr);
    // The same, answering with the drive's normal database.
    kiv::expected<std::shared_ptr<Database>, std::error_code> addStandardDatabasesToDevice(
        const std::shared_ptr<Device>& device, bool createFiles, DatabaseInterruptor& interruptor,
        const PathCallback& callback);
    // The drive's database of one type in `folder`: the one it has, else a
    // new one, opened and migrated. Error 149 for a database of another
    // major schema version.
    kiv::expected<std::shared_ptr<Database>, std::error_code> getOrCreateDeviceDatabase(
        const std::shared_ptr<Device>& device, const std::string& folder, bool createFiles, int type,
        DatabaseInterruptor& interruptor);
    // Tracks of the drive's normal databases whose packed copies are out of
    // date, for the synchronisation job. Never fails: problems are written to
    // the standard error stream and the collection may be empty.
    std::shared_ptr<TrackCollection> getAllModifiedTracksOfDevice(const std::shared_ptr<Device>& device,
                                                                  DatabaseInterruptor& interruptor);

    // Schema steps beyond the built-in ones, added to every database's
    // migration when a drive's databases are set up.
    void addMigration(std::shared_ptr<DatabaseMigrationBase> step);
    // Told once per drive whose database comes from a newer major schema
    // version; the drive is removed from the library first.
    using IncompatibleDeviceCallback = std::function<void(const std::shared_ptr<Device>&)>;
    void setIncompatibleDeviceCallback(IncompatibleDeviceCallback callback);
    // Drawn once per process; written into every drive's normal database so
    // that played marks of an earlier session can be told apart.
    // Raised while a job imports another DJ program's library; the
    // collection controllers read it on the user-interface thread.
    std::atomic<bool> importRunning{false};

    int64_t playedIndicator() const { return m_playedIndicator; }
    // A database of the library by the path of one of its files; null when none.
    std::shared_ptr<Database> databaseForFilePath(const std::string& filePath) const;
    // The drive's database of a type (1, 8 or 32) by the drive's root path.
    std::shared_ptr<Database> databaseOfType(int type, const std::string& rootPath) const;

    // Makes sure a track lives in the librarian database of the drive that
    // holds its file: copies it there with its performance data unless it is
    // there already, turns every other row that stood for it into a reference
    // to that row, and tells TrackNotification::MovedToLibrarian. The
    // librarian's row is copied into `destination` and its universal id into
    // `destinationTrackId`. 38 for an unknown track; moves never overlap.
    int moveTrackToLibrarian(int64_t sourceTrackId, TrackRow& destination, int64_t* destinationTrackId = nullptr);

    // Writes new tracks into a database in one transaction (all or none),
    // their paths made relative to the drive's root; `ids` gets their
    // universal ids in order.
    int addTracks(Database& database, std::vector<TrackRow>& tracks, std::vector<int64_t>* ids = nullptr);

    // The stored row of a track by universal id; 9 when no database holds it.
    int readTrack(int64_t universalId, TrackRow& out) const;
    // The absolute path of a track's file on the drive that holds its
    // database; empty when no database holds the track.
    std::string trackFilePath(int64_t universalId) const;
    // Tracks of every drive whose file name or text attributes contain every
    // word of `text` (ASCII letters in any case), ordered by the sort keys;
    // an empty text finds every track.
    int searchTracks(const std::string& text, const std::vector<std::pair<int, int>>& order,
                     const std::shared_ptr<TrackCollection>& result) const;
    // The same inside one list of a database (a List row of that id and
    // type): only its entries, the play-order keys ordering by their numbers.
    int searchListTracks(const std::shared_ptr<Database>& database, int64_t listId, int listType,
                         const std::string& text, const std::vector<std::pair<int, int>>& order,
                         const std::shared_ptr<TrackCollection>& result) const;

    // ---- Tracks of several databases at once. ----

    // A connection that sees the databases of every drive; null when none
    // can be had (no drive yet, or the pool is used up).
    std::shared_ptr<MultipleDatabaseConnectionInterface> leaseGeneralMultipleConnection() const;
    // Every track of the drives' databases whose type shares a bit with the
    // mask (none with 0), in the order of the sort keys, into the given
    // collection, which is handed back. Failures are logged and leave what
    // was found; an interruption ends the query with what it found.
    std::shared_ptr<TrackCollection> getAllTracksOfDevices(const std::vector<std::shared_ptr<Device>>& devices,
                                                           const std::vector<std::pair<int, int>>& order, int mask,
                                                           std::shared_ptr<TrackCollection> collection,
                                                           DatabaseInterruptor& interruptor);
    std::shared_ptr<TrackCollection> getAllTracksOfDevice(const std::shared_ptr<Device>& device,
                                                          const std::vector<std::pair<int, int>>& order, int mask,
                                                          std::shared_ptr<TrackCollection> collection,
                                                          DatabaseInterruptor& interruptor);
    // The tracks of the crate of that path on the drives (every database of
    // the mask's type, every one with 0); the crate root (no names) gives
    // all their tracks. Null for no collection.
    std::shared_ptr<TrackCollection> getTracksOfCrate(const std::vector<std::string>& cratePath,
                                                      const std::vector<std::pair<int, int>>& order,
                                                      const std::vector<std::shared_ptr<Device>>& devices, int mask,
                                                      std::shared_ptr<TrackCollection> collection,
                                                      DatabaseInterruptor& interruptor);

    // What places a track among the tracks of a list's collection: its
    // values under the order with each key's direction, the play-order keys
    // (24, 25) giving its number in the list (NULL where the list does not
    // hold it). Empty for a collection that shows no list.
    std::vector<std::pair<DatabaseValue, int>> getCollectionTrackValues(const Track& track,
                                                                        const std::vector<std::pair<int, int>>& order,
                                                                        const TrackCollection& collection) const;

    // ---- Lists across databases, named by universal id or by path. ----

    // The list of that universal id, loaded from the first database that
    // knows it; null when none does or its row cannot be read.
    std::shared_ptr<List> getList(int64_t universalListId) const;
    // Numbers the entries of the list 1, 2, ... in every database that holds
    // it, writing only entries whose number changes, then tells
    // TrackCountChanged by universal id. 46 without a metadata connection,
    // else the first failing code; the other drives are still done.
    int renumberListTracks(int64_t universalListId);
    // The track an external track refers to; null when its database or row
    // is gone. Any other track is its own origin.
    std::shared_ptr<Track> getOriginTrack(const std::shared_ptr<Track>& track) const;
    // Puts the tracks into the crate of that path in every database that
    // holds one of them (external tracks go with their origin), creating the
    // crates along the path where missing. With a type mask, a track whose
    // database is of no such type goes to the first database of that type
    // on its drive (104 when the drive has none), its row brought into the
    // drive's library database first when that is the one. An empty path
    // does nothing. 38 for an empty track, 48 for an external track without
    // origin; nothing is written before every track has its database. One
    // TrackCountChanged by path once tracks were added.
    int addTracksToCrateWithListPath(const std::vector<std::shared_ptr<Track>>& tracks,
                                     const std::vector<std::string>& listPath, int databaseTypeMask, int position);
    // One track by universal id, at the end of the crate: 38 unknown track,
    // 48 no origin, 12 database gone, 104 no database of the mask's type.
    int addTrackToCrate(int64_t trackId, const std::vector<std::string>& crateListPath, int databaseTypeMask);
    // A crate (type 4) becomes a new unstored crate of that path (id -1);
    // another type is looked up on the current drive's first database of
    // the mask's type (any with 0): 18 without a current drive, 82 without
    // such a database, 9 when it holds no such list.
    int getListByPath(int listType, const std::vector<std::string>& listPath, int databaseTypeMask, List& list);
    // The same on the drive whose root holds `devicePath` (an empty one:
    // the current drive); 50 when no drive does.
    int getListByPathOnDevice(const std::string& devicePath, int listType, const std::vector<std::string>& listPath,
                              int databaseTypeMask, List& list);
    // Deletes the list of that type and path, with every list below it, in
    // each database of the drive whose type shares a bit with the mask (all
    // with 0) and holds the list; a database without it is skipped. Each
    // such database then tells ListNotification::Removed once (an empty
    // path deletes nothing but is still told). Names are matched exactly:
    // neither case nor "%" and "_" widen the match. 50 for no drive, 115 for
    // an invalid name; a failing database stops the walk, those before it
    // keep their changes.
    int removeListsWithPath(const std::shared_ptr<Device>& device, int databaseTypeMask, int listType,
                            const std::vector<std::string>& listPath);
    // The same on every drive of the library; the first failing drive's
    // code, the drives after it are left alone.
    int removeListsWithPath(int listType, const std::vector<std::string>& listPath, int databaseTypeMask);
    // Reads the list of that path on the drive into `list` (the drive's
    // first database of the mask's type with a connection) and adds the
    // drive to the list's drives. 50 for no drive, 82 without such a
    // database, 9 when it holds no such list.
    int linkListToDevice(const std::shared_ptr<Device>& device, int listType, const std::vector<std::string>& listPath,
                         int databaseTypeMask, List& list);
    // Finds, and creates where missing, the lists along the path in the
    // database; `list` gets the last. With `makeTitleUnique` a last name
    // already taken becomes "name 2", "name 3", ... 90 empty path, 22 no database.
    int createList(int listType, const std::shared_ptr<Database>& database, std::vector<std::string> listPath,
                   bool isFolder, List& list, bool makeTitleUnique);
    // The history list of this session on the current drive's library
    // database, made once; 57 without a current drive or library database.
    int createHistoryListForCurrentSession(const std::string& title);
    std::shared_ptr<List> sessionHistoryList() const;
    // The drive's prepare list: the first of its first database, else a new
    // one titled "Prepare", announced with ListNotification::Added. Callers
    // at the same time get the same list; null on failure.
    std::shared_ptr<List> getOrCreatePrepareList(const std::shared_ptr<Device>& device);
    // Adds a played track to the session's history list: a track of another
    // database through its origin, or through a reference copied into the
    // history list's database. 60 without a history list or its database,
    // 48 when the origin or the copy cannot be found.
    int addTrackToHistory(const std::shared_ptr<Track>& track, int64_t playTime);
    // Makes or refreshes the reference row of the track in `database`.
    int copyTrackReferenceToDatabase(const std::shared_ptr<Track>& track, const std::shared_ptr<Database>& database);
    // The drive the user works on; the list lookups above use it.
    void setCurrentDevice(std::shared_ptr<Device> device);
    std::shared_ptr<Device> currentDevice() const;
    // The drive whose root folder holds the path (the deepest such root).
    std::shared_ptr<Device> getDeviceForPath(const std::string& path) const;

    // ---- The tree of the lists of one type, merged over databases. ----
    // Lists of the same path in several databases become one node (the
    // first by the order's rule) whose children come from all of them. The
    // caller owns `root` and the nodes hung below it; nodes made before a
    // failure stay. A child whose path repeats one above it is left out: a
    // stored tree that loops would otherwise be walked forever.

    // Every database of the drives whose type shares a bit with `flagMask`
    // (0: all). 20 when no connection over the drives can be had.
    int getListStructure(int listType, int flagMask, ListStructureOrder order, ListStructureNode* root);
    // The top-level lists of one database, with the children of their paths
    // in that database. 14 without a metadata connection, 113 without a
    // connection over the drives.
    int getListStructureOfDatabase(int listType, const std::shared_ptr<Database>& database, ListStructureOrder order,
                                   ListStructureNode* root);
    // Hangs below `node` the children of the lists at `pathNames` in the
    // databases of `filter`, and theirs in turn. 113 without a connection;
    // 0 when the path has no list.
    int addChildListStructure(const std::shared_ptr<MultipleDatabaseConnectionInterface>& connection, int listType,
                              const std::vector<std::string>& pathNames,
                              const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& filter,
                              ListStructureOrder order, ListStructureNode* node);

    // Decimals of an analysed BPM as shown and searched.
    int bpmDecimals() const;
    void setBpmDecimals(int decimals);

    // The track column numbers whose distinct values a collection computes
    // for the filter box, in that order; none until the browser sets them.
    std::vector<int> filterCategories() const;
    void setFilterCategories(std::vector<int> categories);

    // Every track of every drive's databases whose type shares a bit with
    // the mask, drive after drive in the library's order, as one collection
    // (flag AllTracksOfDrives, with totals, not yet computed). Never null.
    std::shared_ptr<TrackCollection> collectTracksOfAllDevices(int databaseTypes);

    // Date display formats of the SQL date expressions.
    std::string dateFormat() const;
    std::string dateTimeFormat() const;
    void setDateFormats(std::string date, std::string dateTime);

    // The steps that build the schema of a new file of a schema type (0
    // metadata, 1 performance), run in order inside one transaction. The
    // tables of the row classes register theirs; by default a file gets its
    // Information row and change log.
    std::vector<SchemaStep> schemaSteps(int schemaType) const;
    void setSchemaSteps(int schemaType, std::vector<SchemaStep> steps);

    // A database file SQLite called corrupt: every registered handler hears of it.
    using CorruptionHandler = std::function<void(const std::shared_ptr<Database>&)>;
    void addCorruptionHandler(CorruptionHandler handler);
    void handleCorruptedDatabase(const std::shared_ptr<Database>& database);

    // Universal ids, unique across every database of the process; tracks and
    // lists count separately.
    int64_t takeUniversalTrackId() { return m_nextUniversalTrackId.fetch_add(1); }
    int64_t takeUniversalListId() { return m_nextUniversalListId.fetch_add(1); }

    // The hub every change of the library is announced through.
    const std::shared_ptr<kiv::Notifier>& notifier() const { return m_notifier; }

    // Notifications posted inside a write transaction wait in the notifier
    // under the transaction's key until it commits (delivered in order) or
    // rolls back (dropped). Key 0 delivers at once.
    void deferNotification(int64_t transactionKey, std::function<void()> delivery);
    void deliverDeferred(int64_t transactionKey);
    void dropDeferred(int64_t transactionKey);

    // The track count of the list at `listPath` of that type changed: told
    // now (key 0) or when the transaction of that key commits. A writer
    // passes its metadata connection's address when it is in a transaction.
    void postTrackCountChanged(const std::vector<std::string>& listPath, int listType, int64_t transactionKey,
                               bool flag);
    static void deferTrackCountChanged(const std::shared_ptr<kiv::Notifier>& notifier,
                                       const ListNotification::TrackCountChanged& notification,
                                       int64_t transactionKey);

    // Observers of a database's migration progress, called on the migrating thread.
    using MigrationProgressHandler = std::function<void(const DatabaseMigrationNotification::Progress&)>;
    void addMigrationProgressHandler(MigrationProgressHandler handler);
    void postMigrationProgress(const DatabaseMigrationNotification::Progress& progress);

    // Databases of this Librarian open through the library's own SQLite file
    // layer over this factory (drives reached through the unit's file
    // system); without one SQLite's own files are used.
    void setFileFactory(std::shared_ptr<VfsFileFactory> factory);
    const char* fileLayerName() const;

    // The logger function the application's start-up hands over: levels 0-3
    // become messages of "kiv.orvane.librarian", level 4 ends the process.
    static void defaultLogFunction(Level level, const std::string& name, const std::string& text);

private:
    // Rows of other databases that refer to this track of `database`.
    std::vector<std::pair<std::shared_ptr<Database>, long long>> findReferencesTo(Database& database,
                                                                                long long localId, int& rc) const;

    mutable std::mutex m_mutex;
    std::mutex m_moveMutex;
    std::mutex m_prepareListMutex;
    // Declared before everything that holds a database: members go in the
    // reverse order, and a closing connection still calls into the file
    // layer its files were opened through and may still tell the notifier.
    std::shared_ptr<DatabaseConnectionSqliteVFS> m_fileLayer;
    std::shared_ptr<kiv::Notifier> m_notifier;
    std::vector<std::shared_ptr<Device>> m_devices;
    // Connections that see the databases of every drive, for searches.
    std::shared_ptr<MultipleDatabaseConnectionPool> m_searchPool;
    int m_bpmDecimals = 1;
    std::vector<int> m_filterCategories;
    std::map<int64_t, std::shared_ptr<Track>> m_tracks;
    std::string m_dateFormat = "%d/%m/%Y";
    std::string m_dateTimeFormat = "%d/%m/%Y %H:%M";
    std::map<int, std::vector<SchemaStep>> m_schemaSteps;
    std::vector<CorruptionHandler> m_corruptionHandlers;
    std::vector<MigrationProgressHandler> m_migrationProgressHandlers;
    std::atomic<int64_t> m_nextUniversalTrackId{1};
    std::atomic<int64_t> m_nextUniversalListId{1};
    std::vector<std::shared_ptr<DatabaseMigrationBase>> m_extraMigrations;
    std::mutex m_callbackMutex;
    IncompatibleDeviceCallback m_incompatibleDeviceCallback;
    int64_t m_playedIndicator;
    // Per type (1, 8, 32): the databases by their drive's root path.
    std::map<int, std::map<std::string, std::shared_ptr<Database>>> m_databasesByType;
    std::map<std::string, std::shared_ptr<Database>> m_databasesByFilePath;
    std::shared_ptr<Device> m_currentDevice;
    std::shared_ptr<List> m_sessionHistoryList;
};
} // namespace librarian
