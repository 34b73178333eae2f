#pragma once

#include "Librarian/src/Columns/MappingClass.h"

#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// One entry of a crate list (table CraylistEntities): the track trackId of
// the database databaseUuid, held by list listId. The entries of one list form
// a chain through nextEntityId (0 for the last). membershipReference is 0 for
// a track added to the list itself, n for one the list holds only because n
// of its child lists hold it.
//
// Its columns live in the library's main column table.
class CraylistEntitiesMappingClass : public MappingClass<CraylistEntitiesMappingClass>
{
public:
    CraylistEntitiesMappingClass();

    ValuePrimaryKey<long long, SchemaData, 6> id;
    Value<long long, SchemaData, 7> listId;
    Value<long long, SchemaData, 8> trackId;
    Value<std::string, SchemaData, 9> databaseUuid;
    Value<long long, SchemaData, 10> nextEntityId;
    Value<long long, SchemaData, 11> membershipReference;

    static const std::string& tableName();
    static const ColumnPositions<CraylistEntitiesMappingClass>& columnPositions();
};
} // namespace librarian
