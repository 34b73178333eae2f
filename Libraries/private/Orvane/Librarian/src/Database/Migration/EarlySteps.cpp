// Steps 1.2.0 -> 1.7.1: the copied-track table, keys for the category
// tables, and the columns the next versions added.
#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Columns/OldSchemaRows.h"
#include "Librarian/src/Database/Migration/MigrationSteps.h"
#include "Librarian/src/Database/Migration/StepSql.h"
#include "Librarian/src/ResultCodes.h"

#include <functional>

namespace librarian
{
namespace
{
int createTableIfMissing(DatabaseConnectionInterface& connection, MappingClassBase&& prototype)
{
    if (connection.tableOrViewExists(prototype.rowTableName()))
        return result::Ok;
    return createTableAndIndexes(connection, tableLayoutOf(prototype));
}

// Rebuilds a category table with the key (id, type) and its reference to
// Track. Every row comes over with its values as they were (NULLs too),
// except rows that no track owns and second rows of a (track, category)
// pair: the key could not hold them, and a step that cannot succeed would
// keep the library closed for good.
int rebuildCategoryTable(DatabaseConnectionInterface& connection, MappingClassBase&& prototype,
                         const std::string& valueColumn)
{
    const std::string table = prototype.rowTableName();
    const std::string backup = table + "Backup";
    const auto helper = stepsql::alterationHelper(connection);
    if (!helper)
        return result::Interrupted;
    if (const int rc = helper->renameTable(table, backup); rc != result::Ok)
        return rc;
    const TableLayout layout = tableLayoutOf(prototype);
    if (const int rc = connection.executeSql(createTableStatement(layout), {}); rc != result::Ok)
        return rc;
    if (const int rc = connection.executeSql(
            "INSERT INTO " + table + " ( id, type, " + valueColumn + " ) SELECT id, type, " + valueColumn + " FROM " +
                backup + " WHERE id IN ( SELECT id FROM Track ) AND rowid IN ( SELECT MIN(rowid) FROM " + backup +
                " GROUP BY id, type ) ORDER BY rowid",
            {});
        rc != result::Ok)
        return rc;
    if (const int rc = helper->dropTable(backup); rc != result::Ok)
        return rc;
    // The backup held indexes of the same names until now.
    return createTableAndIndexes(connection, layout);
}

// A column added where missing, untyped with a default of 0.
int addZeroColumn(DatabaseConnectionInterface& connection, const std::string& table, const std::string& column)
{
    const auto helper = stepsql::alterationHelper(connection);
    if (!helper)
        return migrationresult::ColumnStepWithoutConnection;
    return helper->addUntypedColumnWithDefault(table, column, 0, false);
}

using Bound = std::shared_ptr<DatabaseConnectionInterface>;

Bound boundMetaData(Database& database, DatabaseInterruptor& interruptor)
{
    return InterruptableConnection::bindInterruptor(database.getMetaDataConnection(), interruptor);
}

Bound boundPerformance(Database& database, DatabaseInterruptor& interruptor)
{
    return InterruptableConnection::bindInterruptor(database.getPerformanceConnection(), interruptor);
}

// The column steps need both files: a step that added its columns to one
// file only would be recorded as done for both.
int onBothFiles(Database& database, DatabaseInterruptor& interruptor,
                const std::function<int(DatabaseConnectionInterface&, DatabaseConnectionInterface&)>& work)
{
    const Bound performance = boundPerformance(database, interruptor);
    const Bound metaData = boundMetaData(database, interruptor);
    if (!performance || !metaData)
        return migrationresult::ColumnStepWithoutConnection;
    return work(*performance, *metaData);
}

// A step of the early versions reports a missing metadata connection as 14,
// unless the performance connection is missing too (15).
int withPerformanceChecked(Database& database, int rc)
{
    if ((rc == result::Ok || rc == migrationresult::NoMetadataConnectionEarly) && !database.getPerformanceConnection())
        return migrationresult::NoPerformanceConnectionEarly;
    return rc;
}
} // namespace

int DatabaseMigration1_2_0_to_1_3_0::migrate(Database* database, DatabaseInterruptor& interruptor,
                                             DatabaseMigrationManagerSqlite*)
{
    const Bound connection = boundMetaData(*database, interruptor);
    if (!connection)
        return withPerformanceChecked(*database, migrationresult::NoMetadataConnectionEarly);
    int rc = createTableIfMissing(*connection, CopiedTrack1_3_0());
    if (rc == result::Ok)
        rc = rebuildCategoryTable(*connection, MetaData1_3_0(), "text");
    if (rc == result::Ok)
        rc = rebuildCategoryTable(*connection, MetaDataInteger1_3_0(), "value");
    return withPerformanceChecked(*database, rc);
}

int DatabaseMigration1_3_0_to_1_4_0::migrate(Database* database, DatabaseInterruptor& interruptor,
                                             DatabaseMigrationManagerSqlite*)
{
    const Bound connection = boundMetaData(*database, interruptor);
    if (!connection)
        return withPerformanceChecked(*database, migrationresult::NoMetadataConnectionEarly);
    return withPerformanceChecked(*database, createTableIfMissing(*connection, CopiedTrack1_4_0()));
}

int DatabaseMigration1_4_0_to_1_5_0::migrate(Database* database, DatabaseInterruptor& interruptor,
                                             DatabaseMigrationManagerSqlite*)
{
    const Bound performance = boundPerformance(*database, interruptor);
    if (!performance)
        return migrationresult::ColumnStepWithoutConnection;
    return stepsql::addPerformanceFlag(*performance, "hasSeratoValues");
}

int DatabaseMigration1_5_0_to_1_6_0::migrate(Database* database, DatabaseInterruptor& interruptor,
                                             DatabaseMigrationManagerSqlite*)
{
    return onBothFiles(*database, interruptor, [](DatabaseConnectionInterface& performance,
                                                  DatabaseConnectionInterface& metaData) {
        if (const int rc = addZeroColumn(performance, "Information", "currentPlayedIndiciator"); rc != result::Ok)
            return rc;
        return addZeroColumn(metaData, "Information", "currentPlayedIndiciator");
    });
}

int DatabaseMigration1_6_0_to_1_7_0::migrate(Database* database, DatabaseInterruptor& interruptor,
                                             DatabaseMigrationManagerSqlite*)
{
    return onBothFiles(*database, interruptor, [](DatabaseConnectionInterface& performance,
                                                  DatabaseConnectionInterface& metaData) {
        if (const int rc = addZeroColumn(performance, "Information", "lastRekordBoxLibraryImportReadCounter");
            rc != result::Ok)
            return rc;
        if (const int rc = stepsql::addPerformanceFlag(performance, "hasRekordboxValues"); rc != result::Ok)
            return rc;
        if (const int rc = addZeroColumn(metaData, "Information", "lastRekordBoxLibraryImportReadCounter");
            rc != result::Ok)
            return rc;
        return addZeroColumn(metaData, "Track", "pdbImportKey");
    });
}

int DatabaseMigration1_7_0_to_1_7_1::migrate(Database* database, DatabaseInterruptor& interruptor,
                                             DatabaseMigrationManagerSqlite*)
{
    const Bound metaData = boundMetaData(*database, interruptor);
    if (!metaData)
        return migrationresult::ColumnStepWithoutConnection;
    return addZeroColumn(*metaData, "Track", "pdbImportKey");
}
} // namespace librarian
