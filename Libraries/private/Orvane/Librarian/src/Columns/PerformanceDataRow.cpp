#include "Librarian/src/Columns/PerformanceDataRow.h"

namespace librarian
{
const std::string& PerformanceDataRow::tableName()
{
    static const std::string name = "PerformanceData";
    return name;
}

const ColumnPositions<PerformanceDataRow>& PerformanceDataRow::columnPositions()
{
    return columnPositionsOf<PerformanceDataRow,
        &PerformanceDataRow::id,
        &PerformanceDataRow::isAnalyzed,
        &PerformanceDataRow::isRendered,
        &PerformanceDataRow::trackData,
        &PerformanceDataRow::highResolutionWaveFormData,
        &PerformanceDataRow::overviewWaveFormData,
        &PerformanceDataRow::beatData,
        &PerformanceDataRow::quickCues,
        &PerformanceDataRow::loops,
        &PerformanceDataRow::hasSeratoValues,
        &PerformanceDataRow::hasRekordboxValues,
        &PerformanceDataRow::hasTraktorValues>();
}

int PerformanceDataRow::read(DatabaseConnectionInterface& connection, long long trackId)
{
    id.set(trackId);
    return rows::readRow(connection, columns());
}

int PerformanceDataRow::update(DatabaseConnectionInterface& connection)
{
    return rows::updateChangedColumns(connection, columns());
}
} // namespace librarian
