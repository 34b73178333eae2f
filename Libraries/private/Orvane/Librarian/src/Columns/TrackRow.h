#pragma once

#include "Librarian/src/Columns/MappingClass.h"
#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Columns/TrackCategories.h"

#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// One row of a drive's Track table. Columns not set stay NULL (or their
// default); writing an existing row sends only the columns that changed.
class TrackRow : public MappingClass<TrackRow>
{
public:
    TrackRow();
    TrackRow(const TrackRow& other);
    TrackRow& operator=(const TrackRow& other);

    template <typename T, int Id>
    using Column = Value<T, SchemaData, Id>;
    template <typename T, int Id>
    using Nullable = ValueNullable<T, SchemaData, Id>;

    ValuePrimaryKey<long long, SchemaData, 56> id;
    SearchableValue<Nullable<int, 57>> playOrder;
    SearchableValue<Nullable<int, 58>> length;
    Nullable<int, 105> lengthCalculated;
    SearchableValue<Nullable<int, 59>> bpm;
    SearchableValue<Nullable<int, 60>> year;
    Column<std::string, 61> path;
    SearchableValue<Column<std::string, 62>> filename;
    Nullable<int, 63> bitrate;
    SearchableValue<Nullable<double, 64>> bpmAnalyzed;
    Column<int, 65> trackType;
    Column<bool, 66> isExternalTrack;
    Nullable<std::string, 67> uuidOfExternalDatabase;
    Nullable<long long, 68> idTrackInExternalDatabase;
    // NULL while the track has no album art: the column refers to AlbumArt.
    Nullable<long long, 69> idAlbumArt;
    Nullable<long long, 70> fileBytes;
    Nullable<int, 103> pdbImportKey;
    SearchableValue<ValueTextNullWhenEmpty<SchemaData, 71>> uri;
    Column<bool, 72> isBeatGridLocked;

    // The category attributes (title, artist, ...) kept in MetaData and
    // MetaDataInteger rows, in trackCategoryColumns() order.
    std::vector<CategoryValue> categories;

    // The category member of that attribute name; throws std::out_of_range
    // for a name that is none.
    CategoryValue& category(const std::string& attribute);
    const CategoryValue& category(const std::string& attribute) const;
    // Shorthands for text attributes.
    void setText(const std::string& attribute, const std::string& text);
    std::string text(const std::string& attribute) const;

    static const std::string& tableName();
    // The values of the table's own columns, in its column order.
    static const ColumnPositions<TrackRow>& columnPositions();

    // 1 when a column or a category attribute changed since the row was last
    // read or written, 0 otherwise: the row needs writing only then.
    int visitColumns() const;

    // Derives lengthCalculated (the length, at least 1 second) and the
    // lengthText attribute ("01:15", "1:02:05") from length, in memory.
    void updateCalculatedLength();

    // Writes the row and its category attributes that hold a value.
    int insert(DatabaseConnectionInterface& connection);
    // Writes the changed columns and the modified category attributes.
    int update(DatabaseConnectionInterface& connection);
    // Reads the track whose id is `trackId` with its category attributes; 9
    // when there is none.
    int read(DatabaseConnectionInterface& connection, long long trackId);
    // Reads the category attributes of the row already read.
    int readCategories(DatabaseConnectionInterface& connection);
};

// Inserts all rows in one transaction: all or none are written, and the rows
// get their ids only when all are. Inside an open transaction of the
// connection the rows join it.
int insertTracks(DatabaseConnectionInterface& connection, std::vector<TrackRow>& tracks);
} // namespace librarian
