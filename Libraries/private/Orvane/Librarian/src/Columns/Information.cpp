#include "Librarian/src/Columns/Information.h"

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Columns/RowQuery.h"
#include "Librarian/src/Database/Statement.h"

namespace librarian
{
namespace
{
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

} // namespace

Information::Information() { registerInformationColumns(); }

Information::Information(const Information& other)
    : MappingClass<Information>()
{
    *this = other;
}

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

const ColumnPositions<Information>& Information::columnPositions()
{
    return columnPositionsOf<Information,
        &Information::id,
        &Information::uuid,
        &Information::schemaVersionMajor,
        &Information::schemaVersionMinor,
        &Information::schemaVersionPatch,
        &Information::currentPlayedIndiciator,
        &Information::lastRekordBoxLibraryImportReadCounter>();
}

int Information::findWhere(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& criteria,
                           std::vector<std::shared_ptr<Information>>& results)
{
    return rows::findWhere<Information>(connection, criteria, false, results);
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
