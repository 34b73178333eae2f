#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Database/DatabaseSchema.h"
#include "Librarian/src/Database/Migration/tests/MigrationFixture.h"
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

class NewLibrary : public testing::DatabaseFixture
{
protected:
    std::string migratedDrive() const { return m_dir.path().toStdString() + "/migrated"; }
    std::string migratedLibrary() const { return migratedDrive() + "/" + Librarian::libraryFolderName; }
    // The library of schema 1.0.0, opened once and so brought to the current version.
    bool migrateOldestFixture() const
    {
        if (testing::fixtureLibraries().empty())
            return false;
        testing::placeFixtureAt("1.0.0", migratedLibrary());
        return testing::openDriveOnce(migratedDrive());
    }

    std::shared_ptr<DatabaseConnectionSqlite> openPerformance()
    {
        return std::make_shared<DatabaseConnectionSqlite>(m_log.function(), PerformanceSchema, folder() + "/p.db",
                                                          m_database, false);
    }

};

// A new file and a file of the oldest version brought up to the current one
// hold the same schema.
TEST_F(NewLibrary, MetadataSchemaMatchesAMigratedFile)
{
    ASSERT_TRUE(migrateOldestFixture());
    testing::RawFile migrated(migratedLibrary() + "/m.db");
    auto connection = openMetadata();
    EXPECT_TRUE(testing::sameEntries(testing::normalisedSchema(migrated.handle()),
                                     testing::normalisedSchema(handleOf(*connection))));
}

TEST_F(NewLibrary, PerformanceSchemaMatchesAMigratedFile)
{
    ASSERT_TRUE(migrateOldestFixture());
    testing::RawFile migrated(migratedLibrary() + "/p.db");
    auto connection = openPerformance();
    EXPECT_TRUE(testing::sameEntries(testing::normalisedSchema(migrated.handle()),
                                     testing::normalisedSchema(handleOf(*connection))));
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
        firstSchema = testing::normalisedSchema(handleOf(*connection));
        EXPECT_NE(openPerformance()->databaseUuid(), uuid);
    }
    auto again = openMetadata();
    EXPECT_EQ(again->databaseUuid(), uuid);
    EXPECT_EQ(again->readDatabaseVersion(), newestSchemaVersion());
    EXPECT_EQ(testing::normalisedSchema(handleOf(*again)), firstSchema);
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
