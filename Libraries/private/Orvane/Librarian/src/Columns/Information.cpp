#include "Librarian/src/Columns/Information.h"

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"

namespace librarian
{
namespace
{
constexpr int kFindStatement = 1;
constexpr int kUpdateStatement = 10;

// Registered before the first row is made: a column read from the registry
// before that would be entered with empty names.
void registerInformationColumns()
{
    static const bool registered = [] {
        const std::string t = "Information";
        registerPrimaryKeyColumn(schemaDataColumn(20), t, "id", true, true);
        registerColumn(schemaDataColumn(21), t, "uuid");
        registerColumn(schemaDataColumn(22), t, "schemaVersionMajor");
        registerColumn(schemaDataColumn(23), t, "schemaVersionMinor");
        registerColumn(schemaDataColumn(24), t, "schemaVersionPatch");
        registerColumn(schemaDataColumn(25), t, "currentPlayedIndiciator");
        registerColumn(schemaDataColumn(26), t, "lastRekordBoxLibraryImportReadCounter");
        return true;
    }();
    (void)registered;
}

int cachedOrPrepared(DatabaseConnectionInterface& connection, const std::string& key, int number,
                     const std::string& sql, std::shared_ptr<StatementInterface>& statement)
{
    statement = connection.cachedStatement(key, number);
    if (statement)
        return result::Ok;
    if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
        return rc;
    connection.cacheStatement(key, number, statement);
    return result::Ok;
}
} // namespace

Information::Information() { registerInformationColumns(); }

Information::Information(const Information& other) { *this = other; }

Information& Information::operator=(const Information& other)
{
    if (this == &other)
        return *this;
    auto mine = columns();
    const auto theirs = const_cast<Information&>(other).columns();
    for (size_t i = 0; i < mine.size(); ++i) {
        if (!theirs[i]->unassignedFlag())
            mine[i]->fromDatabaseValue(theirs[i]->toDatabaseValue());
        mine[i]->setChanged(theirs[i]->isChanged());
    }
    return *this;
}

const std::string& Information::tableName()
{
    static const std::string name = "Information";
    return name;
}

std::vector<AbstractValue*> Information::columns()
{
    return {&id,
            &uuid,
            &schemaVersionMajor,
            &schemaVersionMinor,
            &schemaVersionPatch,
            &currentPlayedIndiciator,
            &lastRekordBoxLibraryImportReadCounter};
}

int Information::findWhere(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& criteria,
                           std::vector<std::shared_ptr<Information>>& results)
{
    if (criteria.empty())
        return result::Ok;
    // One statement per set of criteria columns; the trailing NUL is the
    // case flag (texts always compared without case here).
    std::string key = criteria.front()->tableName();
    std::string conditions;
    std::vector<DatabaseValue> values;
    for (AbstractValue* criterion : criteria) {
        key += criterion->tableName() + criterion->columnName();
        if (!conditions.empty())
            conditions += " AND ";
        conditions += criterion->valueType() == DatabaseValueType::String
                          ? "UPPER( " + criterion->columnName() + " ) = UPPER( ? )"
                          : criterion->columnName() + " = ?";
        values.push_back(criterion->toDatabaseValue());
    }
    key.push_back('\0');

    Information layout;
    std::string names;
    for (AbstractValue* column : layout.columns())
        names += (names.empty() ? "" : ", ") + column->columnName();
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, key, kFindStatement,
                                        "SELECT " + names + " FROM " + tableName() + " WHERE " + conditions,
                                        statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues(values); rc != result::Ok)
        return rc;
    int rc = result::Ok;
    while ((rc = statement->executeForNextResult()) == result::Ok) {
        auto row = std::make_shared<Information>();
        const auto columns = row->columns();
        for (size_t i = 0; i < columns.size(); ++i) {
            DatabaseValue read;
            rc = statement->getValue(columns[i]->valueType(), static_cast<int>(i), read);
            if (rc == result::Ok)
                rc = columns[i]->fromDatabaseValue(read);
            // The counters are NULL until the application first writes them:
            // a NULL keeps the column's default instead of failing the row.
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

int Information::readSchemaVersion(DatabaseConnectionInterface& connection, Information& information)
{
    information.id.set(1);
    std::vector<std::shared_ptr<Information>> rows;
    if (const int rc = findWhere(connection, {&information.id}, rows); rc != result::Ok)
        return rc;
    if (rows.empty())
        return result::NoRow;
    information = *rows.front();
    return result::Ok;
}

int Information::update(DatabaseConnectionInterface& connection)
{
    const auto values = columns();
    std::string assignments;
    std::vector<DatabaseValue> parameters;
    for (AbstractValue* value : values) {
        assignments += (assignments.empty() ? "" : ", ") + value->columnName() + " = ? ";
        parameters.push_back(value->toDatabaseValue());
    }
    parameters.push_back(id.toDatabaseValue());
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, tableName() + id.tableName() + id.columnName(), kUpdateStatement,
                                        "UPDATE " + tableName() + " SET " + assignments + " WHERE " +
                                            id.columnName() + " = ?",
                                        statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    const int rc = statement->executeWithValues(parameters);
    if (rc == result::Ok)
        for (AbstractValue* value : values)
            value->clearChanged();
    return rc;
}

int Information::save(DatabaseConnectionInterface& connection)
{
    const int rc = rows::insertRow(connection, columns());
    return rc == result::ConstraintViolated ? update(connection) : rc;
}
} // namespace librarian
