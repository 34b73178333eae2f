#include "Librarian/src/Metadata/ChangeLogRows.h"

namespace librarian
{
ChangeLog::ChangeLog()
{
    using Id = ColumnId;
    registerPrimaryKeyColumn(Id::Id, tableName(), "id", true, true);
    registerColumn(Id::ItemId, tableName(), "itemId");
}

const std::string& ChangeLog::tableName()
{
    static const std::string name = "ChangeLog";
    return name;
}

const ColumnPositions<ChangeLog>& ChangeLog::columnPositions()
{
    return columnPositionsOf<ChangeLog, &ChangeLog::id, &ChangeLog::itemId>();
}

Pack::Pack()
{
    using Id = ColumnId;
    registerPrimaryKeyColumn(Id::Id, tableName(), "id", true, true);
    registerColumn(Id::PackId, tableName(), "packId");
    registerColumn(Id::ChangeLogDatabaseUuid, tableName(), "changeLogDatabaseUuid");
    registerColumn(Id::ChangeLogId, tableName(), "changeLogId");
}

const std::string& Pack::tableName()
{
    static const std::string name = "Pack";
    return name;
}

const ColumnPositions<Pack>& Pack::columnPositions()
{
    return columnPositionsOf<Pack, &Pack::id, &Pack::packId, &Pack::changeLogDatabaseUuid, &Pack::changeLogId>();
}
} // namespace librarian
