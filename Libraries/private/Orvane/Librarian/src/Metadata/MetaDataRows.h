#pragma once

#include "Librarian/src/Columns/MappingClass.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// Which category a MetaData row carries. The numbers are stored in files.
enum class MetaDataType : long long
{
    Title = 1,
    Artist = 2,
    Album = 3,
    Genre = 4,
    Comment = 5,
    Publisher = 6,
    Composer = 7,
    MixArtist = 8,
    Remixer = 9,
    Label = 10,
    TrackPlayed = 12,
    FileType = 13,
    Directory = 14,
    IsAnalyzed = 15,
    IsAvailable = 16,
    FileName = 17
};

// Which category a MetaDataInteger row carries. The numbers are stored in files.
enum class MetaDataIntegerType : long long
{
    LastPlayed = 1,
    DateCreated = 2,
    DateImported = 3,
    Key = 4,
    Rating = 5,
    MetadataChanged = 6,
    LastPackedTime = 7,
    PerfdataChanged = 8,
    LastModifiedTime = 9,
    StreamingSource = 10,
    IsBeatGridLocked = 11,
    Qrl5400Compatible = 12
};

// One category value of a track in the metadata file: (track id, type) is
// the key, and deleting the Track row deletes it. A new row has id 0 and an
// unassigned type; writers set both before writing.
template <int FirstId, typename ValueT>
class MetaDataRowOf : public MappingClass<MetaDataRowOf<FirstId, ValueT>>
{
public:
    MetaDataRowOf();

    ValuePrimaryKey<long long, SchemaData, FirstId> id;
    ValuePrimaryKey<long long, SchemaData, FirstId + 1> type;
    Value<ValueT, SchemaData, FirstId + 2> value;

    static const std::string& tableName();
    static const ColumnPositions<MetaDataRowOf>& columnPositions()
    {
        return columnPositionsOf<MetaDataRowOf, &MetaDataRowOf::id, &MetaDataRowOf::type, &MetaDataRowOf::value>();
    }

    // Inserts the row; 92 when the track has a row of that type already.
    int writeRow(DatabaseConnectionInterface& connection);
};

using MetaData = MetaDataRowOf<50, std::string>;
using MetaDataInteger = MetaDataRowOf<53, long long>;

// All rows in one statement, which must stay at or below 800 values (266
// rows). With `replace` a stored row of the same key is overwritten; without
// it a clash fails the statement and rolls back the caller's transaction.
int insertMetaDataRows(DatabaseConnectionInterface& connection, const std::vector<std::shared_ptr<MetaData>>& rows,
                       bool replace);
int insertMetaDataRows(DatabaseConnectionInterface& connection,
                       const std::vector<std::shared_ptr<MetaDataInteger>>& rows, bool replace);
} // namespace librarian
