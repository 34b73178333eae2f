#include "Librarian/src/Metadata/RowWriter.h"

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace librarian::rows
{
namespace
{
int keyCount(const std::vector<AbstractValue*>& row)
{
    int count = 0;
    for (const AbstractValue* column : row)
        count += column->isPrimaryKey() ? 1 : 0;
    return count;
}

bool awaitsDatabaseRowId(const AbstractValue& column, int keys)
{
    return column.isPrimaryKey() && column.unassignedFlag() && keys == 1;
}

// The largest stored value of a column; -1 when the table is empty.
int queryMaximum(DatabaseConnectionInterface& connection, const AbstractValue& column, long long& maximum)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare("SELECT IFNULL(MAX(" + column.columnName() + "), -1) FROM " +
                                              column.tableName(),
                                          statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->executeForNextResult(); rc != result::Ok)
        return rc;
    DatabaseValue value;
    if (const int rc = statement->getValue(DatabaseValueType::Int64, 0, value); rc != result::Ok)
        return rc == result::NullValue || rc == result::WrongValueType ? rowresult::UnusableMaximum : rc;
    const long long* number = std::get_if<long long>(&value);
    if (!number)
        return rowresult::UnusableMaximum;
    maximum = *number;
    return result::Ok;
}

DatabaseValue generatedValue(const AbstractValue& column, long long number)
{
    if (column.valueType() == DatabaseValueType::Int)
        return static_cast<int>(number);
    return number;
}

// Draws the values of the keys that wait for one: the stored maximum plus
// one, counting on per row. `previous` holds the maxima of the last attempt;
// meeting the same maximum again means nothing moved, so a retry cannot help.
int drawKeys(DatabaseConnectionInterface& connection, const std::vector<std::vector<AbstractValue*>>& rows,
             std::map<size_t, long long>& previous, std::vector<std::vector<DatabaseValue>>& values)
{
    const int keys = keyCount(rows.front());
    std::map<size_t, long long> next;
    values.assign(rows.size(), {});
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const AbstractValue& column = *rows[r][c];
            if (!column.isPrimaryKey() || !column.isNull()) {
                values[r].push_back(column.toDatabaseValue());
                continue;
            }
            if (!column.unassignedFlag())
                return rowresult::NullKey;
            if (awaitsDatabaseRowId(column, keys)) {
                values[r].push_back(NullValue());
                continue;
            }
            if (next.count(c) == 0) {
                long long maximum = 0;
                if (const int rc = queryMaximum(connection, column, maximum); rc != result::Ok)
                    return rc;
                if (const auto seen = previous.find(c); seen != previous.end() && seen->second == maximum)
                    return result::ConstraintViolated;
                previous[c] = maximum;
                next[c] = maximum + 1;
            }
            values[r].push_back(generatedValue(column, next[c]++));
        }
    }
    return result::Ok;
}

// Whether a key is drawn from the stored maximum, which a concurrent writer
// may have taken; a row id SQLite hands out never clashes.
bool usesGeneratedKeys(const std::vector<std::vector<AbstractValue*>>& rows)
{
    const int keys = keyCount(rows.front());
    for (const auto& row : rows)
        for (const AbstractValue* column : row)
            if (column->isPrimaryKey() && column->isNull() && column->unassignedFlag() &&
                !awaitsDatabaseRowId(*column, keys))
                return true;
    return false;
}

// Stores the drawn keys into the row objects and clears every changed flag.
int finish(DatabaseConnectionInterface& connection, const std::vector<std::vector<AbstractValue*>>& rows,
           const std::vector<std::vector<DatabaseValue>>& values)
{
    const int keys = keyCount(rows.front());
    const auto awaiting = std::count_if(rows.begin(), rows.end(), [keys](const auto& row) {
        return std::any_of(row.begin(), row.end(),
                           [keys](const AbstractValue* column) { return awaitsDatabaseRowId(*column, keys); });
    });
    // Row ids the database gave are known only when it gave every row one:
    // they are then consecutive. A row without its key among rows with keys
    // got an id that depends on the keys before it; it stays unassigned
    // rather than being given a wrong one.
    const bool rowIdsKnown = awaiting == static_cast<std::ptrdiff_t>(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            AbstractValue& column = *rows[r][c];
            if (!column.isPrimaryKey() || !column.unassignedFlag())
                continue;
            if (awaitsDatabaseRowId(column, keys)) {
                if (!rowIdsKnown)
                    continue;
                // The last row id is the last row's.
                const long long last = connection.lastInsertRowId();
                const long long count = static_cast<long long>(rows.size());
                if (last < count)
                    return rowresult::MissingRowIds;
                if (const int rc = column.fromDatabaseValue(generatedValue(column, last - count + 1 +
                                                                                         static_cast<long long>(r)));
                    rc != result::Ok)
                    return rc;
            } else if (const int rc = column.fromDatabaseValue(values[r][c]); rc != result::Ok) {
                return rc;
            }
        }
    }
    for (const auto& row : rows)
        for (AbstractValue* column : row)
            column->clearChanged();
    return result::Ok;
}

std::string multiInsertText(DatabaseConnectionInterface& connection, const std::vector<std::vector<AbstractValue*>>& rows,
                            OnConflict onConflict)
{
    const std::string quote = connection.identifierQuote();
    std::string names;
    std::string group;
    std::string keys;
    std::string updates;
    for (const AbstractValue* column : rows.front()) {
        const std::string name = quote + column->columnName() + quote;
        names += (names.empty() ? "" : ",") + name;
        group += group.empty() ? " ?" : ", ?";
        if (column->isPrimaryKey())
            keys += (keys.empty() ? "" : ",") + name;
        else
            updates += (updates.empty() ? "" : ", ") + name + " = excluded." + name;
    }
    const char* verb = onConflict == OnConflict::Replace    ? "INSERT OR REPLACE INTO "
                       : onConflict == OnConflict::Rollback ? "INSERT OR ROLLBACK INTO "
                                                            : "INSERT INTO ";
    std::string sql = verb + rows.front().front()->tableName() + " (" + names + ") VALUES  ";
    for (size_t r = 0; r < rows.size(); ++r)
        sql += (r == 0 ? "(" : ", (") + group + ")";
    if (onConflict == OnConflict::Update && !keys.empty())
        sql += " ON CONFLICT (" + keys + ") DO " + (updates.empty() ? "NOTHING" : "UPDATE SET " + updates);
    return sql + ";";
}
} // namespace

int insertRows(DatabaseConnectionInterface& connection, const std::vector<std::vector<AbstractValue*>>& rows,
               OnConflict onConflict)
{
    if (rows.empty())
        return result::Ok;
    const bool generated = usesGeneratedKeys(rows);
    std::map<size_t, long long> previous;
    for (;;) {
        std::vector<std::vector<DatabaseValue>> values;
        if (const int rc = drawKeys(connection, rows, previous, values); rc != result::Ok)
            return rc;
        std::vector<DatabaseValue> flat;
        for (auto& row : values)
            flat.insert(flat.end(), row.begin(), row.end());
        std::shared_ptr<StatementInterface> statement;
        if (const int rc = connection.prepare(multiInsertText(connection, rows, onConflict), statement); rc != result::Ok)
            return rc;
        int rc = result::Ok;
        {
            StatementLock lock(*statement);
            rc = statement->executeWithValues(flat);
        }
        if (rc == result::ConstraintViolated && generated)
            continue;
        if (rc != result::Ok)
            return rc;
        return finish(connection, rows, values);
    }
}

int writeRowsInBatches(DatabaseConnectionInterface& connection, const std::vector<std::vector<AbstractValue*>>& rows,
                       OnConflict whenEveryRowHasItsKey)
{
    if (rows.empty())
        return result::Ok;
    // The batch statements name the table's own columns only.
    std::vector<std::vector<AbstractValue*>> own;
    own.reserve(rows.size());
    size_t keysHeld = 0;
    for (const auto& row : rows) {
        own.emplace_back();
        for (AbstractValue* column : row) {
            if (column->isReferenceWithCategory())
                continue;
            own.back().push_back(column);
            if (column->isPrimaryKey() && !column->isNull())
                ++keysHeld;
        }
    }
    const OnConflict mode = keysHeld == rows.size() ? whenEveryRowHasItsKey : OnConflict::Rollback;
    const size_t columns = own.front().size();
    if (columns == 0)
        return insertRows(connection, own, mode);
    const size_t perBatch = std::max<size_t>(1, kValuesPerBatchStatement / columns);
    int rc = result::Ok;
    for (size_t first = 0; first < own.size(); first += perBatch) {
        const size_t last = std::min(own.size(), first + perBatch);
        const std::vector<std::vector<AbstractValue*>> batch(own.begin() + static_cast<std::ptrdiff_t>(first),
                                                            own.begin() + static_cast<std::ptrdiff_t>(last));
        if ((rc = insertRows(connection, batch, mode)) != result::Ok)
            return rc;
    }
    return rc;
}
} // namespace librarian::rows
