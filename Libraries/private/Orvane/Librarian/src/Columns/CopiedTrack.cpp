#include "Librarian/src/Columns/CopiedTrack.h"

#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Columns/RowQuery.h"
#include "Librarian/src/Metadata/RowWriter.h"

namespace librarian
{
CopiedTrack::CopiedTrack()
{
    // The table's columns are registered with its layout.
    copiedTrackTable();
}

const std::string& CopiedTrack::tableName()
{
    static const std::string name = "CopiedTrack";
    return name;
}

const ColumnPositions<CopiedTrack>& CopiedTrack::columnPositions()
{
    return columnPositionsOf<CopiedTrack,
        &CopiedTrack::trackId,
        &CopiedTrack::uuidOfSourceDatabase,
        &CopiedTrack::idOfTrackInSourceDatabase>();
}

int CopiedTrack::findWhere(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& criteria,
                           bool caseSensitive, std::vector<std::shared_ptr<CopiedTrack>>& results)
{
    return rows::findWhere<CopiedTrack>(connection, criteria, caseSensitive, results);
}

int CopiedTrack::insertAll(DatabaseConnectionInterface& connection,
                           const std::vector<std::shared_ptr<CopiedTrack>>& rows, bool replace)
{
    std::vector<std::vector<AbstractValue*>> columns;
    columns.reserve(rows.size());
    for (const auto& row : rows)
        columns.push_back(row->columns());
    return rows::insertRows(connection, columns, replace ? rows::OnConflict::Replace : rows::OnConflict::Rollback);
}
} // namespace librarian
