#include "Librarian/src/Search/OrderValues.h"

#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Search/TrackSearch.h"
#include "Librarian/src/Track.h"

namespace librarian {
namespace {
DatabaseValue rowValue(TrackRow& row, const std::shared_ptr<Database>& database, const TrackColumnRef& column)
{
    if (column.isCategory()) {
        const CategoryValue& value = row.category(column.name);
        return value.isNull() ? DatabaseValue(NullValue()) : value.value();
    }
    if (column.name == "drive")
        return searchDriveName(database);
    for (AbstractValue* value : row.columns())
        if (value->columnName() == column.name)
            return value->toDatabaseValue();
    return NullValue();
}
} // namespace

OrderValues orderValuesOfRow(TrackRow row, const std::shared_ptr<Database>& database,
                             const OrderRequest& order)
{
    OrderValues values;
    values.reserve(order.size());
    for (const auto& [selector, direction] : order)
        values.emplace_back(rowValue(row, database, trackColumnForSelector(selector)), direction);
    return values;
}

OrderValues orderValuesOfTrack(const Track& track, const OrderRequest& order)
{
    return orderValuesOfRow(track.row(), track.database(), order);
}
} // namespace librarian
