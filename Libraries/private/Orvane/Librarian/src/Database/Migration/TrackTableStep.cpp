// Step 1.10.3 -> 1.11.0: Track gets a unique path. The table and the four
// that hang on it are rebuilt, keeping one track per path, and everything of
// the tracks that went (or of no track at all) goes with them, performance
// data included: hence one connection over both files.
#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Database/Migration/MigrationSteps.h"
#include "Librarian/src/Database/Migration/StepSql.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Lists/ListViews.h"
#include "Librarian/src/ResultCodes.h"

namespace librarian
{
namespace
{
constexpr float kEighteenth = 1.0f / 18.0f;
constexpr int kPerformanceAttachment = 1;

const char* const kDroppedViews[] = {"Crate",          "Historylist",          "Playlist",          "Preparelist",
                                     "CrateTrackList", "HistorylistTrackList", "PlaylistTrackList", "PreparelistTrackList"};

struct RebuiltTable
{
    const char* name;
    const TableLayout& (*layout)();
    const char* filter;
};

std::string backupOf(const std::string& table)
{
    return "_10_3_10_4_" + table + "old";
}

const char* const kTrackStatements[] = {
    "CREATE TABLE Track ( [id] INTEGER, [playOrder] INTEGER, [length] INTEGER, [lengthCalculated] INTEGER, [bpm] "
    "INTEGER, [year] INTEGER, [path] TEXT, [filename] TEXT, [bitrate] INTEGER, [bpmAnalyzed] REAL, [trackType] "
    "INTEGER, [isExternalTrack] NUMERIC, [uuidOfExternalDatabase] TEXT, [idTrackInExternalDatabase] INTEGER, "
    "[idAlbumArt] INTEGER, [pdbImportKey] INTEGER, PRIMARY KEY ( [id] ) , UNIQUE ([path]), FOREIGN KEY ( "
    "[idAlbumArt] ) REFERENCES AlbumArt ( [id] )  ON DELETE RESTRICT)",
    "INSERT OR IGNORE INTO Track "
    "(id,playOrder,length,lengthCalculated,bpm,year,path,filename,bitrate,bpmAnalyzed,trackType,isExternalTrack,"
    "uuidOfExternalDatabase,idTrackInExternalDatabase,idAlbumArt,pdbImportKey) SELECT "
    "id,playOrder,length,lengthCalculated,bpm,year,path,filename,bitrate,bpmAnalyzed,trackType,isExternalTrack,"
    "uuidOfExternalDatabase,idTrackInExternalDatabase,idAlbumArt,pdbImportKey FROM _10_3_10_4_Trackold"};

// Made after the old table is gone: its indexes held these names till then.
const char* const kTrackIndexes[] = {"filename",   "id",   "idAlbumArt", "idTrackInExternalDatabase",
                                     "isExternalTrack", "path", "uuidOfExternalDatabase"};

int copyFromBackup(DatabaseConnectionInterface& connection, DatabaseAlterationHelperInterface& helper,
                   const RebuiltTable& table)
{
    const std::string backup = backupOf(table.name);
    // The columns both sides have: the backup's own.
    std::vector<std::string> columns;
    if (const int rc = stepsql::forEachRow(connection, "PRAGMA table_info('" + backup + "');", {},
                                           [&](StatementInterface& statement) {
                                               std::string name;
                                               const int read = statement.getString(1, name);
                                               columns.push_back(name);
                                               return read;
                                           });
        rc != result::Ok)
        return rc;
    if (!connection.tableOrViewExists(table.name))
        if (const int rc = connection.executeSql(createTableStatement(table.layout()), {}); rc != result::Ok)
            return rc;
    return helper.copyRows(backup, table.name, columns, columns, true, table.filter);
}
} // namespace

std::shared_ptr<Database::Transaction> DatabaseMigration1_10_3_to_1_11_0::beginTransaction(Database& database)
{
    m_connection = std::make_shared<MultipleDatabaseConnectionSqlite>(database.loggerFunction(), database.name(),
                                                                      MetadataSchema);
    if (!database.getMetaDataConnection() || !database.getPerformanceConnection()) {
        m_connection.reset();
        return nullptr;
    }
    const std::shared_ptr<Database> self = database.shared_from_this();
    m_connection->attachDatabase(self, MetadataSchema);
    m_connection->attachDatabase(self, PerformanceSchema);
    const auto main = m_connection->mainConnection();
    // Renames leave the texts of views and triggers as they are, as they
    // did when these steps were written.
    if (const int rc = main->executeSql("PRAGMA legacy_alter_table = ON", {}); rc != result::Ok)
        throw exception(rc, "Failed to prepare the connection of the track table step");
    return std::make_shared<Database::Transaction>(main);
}

int DatabaseMigration1_10_3_to_1_11_0::recordVersion(Database&)
{
    if (!m_connection)
        return migrationresult::NoDatabase;
    const auto main = m_connection->mainConnection();
    const DatabaseVersion version = toVersion();
    for (const std::string& schema : {std::string("main"), m_connection->attachedEntry(kPerformanceAttachment).alias})
        if (const int rc = main->executeSql("UPDATE " + schema +
                                                ".Information SET schemaVersionMajor = ?, schemaVersionMinor = ?, "
                                                "schemaVersionPatch = ? WHERE id = 1",
                                            {version.majorVersion, version.minorVersion, version.patchVersion});
            rc != result::Ok)
            return rc;
    return result::Ok;
}

int DatabaseMigration1_10_3_to_1_11_0::migrateData(Database*, DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite* manager)
{
    if (!m_connection)
        return migrationresult::NoDatabase;
    const auto connection = InterruptableConnection::bindInterruptor(m_connection->mainConnection(), interruptor);
    if (!connection)
        return result::Ok;
    const auto helper = stepsql::alterationHelper(*connection);
    if (!helper)
        return migrationresult::NoPerformanceConnection;
    const RebuiltTable dependents[] = {
        {"MetaData", &metaDataTable, "WHERE id IN (SELECT id FROM Track)"},
        {"MetaDataInteger", &metaDataIntegerTable, "WHERE id IN (SELECT id FROM Track)"},
        {"CopiedTrack", &copiedTrackTable, "WHERE trackId IN (SELECT id FROM Track)"},
        {"ListTrackList", &listTrackListTable, "WHERE trackId IN (SELECT id FROM Track)"}};

    for (const char* view : kDroppedViews)
        if (const int rc = helper->dropView(view); rc != result::Ok)
            return rc;
    for (const char* table : {"Track", "MetaData", "MetaDataInteger", "CopiedTrack", "ListTrackList"})
        if (const int rc = helper->renameTable(table, backupOf(table)); rc != result::Ok)
            return rc;
    for (const char* sql : kTrackStatements)
        if (const int rc = connection->executeSql(sql, {}); rc != result::Ok)
            return rc;
    manager->advanceMigrateDataProgress(kEighteenth);
    for (const RebuiltTable& table : dependents) {
        if (const int rc = copyFromBackup(*connection, *helper, table); rc != result::Ok)
            return rc;
        manager->advanceMigrateDataProgress(kEighteenth);
    }
    for (const char* table : {"ListTrackList", "CopiedTrack", "MetaDataInteger", "MetaData", "Track"})
        if (const int rc = helper->dropTable(backupOf(table)); rc != result::Ok)
            return rc;
    manager->advanceMigrateDataProgress(kEighteenth);
    for (const char* column : kTrackIndexes)
        if (const int rc = connection->executeSql(std::string("CREATE INDEX IF NOT EXISTS index_Track_") + column +
                                                      " ON Track ( " + column + " )",
                                                  {});
            rc != result::Ok)
            return rc;
    for (const RebuiltTable& table : dependents) {
        if (const int rc = createTableAndIndexes(*connection, table.layout()); rc != result::Ok)
            return rc;
        manager->advanceMigrateDataProgress(kEighteenth);
    }
    if (const int rc = createListViews(*connection, true); rc != result::Ok)
        return rc;
    if (const int rc = stepsql::runSchemaGroup(*connection, MetadataStatements::TrackListViews, true);
        rc != result::Ok)
        return rc;
    manager->advanceMigrateDataProgress(kEighteenth);
    int rc = createListViewInsertTriggers(true, true, *connection);
    if (rc == result::Ok)
        rc = createListTrackCountTrigger(*connection);
    if (rc == result::Ok)
        rc = stepsql::runSchemaGroup(*connection, MetadataStatements::ListTrackListCountTriggers, true);
    if (rc != result::Ok)
        return rc;
    manager->advanceMigrateDataProgress(kEighteenth);
    if (const int rc = stepsql::runSchemaGroup(*connection, MetadataStatements::TrackListViewTriggers, true);
        rc != result::Ok)
        return rc;
    manager->advanceMigrateDataProgress(kEighteenth);
    if (const int rc = recountListTrackCounts(*connection); rc != result::Ok)
        return rc;
    const std::string performance = m_connection->attachedEntry(kPerformanceAttachment).alias;
    std::shared_ptr<StatementInterface> statement;
    manager->advanceMigrateDataProgress(kEighteenth);
    if (const int rc = connection->prepare("DELETE FROM " + performance +
                                               ".PerformanceData WHERE id NOT IN (SELECT id FROM Track)",
                                           statement);
        rc != result::Ok)
        return rc;
    manager->advanceMigrateDataProgress(kEighteenth);
    if (const int rc = statement->execute(); rc != result::Ok)
        return rc;
    manager->advanceMigrateDataProgress(kEighteenth);
    return result::Ok;
}
} // namespace librarian
