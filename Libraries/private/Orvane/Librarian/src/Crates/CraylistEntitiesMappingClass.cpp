#include "Librarian/src/Crates/CraylistEntitiesMappingClass.h"

#include "Librarian/src/Columns/LibrarySchema.h"

namespace librarian
{
CraylistEntitiesMappingClass::CraylistEntitiesMappingClass()
{
    craylistEntitiesTable();
}

const std::string& CraylistEntitiesMappingClass::tableName()
{
    static const std::string name = "CraylistEntities";
    return name;
}

std::vector<AbstractValue*> CraylistEntitiesMappingClass::columns()
{
    return {&id, &listId, &trackId, &databaseUuid, &nextEntityId, &membershipReference};
}

int CraylistEntitiesMappingClass::insert(DatabaseConnectionInterface& connection)
{
    return rows::insertRow(connection, columns());
}
} // namespace librarian
