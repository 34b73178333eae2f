#pragma once

#include "Librarian/src/Columns/ColumnValue.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian::rows
{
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
    int rc = result::Ok;
    while ((rc = statement->executeForNextResult()) == result::Ok) {
        auto row = std::make_shared<Row>();
        const auto columns = row->columns();
        for (size_t i = 0; i < columns.size(); ++i) {
            DatabaseValue read;
            rc = statement->getValue(columns[i]->valueType(), static_cast<int>(i), read);
            if (rc == result::Ok)
                rc = columns[i]->fromDatabaseValue(read);
            // A NULL in a column that holds no NULL keeps its default
            // instead of failing the row.
            if (rc == result::NullValue && !columns[i]->isNullable() && !columns[i]->isPrimaryKey())
                rc = result::Ok;
            if (rc != result::Ok)
                return rc;
            columns[i]->clearChanged();
        }
        results.push_back(std::move(row));
    }
    return rc == result::NoRow ? result::Ok : rc;
}
} // namespace librarian::rows
