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

const ColumnPositions<CraylistEntitiesMappingClass>& CraylistEntitiesMappingClass::columnPositions()
{
    return columnPositionsOf<CraylistEntitiesMappingClass,
        &CraylistEntitiesMappingClass::id,
        &CraylistEntitiesMappingClass::listId,
        &CraylistEntitiesMappingClass::trackId,
        &CraylistEntitiesMappingClass::databaseUuid,
        &CraylistEntitiesMappingClass::nextEntityId,
        &CraylistEntitiesMappingClass::membershipReference>();
}
} // namespace librarian
