#include "Librarian/src/Columns/PerformanceDataRow.h"

namespace librarian
{
std::vector<AbstractValue*> PerformanceDataRow::columns()
{
    // The order of the table's columns.
    return {&id,
            &isAnalyzed,
            &isRendered,
            &trackData,
            &highResolutionWaveFormData,
            &overviewWaveFormData,
            &beatData,
            &quickCues,
            &loops,
            &hasSeratoValues,
            &hasRekordboxValues,
            &hasTraktorValues};
}

int PerformanceDataRow::read(DatabaseConnectionInterface& connection, long long trackId)
{
    id.set(trackId);
    return rows::readRow(connection, columns());
}

int PerformanceDataRow::insert(DatabaseConnectionInterface& connection)
{
    return rows::insertRow(connection, columns());
}

int PerformanceDataRow::update(DatabaseConnectionInterface& connection)
{
    return rows::updateChangedColumns(connection, columns());
}
} // namespace librarian
