// Steps 1.9.0 -> 1.10.3: analysed tempos, folder entries, the stored track
// count of every list, the compatibility category, crate duplicates.
#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Database/Migration/MigrationSteps.h"
#include "Librarian/src/Database/Migration/StepSql.h"
#include "Librarian/src/Lists/ListViews.h"
#include "Librarian/src/ResultCodes.h"

namespace librarian
{
namespace
{
constexpr int kCopyBpmStatement = 63;

// Every phase of these steps works on the bound metadata connection; 46 without one.
int onMetaData(Database& database, DatabaseInterruptor& interruptor,
               const std::function<int(DatabaseConnectionInterface&)>& work)
{
    const auto connection = InterruptableConnection::bindInterruptor(database.getMetaDataConnection(), interruptor);
    if (!connection)
        return migrationresult::NoMetadataConnection;
    return work(*connection);
}
} // namespace

int DatabaseMigration1_9_0_to_1_9_1::migrateData(Database* database, DatabaseInterruptor& interruptor,
                                                 DatabaseMigrationManagerSqlite*)
{
    return onMetaData(*database, interruptor, [](DatabaseConnectionInterface& connection) {
        return listsql::execute(connection, "bpmAnalyzed", kCopyBpmStatement,
                                "UPDATE Track SET bpmAnalyzed = bpm WHERE bpmAnalyzed IS NULL", {});
    });
}

int DatabaseMigration1_9_1_to_1_9_2::migrateData(Database* database, DatabaseInterruptor& interruptor,
                                                 DatabaseMigrationManagerSqlite*)
{
    return onMetaData(*database, interruptor, [](DatabaseConnectionInterface& connection) {
        return connection.executeSql("DELETE FROM ListTrackList WHERE (listId, listType) IN (SELECT id, type FROM "
                                     "List WHERE isFolder = 1)",
                                     {});
    });
}

int DatabaseMigration1_9_2_to_1_10_0::migrateData(Database* database, DatabaseInterruptor& interruptor,
                                                  DatabaseMigrationManagerSqlite* manager)
{
    return onMetaData(*database, interruptor, [manager](DatabaseConnectionInterface& connection) {
        // Eight parts, an eighth of the phase each, reported whether they ran or not.
        int rc = result::Ok;
        const auto helper = stepsql::alterationHelper(connection);
        rc = helper ? helper->addUntypedColumnWithDefault("List", "trackCount", false, false) : result::Interrupted;
        manager->advanceMigrateProgress(stepsql::kEighth);
        for (const char* view : {"Playlist", "Historylist", "Preparelist", "Crate"}) {
            if (rc == result::Ok)
                rc = helper->dropTrigger(std::string("trigger_insert_") + view);
            if (rc == result::Ok)
                rc = createListViewInsertTriggers_1_10_0(connection);
            manager->advanceMigrateProgress(stepsql::kEighth);
        }
        if (rc == result::Ok)
            rc = recountListTrackCounts(connection);
        manager->advanceMigrateProgress(stepsql::kEighth);
        // The two count triggers, a quarter of the phase.
        if (rc == result::Ok)
            rc = stepsql::runSchemaGroup(connection, MetadataStatements::ListTrackListCountTriggers, true);
        manager->advanceMigrateProgress(2 * stepsql::kEighth);
        return rc;
    });
}

int DatabaseMigration1_10_0_to_1_10_1::migrateData(Database* database, DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite*)
{
    return onMetaData(*database, interruptor, &createListTrackCountTrigger);
}

int DatabaseMigration1_10_1_to_1_10_2::migrateData(Database* database, DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite*)
{
    // A track that has the category already keeps its value: a clash would
    // fail the step on every open, and the library would stay closed.
    return onMetaData(*database, interruptor, [](DatabaseConnectionInterface& connection) {
        return connection.executeSql(
            "INSERT OR IGNORE INTO MetaDataInteger ( id, type, value ) SELECT id, 12, 2 FROM Track", {});
    });
}

int DatabaseMigration1_10_2_to_1_10_3::migrateData(Database* database, DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite*)
{
    return onMetaData(*database, interruptor, [](DatabaseConnectionInterface& connection) {
        return stepsql::runAll(
            connection,
            {"DELETE FROM ListTrackList WHERE listType = 4 AND id NOT IN (SELECT MIN(id) FROM ListTrackList WHERE "
             "listType = 4 GROUP BY listId,trackId)",
             "UPDATE List SET trackCount = (SELECT count(trackId) FROM ListTrackList WHERE ListTrackList.listId = "
             "List.id AND ListTrackList.listType = List.type) WHERE type = 4"});
    });
}
} // namespace librarian
