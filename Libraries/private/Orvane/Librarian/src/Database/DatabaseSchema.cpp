#include "Librarian/src/Database/DatabaseSchema.h"

#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Lists/ListViews.h"
#include "Librarian/src/Metadata/ChangeLogRows.h"
#include "Librarian/src/ResultCodes.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cstdio>
#include <stdexcept>

namespace librarian
{
int createInformationTable(DatabaseConnectionInterface& connection)
{
    if (connection.tableOrViewExists("Information"))
        return result::Ok;
    return connection.executeSql("CREATE TABLE Information ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [uuid] TEXT, "
                                 "[schemaVersionMajor] INTEGER, [schemaVersionMinor] INTEGER, "
                                 "[schemaVersionPatch] INTEGER, [currentPlayedIndiciator] INTEGER, "
                                 "[lastRekordBoxLibraryImportReadCounter] INTEGER)",
                                 {});
}

int insertInformationRow(DatabaseConnectionInterface& connection)
{
    const DatabaseVersion version = newestSchemaVersion();
    const std::string uuid = boost::uuids::to_string(boost::uuids::random_generator()());
    return connection.executeSql("INSERT INTO Information ( id, uuid, schemaVersionMajor, schemaVersionMinor, "
                                 "schemaVersionPatch ) VALUES ( 1, ?, ?, ?, ? )",
                                 {uuid, version.majorVersion, version.minorVersion, version.patchVersion});
}

namespace
{
// The change log and the pack table belong to a drive's main library database.
bool isMainLibraryDatabase(DatabaseConnectionInterface& connection)
{
    const auto database = connection.database();
    if (!database)
        throw exception(22, std::string());
    return (database->databaseType() & DATABASE_TYPE_NORMAL) != 0;
}
} // namespace

int ensureChangeLogTable(DatabaseConnectionInterface& connection)
{
    if (!isMainLibraryDatabase(connection) || connection.tableOrViewExists("ChangeLog"))
        return result::Ok;
    ChangeLog row;
    return connection.executeSql(createTableStatement(tableLayoutOf(row)), {});
}

int ensurePackTable(DatabaseConnectionInterface& connection)
{
    if (!isMainLibraryDatabase(connection) || connection.tableOrViewExists("Pack"))
        return result::Ok;
    Pack row;
    return connection.executeSql(createTableStatement(tableLayoutOf(row)), {});
}

std::string formatChangeLogTrigger(const std::string& suffix, const std::string& table,
                                   const std::string& changeLogTable, const std::string& changeLogColumn)
{
    static const char* const format = "CREATE TRIGGER IF NOT EXISTS trigger_after_update_%s\nAFTER UPDATE ON %s FOR "
                                      "EACH ROW\nBEGIN\n\tINSERT INTO %s (%s) VALUES(NEW.id);\nEND";
    const int length =
        std::snprintf(nullptr, 0, format, suffix.c_str(), table.c_str(), changeLogTable.c_str(), changeLogColumn.c_str());
    if (length < 0)
        throw std::invalid_argument(format);
    std::string out(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, suffix.c_str(), table.c_str(), changeLogTable.c_str(),
                  changeLogColumn.c_str());
    out.pop_back();
    return out;
}

int createChangeLogTriggers(DatabaseConnectionInterface& connection)
{
    if (!connection.tableOrViewExists("ChangeLog"))
        return result::Ok;
    const std::vector<std::string> watched = connection.schemaType() == MetadataSchema
        ? std::vector<std::string>{"Track", "MetaData", "MetaDataInteger"}
        : std::vector<std::string>{"PerformanceData"};
    for (const auto& table : watched) {
        if (!connection.tableExists(table))
            continue;
        if (const int rc = connection.executeSql(formatChangeLogTrigger(table, table, "ChangeLog", "itemId"), {});
            rc != result::Ok)
            return rc;
    }
    return result::Ok;
}

std::vector<SchemaStep> defaultSchemaSteps(int schemaType)
{
    if (schemaType == MetadataSchema)
        return {&createInformationTable, &insertInformationRow, &createInformationIndex, &createMetadataTables,
                &createListCompatibilityObjects,
                &ensurePackTable,        &ensureChangeLogTable, &createChangeLogTriggers};
    if (schemaType == PerformanceSchema)
        return {&createInformationTable, &insertInformationRow,  &createInformationIndex,
                &createPerformanceTables, &ensureChangeLogTable, &createChangeLogTriggers};
    return {};
}
} // namespace librarian
