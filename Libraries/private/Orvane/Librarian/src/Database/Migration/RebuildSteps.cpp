// Steps 1.16.1 -> 1.18.0: List under its final definition, then Track, the
// entries, album art and the version rows with ids that are never handed
// out twice, the change log, and the beat-grid lock.
#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Database/DatabaseSchema.h"
#include "Librarian/src/Database/Migration/MigrationSteps.h"
#include "Librarian/src/Database/Migration/StepSql.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

namespace librarian
{
namespace
{
const char* const kListTables[] = {"List", "ListParentList", "ListTrackList", "ListHierarchy"};

std::string temporaryOf(const std::string& table)
{
    return table + "_temp";
}

// Information is made again in both files, with ids never handed out twice.
const char* const kInformationCopy =
    "CREATE TABLE Information_temp ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [uuid] TEXT, [schemaVersionMajor] "
    "INTEGER, [schemaVersionMinor] INTEGER, [schemaVersionPatch] INTEGER, [currentPlayedIndiciator] INTEGER, "
    "[lastRekordBoxLibraryImportReadCounter] INTEGER)";
const char* const kInformationFill =
    "INSERT INTO Information_temp SELECT id, uuid, schemaVersionMajor, schemaVersionMinor, schemaVersionPatch, "
    "currentPlayedIndiciator, lastRekordBoxLibraryImportReadCounter FROM Information";

// Track, ListTrackList, AlbumArt and Information are made again; the rows of
// the tables that hang on Track wait in temporary tables meanwhile, since
// dropping Track takes its dependants' rows with it.
const char* const kParkRows[] = {
    "CREATE TABLE temp.MetaData_temp ( [id] INTEGER, [type] INTEGER, [text] TEXT)",
    "CREATE TABLE temp.MetaDataInteger_temp ( [id] INTEGER, [type] INTEGER, [value] INTEGER)",
    kInformationCopy,
    "CREATE TABLE temp.ListTrackList_temp ( [id] INTEGER PRIMARY KEY, [listId] INTEGER, [listType] INTEGER, "
    "[trackId] INTEGER, [trackIdInOriginDatabase] INTEGER, [databaseUuid] TEXT, [trackNumber] INTEGER)",
    "CREATE TABLE temp.Track_temp ( [id] INTEGER PRIMARY KEY, [playOrder] INTEGER, [length] INTEGER, "
    "[lengthCalculated] INTEGER, [bpm] INTEGER, [year] INTEGER, [path] TEXT, [filename] TEXT, [bitrate] INTEGER, "
    "[bpmAnalyzed] REAL, [trackType] INTEGER, [isExternalTrack] NUMERIC, [uuidOfExternalDatabase] TEXT, "
    "[idTrackInExternalDatabase] INTEGER, [idAlbumArt] INTEGER, [fileBytes] INTEGER, [pdbImportKey] INTEGER, [uri] "
    "TEXT)",
    "CREATE TABLE AlbumArt_temp ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [hash] TEXT, [albumArt] BLOB)",
    "CREATE TABLE temp.CopiedTrack_temp ([trackId] INTEGER PRIMARY KEY, [uuidOfSourceDatabase] TEXT, "
    "[idOfTrackInSourceDatabase] INTEGER)",
    "INSERT INTO MetaData_temp SELECT id, type, text FROM MetaData",
    "INSERT INTO MetaDataInteger_temp SELECT id, type, value FROM MetaDataInteger",
    kInformationFill,
    "INSERT INTO ListTrackList_temp SELECT id, listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, "
    "trackNumber FROM ListTrackList",
    "INSERT INTO Track_temp SELECT id, playOrder, length, lengthCalculated, bpm, year, path, filename, bitrate, "
    "bpmAnalyzed, trackType, isExternalTrack, uuidOfExternalDatabase, idTrackInExternalDatabase, idAlbumArt, "
    "fileBytes, pdbImportKey, uri FROM Track",
    "INSERT INTO AlbumArt_temp SELECT id, hash, albumArt FROM AlbumArt",
    "INSERT INTO CopiedTrack_temp SELECT trackId, uuidOfSourceDatabase, idOfTrackInSourceDatabase FROM CopiedTrack",
    "DROP TABLE Information",
    "DROP TABLE Track",
    "DROP TABLE AlbumArt",
    "DROP VIEW CrateTrackList",
    "DROP VIEW HistorylistTrackList",
    "DROP VIEW PlaylistTrackList",
    "DROP VIEW PreparelistTrackList",
    "DROP TABLE ListTrackList",
    "ALTER TABLE Information_temp RENAME TO Information",
    "ALTER TABLE AlbumArt_temp RENAME TO AlbumArt",
    "CREATE TABLE ListTrackList ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [listId] INTEGER, [listType] INTEGER, "
    "[trackId] INTEGER, [trackIdInOriginDatabase] INTEGER, [databaseUuid] TEXT, [trackNumber] INTEGER, FOREIGN KEY ( "
    "[listId], [listType] ) REFERENCES List ( [id], [type] )  ON DELETE CASCADE, FOREIGN KEY ( [trackId] ) "
    "REFERENCES Track ( [id] )  ON DELETE CASCADE)",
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
};

const char* const kIndexes[] = {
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
};

// The parked rows come back with their ids once the new tables, their
// indexes, views and triggers stand.
const char* const kRestoreRows[] = {
    "INSERT INTO Track SELECT * FROM Track_temp",
    "INSERT INTO ListTrackList SELECT * FROM ListTrackList_temp",
    "INSERT INTO MetaData SELECT * FROM MetaData_temp",
    "INSERT INTO MetaDataInteger SELECT * FROM MetaDataInteger_temp",
    "INSERT INTO CopiedTrack SELECT * FROM CopiedTrack_temp",
    "DROP TABLE ListTrackList_temp",
    "DROP TABLE Track_temp",
    "DROP TABLE MetaData_temp",
    "DROP TABLE MetaDataInteger_temp",
    "DROP TABLE CopiedTrack_temp",
};

const char* const kPerformanceInformation[] = {
    kInformationCopy,
    kInformationFill,
    "DROP TABLE Information",
    "ALTER TABLE Information_temp RENAME TO Information",
    "CREATE INDEX index_Information_id ON Information ( id )",
};

const char* const kChangeLogTable = "CREATE TABLE IF NOT EXISTS ChangeLog ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "[itemId] INTEGER)";
const char* const kPackTable = "CREATE TABLE IF NOT EXISTS Pack ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [packId] "
                               "TEXT, [changeLogDatabaseUuid] TEXT, [changeLogId] INTEGER)";

// Each statement prepared and run once; a failure throws its code.
void runOrThrow(DatabaseConnectionInterface& connection, const std::string& sql)
{
    executeStatementWithValues(*throwOnConnectionError(connection, sql), {});
}

template <class Texts>
void runAllOrThrow(DatabaseConnectionInterface& connection, const Texts& statements)
{
    for (const auto& sql : statements)
        runOrThrow(connection, sql);
}

std::string changeLogTrigger(const std::string& table)
{
    return formatChangeLogTrigger(table, table, "ChangeLog", "itemId");
}

// List under its final definition, its three dependants' rows parked in
// copies while it is made again.
int rebuildList(DatabaseConnectionInterface& connection, DatabaseAlterationHelperSqlite& helper)
{
    // Dropping List takes the rows of the three tables that refer to it
    // along while foreign keys are enforced: they wait in copies meanwhile.
    int rc = connection.executeSql("PRAGMA foreign_keys = OFF", {});
    for (const char* table : kListTables)
        if (rc == result::Ok)
            rc = connection.executeSql("CREATE TABLE " + temporaryOf(table) + " AS SELECT * FROM " + table, {});
    if (rc == result::Ok)
        rc = helper.dropTable("List");
    if (rc == result::Ok)
        rc = stepsql::runAll(
            connection,
            {"CREATE TABLE List (id INTEGER, type INTEGER, title TEXT, path TEXT, isFolder NUMERIC, trackCount "
             "INTEGER, \t\tordering INTEGER, isExplicitlyExported NUMERIC DEFAULT (1), PRIMARY KEY (id, type))",
             "INSERT INTO List SELECT * from List_temp", "UPDATE List SET trackCount=0",
             "UPDATE List SET isExplicitlyExported=1 WHERE isExplicitlyExported IS NULL"});
    // Only the indexes: the table stands.
    if (rc == result::Ok)
        rc = createTableAndIndexes(connection, listTable());
    for (const std::string& trigger : metadataStatements(MetadataStatements::ListTriggers))
        if (rc == result::Ok)
            rc = connection.executeSql(trigger, {});
    // Each entry that comes back counts for its list again.
    for (const char* table : {"ListParentList", "ListTrackList", "ListHierarchy"})
        if (rc == result::Ok)
            rc = connection.executeSql(std::string("INSERT INTO ") + table + " SELECT * from " + temporaryOf(table),
                                        {});
    for (const char* table : {"List", "ListTrackList", "ListParentList", "ListHierarchy"})
        if (rc == result::Ok)
            rc = helper.dropTable(temporaryOf(table));
    if (rc == result::Ok)
        rc = connection.executeSql("PRAGMA foreign_keys = ON", {});
    return rc;
}
} // namespace

int DatabaseMigration1_16_1_to_1_16_2::migrate(Database* database, DatabaseInterruptor&,
                                               DatabaseMigrationManagerSqlite*)
{
    return stepsql::on(database->getMetaDataConnection(), migrationresult::NoMetadataConnection,
                       [](DatabaseConnectionInterface& connection) {
                           return stepsql::withHelper(connection, [&](DatabaseAlterationHelperSqlite& helper) {
                               return rebuildList(connection, helper);
                           });
                       });
}

int DatabaseMigration1_16_2_to_1_17_0::migrate(Database* database, DatabaseInterruptor&,
                                               DatabaseMigrationManagerSqlite*)
{
    const auto metaData = database->getMetaDataConnection();
    if (!metaData)
        throw exception(migrationresult::NoMetadataConnection, "Database has no metadata database connection");
    const auto performance = database->getPerformanceConnection();
    if (!performance)
        throw exception(migrationresult::NoPerformanceConnection, "Database has no performance database connection");

    runAllOrThrow(*metaData, kParkRows);
    for (const MetadataStatements group :
         {MetadataStatements::ListTrackListCountTriggers, MetadataStatements::TrackListViews,
          MetadataStatements::TrackListViewTriggers})
        runAllOrThrow(*metaData, metadataStatements(group));
    runAllOrThrow(*metaData, kIndexes);
    runAllOrThrow(*metaData, metadataStatements(MetadataStatements::TrackIdTriggers));
    runAllOrThrow(*metaData, kRestoreRows);

    if (database->databaseType() & DATABASE_TYPE_NORMAL) {
        runOrThrow(*metaData, kChangeLogTable);
        runOrThrow(*metaData, kPackTable);
        for (const char* table : {"MetaData", "MetaDataInteger", "Track"})
            runOrThrow(*metaData, changeLogTrigger(table));
    }

    // Made already when only the performance file's commit got through.
    if (performanceFileDone(*database))
        return result::Ok;
    runAllOrThrow(*performance, kPerformanceInformation);
    runOrThrow(*performance, kChangeLogTable);
    runOrThrow(*performance, changeLogTrigger("PerformanceData"));
    return result::Ok;
}

int DatabaseMigration1_17_0_to_1_18_0::migrate(Database* database, DatabaseInterruptor&,
                                               DatabaseMigrationManagerSqlite*)
{
    const auto performance = database->getPerformanceConnection();
    if (!performance)
        return migrationresult::NoPerformanceConnection;
    return stepsql::on(database->getMetaDataConnection(), migrationresult::NoMetadataConnection,
                       [&](DatabaseConnectionInterface& connection) {
                           return stepsql::withHelper(connection, [&](DatabaseAlterationHelperSqlite& helper) {
                               if (const int rc = helper.addColumnWithDefault("Track", "isBeatGridLocked", false,
                                                                              DatabaseValueType::Bool);
                                   rc != result::Ok)
                                   return rc;
                               // What the current schema has that came with no step of
                               // its own: the crate lists, and the index of
                               // PerformanceData's key.
                               if (const int rc = createCrateListTables(connection); rc != result::Ok)
                                   return rc;
                               return createTableAndIndexes(*performance, performanceDataTable());
                           });
                       });
}
} // namespace librarian
