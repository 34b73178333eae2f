// Rows of the change log, which triggers fill with the id of every updated
// track, metadata or performance row, and of the pack table, which ties a
// pack to a position in some database's change log. Only a drive's main
// library database has the two tables. Each table has a column registry of
// its own, so its column ids start at 0.
#pragma once

#include "Librarian/src/Columns/MappingClass.h"

#include <string>

namespace librarian
{
class DatabaseConnectionInterface;

class ChangeLog : public MappingClass<ChangeLog>
{
public:
    enum class ColumnId : int
    {
        Id = 0,
        ItemId = 1
    };
    using Schema = SchemaBase<ColumnId>;

    ChangeLog();

    // A new entry's id is the next position of the log.
    ValuePrimaryKey<long long, Schema, 0> id;
    Value<long long, Schema, 1> itemId;

    static const std::string& tableName();
    static const ColumnPositions<ChangeLog>& columnPositions();
};

class Pack : public MappingClass<Pack>
{
public:
    enum class ColumnId : int
    {
        Id = 0,
        PackId = 1,
        ChangeLogDatabaseUuid = 2,
        ChangeLogId = 3
    };
    using Schema = SchemaBase<ColumnId>;

    Pack();

    ValuePrimaryKey<long long, Schema, 0> id;
    Value<std::string, Schema, 1> packId;
    Value<std::string, Schema, 2> changeLogDatabaseUuid;
    Value<long long, Schema, 3> changeLogId;

    static const std::string& tableName();
    static const ColumnPositions<Pack>& columnPositions();
};
} // namespace librarian
