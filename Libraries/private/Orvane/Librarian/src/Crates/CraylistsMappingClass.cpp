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

std::vector<AbstractValue*> CraylistsMappingClass::columns()
{
    return {&id, &title, &path, &trackCount, &parentCraylistId, &isPersisted, &nextCraylistId, &lastEditTime};
}

int CraylistsMappingClass::insert(DatabaseConnectionInterface& connection)
{
    return rows::insertRow(connection, columns());
}
} // namespace librarian
