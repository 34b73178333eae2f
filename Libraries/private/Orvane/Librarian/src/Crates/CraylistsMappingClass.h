#pragma once

#include "Librarian/src/Columns/MappingClass.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class Database;
class DatabaseConnectionInterface;

// One row of Craylists: a crate or playlist of the newer list storage. The
// lists form a tree through parentCraylistId (0 at the top) and, under each
// parent, one chain through nextCraylistId (0 for the last sibling, -1 only
// while the list is being moved).
//
// Its columns have a schema of their own, separate from the library's main
// column table. Created by the crate-list queries and held by std::shared_ptr;
// used by one thread at a time.
class CraylistsMappingClass : public MappingClass<CraylistsMappingClass>
{
public:
    enum class ColumnId : int
    {
        Id = 0,
        Title = 1,
        Path = 2,
        TrackCount = 3,
        ParentCraylistId = 4,
        IsPersisted = 5,
        NextCraylistId = 6,
        LastEditTime = 7
    };
    using Schema = SchemaBase<ColumnId>;

    // Registers the columns on first use; a new row has its key unassigned,
    // isPersisted false (not NULL), zeros and empty texts, nothing changed.
    CraylistsMappingClass();

    ValuePrimaryKey<long long, Schema, 0> id;
    Value<std::string, Schema, 1> title;
    Value<std::string, Schema, 2> path;
    Value<int, Schema, 3> trackCount;
    Value<long long, Schema, 4> parentCraylistId;
    ValueNullable<bool, Schema, 5> isPersisted;
    Value<long long, Schema, 6> nextCraylistId;
    Value<long long, Schema, 7> lastEditTime;

    // The database the row was read from; set by the queries that load rows.
    std::weak_ptr<Database> database;

    static const std::string& tableName();
    static const ColumnPositions<CraylistsMappingClass>& columnPositions();
};
} // namespace librarian
