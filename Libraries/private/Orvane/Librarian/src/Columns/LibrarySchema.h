#pragma once

#include "Librarian/src/Columns/ColumnRegistry.h"
#include "Librarian/src/Columns/MappingClass.h"

#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// The SQL storage class a column value writes.
enum class ColumnType
{
    Integer,
    Text,
    Real,
    Boolean,
    Blob
};

std::string sqlTypeName(ColumnType type);

// A column of a table as its row class lays it out: the registry entry by id,
// the value's type and the key/reference nature that belongs to the value
// class rather than to the registry.
struct TableColumn
{
    ColumnDefinition definition;
    ColumnType type = ColumnType::Integer;
    bool primaryKey = false;
    // A category value stored in another table: no column of this table.
    bool reference = false;

    bool isForeignKey() const { return !definition.referencedTable.empty(); }
    bool isForeignKeyTuple() const { return !definition.tupleParts.empty(); }
};

struct TableLayout
{
    std::string name;
    std::vector<TableColumn> columns;
};

// "CREATE TABLE ..." for the columns of a new row in column order: a lone
// unassigned key is written inline, several keys as a table-level PRIMARY
// KEY, then the UNIQUE constraints and the foreign keys.
std::string createTableStatement(const TableLayout& table);

// The layout a row object gives its table: its column values in column order,
// typed by the values they hold.
TableLayout tableLayoutOf(MappingClassBase& row);

// The rendering of a registered default in a DEFAULT clause.
std::string defaultValueText(const DatabaseValue& value);

// The tables of the current schema, registered on first use.
const TableLayout& albumArtTable();
const TableLayout& trackTable();
const TableLayout& listTable();
const TableLayout& listHierarchyTable();
const TableLayout& listParentListTable();
const TableLayout& listTrackListTable();
const TableLayout& metaDataTable();
const TableLayout& metaDataIntegerTable();
const TableLayout& copiedTrackTable();
const TableLayout& performanceDataTable();
const TableLayout& craylistsTable();
const TableLayout& craylistEntitiesTable();

// Creates the table when missing and the indexes of its indexed columns.
int createTableAndIndexes(DatabaseConnectionInterface& connection, const TableLayout& table);

// Schema steps of a new metadata file after its Information row: the track,
// list, metadata and crate-list tables with their indexes, views and triggers.
int createMetadataTables(DatabaseConnectionInterface& connection);
// The crate-list tables (Craylists, CraylistEntities) with their indexes and
// trigger, where missing.
int createCrateListTables(DatabaseConnectionInterface& connection);

// The triggers and views a new metadata file gets after its tables, by
// group, in the order it runs them. Each text creates its object outright;
// files of older versions get the same texts on their way to the current one.
enum class MetadataStatements
{
    // Track ids are never handed out twice nor changed.
    TrackIdTriggers,
    // A new list gets the next ordering and a track count of 0.
    ListTriggers,
    // List.trackCount follows the inserts into and deletes from ListTrackList.
    ListTrackListCountTriggers,
    // The views of ListTrackList under the old per-kind entry table names.
    TrackListViews,
    // Their INSTEAD OF triggers.
    TrackListViewTriggers
};
const std::vector<std::string>& metadataStatements(MetadataStatements group);
// Schema step of a new performance file: PerformanceData.
int createPerformanceTables(DatabaseConnectionInterface& connection);
int createInformationIndex(DatabaseConnectionInterface& connection);
} // namespace librarian
