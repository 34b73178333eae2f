#include "Librarian/src/Database/DatabaseSchema.h"

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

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

int createChangeLogTable(DatabaseConnectionInterface& connection)
{
    if (connection.tableOrViewExists("ChangeLog"))
        return result::Ok;
    return connection.executeSql("CREATE TABLE ChangeLog ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [trackId] INTEGER )",
                                 {});
}

std::vector<SchemaStep> defaultSchemaSteps(int schemaType)
{
    if (schemaType != MetadataSchema && schemaType != PerformanceSchema)
        return {};
    return {&createInformationTable, &insertInformationRow, &createChangeLogTable};
}
} // namespace librarian
