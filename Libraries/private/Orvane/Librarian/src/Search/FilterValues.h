#pragma once

#include "Librarian/src/Database/DatabaseValue.h"

#include <map>
#include <set>

namespace librarian
{
// For each filterable column (by column number) the distinct values that
// occur in a collection, or that the user picked in the filter box. Values
// order by their kind (int, long long, text, double, float, bool, bytes,
// NULL) and then by value; texts and bytes compare byte by byte.
using FilterValueSet = std::map<int, std::set<DatabaseValue>>;

// Whether both name the same values per column. A column with no values
// counts as a column that is not there.
bool filterValuesEqual(const FilterValueSet& a, const FilterValueSet& b);
// Leaves the column in the map with no values.
void clearFilterValues(FilterValueSet& values, int column);
} // namespace librarian
