#include "Librarian/src/Search/FilterValues.h"

namespace librarian
{
namespace
{
const std::set<DatabaseValue>& valuesOf(const FilterValueSet& map, int column)
{
    static const std::set<DatabaseValue> none;
    const auto it = map.find(column);
    return it == map.end() ? none : it->second;
}
} // namespace

bool filterValuesEqual(const FilterValueSet& a, const FilterValueSet& b)
{
    std::set<int> columns;
    for (const auto& entry : a)
        columns.insert(entry.first);
    for (const auto& entry : b)
        columns.insert(entry.first);
    // Sets of the same size with equal members in order are equal sets; the
    // values of both kinds must match too, so 1 and 1LL differ.
    for (const int column : columns)
        if (valuesOf(a, column) != valuesOf(b, column))
            return false;
    return true;
}

void clearFilterValues(FilterValueSet& values, int column) { values[column].clear(); }
} // namespace librarian
