#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Database/DatabaseSchema.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <regex>
#include <set>

namespace librarian
{
namespace
{
enum class ShapeColumn : int
{
};
ShapeColumn shapeId(int n) { return static_cast<ShapeColumn>(n); }

TableColumn shape(int n, ColumnType type, bool primaryKey = false, bool reference = false)
{
    TableColumn c;
    c.definition = SchemaBase<ShapeColumn>::columnInfo(shapeId(n));
    c.type = type;
    c.primaryKey = primaryKey;
    c.reference = reference;
    return c;
}

TEST(CreateTableStatement, BuildsKeysUniquesAndForeignKeys)
{
    registerColumn(shapeId(1), "T", "a");
    registerColumn(shapeId(2), "T", "b");
    registerColumn(shapeId(3), "T", "c", {"u"});
    registerForeignKeyColumn(shapeId(4), "T", "d", "List", "id", Cascade, NoAction);
    registerPrimaryKeyColumn(shapeId(5), "T", "id", true, true);
    registerForeignKeyColumn(shapeId(6), "T", "k", "Track", "id", Cascade, NoAction);
    registerForeignKeyTupleColumn(shapeId(7), "T", "listId", "id", Cascade, NoAction, {{"listType", "type"}});
    registerForeignKeyTupleColumn(shapeId(8), "T", "listType", "type", Cascade, NoAction, {{"listId", "id"}});
    registerColumnWithDefault(shapeId(9), "T", "flag", DatabaseValue(true));
    registerColumnWithDefault(shapeId(10), "T", "name", DatabaseValue(std::string("it's")));
    registerColumnWithDefault(shapeId(11), "T", "silent", DatabaseValue(5), {}, false);
    // The unique name of d is given here because a foreign key registration carries none.
    TableColumn d = shape(4, ColumnType::Integer);
    d.definition.uniqueConstraintNames = {"u"};

    const struct
    {
        const char* name;
        TableLayout table;
        const char* text;
    } cases[] = {
        {"two keys go to a table-level clause",
         {"T", {shape(1, ColumnType::Integer, true), shape(2, ColumnType::Text, true), shape(3, ColumnType::Integer), d}},
         "CREATE TABLE T ( [a] INTEGER, [b] TEXT, [c] INTEGER, [d] INTEGER, PRIMARY KEY ( [a], [b] ) , CONSTRAINT u "
         "UNIQUE ([c],[d]), FOREIGN KEY ( [d] ) REFERENCES List ( [id] )  ON DELETE CASCADE)"},
        {"a lone key is written inline",
         {"T", {shape(5, ColumnType::Integer, true), shape(3, ColumnType::Integer)}},
         "CREATE TABLE T ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [c] INTEGER, CONSTRAINT u UNIQUE ([c]))"},
        {"a key that is a foreign key stays at table level",
         {"T", {shape(6, ColumnType::Integer, true)}},
         "CREATE TABLE T ( [k] INTEGER, PRIMARY KEY ( [k] ) , FOREIGN KEY ( [k] ) REFERENCES Track ( [id] )  ON "
         "DELETE CASCADE)"},
        {"one clause per foreign-key tuple",
         {"T", {shape(7, ColumnType::Integer), shape(8, ColumnType::Integer)}},
         "CREATE TABLE T ( [listId] INTEGER, [listType] INTEGER, FOREIGN KEY ( [listId], [listType] ) REFERENCES List "
         "( [id], [type] )  ON DELETE CASCADE)"},
        {"defaults, quoted; a default not meant for the table is left out",
         {"T", {shape(9, ColumnType::Boolean), shape(10, ColumnType::Text), shape(11, ColumnType::Integer)}},
         "CREATE TABLE T ( [flag] NUMERIC DEFAULT 1, [name] TEXT DEFAULT 'it''s', [silent] INTEGER)"},
        {"references live elsewhere", {"T", {shape(1, ColumnType::Text, false, true)}}, "CREATE TABLE T ()"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(createTableStatement(c.table), c.text) << c.name;
}

TEST(CreateTableStatement, LibraryTablesMatchTheirKnownTexts)
{
    const struct
    {
        const TableLayout& table;
        const char* text;
    } cases[] = {
        {albumArtTable(), "CREATE TABLE AlbumArt ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [hash] TEXT, [albumArt] BLOB)"},
        {listTrackListTable(),
         "CREATE TABLE ListTrackList ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [listId] INTEGER, [listType] INTEGER, "
         "[trackId] INTEGER, [trackIdInOriginDatabase] INTEGER, [databaseUuid] TEXT, [trackNumber] INTEGER, FOREIGN "
         "KEY ( [listId], [listType] ) REFERENCES List ( [id], [type] )  ON DELETE CASCADE, FOREIGN KEY ( [trackId] ) "
         "REFERENCES Track ( [id] )  ON DELETE CASCADE)"},
        {trackTable(),
         "CREATE TABLE Track ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [playOrder] INTEGER, [length] INTEGER, "
         "[lengthCalculated] INTEGER, [bpm] INTEGER, [year] INTEGER, [path] TEXT, [filename] TEXT, [bitrate] INTEGER, "
         "[bpmAnalyzed] REAL, [trackType] INTEGER, [isExternalTrack] NUMERIC, [uuidOfExternalDatabase] TEXT, "
         "[idTrackInExternalDatabase] INTEGER, [idAlbumArt] INTEGER, [fileBytes] INTEGER, [pdbImportKey] INTEGER, "
         "[uri] TEXT, [isBeatGridLocked] NUMERIC DEFAULT 0, CONSTRAINT C_path UNIQUE ([path]), FOREIGN KEY ( "
         "[idAlbumArt] ) REFERENCES AlbumArt ( [id] )  ON DELETE RESTRICT)"},
        {metaDataTable(),
         "CREATE TABLE MetaData ( [id] INTEGER, [type] INTEGER, [text] TEXT, PRIMARY KEY ( [id], [type] ) , FOREIGN "
         "KEY ( [id] ) REFERENCES Track ( [id] )  ON DELETE CASCADE)"},
        {copiedTrackTable(),
         "CREATE TABLE CopiedTrack ( [trackId] INTEGER, [uuidOfSourceDatabase] TEXT, [idOfTrackInSourceDatabase] "
         "INTEGER, PRIMARY KEY ( [trackId] ) , FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] )  ON DELETE "
         "CASCADE)"},
        {listHierarchyTable(),
         "CREATE TABLE ListHierarchy ( [listId] INTEGER, [listType] INTEGER, [listIdChild] INTEGER, [listTypeChild] "
         "INTEGER, FOREIGN KEY ( [listId], [listType] ) REFERENCES List ( [id], [type] )  ON DELETE CASCADE, FOREIGN "
         "KEY ( [listIdChild], [listTypeChild] ) REFERENCES List ( [id], [type] )  ON DELETE CASCADE)"},
        {performanceDataTable(),
         "CREATE TABLE PerformanceData ( [id] INTEGER PRIMARY KEY, [isAnalyzed] NUMERIC, [isRendered] NUMERIC, "
         "[trackData] BLOB, [highResolutionWaveFormData] BLOB, [overviewWaveFormData] BLOB, [beatData] BLOB, "
         "[quickCues] BLOB, [loops] BLOB, [hasSeratoValues] NUMERIC, [hasRekordboxValues] NUMERIC, [hasTraktorValues] "
         "NUMERIC)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(createTableStatement(c.table), c.text) << c.table.name;
}

// ---- Normalised schema -------------------------------------------------------

using Rows = std::vector<std::vector<std::string>>;

Rows query(sqlite3* db, const std::string& sql)
{
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = sqlite3_column_text(statement, i);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

std::string quoted(sqlite3* db, const std::string& name)
{
    // Names come from sqlite_master; quote them the way SQLite itself does.
    char* text = sqlite3_mprintf("%Q", name.c_str());
    std::string out(text);
    sqlite3_free(text);
    return out;
}

std::string collapse(std::string sql)
{
    sql = std::regex_replace(sql, std::regex("IF NOT EXISTS "), "");
    sql = std::regex_replace(sql, std::regex("\\s+"), " ");
    sql = std::regex_replace(sql, std::regex(" ?([(),;]) ?"), "$1");
    return sql;
}

std::string stripParentheses(std::string value)
{
    while (value.size() >= 2 && value.front() == '(' && value.back() == ')')
        value = value.substr(1, value.size() - 2);
    return value;
}

// One line per schema object: columns with type, NOT NULL, default and key
// position; foreign keys; AUTOINCREMENT; the columns of UNIQUE constraints;
// index columns; view and trigger texts with whitespace collapsed.
std::map<std::string, std::string> normalisedSchema(sqlite3* db)
{
    std::map<std::string, std::string> objects;
    for (const auto& object :
         query(db, "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'")) {
        const std::string& type = object[0];
        const std::string& name = object[1];
        std::string description = type + " on " + object[2] + ":";
        if (type == "table") {
            for (const auto& c : query(db, "SELECT name, upper(type), \"notnull\", dflt_value, pk FROM "
                                           "pragma_table_info(" + quoted(db, name) + ")"))
                description += " [" + c[0] + " " + c[1] + " nn" + c[2] + " d=" + stripParentheses(c[3]) + " pk" +
                    c[4] + "]";
            for (const auto& f : query(db, "SELECT id, seq, \"table\", \"from\", \"to\", on_update, on_delete FROM "
                                           "pragma_foreign_key_list(" + quoted(db, name) + ") ORDER BY id, seq"))
                description += " fk" + f[0] + "." + f[1] + "(" + f[3] + "->" + f[2] + "." + f[4] + " u:" + f[5] +
                    " d:" + f[6] + ")";
            for (const auto& u : query(db, "SELECT name FROM pragma_index_list(" + quoted(db, name) +
                                               ") WHERE origin = 'u' ORDER BY name")) {
                description += " unique(";
                for (const auto& c : query(db, "SELECT name FROM pragma_index_info(" + quoted(db, u[0]) + ")"))
                    description += c[0] + ",";
                description += ")";
            }
            description += object[3].find("AUTOINCREMENT") != std::string::npos ? " autoincrement" : "";
        } else if (type == "index") {
            for (const auto& c : query(db, "SELECT name FROM pragma_index_info(" + quoted(db, name) + ")"))
                description += " " + c[0];
        } else {
            description += " " + collapse(object[3]);
        }
        objects[name] = description;
    }
    return objects;
}

// The schema the migration leaves in a metadata file at 1.18.0, in its own texts.
const char* const kMigratedMetadataSchema[] = {
    "CREATE TABLE Information ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [uuid] TEXT, [schemaVersionMajor] INTEGER, "
    "[schemaVersionMinor] INTEGER, [schemaVersionPatch] INTEGER, [currentPlayedIndiciator] INTEGER, "
    "[lastRekordBoxLibraryImportReadCounter] INTEGER)",
    "CREATE TABLE AlbumArt ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [hash] TEXT, [albumArt] BLOB)",
    "CREATE TABLE List (id INTEGER, type INTEGER, title TEXT, path TEXT, isFolder NUMERIC, trackCount INTEGER, "
    "\t\tordering INTEGER, isExplicitlyExported NUMERIC DEFAULT (1), PRIMARY KEY (id, type))",
    "CREATE INDEX index_List_id ON List ( id )",
    "CREATE INDEX index_List_type ON List ( type )",
    "CREATE INDEX index_List_path ON List ( path )",
    "CREATE INDEX index_List_ordering ON List ( ordering )",
    "CREATE TRIGGER trigger_insert_order_update_List AFTER INSERT ON List FOR EACH ROW WHEN NEW.ordering IS NULL "
    "BEGIN    UPDATE List SET ordering = (SELECT IFNULL(MAX(ordering) + 1, 1) FROM List )     WHERE id = NEW.id AND "
    "type = NEW.type ; END",
    "CREATE TRIGGER trigger_after_insert_List AFTER INSERT ON List FOR EACH ROW BEGIN   UPDATE List   SET trackCount "
    "= 0    WHERE id = NEW.id   AND type = NEW.type   AND trackCount IS NULL   ;END",
    "CREATE TABLE ListTrackList ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [listId] INTEGER, [listType] INTEGER, "
    "[trackId] INTEGER, [trackIdInOriginDatabase] INTEGER, [databaseUuid] TEXT, [trackNumber] INTEGER, FOREIGN KEY ( "
    "[listId], [listType] ) REFERENCES List ( [id], [type] )  ON DELETE CASCADE, FOREIGN KEY ( [trackId] ) REFERENCES "
    "Track ( [id] )  ON DELETE CASCADE)",
    "CREATE TABLE Track ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [playOrder] INTEGER, [length] INTEGER, "
    "[lengthCalculated] INTEGER, [bpm] INTEGER, [year] INTEGER, [path] TEXT, [filename] TEXT, [bitrate] INTEGER, "
    "[bpmAnalyzed] REAL, [trackType] INTEGER, [isExternalTrack] NUMERIC, [uuidOfExternalDatabase] TEXT, "
    "[idTrackInExternalDatabase] INTEGER, [idAlbumArt] INTEGER, [fileBytes] INTEGER, [pdbImportKey] INTEGER, [uri] "
    "TEXT, CONSTRAINT C_path UNIQUE ([path]), FOREIGN KEY ( [idAlbumArt] ) REFERENCES AlbumArt ( [id] )  ON DELETE "
    "RESTRICT)",
    "CREATE INDEX index_Information_id ON Information ( id )",
    "CREATE INDEX index_ListTrackList_listId ON ListTrackList ( listId )",
    "CREATE INDEX index_ListTrackList_listType ON ListTrackList ( listType )",
    "CREATE INDEX index_ListTrackList_trackId ON ListTrackList ( trackId )",
    "CREATE TRIGGER trigger_track_added_to_ListTrackList AFTER INSERT ON ListTrackList FOR EACH ROW BEGIN UPDATE List "
    "SET trackCount = trackCount + 1 WHERE id = NEW.listId AND type = NEW.listType; END",
    "CREATE TRIGGER trigger_track_removed_from_ListTrackList AFTER DELETE ON ListTrackList FOR EACH ROW BEGIN UPDATE "
    "List SET trackCount = trackCount - 1 WHERE id = OLD.listId AND type = OLD.listType; END",
    "CREATE VIEW CrateTrackList AS SELECT listId AS crateId, trackId AS trackId FROM ListTrackList AS ltl INNER JOIN "
    "List AS l ON l.id = ltl.listId AND l.type = ltl.listType WHERE ltl.listType = 4",
    "CREATE VIEW HistorylistTrackList AS SELECT listId AS historylistId, trackId, trackIdInOriginDatabase, "
    "databaseUuid, 0 AS date FROM ListTrackList AS ltl INNER JOIN List AS l ON l.id = ltl.listId AND l.type = "
    "ltl.listType WHERE ltl.listType = 2",
    "CREATE VIEW PlaylistTrackList AS SELECT listId AS playlistId, trackId, trackIdInOriginDatabase, databaseUuid, "
    "trackNumber FROM ListTrackList AS ltl INNER JOIN List AS l ON l.id = ltl.listId AND l.type = ltl.listType WHERE "
    "ltl.listType = 1",
    "CREATE VIEW PreparelistTrackList AS SELECT listId AS playlistId, trackId, trackIdInOriginDatabase, databaseUuid, "
    "trackNumber FROM ListTrackList AS ltl INNER JOIN List AS l ON l.id = ltl.listId AND l.type = ltl.listType WHERE "
    "ltl.listType = 3",
    "CREATE TRIGGER trigger_delete_CrateTrackList INSTEAD OF DELETE ON CrateTrackList FOR EACH ROW BEGIN   DELETE "
    "FROM ListTrackList WHERE listType = 4 AND OLD.crateId = listId AND OLD.trackId = trackId; END",
    "CREATE TRIGGER trigger_delete_HistorylistTrackList INSTEAD OF DELETE ON HistorylistTrackList FOR EACH ROW BEGIN  "
    " DELETE FROM ListTrackList WHERE listType = 2 AND OLD.historylistId = listId AND OLD.trackId = trackId AND "
    "OLD.trackIdInOriginDatabase = trackIdInOriginDatabase AND OLD.databaseUuid = databaseUuid; END",
    "CREATE TRIGGER trigger_delete_PlaylistTrackList INSTEAD OF DELETE ON PlaylistTrackList FOR EACH ROW BEGIN   "
    "DELETE FROM ListTrackList WHERE listType = 1 AND OLD.playlistId = listId AND OLD.trackId = trackId AND "
    "OLD.trackIdInOriginDatabase = trackIdInOriginDatabase AND OLD.databaseUuid = databaseUuid AND OLD.trackNumber = "
    "trackNumber; END",
    "CREATE TRIGGER trigger_delete_PreparelistTrackList INSTEAD OF DELETE ON PreparelistTrackList FOR EACH ROW BEGIN  "
    " DELETE FROM ListTrackList WHERE listType = 3 AND OLD.playlistId = listId AND OLD.trackId = trackId AND "
    "OLD.trackIdInOriginDatabase = trackIdInOriginDatabase AND OLD.databaseUuid = databaseUuid AND OLD.trackNumber = "
    "trackNumber; END",
    "CREATE TRIGGER trigger_insert_CrateTrackList INSTEAD OF INSERT ON CrateTrackList FOR EACH ROW BEGIN   INSERT "
    "INTO ListTrackList ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber )    VALUES ( "
    "NEW.crateId, 4, NEW.trackId, 0, 0, 0 ) ; END",
    "CREATE TRIGGER trigger_insert_HistorylistTrackList INSTEAD OF INSERT ON HistorylistTrackList FOR EACH ROW BEGIN  "
    " INSERT INTO ListTrackList ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber )     "
    "                SELECT NEW.historylistId, 2, NEW.trackId, NEW.trackIdInOriginDatabase, NEW.databaseUuid, 0      "
    "              FROM List AS l WHERE l.id = NEW.historylistId AND l.type = 2 AND l.isFolder = 0 ; END",
    "CREATE TRIGGER trigger_insert_PlaylistTrackList INSTEAD OF INSERT ON PlaylistTrackList FOR EACH ROW BEGIN   "
    "INSERT INTO ListTrackList ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber )      "
    "               SELECT NEW.playlistId, 1, NEW.trackId, NEW.trackIdInOriginDatabase, NEW.databaseUuid, "
    "NEW.trackNumber                    FROM List AS l WHERE l.id = NEW.playlistId AND l.type = 1 AND l.isFolder = 0 ; "
    "END",
    "CREATE TRIGGER trigger_insert_PreparelistTrackList INSTEAD OF INSERT ON PreparelistTrackList FOR EACH ROW BEGIN  "
    " INSERT INTO ListTrackList ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber )     "
    "                SELECT NEW.playlistId, 3, NEW.trackId, NEW.trackIdInOriginDatabase, NEW.databaseUuid, "
    "NEW.trackNumber                    FROM List AS l WHERE l.id = NEW.playlistId AND l.type = 3 AND l.isFolder = 0 ; "
    "END",
    "CREATE TRIGGER trigger_update_HistorylistTrackList INSTEAD OF UPDATE ON HistorylistTrackList FOR EACH ROW BEGIN  "
    " UPDATE ListTrackList SET listId = NEW.historylistId , trackId = NEW.trackId , trackIdInOriginDatabase = "
    "NEW.trackIdInOriginDatabase , databaseUuid = NEW.databaseUuid   WHERE listType = 2 AND OLD.historylistId = listId "
    "AND OLD.trackId = trackId AND OLD.trackIdInOriginDatabase = trackIdInOriginDatabase AND OLD.databaseUuid = "
    "databaseUuid ; END",
    "CREATE TRIGGER trigger_update_PlaylistTrackList INSTEAD OF UPDATE ON PlaylistTrackList FOR EACH ROW BEGIN   "
    "UPDATE ListTrackList SET listId = NEW.playlistId , trackId = NEW.trackId , trackIdInOriginDatabase = "
    "NEW.trackIdInOriginDatabase , databaseUuid = NEW.databaseUuid , trackNumber = NEW.trackNumber   WHERE listType = "
    "1 AND OLD.playlistId = listId AND OLD.trackId = trackId AND OLD.trackIdInOriginDatabase = trackIdInOriginDatabase "
    "AND OLD.databaseUuid = databaseUuid AND OLD.trackNumber = trackNumber ; END",
    "CREATE TRIGGER trigger_update_PreparelistTrackList INSTEAD OF UPDATE ON PreparelistTrackList FOR EACH ROW BEGIN  "
    " UPDATE ListTrackList SET listId = NEW.playlistId , trackId = NEW.trackId , trackIdInOriginDatabase = "
    "NEW.trackIdInOriginDatabase , databaseUuid = NEW.databaseUuid , trackNumber = NEW.trackNumber   WHERE listType = "
    "3 AND OLD.playlistId = listId AND OLD.trackId = trackId AND OLD.trackIdInOriginDatabase = trackIdInOriginDatabase "
    "AND OLD.databaseUuid = databaseUuid AND OLD.trackNumber = trackNumber ; END",
    "CREATE INDEX index_Track_uri ON Track ( uri )",
    "CREATE INDEX index_Track_idAlbumArt ON Track ( idAlbumArt )",
    "CREATE INDEX index_Track_idTrackInExternalDatabase ON Track ( idTrackInExternalDatabase )",
    "CREATE INDEX index_Track_uuidOfExternalDatabase ON Track ( uuidOfExternalDatabase )",
    "CREATE INDEX index_Track_isExternalTrack ON Track ( isExternalTrack )",
    "CREATE INDEX index_Track_filename ON Track ( filename )",
    "CREATE INDEX index_Track_path ON Track ( path )",
    "CREATE INDEX index_Track_id ON Track ( id )",
    "CREATE INDEX index_AlbumArt_hash ON AlbumArt ( hash )",
    "CREATE INDEX index_AlbumArt_id ON AlbumArt ( id )",
    "CREATE TRIGGER IF NOT EXISTS trigger_after_insert_Track\nAFTER INSERT ON Track\nWHEN NEW.id <= (SELECT seq FROM "
    "sqlite_sequence WHERE name = 'Track')\nBEGIN\n\tSELECT RAISE(ABORT, 'Recycling deleted track id''s are not "
    "allowed');\nEND",
    "CREATE TRIGGER IF NOT EXISTS trigger_before_update_Track\nBEFORE UPDATE ON Track\nWHEN NEW.id <> "
    "OLD.id\nBEGIN\n\tSELECT RAISE(ABORT, 'Changing track id''s are not allowed');\nEND",
    "CREATE TRIGGER IF NOT EXISTS trigger_after_delete_Track\nAFTER DELETE ON Track\nWHEN OLD.id > COALESCE((SELECT "
    "MAX(id) FROM Track), 0)\nBEGIN\n\tDELETE FROM Track WHERE path IS NULL;\n\tINSERT INTO Track(id) "
    "VALUES(NULL);\nEND",
    "ALTER TABLE \"Track\" ADD COLUMN [isBeatGridLocked] NUMERIC DEFAULT 0",
    "CREATE TABLE IF NOT EXISTS ChangeLog ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [itemId] INTEGER)",
    "CREATE TABLE IF NOT EXISTS Pack ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [packId] TEXT, [changeLogDatabaseUuid] "
    "TEXT, [changeLogId] INTEGER)",
    "CREATE TRIGGER IF NOT EXISTS trigger_after_update_MetaData\nAFTER UPDATE ON MetaData FOR EACH "
    "ROW\nBEGIN\n\tINSERT INTO ChangeLog (itemId) VALUES(NEW.id);\nEND",
    "CREATE TRIGGER IF NOT EXISTS trigger_after_update_MetaDataInteger\nAFTER UPDATE ON MetaDataInteger FOR EACH "
    "ROW\nBEGIN\n\tINSERT INTO ChangeLog (itemId) VALUES(NEW.id);\nEND",
    "CREATE TRIGGER IF NOT EXISTS trigger_after_update_Track\nAFTER UPDATE ON Track FOR EACH ROW\nBEGIN\n\tINSERT INTO "
    "ChangeLog (itemId) VALUES(NEW.id);\nEND",
};

const char* const kMigratedPerformanceSchema[] = {
    "CREATE TABLE Information ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [uuid] TEXT, [schemaVersionMajor] INTEGER, "
    "[schemaVersionMinor] INTEGER, [schemaVersionPatch] INTEGER, [currentPlayedIndiciator] INTEGER, "
    "[lastRekordBoxLibraryImportReadCounter] INTEGER)",
    "CREATE INDEX index_Information_id ON Information ( id )",
    "CREATE TABLE IF NOT EXISTS ChangeLog ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [itemId] INTEGER)",
};

template <size_t N>
std::map<std::string, std::string> referenceSchema(const char* const (&statements)[N])
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // The triggers that name MetaData and PerformanceData need the tables to exist.
    for (const char* setup : {"CREATE TABLE MetaData (id INTEGER)", "CREATE TABLE MetaDataInteger (id INTEGER)"})
        EXPECT_EQ(sqlite3_exec(db, setup, nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char* statement : statements)
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << statement << sqlite3_errmsg(db);
    auto schema = normalisedSchema(db);
    schema.erase("MetaData");
    schema.erase("MetaDataInteger");
    sqlite3_close(db);
    return schema;
}

class NewLibrary : public testing::DatabaseFixture
{
protected:
    std::shared_ptr<DatabaseConnectionSqlite> openPerformance()
    {
        return std::make_shared<DatabaseConnectionSqlite>(m_log.function(), PerformanceSchema, folder() + "/p.db",
                                                          m_database, false);
    }

    static void expectContains(const std::map<std::string, std::string>& actual,
                               const std::map<std::string, std::string>& expected)
    {
        for (const auto& [name, description] : expected) {
            const auto it = actual.find(name);
            ASSERT_NE(it, actual.end()) << "missing " << name;
            EXPECT_EQ(it->second, description) << name;
        }
    }
};

TEST_F(NewLibrary, MetadataSchemaMatchesAMigratedFile)
{
    auto connection = openMetadata();
    const auto actual = normalisedSchema(handleOf(*connection));
    expectContains(actual, referenceSchema(kMigratedMetadataSchema));

    // Tables the migration does not rebuild, and the crate lists, exist too.
    for (const char* name : {"MetaData", "MetaDataInteger", "CopiedTrack", "ListHierarchy", "ListParentList",
                             "Craylists", "CraylistEntities", "index_CraylistEntities_nextEntityId",
                             "index_MetaData_text", "index_MetaDataInteger_value", "index_ListHierarchy_listIdChild"})
        EXPECT_TRUE(actual.count(name)) << name;
}

TEST_F(NewLibrary, PerformanceSchemaMatchesAMigratedFile)
{
    auto connection = openPerformance();
    const auto actual = normalisedSchema(handleOf(*connection));
    expectContains(actual, referenceSchema(kMigratedPerformanceSchema));
    EXPECT_TRUE(actual.count("PerformanceData"));
    EXPECT_TRUE(actual.count("trigger_after_update_PerformanceData"));
}

TEST_F(NewLibrary, IsStampedWithTheNewestVersionAndItsOwnUuidAndReopensUnchanged)
{
    std::map<std::string, std::string> firstSchema;
    std::string uuid;
    {
        auto connection = openMetadata();
        const DatabaseVersion version = connection->readDatabaseVersion();
        EXPECT_EQ(version, newestSchemaVersion());
        uuid = connection->databaseUuid();
        EXPECT_EQ(uuid.size(), 36u);
        firstSchema = normalisedSchema(handleOf(*connection));
        EXPECT_NE(openPerformance()->databaseUuid(), uuid);
    }
    auto again = openMetadata();
    EXPECT_EQ(again->databaseUuid(), uuid);
    EXPECT_EQ(again->readDatabaseVersion(), newestSchemaVersion());
    EXPECT_EQ(normalisedSchema(handleOf(*again)), firstSchema);
    EXPECT_EQ(countRows(*again, "Information"), 1);
}

TEST_F(NewLibrary, TrackIdsAreNeverReusedAndUpdatesAreLogged)
{
    auto connection = openMetadata();
    ASSERT_EQ(connection->executeSql("INSERT INTO Track ( path, filename ) VALUES ( ?, ? )",
                                     {std::string("a/one.mp3"), std::string("one.mp3")}),
              0);
    ASSERT_EQ(connection->executeSql("INSERT INTO Track ( path, filename ) VALUES ( ?, ? )",
                                     {std::string("a/two.mp3"), std::string("two.mp3")}),
              0);
    EXPECT_EQ(connection->executeSql("UPDATE Track SET bpm = ? WHERE id = ?", {120, 1LL}), 0);
    EXPECT_EQ(countRows(*connection, "ChangeLog"), 1);
    EXPECT_NE(connection->executeSql("UPDATE Track SET id = ? WHERE id = ?", {5LL, 1LL}), 0);
    EXPECT_NE(connection->executeSql("INSERT INTO Track ( path ) VALUES ( ? )", {std::string("a/one.mp3")}), 0)
        << "paths are unique";
    EXPECT_EQ(connection->executeSql("DELETE FROM Track WHERE id = ?", {2LL}), 0);
    EXPECT_NE(connection->executeSql("INSERT INTO Track ( id, path ) VALUES ( ?, ? )", {2LL, std::string("b")}), 0);
    // A new track's grid is unlocked unless someone locks it.
    auto statement = throwOnConnectionError(*connection, "SELECT isBeatGridLocked FROM Track WHERE id = 1");
    ASSERT_EQ(statement->executeForNextResult(), 0);
    long long locked = -1;
    EXPECT_EQ(statement->getInt64(0, locked), 0);
    EXPECT_EQ(locked, 0);
}
} // namespace
} // namespace librarian
