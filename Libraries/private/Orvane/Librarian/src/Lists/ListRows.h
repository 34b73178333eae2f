#pragma once

#include "Librarian/src/Columns/MappingClass.h"
#include "Librarian/src/Notifier.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace librarian
{
class Database;
class DatabaseConnectionInterface;
class Device;
class Librarian;
class MultipleDatabaseConnectionInterface;
class StatementInterface;
class Track;
class TrackCollection;
namespace ListNotification
{
struct TrackCountChanged;
struct ListPath;
} // namespace ListNotification

// The kinds of list the List table holds, by its `type` column.
enum EListType : int
{
    LIST_TYPE_PLAYLIST = 1,
    LIST_TYPE_HISTORY = 2,
    LIST_TYPE_PREPARE = 3,
    LIST_TYPE_CRATE = 4
};

// Result codes of the list operations beyond the database core's.
namespace listresult
{
inline constexpr int NoConnection = 14;
inline constexpr int UnusableTrack = 38;
inline constexpr int ConnectionWithoutDatabase = 22;
inline constexpr int NoMetadataConnection = 46;
inline constexpr int DatabaseGone = 104;
inline constexpr int TrackNotInDatabase = 103;
inline constexpr int InvalidPath = 115;
inline constexpr int LibrarianGone = 117;
inline constexpr int RowNotFoundOnce = 121;
// A move that would put a list below itself.
inline constexpr int ListCycle = 122;
// A path from outside that names another database's list.
inline constexpr int ForeignDatabase = 124;
} // namespace listresult

// One row of List: a playlist, history list, prepare list or crate.
// (`id`, `type`) is the key; generated ids are one more than the largest id
// of the whole table, so ids do not repeat across types.
//
// Held by std::shared_ptr; it keeps only weak links to its database and the
// librarian, so an operation whose database is gone fails with 104. No lock:
// a List belongs to the library job that works on it, but its cached track
// count is refreshed on whatever thread posts TrackCountChanged. None of the
// operations opens a transaction (tree changes use a savepoint of their
// own); callers that need several edits to be atomic wrap them in one, and
// the notifications then wait for its commit.
class List : public MappingClass<List>, public kiv::Notifier::Observer, public std::enable_shared_from_this<List>
{
public:
    List();
    ~List();
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    ValuePrimaryKey<long long, SchemaData, 27> id;
    ValuePrimaryKey<int, SchemaData, 28> type;
    Value<bool, SchemaData, 29> isFolder;
    Value<int, SchemaData, 30> trackCount;
    ValueNullable<int, SchemaData, 31> ordering;
    ValueNullable<bool, SchemaData, 32> isExplicitlyExported;
    Value<std::string, SchemaData, 33> title;
    Value<std::string, SchemaData, 34> path;

    static const std::string& tableName();
    // In the order statements name them: id, type, title, path, isFolder,
    // trackCount, ordering, isExplicitlyExported.
    static const ColumnPositions<List>& columnPositions();
    // Takes the columns from the current row of a statement that selects
    // them in that order; a NULL is taken as the column's default, except in
    // the key. The first column that cannot be read gives its code.
    int assignFromRow(StatementInterface& statement);

    // A new list of that type bound to the database (and its librarian); its
    // id is generated when it is written.
    static std::shared_ptr<List> create(int listType, const std::shared_ptr<Database>& database);

    // Inserts the row. An empty path becomes the title and ";". A generated
    // id that another writer took meanwhile is drawn again while the largest
    // id keeps moving. 104 when the connection has no database.
    int writeRow(DatabaseConnectionInterface& connection);
    // Writes every column of a stored row but the track count, which the
    // table's triggers keep, and tells TitleChanged (at the commit of the
    // caller's transaction).
    int save();
    // Deletes the stored list with every list below it, found by the stored
    // tree and by path: a child left behind would keep a path that names a
    // list no longer there, and the next lookup of that path would build a
    // second one beside it. Their entries, parent and hierarchy rows go with
    // them (foreign keys). Tells Removed when the list was stored. 104
    // database gone, 46 no connection, 9 for a list never stored.
    int deleteRow();
    // Copies every column value of another list into this one.
    void assignColumns(const List& other);

    void setDatabase(const std::shared_ptr<Database>& database);
    std::shared_ptr<Database> getDatabase() const { return m_database.lock(); }
    // Attaches the list to the library: its cached track count follows
    // TrackCountChanged from then on.
    void setLibrarian(const std::shared_ptr<Librarian>& librarian);
    std::shared_ptr<Librarian> getLibrarian() const { return m_librarian.lock(); }
    // -1 when the database is gone or the row is not stored.
    int64_t getUniversalId() const;

    // The drives the list is known to exist on. Weak links: a list kept by
    // a view must not keep an unplugged drive's databases open. A live drive
    // counts once by its root path, so a drive object made anew for the
    // same root does not add a second entry, while one that replaces a
    // destroyed drive takes its place. Returns whether it was added.
    bool linkDevice(const std::shared_ptr<Device>& device);
    // The linked drives still alive, in the order linked.
    std::vector<std::shared_ptr<Device>> linkedDevices() const;

    void onTrackCountChanged(const ListNotification::TrackCountChanged& changed);

    // Path texts: each name followed by ";". Names must be non-empty and hold
    // no ";"; both throw librarian::exception (115, "List path is invalid").
    static std::vector<std::string> splitListPath(const std::string& text);
    static std::string joinListPath(const std::vector<std::string>& names);
    // Sets path and title from the names; 115 for an invalid name.
    int setPath(const std::vector<std::string>& names);
    // The names of this list's path; empty for an invalid stored path.
    std::vector<std::string> pathNames() const;

    // ---- Lists by id, title and path. Lookups fill `out`, bind it to the
    // connection's database and librarian; 9 when there is no such list. ----

    static int findListById(long long listId, int listType, DatabaseConnectionInterface& connection, List& out);
    // The path must match exactly. A crate with no names is the top of the
    // crate tree: id -1, never stored.
    static int findListByPath(DatabaseConnectionInterface& connection, int listType,
                              const std::vector<std::string>& names, List& out);
    static int findRootListByTitle(DatabaseConnectionInterface& connection, int listType, const std::string& title,
                                   List& out);
    static int findChildListByTitle(DatabaseConnectionInterface& connection, int parentType, long long parentId,
                                    int listType, const std::string& title, List& out);
    // Finds, and creates where missing, every list along the path (of one
    // type) with its parent and ancestor rows; `out` gets the last one.
    // Lists it creates get `isFolder`, except the last, which gets `lastIsFolder`.
    static int resolveListPath(const std::shared_ptr<Database>& database, int listType,
                               const std::vector<std::string>& names, bool lastIsFolder, List& out);
    // Gives the list at the path a new title; every path below follows. A
    // title that is no valid name is refused (115) before anything is
    // written, one a sibling has already with 92.
    static int renameListAtPath(DatabaseConnectionInterface& connection, int listType,
                                const std::vector<std::string>& names, const std::string& newTitle);
    // Lists whose path begins with the old names get the new ones instead.
    static int replacePathPrefix(DatabaseConnectionInterface& connection, int listType,
                                 const std::vector<std::string>& oldNames, const std::vector<std::string>& newNames);
    // Moves the list at the path, with everything below it, under the list
    // at `newParentNames` (empty: to the top). Moving a list under itself or
    // anything below it is refused (122): the tree would hold a cycle, and
    // every walk up or down it would never end. 9 for a missing list, 92 when
    // the new parent already holds a list of that title.
    static int moveListToPath(DatabaseConnectionInterface& connection, int listType,
                              const std::vector<std::string>& names, const std::vector<std::string>& newParentNames);
    // The names of a path that came from outside (a drive's file, a script,
    // a peer), for use in `database`: a path naming another database's list
    // (124), an invalid name, or a name that would climb out of the tree
    // ("." or "..") (115) is refused, never followed.
    static int namesFromOutside(const ListNotification::ListPath& path, Database& database,
                                std::vector<std::string>& names);

    // The universal ids of the lists of that type and path in every database
    // of `connection` that one of `included` belongs to, by upper-cased
    // title, in one statement; with `withListsBelow` also those of every list
    // below them (matched by path prefix, ASCII letters in any case, "%" and
    // "_" only as themselves). 89 (and a log of the attached databases) when
    // none takes part; a row whose database went away is skipped. Ids found
    // before a failure stay in `ids`. Throws librarian::exception (115) for
    // an invalid name.
    static int findListIdsByPathInDatabases(MultipleDatabaseConnectionInterface& connection,
                                            const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& included,
                                            int listType, const std::vector<std::string>& names,
                                            std::vector<int64_t>& ids, bool withListsBelow = false);

    // ---- Entries (tracks) of the list. None opens a transaction. ----

    // Number of entries in the table.
    int countTracks(int& count);
    // Universal track ids in the list's order (track number, then entry id).
    int trackIds(std::vector<int64_t>& ids);
    // Adds tracks of the list's database at `position` (1-based track number
    // of the first new entry; -1 after the last). With `shiftFollowing` the
    // entries from that number on move back to make room. A crate holds a
    // track once: tracks it has already are dropped. A track of another
    // database is entered through a reference row in the list's database
    // (`addTracks`) or refused with 103 before anything is written
    // (`addTracksById`, whose ids are the database's own).
    int addTracks(const std::vector<std::shared_ptr<Track>>& tracks, int position, bool shiftFollowing);
    int addTracksById(const std::vector<int64_t>& trackIds, int position, bool shiftFollowing);
    // Replaces every entry by these tracks, numbered 1, 2, ...; ids the
    // database does not hold are skipped without a gap.
    int setTracks(const std::vector<int64_t>& trackIds);
    // Removes every entry of these tracks and numbers the rest 1, 2, ...
    int removeTracks(const std::vector<int64_t>& trackIds);
    // Removes the entry at a 1-based track number; 9 when none.
    int removeTrackAt(int trackNumber);
    // Moves the entries of the 0-based inclusive index ranges (of the list's
    // order) behind track number `after` (0: to the front), keeping their
    // order; everything is renumbered 1, 2, ...
    int moveTracks(const std::vector<std::pair<int, int>>& ranges, int after);
    // Numbers the entries 1, 2, ... in their current order.
    int renumberTracks();
    // Removes every entry and tells TrackCountChanged: 104 database gone, 14
    // no connection, 117 (the entries are gone) librarian gone.
    int removeAllTracks();
    // Numbers the remaining entries 1, 2, ... after tracks were deleted
    // from under the list and tells of its new count.
    int updateAfterTrackRemoval();
    // ---- The list's tracks as the browser shows them. ----

    // A collection of the list's tracks in the list's own order (by track
    // number); empty on failure.
    std::shared_ptr<TrackCollection> getTrackCollection();
    // The same in the order of the sort keys (track column selector,
    // 0 ascending); 24 and 25 order by track number.
    std::shared_ptr<TrackCollection> getSortedTrackCollection(const std::vector<std::pair<int, int>>& order);
    // Fills the given collection: 54 without one, 104 when the database is
    // gone, 117 when the librarian is.
    int fillTrackCollection(const std::shared_ptr<TrackCollection>& collection,
                            const std::vector<std::pair<int, int>>& order);

    // Records a played track (the history's way): one entry with track
    // number 0, however often the track is there already. The play time
    // reaches no column. 103 for a track of another database, 59 when its
    // row cannot be read, 117 (the entry stays) when the librarian is gone.
    int appendTrackEntry(int64_t universalTrackId, int playTime);

    // ---- The lists' order among the lists of their type (`ordering`). ----

    // Reads the stored ordering into the object and posts OrderChanged; 121
    // when the row is not found exactly once, 0 without effect when the
    // database or its connection is gone.
    int refreshOrdering();
    // Adds `amount` to the ordering of every list of the type whose ordering
    // lies in [from, to] (to -1: no upper bound); each moved list posts
    // OrderChanged.
    static int shiftOrdering(DatabaseConnectionInterface& connection, int listType, int amount, int from, int to);

private:
    // Where the track of a reference entry lives.
    struct Origin
    {
        std::string databaseUuid;
        long long trackId = 0;
    };
    int addEntries(const std::vector<int64_t>& trackIds, const std::map<int64_t, Origin>& origins, int position,
                   bool shiftFollowing);

    struct Entry
    {
        long long entryId = 0;
        long long trackId = 0;
        int trackNumber = 0;
    };
    int readEntries(DatabaseConnectionInterface& connection, std::vector<Entry>& entries);
    int writeNumbers(DatabaseConnectionInterface& connection, const std::vector<Entry>& order);
    int withConnection(std::shared_ptr<Database>& database, std::shared_ptr<DatabaseConnectionInterface>& connection);
    void postTrackCountChanged(DatabaseConnectionInterface& connection);
    void postTracksAdded(DatabaseConnectionInterface& connection, std::vector<int64_t> trackIds, int firstNumber);
    void postTracksRearranged(DatabaseConnectionInterface& connection);
    // Tells TitleChanged for the list; one not held by a shared pointer is
    // told through a copy of its row.
    static void postTitleChanged(DatabaseConnectionInterface& connection, const List& list);

    std::weak_ptr<Database> m_database;
    int m_databaseTypeBits = 0;
    std::weak_ptr<Librarian> m_librarian;
    bool m_listening = false;
    std::vector<std::weak_ptr<Device>> m_devices;
};

// One entry of a list: a track of the list's database at a track number.
class ListTrackList : public MappingClass<ListTrackList>
{
public:
    ListTrackList();

    ValuePrimaryKey<long long, SchemaData, 43> id;
    Value<long long, SchemaData, 44> listId;
    Value<int, SchemaData, 45> listType;
    Value<long long, SchemaData, 46> trackId;
    Value<long long, SchemaData, 47> trackIdInOriginDatabase;
    Value<std::string, SchemaData, 48> databaseUuid;
    Value<int, SchemaData, 49> trackNumber;

    static const std::string& tableName();
    static const ColumnPositions<ListTrackList>& columnPositions();
    // 92 for an entry of a list or track that does not exist.
    int writeRow(DatabaseConnectionInterface& connection);

    // Writes the rows in statements of at most 800 values. Rows that all
    // carry their id replace the stored rows of those ids; otherwise a clash
    // fails the statement and rolls back the caller's transaction.
    static int insertRows(DatabaseConnectionInterface& connection,
                          const std::vector<std::shared_ptr<ListTrackList>>& rows);
    // Gives the entry of that track at `oldNumber` the number `newNumber`.
    static int updateTrackNumber(DatabaseConnectionInterface& connection, long long listId, int listType,
                                 long long trackId, int oldNumber, int newNumber);
};

// Binds every list to the database and attaches it to the database's
// librarian; 104 for no database.
int bindLists(const std::shared_ptr<Database>& database, const std::vector<std::shared_ptr<List>>& lists);

// Deletes the rows of the key columns' table whose keys equal one of the
// tuples (values in key column order), in one statement.
int deleteRowsByKeys(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& keyColumns,
                     const std::vector<std::vector<DatabaseValue>>& tuples);

// The parent of a list; a top-level list names itself.
class ListParentList : public MappingClass<ListParentList>
{
public:
    ListParentList();

    Value<long long, SchemaData, 39> listOriginId;
    Value<int, SchemaData, 40> listOriginType;
    Value<long long, SchemaData, 41> listParentId;
    Value<int, SchemaData, 42> listParentType;

    static const std::string& tableName();
    static const ColumnPositions<ListParentList>& columnPositions();
    // Writes the row unless an equal one is stored; 0 when it is stored afterwards.
    int writeRow(DatabaseConnectionInterface& connection);
};

// An ancestor list and one list anywhere below it.
class ListHierarchy : public MappingClass<ListHierarchy>
{
public:
    ListHierarchy();

    Value<long long, SchemaData, 35> listId;
    Value<int, SchemaData, 36> listType;
    Value<long long, SchemaData, 37> listIdChild;
    Value<int, SchemaData, 38> listTypeChild;

    static const std::string& tableName();
    static const ColumnPositions<ListHierarchy>& columnPositions();
    int writeRow(DatabaseConnectionInterface& connection);
    // Links the list as ancestor to each of `lists` that is not itself (by
    // id) and is not linked yet. Stops at the first failure.
    static int insertMissingRows(DatabaseConnectionInterface& connection, long long listId, int listType,
                                 const std::vector<std::pair<long long, int>>& lists);
};
} // namespace librarian
