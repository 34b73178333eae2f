#include "Librarian/src/Columns/PerformanceDataRow.h"

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Metadata/RowWriter.h"

#include <algorithm>
#include <memory>

namespace librarian
{
namespace
{
constexpr int kPerformanceUpdateStatement = 10;
} // namespace

int PerformanceDataRow::writeRow(DatabaseConnectionInterface& connection)
{
    bool exists = false;
    if (const int rc = rows::rowExists(connection, {&id}, exists); rc != result::Ok)
        return rc;
    return exists ? updateRow(connection) : insert(connection);
}

int PerformanceDataRow::updateRow(DatabaseConnectionInterface& connection)
{
    const std::vector<AbstractValue*> all = columns();
    if (std::none_of(all.begin(), all.end(), [](const AbstractValue* column) { return column->isChanged(); }))
        return result::Ok;
    // Every column is written, so one text serves every set of changes.
    const std::string key = id.tableName() + id.tableName() + id.columnName();
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(key, kPerformanceUpdateStatement);
    if (!statement) {
        std::string assignments;
        for (const AbstractValue* column : all)
            assignments += (assignments.empty() ? "" : ", ") + column->columnName() + " = ? ";
        if (const int rc = cachedOrPrepared(connection, key, kPerformanceUpdateStatement,
                                  "UPDATE " + id.tableName() + " SET " + assignments + " WHERE " + id.columnName() +
                                      " = ?",
                                  statement);
            rc != result::Ok)
            return rc;
    }
    std::vector<DatabaseValue> values;
    for (const AbstractValue* column : all)
        values.push_back(column->toDatabaseValue());
    values.push_back(id.toDatabaseValue());
    {
        StatementLock lock(*statement);
        if (const int rc = statement->executeWithValues(values); rc != result::Ok)
            return rc;
    }
    for (AbstractValue* column : all)
        column->clearChanged();
    return result::Ok;
}

int PerformanceDataRow::writeRowsInBatches(DatabaseConnectionInterface& connection,
                                           std::vector<std::shared_ptr<PerformanceDataRow>>::const_iterator first,
                                           std::vector<std::shared_ptr<PerformanceDataRow>>::const_iterator last)
{
    return rows::writeRowsInBatches(connection, first, last);
}

void PerformanceDataRow::assignValues(PerformanceDataRow& target, PerformanceDataRow& source)
{
    if (&target == &source)
        return;
    const std::vector<AbstractValue*> to = target.columns();
    const std::vector<AbstractValue*> from = source.columns();
    for (size_t i = 0; i < to.size(); ++i) {
        if (to[i] == &target.id)
            continue;
        const DatabaseValue value = from[i]->toDatabaseValue();
        if (value == to[i]->toDatabaseValue())
            continue;
        to[i]->fromDatabaseValue(value);
        to[i]->setChanged(true);
    }
}
} // namespace librarian
