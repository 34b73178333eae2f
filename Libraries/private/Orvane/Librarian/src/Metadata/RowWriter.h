// Inserting rows of the library's row classes whose key may be generated:
// one row through a statement cached per connection, or many rows in one
// statement. Table and column names come from the column registry; values
// are always bound.
#pragma once

#include "Librarian/src/Columns/ColumnValue.h"

#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

namespace rowresult
{
// A key column is NULL and is not waiting for a generated value.
inline constexpr int NullKey = 93;
// The largest value of a key column is not a number.
inline constexpr int UnusableMaximum = 94;
// A multi-row insert got fewer row ids than it wrote rows.
inline constexpr int MissingRowIds = 146;
} // namespace rowresult

namespace rows
{
// INSERT of one row. A lone unassigned key is left to SQLite and read back;
// an unassigned key beside other keys gets the largest stored value plus one,
// drawn again when another writer took it meanwhile (92 once the largest
// value stops moving). Clears the changed flags on success.
int insertRowWithKeys(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& row);

// What a multi-row insert does with a row whose key is stored already.
enum class OnConflict
{
    // "INSERT OR REPLACE": the stored row is deleted, but its delete
    // triggers do not run (recursive triggers are off).
    Replace,
    // "INSERT OR ROLLBACK": the statement fails and the transaction ends.
    Rollback,
    // An upsert: the stored row is updated, so update triggers run and
    // counts kept by insert and delete triggers stay right.
    Update
};

// One statement for all rows, which must be of one class. Callers keep a
// statement at or below 800 bound values. An empty list writes nothing and
// returns 0.
int insertRows(DatabaseConnectionInterface& connection, const std::vector<std::vector<AbstractValue*>>& rows,
               OnConflict onConflict);
} // namespace rows
} // namespace librarian
