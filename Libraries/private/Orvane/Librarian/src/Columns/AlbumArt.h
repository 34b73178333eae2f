#pragma once

#include "Librarian/src/Columns/MappingClass.h"

#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// One picture of a metadata file, stored once and shared by every track
// that shows it; tracks find it by the hash of its bytes.
class AlbumArt : public MappingClass<AlbumArt>
{
public:
    AlbumArt();

    ValuePrimaryKey<long long, SchemaData, 0> id;
    Value<std::string, SchemaData, 1> hash;
    Value<BlobData, SchemaData, 2> albumArt;

    static const std::string& tableName();
    static const ColumnPositions<AlbumArt>& columnPositions();


    // The id of the row of that hash: 9 when none holds it, `id` unchanged.
    static int findIdByHash(const std::string& hash, DatabaseConnectionInterface& connection, long long& id);
};
} // namespace librarian
