// Row classes of tables as older schema versions laid them out, for the
// upgrade steps that read or write them: tables the current schema no longer
// has (Crate, CrateParentList and CrateHierarchy of 1.8.1, the 1.7.1 lists)
// and tables in an older shape (CopiedTrack of 1.3.0 and 1.4.0, the 1.3.0
// metadata tables, List of 1.9.1). Their columns have ids of their own, so an
// old table and the current table of the same name never share a registry
// entry. Like every row, one belongs to the thread of the step that holds it.
#pragma once

#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Columns/MappingClass.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class Database;
class Librarian;

// ---- Crates of schema 1.8.1 ----

class Crate_1_8_1 : public MappingClass<Crate_1_8_1>
{
public:
    Crate_1_8_1();

    // Unassigned until the row is written or read: the database gives it.
    ValuePrimaryKey<long long, SchemaData, 119> id;
    Value<std::string, SchemaData, 120> title;
    Value<std::string, SchemaData, 121> path;

    static const std::string& tableName();
    static const ColumnPositions<Crate_1_8_1>& columnPositions();

    // The row inserter; on success the row remembers the database it went to.
    int insert(DatabaseConnectionInterface& connection) override;
    std::shared_ptr<Database> database() const { return m_database.lock(); }

    // The crate tree as the 1.8.1 conversion rebuilds it.
    std::weak_ptr<Crate_1_8_1> parent;
    std::vector<std::weak_ptr<Crate_1_8_1>> children;

private:
    std::weak_ptr<Database> m_database;
};

// A crate and its parent crate.
class CrateParentList_1_8_1 : public MappingClass<CrateParentList_1_8_1>
{
public:
    CrateParentList_1_8_1();

    ValueForeignKey<long long, SchemaData, 122> crateOriginId;
    ValueForeignKey<long long, SchemaData, 123> crateParentId;

    static const std::string& tableName();
    static const ColumnPositions<CrateParentList_1_8_1>& columnPositions();

    // Writes the row unless an equal one is stored; 0 either way.
    int insert(DatabaseConnectionInterface& connection) override;
};

// A crate and one crate anywhere below it.
class CrateHierarchy_1_8_1 : public MappingClass<CrateHierarchy_1_8_1>
{
public:
    CrateHierarchy_1_8_1();

    ValueForeignKey<long long, SchemaData, 124> crateId;
    ValueForeignKey<long long, SchemaData, 125> crateIdChild;

    static const std::string& tableName();
    static const ColumnPositions<CrateHierarchy_1_8_1>& columnPositions();

    // Writes the row unless an equal one is stored; 0 either way.
    int insert(DatabaseConnectionInterface& connection) override;
};

// ---- CopiedTrack of 1.3.0 and 1.4.0 ----

class CopiedTrack1_3_0 : public MappingClass<CopiedTrack1_3_0>
{
public:
    CopiedTrack1_3_0();

    ValuePrimaryKeyForeignKey<long long, SchemaData, 172> trackId;

    static const std::string& tableName();
    static const ColumnPositions<CopiedTrack1_3_0>& columnPositions();
};

class CopiedTrack1_4_0 : public MappingClass<CopiedTrack1_4_0>
{
public:
    CopiedTrack1_4_0();

    ValuePrimaryKeyForeignKey<long long, SchemaData, 173> trackId;
    Value<std::string, SchemaData, 174> uuidOfSourceDatabase;
    Value<long long, SchemaData, 175> idOfTrackInSourceDatabase;

    static const std::string& tableName();
    static const ColumnPositions<CopiedTrack1_4_0>& columnPositions();
};

// ---- Metadata tables of 1.3.0: (id, type) is the key ----

class MetaData1_3_0 : public MappingClass<MetaData1_3_0>
{
public:
    MetaData1_3_0();

    ValuePrimaryKeyForeignKey<long long, SchemaData, 126> id;
    ValuePrimaryKey<long long, SchemaData, 127> type;
    Value<std::string, SchemaData, 128> text;

    static const std::string& tableName();
    static const ColumnPositions<MetaData1_3_0>& columnPositions();
};

class MetaDataInteger1_3_0 : public MappingClass<MetaDataInteger1_3_0>
{
public:
    MetaDataInteger1_3_0();

    ValuePrimaryKeyForeignKey<long long, SchemaData, 129> id;
    ValuePrimaryKey<long long, SchemaData, 130> type;
    Value<long long, SchemaData, 131> value;

    static const std::string& tableName();
    static const ColumnPositions<MetaDataInteger1_3_0>& columnPositions();
};

// ---- Lists of 1.7.1, one table per kind ----

// What the three 1.7.1 list rows share: weak links to their database and
// librarian, and a way to hand themselves out.
class ListInterface_1_7_1 : public std::enable_shared_from_this<ListInterface_1_7_1>
{
public:
    virtual ~ListInterface_1_7_1() = default;

    void setDatabase(const std::shared_ptr<Database>& database) { m_database = database; }
    std::shared_ptr<Database> database() const { return m_database.lock(); }
    void setLibrarian(const std::shared_ptr<Librarian>& librarian) { m_librarian = librarian; }
    std::shared_ptr<Librarian> librarian() const { return m_librarian.lock(); }

private:
    std::weak_ptr<Database> m_database;
    std::weak_ptr<Librarian> m_librarian;
};

class Playlist_1_7_1 : public MappingClass<Playlist_1_7_1>, public ListInterface_1_7_1
{
public:
    Playlist_1_7_1();

    ValuePrimaryKey<long long, SchemaData, 134> id;
    Value<std::string, SchemaData, 135> title;

    static const std::string& tableName();
    static const ColumnPositions<Playlist_1_7_1>& columnPositions();
};

class Historylist_1_7_1 : public MappingClass<Historylist_1_7_1>, public ListInterface_1_7_1
{
public:
    Historylist_1_7_1();

    ValuePrimaryKey<long long, SchemaData, 136> id;
    Value<std::string, SchemaData, 137> title;

    static const std::string& tableName();
    static const ColumnPositions<Historylist_1_7_1>& columnPositions();
};

class Preparelist_1_7_1 : public MappingClass<Preparelist_1_7_1>, public ListInterface_1_7_1
{
public:
    Preparelist_1_7_1();

    ValuePrimaryKey<long long, SchemaData, 138> id;
    Value<std::string, SchemaData, 139> title;

    static const std::string& tableName();
    static const ColumnPositions<Preparelist_1_7_1>& columnPositions();
};

// The entries of the 1.7.1 lists: no key column of their own.
class PlaylistTrackList_1_7_1 : public MappingClass<PlaylistTrackList_1_7_1>
{
public:
    PlaylistTrackList_1_7_1();

    ValueForeignKey<long long, SchemaData, 162> playlistId;
    ValueForeignKey<long long, SchemaData, 163> trackId;
    Value<long long, SchemaData, 164> trackIdInOriginDatabase;
    Value<std::string, SchemaData, 165> databaseUuid;
    Value<int, SchemaData, 166> trackNumber;

    static const std::string& tableName();
    static const ColumnPositions<PlaylistTrackList_1_7_1>& columnPositions();
};

class HistorylistTrackList_1_7_1 : public MappingClass<HistorylistTrackList_1_7_1>
{
public:
    HistorylistTrackList_1_7_1();

    ValueForeignKey<long long, SchemaData, 140> historylistId;
    ValueForeignKey<long long, SchemaData, 141> trackId;
    Value<long long, SchemaData, 142> trackIdInOriginDatabase;
    Value<std::string, SchemaData, 143> databaseUuid;
    Value<long long, SchemaData, 144> date;

    static const std::string& tableName();
    static const ColumnPositions<HistorylistTrackList_1_7_1>& columnPositions();
};

class PreparelistTrackList_1_7_1 : public MappingClass<PreparelistTrackList_1_7_1>
{
public:
    PreparelistTrackList_1_7_1();

    ValueForeignKey<long long, SchemaData, 167> playlistId;
    ValueForeignKey<long long, SchemaData, 168> trackId;
    Value<long long, SchemaData, 169> trackIdInOriginDatabase;
    Value<std::string, SchemaData, 170> databaseUuid;
    Value<int, SchemaData, 171> trackNumber;

    static const std::string& tableName();
    static const ColumnPositions<PreparelistTrackList_1_7_1>& columnPositions();
};

// ---- List of 1.9.1 ----

class List_1_9_1 : public MappingClass<List_1_9_1>, public std::enable_shared_from_this<List_1_9_1>
{
public:
    List_1_9_1();

    // (id, type) is the key.
    ValuePrimaryKey<long long, SchemaData, 145> id;
    ValuePrimaryKey<int, SchemaData, 146> type;
    Value<std::string, SchemaData, 148> title;
    Value<std::string, SchemaData, 149> path;
    Value<bool, SchemaData, 147> isFolder;

    // Name prefixes of the table's triggers, as the upgrade steps name them.
    static constexpr const char* kInsertTriggerPrefix = "trigger_insert_";
    static constexpr const char* kUpdateTriggerPrefix = "trigger_update_";

    static const std::string& tableName();
    static const ColumnPositions<List_1_9_1>& columnPositions();

    void setDatabase(const std::shared_ptr<Database>& database) { m_database = database; }
    std::shared_ptr<Database> database() const { return m_database.lock(); }

    // Writes the row as a new List row (an empty path first becomes the
    // title and ";"); a key left unassigned is one more than the largest of
    // the whole table. On success the row belongs to the connection's
    // database. 104 when the connection has no database.
    int insert(DatabaseConnectionInterface& connection) override;
    // insert() through a metadata connection of the row's database: 104
    // without a database, 46 without a connection.
    int save();
    // Deletes the stored row (its entries stay); 104 and 46 as save().
    int remove();
    // The entries of the list; 0 when they cannot be counted.
    int countTracks();
    // The list's process-wide id; -1 without a database.
    long long getUniversalId();

    // Takes every column value of the other row; changed flags stay as they are.
    void copyColumns(const List_1_9_1& other);
    // Writes every column of the stored row of this key. An empty path is
    // first made the title and ";". 104 without a database, 46 when it has
    // no metadata connection; the changed flags are cleared on success only.
    int updateRowByPrimaryKey();
    // The row's only key column; none when it has no key or several.
    AbstractValue* findSinglePrimaryKey();

private:
    // A metadata connection of the row's database; empty with 104 (no
    // database) or 46 (no connection) in `rc`.
    std::shared_ptr<DatabaseConnectionInterface> metaDataConnection(int& rc) const;

    std::weak_ptr<Database> m_database;
};
} // namespace librarian
