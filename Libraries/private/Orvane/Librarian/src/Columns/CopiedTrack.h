#pragma once

#include "Librarian/src/Columns/MappingClass.h"

#include <memory>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// One row of CopiedTrack: the track `trackId` of this database is a copy of
// track `idOfTrackInSourceDatabase` of the database `uuidOfSourceDatabase`.
class CopiedTrack : public MappingClass<CopiedTrack>
{
public:
    CopiedTrack();

    ValuePrimaryKey<long long, SchemaData, 3> trackId;
    ValueNullable<std::string, SchemaData, 4> uuidOfSourceDatabase;
    ValueNullable<long long, SchemaData, 5> idOfTrackInSourceDatabase;

    static const std::string& tableName();
    static const ColumnPositions<CopiedTrack>& columnPositions();

    // Rows matching the criteria's values; texts without regard to case
    // unless `caseSensitive`.
    static int findWhere(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& criteria,
                         bool caseSensitive, std::vector<std::shared_ptr<CopiedTrack>>& results);
    // Writes every row with one statement; `replace` overwrites rows of the
    // same track, otherwise a clash rolls the transaction back. Nothing for
    // no rows.
    static int insertAll(DatabaseConnectionInterface& connection, const std::vector<std::shared_ptr<CopiedTrack>>& rows,
                         bool replace);
};
} // namespace librarian
