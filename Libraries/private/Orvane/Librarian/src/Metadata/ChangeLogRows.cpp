#include "Librarian/src/Metadata/ChangeLogRows.h"

#include "Librarian/src/Metadata/RowWriter.h"

namespace librarian
{
namespace
{
void registerChangeLogColumns()
{
    using Id = ChangeLog::ColumnId;
    registerPrimaryKeyColumn(Id::Id, ChangeLogRow::tableName(), "id", true, true);
    registerColumn(Id::ItemId, ChangeLogRow::tableName(), "itemId");
}

void registerPackColumns()
{
    using Id = Pack::ColumnId;
    registerPrimaryKeyColumn(Id::Id, PackRow::tableName(), "id", true, true);
    registerColumn(Id::PackId, PackRow::tableName(), "packId");
    registerColumn(Id::ChangeLogDatabaseUuid, PackRow::tableName(), "changeLogDatabaseUuid");
    registerColumn(Id::ChangeLogId, PackRow::tableName(), "changeLogId");
}
} // namespace

ChangeLogRow::ChangeLogRow() { registerChangeLogColumns(); }

const std::string& ChangeLogRow::tableName()
{
    static const std::string name = "ChangeLog";
    return name;
}

int ChangeLogRow::writeRow(DatabaseConnectionInterface& connection)
{
    return rows::insertRowWithKeys(connection, columns());
}

PackRow::PackRow() { registerPackColumns(); }

const std::string& PackRow::tableName()
{
    static const std::string name = "Pack";
    return name;
}

int PackRow::writeRow(DatabaseConnectionInterface& connection)
{
    return rows::insertRowWithKeys(connection, columns());
}
} // namespace librarian
