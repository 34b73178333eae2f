#include "Librarian/src/Crates/CraylistsMappingClass.h"

#include "Librarian/src/Columns/LibrarySchema.h"

namespace librarian
{
CraylistsMappingClass::CraylistsMappingClass()
{
    // The table's columns are registered with its layout.
    craylistsTable();
    isPersisted.set(false);
    isPersisted.clearChanged();
}

const std::string& CraylistsMappingClass::tableName()
{
    static const std::string name = "Craylists";
    return name;
}

const ColumnPositions<CraylistsMappingClass>& CraylistsMappingClass::columnPositions()
{
    return columnPositionsOf<CraylistsMappingClass,
        &CraylistsMappingClass::id,
        &CraylistsMappingClass::title,
        &CraylistsMappingClass::path,
        &CraylistsMappingClass::trackCount,
        &CraylistsMappingClass::parentCraylistId,
        &CraylistsMappingClass::isPersisted,
        &CraylistsMappingClass::nextCraylistId,
        &CraylistsMappingClass::lastEditTime>();
}
} // namespace librarian
