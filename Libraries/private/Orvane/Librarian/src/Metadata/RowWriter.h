// Inserting many rows of one of the library's row classes with one statement
// per batch; a single row goes through the row inserter (rows::insertRow).
// Table and column names come from the column registry; values are always
// bound.
#pragma once

#include "Librarian/src/Columns/ColumnValue.h"

#include <cstddef>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

namespace rowresult
{
// A key column is NULL and is not waiting for a generated value.
inline constexpr int NullKey = result::NullKey;
// The largest value of a key column is not a number.
inline constexpr int UnusableMaximum = result::NotANumber;
// A multi-row insert got fewer row ids than it wrote rows.
inline constexpr int MissingRowIds = 146;
} // namespace rowresult

namespace rows
{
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

// No batch statement binds more values than this.
inline constexpr std::size_t kValuesPerBatchStatement = 800;

// Writes the rows (each one's column values, category columns included) in
// consecutive statements of 800 / (columns of the table) rows, the last one
// taking the rest. When every row carries its key the statements take
// `whenEveryRowHasItsKey`, otherwise "INSERT OR ROLLBACK": a clash fails the
// statement and rolls back the caller's transaction. Stops at the first
// statement that fails and returns its code; 0 for no rows.
int writeRowsInBatches(DatabaseConnectionInterface& connection, const std::vector<std::vector<AbstractValue*>>& rows,
                       OnConflict whenEveryRowHasItsKey = OnConflict::Replace);

// The same for a sequence of row objects held by pointers.
template <class Iterator>
int writeRowsInBatches(DatabaseConnectionInterface& connection, Iterator first, Iterator last,
                       OnConflict whenEveryRowHasItsKey = OnConflict::Replace)
{
    std::vector<std::vector<AbstractValue*>> rows;
    for (; first != last; ++first)
        rows.push_back((*first)->columns());
    return writeRowsInBatches(connection, rows, whenEveryRowHasItsKey);
}
} // namespace rows
} // namespace librarian
