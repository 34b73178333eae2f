#pragma once

#include "Librarian/src/Columns/MappingClass.h"

#include <memory>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// The one row (id 1) of a database's Information table: its UUID, schema
// version and the application's counters.
class Information : public MappingClass<Information>
{
public:
    Information();
    Information(const Information& other);
    Information& operator=(const Information& other);

    ValuePrimaryKey<long long, SchemaData, 20> id;
    Value<std::string, SchemaData, 21> uuid;
    Value<int, SchemaData, 22> schemaVersionMajor;
    Value<int, SchemaData, 23> schemaVersionMinor;
    Value<int, SchemaData, 24> schemaVersionPatch;
    Value<long long, SchemaData, 25> currentPlayedIndiciator;
    Value<int, SchemaData, 26> lastRekordBoxLibraryImportReadCounter;

    static const std::string& tableName();
    static const ColumnPositions<Information>& columnPositions();

    // Rows whose columns equal the criteria's current values (texts without
    // regard to ASCII case), appended to `results`; rows found before a
    // failure stay there.
    static int findWhere(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& criteria,
                         std::vector<std::shared_ptr<Information>>& results);
    // Loads row 1 into `information`; 9 when there is none, leaving its
    // other columns as they were.
    static int readSchemaVersion(DatabaseConnectionInterface& connection, Information& information);

    // Writes every column of the row with this id.
    int update(DatabaseConnectionInterface& connection);
    // Inserts the row, or updates it when its id exists.
    int save(DatabaseConnectionInterface& connection);
};
} // namespace librarian
