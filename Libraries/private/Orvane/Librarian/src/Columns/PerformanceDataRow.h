#pragma once

#include "Librarian/src/Columns/MappingClass.h"
#include "Librarian/src/Columns/LibrarySchema.h"

#include <memory>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// One row of a drive's PerformanceData table: the analysis results of the
// track with the same id. Not copied: callers share it through the
// Database's cache.
class PerformanceDataRow : public MappingClass<PerformanceDataRow>
{
public:
    PerformanceDataRow() = default;
    PerformanceDataRow(const PerformanceDataRow&) = delete;
    PerformanceDataRow& operator=(const PerformanceDataRow&) = delete;

    template <typename T, int Id>
    using Nullable = ValueNullable<T, SchemaData, Id>;

    ValuePrimaryKey<long long, SchemaData, 107> id;
    Nullable<bool, 108> isAnalyzed;
    Nullable<bool, 109> isRendered;
    Nullable<BlobData, 110> trackData;
    Nullable<BlobData, 111> highResolutionWaveFormData;
    Nullable<BlobData, 112> overviewWaveFormData;
    Nullable<BlobData, 113> beatData;
    Nullable<BlobData, 114> quickCues;
    Nullable<BlobData, 115> loops;
    Nullable<bool, 116> hasSeratoValues;
    Nullable<bool, 117> hasRekordboxValues;
    Nullable<bool, 118> hasTraktorValues;

    static const std::string& tableName();
    static const ColumnPositions<PerformanceDataRow>& columnPositions();

    // Reads the row of that track id; 9 when there is none.
    int read(DatabaseConnectionInterface& connection, long long trackId);
    int update(DatabaseConnectionInterface& connection);

    // Stores the row: an UPDATE when a row of its id exists, else an INSERT.
    int writeRow(DatabaseConnectionInterface& connection);
    // UPDATE of every column, keyed by id, when any column changed; nothing
    // runs otherwise. The changed flags stay set on failure, so a later write
    // repeats it.
    int updateRow(DatabaseConnectionInterface& connection);
    // Copies every value but the id from `source`, marking only those that
    // differ as changed: copying equal analysis results writes nothing.
    static void assignValues(PerformanceDataRow& target, PerformanceDataRow& source);

    // Writes the rows with multi-row statements of at most 800 bound values
    // (66 rows each). When every row carries its id, stored rows of those ids
    // are replaced; otherwise a clash fails the statement and rolls back the
    // caller's transaction. Stops at the first failing statement and returns
    // its code; 0 for no rows.
    static int writeRowsInBatches(DatabaseConnectionInterface& connection,
                                  std::vector<std::shared_ptr<PerformanceDataRow>>::const_iterator first,
                                  std::vector<std::shared_ptr<PerformanceDataRow>>::const_iterator last);
};
} // namespace librarian
