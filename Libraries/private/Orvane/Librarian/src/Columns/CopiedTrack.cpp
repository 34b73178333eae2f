#include "Librarian/src/Columns/CopiedTrack.h"

#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Columns/RowQuery.h"

namespace librarian
{
CopiedTrack::CopiedTrack()
{
    // The table's columns are registered with its layout.
    copiedTrackTable();
}

const std::string& CopiedTrack::tableName()
{
    static const std::string name = "CopiedTrack";
    return name;
}

std::vector<AbstractValue*> CopiedTrack::columns()
{
    return {&trackId, &uuidOfSourceDatabase, &idOfTrackInSourceDatabase};
}

int CopiedTrack::insert(DatabaseConnectionInterface& connection)
{
    return rows::insertRow(connection, columns());
}

int CopiedTrack::findWhere(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& criteria,
                           bool caseSensitive, std::vector<std::shared_ptr<CopiedTrack>>& results)
{
    return rows::findWhere<CopiedTrack>(connection, criteria, caseSensitive, results);
}

int CopiedTrack::insertAll(DatabaseConnectionInterface& connection,
                           const std::vector<std::shared_ptr<CopiedTrack>>& rows, bool replace)
{
    if (rows.empty())
        return result::Ok;
    const std::string q = connection.identifierQuote();
    CopiedTrack layout;
    std::string names;
    std::string group;
    for (AbstractValue* column : layout.columns()) {
        names += (names.empty() ? "" : ",") + q + column->columnName() + q;
        group += group.empty() ? "( ?" : ", ?";
    }
    group += ")";
    std::string sql = std::string("INSERT OR ") + (replace ? "REPLACE INTO " : "ROLLBACK INTO ") + tableName() + " (" +
                      names + ") VALUES  ";
    std::vector<DatabaseValue> values;
    for (size_t i = 0; i < rows.size(); ++i) {
        sql += (i ? ", " : "") + group;
        for (AbstractValue* column : rows[i]->columns())
            values.push_back(column->unassignedFlag() ? DatabaseValue(NullValue()) : column->toDatabaseValue());
    }
    sql += ";";
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    return statement->executeWithValues(values);
}
} // namespace librarian
