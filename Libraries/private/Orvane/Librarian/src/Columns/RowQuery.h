#pragma once

#include "Librarian/src/Columns/ColumnValue.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian::rows
{
// Reads the statement's current row into the columns, result column i into
// columns[i]. A NULL in a column that holds no NULL keeps its default
// instead of failing the row. Every column ends unchanged.
inline int readCurrentRow(StatementInterface& statement, const std::vector<AbstractValue*>& columns)
{
    for (size_t i = 0; i < columns.size(); ++i) {
        DatabaseValue read;
        int rc = statement.getValue(columns[i]->valueType(), static_cast<int>(i), read);
        if (rc == result::Ok)
            rc = columns[i]->fromDatabaseValue(read);
        if (rc == result::NullValue && !columns[i]->isNullable() && !columns[i]->isPrimaryKey())
            rc = result::Ok;
        if (rc != result::Ok)
            return rc;
        columns[i]->clearChanged();
    }
    return result::Ok;
}

// "SELECT t.<column>, ... FROM <table> as t " of Row's columns in column order.
template <class Row>
std::string selectAllColumns()
{
    Row layout;
    std::string names;
    for (AbstractValue* column : layout.columns())
        names += (names.empty() ? "t." : ", t.") + column->columnName();
    return "SELECT " + names + " FROM " + Row::tableName() + " as t ";
}

// Every row a prepared statement over Row's columns (in column order) gives,
// appended to `results`; rows read before a failure stay there.
template <class Row>
int readRows(StatementInterface& statement, std::vector<std::shared_ptr<Row>>& results)
{
    int rc = result::Ok;
    while ((rc = statement.executeForNextResult()) == result::Ok) {
        auto row = std::make_shared<Row>();
        if (const int read = readCurrentRow(statement, row->columns()); read != result::Ok)
            return read;
        results.push_back(std::move(row));
    }
    return rc == result::NoRow ? result::Ok : rc;
}

// Rows of Row's table whose columns equal the criteria's current values,
// appended to `results` (rows found before a failure stay there). Texts
// compare without regard to ASCII case unless `caseSensitive`. The statement
// is cached per set of criteria columns and case flag.
template <class Row>
int findWhere(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& criteria,
              bool caseSensitive, std::vector<std::shared_ptr<Row>>& results)
{
    if (criteria.empty())
        return result::Ok;
    std::string key = criteria.front()->tableName();
    std::string conditions;
    std::vector<DatabaseValue> values;
    for (AbstractValue* criterion : criteria) {
        key += criterion->tableName() + criterion->columnName();
        if (!conditions.empty())
            conditions += " AND ";
        conditions += !caseSensitive && criterion->valueType() == DatabaseValueType::String
                          ? "UPPER( " + criterion->columnName() + " ) = UPPER( ? )"
                          : criterion->columnName() + " = ?";
        values.push_back(criterion->toDatabaseValue());
    }
    key.push_back(caseSensitive ? '\1' : '\0');

    constexpr int kFindStatement = 1;
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(key, kFindStatement);
    if (!statement) {
        Row layout;
        std::string names;
        for (AbstractValue* column : layout.columns())
            names += (names.empty() ? "" : ", ") + column->columnName();
        const std::string sql =
            "SELECT " + names + " FROM " + layout.columns().front()->tableName() + " WHERE " + conditions;
        if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
            return rc;
        connection.cacheStatement(key, kFindStatement, statement);
    }
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues(values); rc != result::Ok)
        return rc;
    return readRows(*statement, results);
}
} // namespace librarian::rows
