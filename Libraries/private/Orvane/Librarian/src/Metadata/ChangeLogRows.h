// Rows of the change log, which triggers fill with the id of every updated
// track, metadata or performance row, and of the pack table, which ties a
// pack to a position in some database's change log. Only a drive's main
// library database has the two tables.
#pragma once

#include "Librarian/src/Columns/ColumnValue.h"

#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

class ChangeLogRow
{
public:
    ChangeLogRow();

    ValuePrimaryKey<long long, ChangeLog::Schema, 0> id;
    Value<long long, ChangeLog::Schema, 1> itemId;

    static const std::string& tableName();
    std::vector<AbstractValue*> columns() { return {&id, &itemId}; }
    // Inserts the row; an unassigned id is the next position of the log.
    int writeRow(DatabaseConnectionInterface& connection);
};

class PackRow
{
public:
    PackRow();

    ValuePrimaryKey<long long, Pack::Schema, 0> id;
    Value<std::string, Pack::Schema, 1> packId;
    Value<std::string, Pack::Schema, 2> changeLogDatabaseUuid;
    Value<long long, Pack::Schema, 3> changeLogId;

    static const std::string& tableName();
    std::vector<AbstractValue*> columns() { return {&id, &packId, &changeLogDatabaseUuid, &changeLogId}; }
    int writeRow(DatabaseConnectionInterface& connection);
};
} // namespace librarian
