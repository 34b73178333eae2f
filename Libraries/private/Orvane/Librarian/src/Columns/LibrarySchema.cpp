#include "Librarian/src/Columns/LibrarySchema.h"

#include "Librarian/src/Crates/CraylistsMappingClass.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/ResultCodes.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <type_traits>

namespace librarian
{
std::string sqlTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::Integer:
        return "INTEGER";
    case ColumnType::Text:
        return "TEXT";
    case ColumnType::Real:
        return "REAL";
    case ColumnType::Boolean:
        return "NUMERIC";
    case ColumnType::Blob:
        return "BLOB";
    }
    return "";
}

std::string defaultValueText(const DatabaseValue& value)
{
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, bool>)
                return held ? "1" : "0";
            else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long>)
                return std::to_string(held);
            else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
                char text[64];
                std::snprintf(text, sizeof text, "%.17g", static_cast<double>(held));
                return text;
            } else if constexpr (std::is_same_v<T, std::string>) {
                // A string literal in SQLite's own quoting: doubled single quotes.
                std::string quoted = "'";
                for (const char c : held) {
                    quoted += c;
                    if (c == '\'')
                        quoted += '\'';
                }
                return quoted + "'";
            } else
                return "NULL";
        },
        value);
}

std::string createTableStatement(const TableLayout& table)
{
    std::string text = "CREATE TABLE " + table.name + " (";
    std::vector<const TableColumn*> primaryKeys;
    for (const auto& column : table.columns)
        if (column.primaryKey)
            primaryKeys.push_back(&column);

    std::vector<std::string> foreignKeys;
    std::vector<std::string> tupleColumnsSeen;
    // Constraint name -> its columns, in order of first use.
    std::vector<std::pair<std::string, std::vector<std::string>>> uniques;
    bool first = true;
    for (const auto& column : table.columns) {
        if (column.reference)
            continue;
        const ColumnDefinition& d = column.definition;
        text += first ? " [" : ", [";
        first = false;
        text += d.columnName + "] " + sqlTypeName(column.type);
        if (d.hasDefault)
            text += " DEFAULT " + defaultValueText(d.defaultValue);
        if (column.isForeignKey()) {
            if (!column.isForeignKeyTuple()) {
                foreignKeys.push_back(d.constraintText);
            } else if (std::find(tupleColumnsSeen.begin(), tupleColumnsSeen.end(), d.columnName)
                       == tupleColumnsSeen.end()) {
                for (const auto& part : d.tupleParts)
                    tupleColumnsSeen.push_back(part.first);
                foreignKeys.push_back(d.constraintText);
            }
        }
        for (const auto& name : d.uniqueConstraintNames) {
            auto it = std::find_if(uniques.begin(), uniques.end(), [&](const auto& u) { return u.first == name; });
            if (it == uniques.end())
                uniques.push_back({name, {d.columnName}});
            else
                it->second.push_back(d.columnName);
        }
        if (column.primaryKey && !column.isForeignKey() && primaryKeys.size() == 1) {
            text += " " + d.constraintText;
            primaryKeys.clear();
        }
    }
    if (!primaryKeys.empty()) {
        text += ", PRIMARY KEY (";
        for (size_t i = 0; i < primaryKeys.size(); ++i)
            text += (i == 0 ? " [" : ", [") + primaryKeys[i]->definition.columnName + "]";
        text += " ) ";
    }
    for (const auto& [name, columns] : uniques) {
        text += ", CONSTRAINT " + name + " UNIQUE (";
        for (size_t i = 0; i < columns.size(); ++i)
            text += (i == 0 ? "[" : ",[") + columns[i] + "]";
        text += ")";
    }
    for (const auto& clause : foreignKeys)
        text += ", " + clause;
    return text + ")";
}

TableLayout tableLayoutOf(MappingClassBase& row)
{
    TableLayout layout{row.rowTableName(), {}};
    for (const AbstractValue* value : row.columns()) {
        TableColumn column;
        column.definition = value->definition();
        column.primaryKey = value->isPrimaryKey();
        column.reference = value->isReferenceWithCategory();
        switch (value->valueType()) {
        case DatabaseValueType::String:
            column.type = ColumnType::Text;
            break;
        case DatabaseValueType::Double:
        case DatabaseValueType::Float:
            column.type = ColumnType::Real;
            break;
        case DatabaseValueType::Bool:
            column.type = ColumnType::Boolean;
            break;
        case DatabaseValueType::Blob:
            column.type = ColumnType::Blob;
            break;
        default:
            column.type = ColumnType::Integer;
            break;
        }
        layout.columns.push_back(std::move(column));
    }
    return layout;
}

namespace
{
template <typename Id>
TableColumn column(Id id, ColumnType type, bool primaryKey = false)
{
    TableColumn c;
    c.definition = SchemaBase<Id>::columnInfo(id);
    c.type = type;
    c.primaryKey = primaryKey;
    return c;
}

SchemaDataColumnID col(int id) { return schemaDataColumn(id); }

constexpr auto Int = ColumnType::Integer;
constexpr auto Text = ColumnType::Text;
constexpr auto Real = ColumnType::Real;
constexpr auto Bool = ColumnType::Boolean;
constexpr auto Blob = ColumnType::Blob;

using Parts = std::vector<std::pair<std::string, std::string>>;

// Two List references of a link table: (a, b) and (c, d) to List (id, type).
void registerListLinkTuples(const std::string& table, int firstId, const std::string& a, const std::string& b,
                            const std::string& c, const std::string& d)
{
    registerForeignKeyTupleColumn(col(firstId), table, a, "id", Cascade, NoAction, Parts{{b, "type"}});
    registerForeignKeyTupleColumn(col(firstId + 1), table, b, "type", Cascade, NoAction, Parts{{a, "id"}});
    registerForeignKeyTupleColumn(col(firstId + 2), table, c, "id", Cascade, NoAction, Parts{{d, "type"}});
    registerForeignKeyTupleColumn(col(firstId + 3), table, d, "type", Cascade, NoAction, Parts{{c, "id"}});
}
} // namespace

const TableLayout& albumArtTable()
{
    static const TableLayout table = [] {
        registerPrimaryKeyColumn(col(0), "AlbumArt", "id", true, true);
        registerIndexedColumn(col(1), "AlbumArt", "hash", true);
        registerColumn(col(2), "AlbumArt", "albumArt");
        return TableLayout{"AlbumArt", {column(col(0), Int, true), column(col(1), Text), column(col(2), Blob)}};
    }();
    return table;
}

const TableLayout& trackTable()
{
    static const TableLayout table = [] {
        const std::string t = "Track";
        registerPrimaryKeyColumn(col(56), t, "id", true, true);
        registerColumn(col(57), t, "playOrder");
        registerColumn(col(58), t, "length");
        registerColumn(col(59), t, "bpm");
        registerColumn(col(60), t, "year");
        registerIndexedColumn(col(61), t, "path", true, {"C_path"});
        registerIndexedColumn(col(62), t, "filename", true);
        registerColumn(col(63), t, "bitrate");
        registerColumn(col(64), t, "bpmAnalyzed");
        registerColumn(col(65), t, "trackType");
        // Indexed as the migrated databases have them, so that new and
        // migrated files answer the external-track lookups alike.
        registerIndexedColumn(col(66), t, "isExternalTrack", true);
        registerIndexedColumn(col(67), t, "uuidOfExternalDatabase", true);
        registerIndexedColumn(col(68), t, "idTrackInExternalDatabase", true);
        registerForeignKeyColumn(col(69), t, "idAlbumArt", "AlbumArt", "id", Restrict, NoAction);
        registerColumn(col(70), t, "fileBytes");
        registerIndexedColumn(col(71), t, "uri", true);
        registerColumnWithDefault(col(72), t, "isBeatGridLocked", DatabaseValue(false));
        registerColumn(col(101), t, "drive");
        registerColumn(col(103), t, "pdbImportKey");
        registerColumn(col(105), t, "lengthCalculated");
        // The column order of the files the migration produces: rows copy
        // between new and migrated files with SELECT *.
        return TableLayout{t,
                           {column(col(56), Int, true), column(col(57), Int), column(col(58), Int),
                            column(col(105), Int), column(col(59), Int), column(col(60), Int), column(col(61), Text),
                            column(col(62), Text), column(col(63), Int), column(col(64), Real), column(col(65), Int),
                            column(col(66), Bool), column(col(67), Text), column(col(68), Int),
                            column(col(69), Int), column(col(70), Int), column(col(103), Int),
                            column(col(71), Text), column(col(72), Bool)}};
    }();
    return table;
}

const TableLayout& listTable()
{
    static const TableLayout table = [] {
        const std::string t = "List";
        registerPrimaryKeyColumn(col(27), t, "id", true, true);
        registerPrimaryKeyColumn(col(28), t, "type", true, true);
        registerColumn(col(29), t, "isFolder");
        registerColumn(col(30), t, "trackCount");
        registerIndexedColumn(col(31), t, "ordering", true);
        registerColumnWithDefault(col(32), t, "isExplicitlyExported", DatabaseValue(true));
        registerColumn(col(33), t, "title");
        registerIndexedColumn(col(34), t, "path", true);
        return TableLayout{t,
                           {column(col(27), Int, true), column(col(28), Int, true), column(col(33), Text),
                            column(col(34), Text), column(col(29), Bool), column(col(30), Int), column(col(31), Int),
                            column(col(32), Bool)}};
    }();
    return table;
}

const TableLayout& listHierarchyTable()
{
    static const TableLayout table = [] {
        registerListLinkTuples("ListHierarchy", 35, "listId", "listType", "listIdChild", "listTypeChild");
        return TableLayout{"ListHierarchy",
                           {column(col(35), Int), column(col(36), Int), column(col(37), Int), column(col(38), Int)}};
    }();
    return table;
}

const TableLayout& listParentListTable()
{
    static const TableLayout table = [] {
        registerListLinkTuples("ListParentList", 39, "listOriginId", "listOriginType", "listParentId",
                               "listParentType");
        return TableLayout{"ListParentList",
                           {column(col(39), Int), column(col(40), Int), column(col(41), Int), column(col(42), Int)}};
    }();
    return table;
}

const TableLayout& listTrackListTable()
{
    static const TableLayout table = [] {
        const std::string t = "ListTrackList";
        registerInPlaceKeyColumn(col(43), t, "id");
        registerForeignKeyTupleColumn(col(44), t, "listId", "id", Cascade, NoAction, Parts{{"listType", "type"}});
        registerForeignKeyTupleColumn(col(45), t, "listType", "type", Cascade, NoAction, Parts{{"listId", "id"}});
        registerForeignKeyColumn(col(46), t, "trackId", "Track", "id", Cascade, NoAction);
        registerColumn(col(47), t, "trackIdInOriginDatabase");
        registerColumn(col(48), t, "databaseUuid");
        registerColumn(col(49), t, "trackNumber");
        return TableLayout{t,
                           {column(col(43), Int, true), column(col(44), Int), column(col(45), Int),
                            column(col(46), Int), column(col(47), Int), column(col(48), Text), column(col(49), Int)}};
    }();
    return table;
}

namespace
{
TableLayout metaDataLayout(const std::string& t, int firstId, ColumnType valueType, const std::string& valueName)
{
    registerForeignKeyColumn(col(firstId), t, "id", "Track", "id", Cascade, NoAction);
    registerPrimaryKeyColumn(col(firstId + 1), t, "type", false, true);
    registerIndexedColumn(col(firstId + 2), t, valueName, true);
    return TableLayout{t,
                       {column(col(firstId), Int, true), column(col(firstId + 1), Int, true),
                        column(col(firstId + 2), valueType)}};
}
} // namespace

const TableLayout& metaDataTable()
{
    static const TableLayout table = metaDataLayout("MetaData", 50, Text, "text");
    return table;
}

const TableLayout& metaDataIntegerTable()
{
    static const TableLayout table = metaDataLayout("MetaDataInteger", 53, Int, "value");
    return table;
}

const TableLayout& copiedTrackTable()
{
    static const TableLayout table = [] {
        const std::string t = "CopiedTrack";
        registerForeignKeyColumn(col(3), t, "trackId", "Track", "id", Cascade, NoAction);
        registerColumn(col(4), t, "uuidOfSourceDatabase");
        registerColumn(col(5), t, "idOfTrackInSourceDatabase");
        return TableLayout{t, {column(col(3), Int, true), column(col(4), Text), column(col(5), Int)}};
    }();
    return table;
}

const TableLayout& performanceDataTable()
{
    static const TableLayout table = [] {
        const std::string t = "PerformanceData";
        registerPrimaryKeyColumn(col(107), t, "id", true, false);
        TableLayout layout{t, {column(col(107), Int, true)}};
        const std::vector<std::pair<int, std::string>> flags{{108, "isAnalyzed"}, {109, "isRendered"}};
        const std::vector<std::pair<int, std::string>> blobs{
            {110, "trackData"}, {111, "highResolutionWaveFormData"}, {112, "overviewWaveFormData"},
            {113, "beatData"},  {114, "quickCues"},                  {115, "loops"}};
        const std::vector<std::pair<int, std::string>> origins{
            {116, "hasSeratoValues"}, {117, "hasRekordboxValues"}, {118, "hasTraktorValues"}};
        for (const auto& [id, name] : flags) {
            registerColumn(col(id), t, name);
            layout.columns.push_back(column(col(id), Bool));
        }
        for (const auto& [id, name] : blobs) {
            registerColumn(col(id), t, name);
            layout.columns.push_back(column(col(id), Blob));
        }
        for (const auto& [id, name] : origins) {
            registerColumn(col(id), t, name);
            layout.columns.push_back(column(col(id), Bool));
        }
        return layout;
    }();
    return table;
}

const TableLayout& craylistsTable()
{
    static const TableLayout table = [] {
        using Id = CraylistsMappingClass::ColumnId;
        const std::string t = "Craylists";
        const std::string nameUnique = "C_NAME_UNIQUE_FOR_PARENT";
        const std::string nextUnique = "C_NEXT_LIST_ID_UNIQUE_FOR_PARENT";
        registerInPlaceKeyColumn(Id::Id, t, "id");
        registerColumn(Id::Title, t, "title", {nameUnique});
        registerColumn(Id::Path, t, "path");
        registerColumn(Id::TrackCount, t, "trackCount");
        registerColumn(Id::ParentCraylistId, t, "parentCraylistId", {nameUnique, nextUnique});
        registerColumnWithDefault(Id::IsPersisted, t, "isPersisted", DatabaseValue(false));
        registerColumn(Id::NextCraylistId, t, "nextCraylistId", {nextUnique});
        registerColumn(Id::LastEditTime, t, "lastEditTime");
        return TableLayout{t,
                           {column(Id::Id, Int, true), column(Id::Title, Text), column(Id::Path, Text),
                            column(Id::TrackCount, Int), column(Id::ParentCraylistId, Int),
                            column(Id::IsPersisted, Int), column(Id::NextCraylistId, Int),
                            column(Id::LastEditTime, Int)}};
    }();
    return table;
}

const TableLayout& craylistEntitiesTable()
{
    static const TableLayout table = [] {
        const std::string t = "CraylistEntities";
        registerInPlaceKeyColumn(col(6), t, "id");
        registerForeignKeyColumn(col(7), t, "listId", "Craylists", "id", Cascade, NoAction);
        registerColumn(col(8), t, "trackId");
        registerColumn(col(9), t, "databaseUuid");
        // Walking a list follows the next-entity links.
        registerIndexedColumn(col(10), t, "nextEntityId", true);
        registerColumn(col(11), t, "membershipReference");
        return TableLayout{t,
                           {column(col(6), Int, true), column(col(7), Int), column(col(8), Int), column(col(9), Text),
                            column(col(10), Int), column(col(11), Int)}};
    }();
    return table;
}

int createTableAndIndexes(DatabaseConnectionInterface& connection, const TableLayout& table)
{
    if (!connection.tableExists(table.name))
        if (const int rc = connection.executeSql(createTableStatement(table), {}); rc != result::Ok)
            return rc;
    for (const auto& column : table.columns) {
        if (column.reference || !column.definition.createIndex)
            continue;
        const std::string& name = column.definition.columnName;
        if (const int rc = connection.executeSql("CREATE INDEX IF NOT EXISTS index_" + table.name + "_" + name +
                                                     " ON " + table.name + " ( " + name + " )",
                                                 {});
            rc != result::Ok)
            return rc;
    }
    return result::Ok;
}

namespace
{
// Triggers and views of the metadata file, the same texts the migration
// writes into older files.
const std::vector<std::string> kTrackIdTriggers = {
    "CREATE TRIGGER IF NOT EXISTS trigger_after_insert_Track\nAFTER INSERT ON Track\nWHEN NEW.id <= (SELECT seq FROM "
    "sqlite_sequence WHERE name = 'Track')\nBEGIN\n\tSELECT RAISE(ABORT, 'Recycling deleted track id''s are not "
    "allowed');\nEND",
    "CREATE TRIGGER IF NOT EXISTS trigger_before_update_Track\nBEFORE UPDATE ON Track\nWHEN NEW.id <> OLD.id\nBEGIN\n"
    "\tSELECT RAISE(ABORT, 'Changing track id''s are not allowed');\nEND",
    "CREATE TRIGGER IF NOT EXISTS trigger_after_delete_Track\nAFTER DELETE ON Track\nWHEN OLD.id > COALESCE((SELECT "
    "MAX(id) FROM Track), 0)\nBEGIN\n\tDELETE FROM Track WHERE path IS NULL;\n\tINSERT INTO Track(id) "
    "VALUES(NULL);\nEND",
};
const std::vector<std::string> kListTriggers = {
    "CREATE TRIGGER trigger_insert_order_update_List AFTER INSERT ON List FOR EACH ROW WHEN NEW.ordering IS NULL "
    "BEGIN    UPDATE List SET ordering = (SELECT IFNULL(MAX(ordering) + 1, 1) FROM List )     WHERE id = NEW.id AND "
    "type = NEW.type ; END",
    "CREATE TRIGGER trigger_after_insert_List AFTER INSERT ON List FOR EACH ROW BEGIN   UPDATE List   SET trackCount "
    "= 0    WHERE id = NEW.id   AND type = NEW.type   AND trackCount IS NULL   ;END",
};
const std::vector<std::string> kListTrackListCountTriggers = {
    "CREATE TRIGGER trigger_track_added_to_ListTrackList AFTER INSERT ON ListTrackList FOR EACH ROW BEGIN UPDATE "
    "List SET trackCount = trackCount + 1 WHERE id = NEW.listId AND type = NEW.listType; END",
    "CREATE TRIGGER trigger_track_removed_from_ListTrackList AFTER DELETE ON ListTrackList FOR EACH ROW BEGIN UPDATE "
    "List SET trackCount = trackCount - 1 WHERE id = OLD.listId AND type = OLD.listType; END",
};
const std::vector<std::string> kTrackListViews = {
    "CREATE VIEW CrateTrackList AS SELECT listId AS crateId, trackId AS trackId FROM ListTrackList AS ltl INNER JOIN "
    "List AS l ON l.id = ltl.listId AND l.type = ltl.listType WHERE ltl.listType = 4",
    "CREATE VIEW HistorylistTrackList AS SELECT listId AS historylistId, trackId, trackIdInOriginDatabase, "
    "databaseUuid, 0 AS date FROM ListTrackList AS ltl INNER JOIN List AS l ON l.id = ltl.listId AND l.type = "
    "ltl.listType WHERE ltl.listType = 2",
    "CREATE VIEW PlaylistTrackList AS SELECT listId AS playlistId, trackId, trackIdInOriginDatabase, databaseUuid, "
    "trackNumber FROM ListTrackList AS ltl INNER JOIN List AS l ON l.id = ltl.listId AND l.type = ltl.listType WHERE "
    "ltl.listType = 1",
    "CREATE VIEW PreparelistTrackList AS SELECT listId AS playlistId, trackId, trackIdInOriginDatabase, "
    "databaseUuid, trackNumber FROM ListTrackList AS ltl INNER JOIN List AS l ON l.id = ltl.listId AND l.type = "
    "ltl.listType WHERE ltl.listType = 3",
};
const std::vector<std::string> kTrackListViewTriggers = {
    "CREATE TRIGGER trigger_delete_CrateTrackList INSTEAD OF DELETE ON CrateTrackList FOR EACH ROW BEGIN   DELETE "
    "FROM ListTrackList WHERE listType = 4 AND OLD.crateId = listId AND OLD.trackId = trackId; END",
    "CREATE TRIGGER trigger_delete_HistorylistTrackList INSTEAD OF DELETE ON HistorylistTrackList FOR EACH ROW BEGIN "
    "  DELETE FROM ListTrackList WHERE listType = 2 AND OLD.historylistId = listId AND OLD.trackId = trackId AND "
    "OLD.trackIdInOriginDatabase = trackIdInOriginDatabase AND OLD.databaseUuid = databaseUuid; END",
    "CREATE TRIGGER trigger_delete_PlaylistTrackList INSTEAD OF DELETE ON PlaylistTrackList FOR EACH ROW BEGIN   "
    "DELETE FROM ListTrackList WHERE listType = 1 AND OLD.playlistId = listId AND OLD.trackId = trackId AND "
    "OLD.trackIdInOriginDatabase = trackIdInOriginDatabase AND OLD.databaseUuid = databaseUuid AND OLD.trackNumber = "
    "trackNumber; END",
    "CREATE TRIGGER trigger_delete_PreparelistTrackList INSTEAD OF DELETE ON PreparelistTrackList FOR EACH ROW BEGIN "
    "  DELETE FROM ListTrackList WHERE listType = 3 AND OLD.playlistId = listId AND OLD.trackId = trackId AND "
    "OLD.trackIdInOriginDatabase = trackIdInOriginDatabase AND OLD.databaseUuid = databaseUuid AND OLD.trackNumber = "
    "trackNumber; END",
    "CREATE TRIGGER trigger_insert_CrateTrackList INSTEAD OF INSERT ON CrateTrackList FOR EACH ROW BEGIN   INSERT "
    "INTO ListTrackList ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber )    VALUES "
    "( NEW.crateId, 4, NEW.trackId, 0, 0, 0 ) ; END",
    "CREATE TRIGGER trigger_insert_HistorylistTrackList INSTEAD OF INSERT ON HistorylistTrackList FOR EACH ROW BEGIN "
    "  INSERT INTO ListTrackList ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber )    "
    "                 SELECT NEW.historylistId, 2, NEW.trackId, NEW.trackIdInOriginDatabase, NEW.databaseUuid, 0     "
    "               FROM List AS l WHERE l.id = NEW.historylistId AND l.type = 2 AND l.isFolder = 0 ; END",
    "CREATE TRIGGER trigger_insert_PlaylistTrackList INSTEAD OF INSERT ON PlaylistTrackList FOR EACH ROW BEGIN   "
    "INSERT INTO ListTrackList ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber )     "
    "                SELECT NEW.playlistId, 1, NEW.trackId, NEW.trackIdInOriginDatabase, NEW.databaseUuid, "
    "NEW.trackNumber                    FROM List AS l WHERE l.id = NEW.playlistId AND l.type = 1 AND l.isFolder = 0 "
    "; END",
    "CREATE TRIGGER trigger_insert_PreparelistTrackList INSTEAD OF INSERT ON PreparelistTrackList FOR EACH ROW BEGIN "
    "  INSERT INTO ListTrackList ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber )    "
    "                 SELECT NEW.playlistId, 3, NEW.trackId, NEW.trackIdInOriginDatabase, NEW.databaseUuid, "
    "NEW.trackNumber                    FROM List AS l WHERE l.id = NEW.playlistId AND l.type = 3 AND l.isFolder = 0 "
    "; END",
    "CREATE TRIGGER trigger_update_HistorylistTrackList INSTEAD OF UPDATE ON HistorylistTrackList FOR EACH ROW BEGIN "
    "  UPDATE ListTrackList SET listId = NEW.historylistId , trackId = NEW.trackId , trackIdInOriginDatabase = "
    "NEW.trackIdInOriginDatabase , databaseUuid = NEW.databaseUuid   WHERE listType = 2 AND OLD.historylistId = "
    "listId AND OLD.trackId = trackId AND OLD.trackIdInOriginDatabase = trackIdInOriginDatabase AND "
    "OLD.databaseUuid = databaseUuid ; END",
    "CREATE TRIGGER trigger_update_PlaylistTrackList INSTEAD OF UPDATE ON PlaylistTrackList FOR EACH ROW BEGIN   "
    "UPDATE ListTrackList SET listId = NEW.playlistId , trackId = NEW.trackId , trackIdInOriginDatabase = "
    "NEW.trackIdInOriginDatabase , databaseUuid = NEW.databaseUuid , trackNumber = NEW.trackNumber   WHERE listType "
    "= 1 AND OLD.playlistId = listId AND OLD.trackId = trackId AND OLD.trackIdInOriginDatabase = "
    "trackIdInOriginDatabase AND OLD.databaseUuid = databaseUuid AND OLD.trackNumber = trackNumber ; END",
    "CREATE TRIGGER trigger_update_PreparelistTrackList INSTEAD OF UPDATE ON PreparelistTrackList FOR EACH ROW BEGIN "
    "  UPDATE ListTrackList SET listId = NEW.playlistId , trackId = NEW.trackId , trackIdInOriginDatabase = "
    "NEW.trackIdInOriginDatabase , databaseUuid = NEW.databaseUuid , trackNumber = NEW.trackNumber   WHERE listType "
    "= 3 AND OLD.playlistId = listId AND OLD.trackId = trackId AND OLD.trackIdInOriginDatabase = "
    "trackIdInOriginDatabase AND OLD.databaseUuid = databaseUuid AND OLD.trackNumber = trackNumber ; END",
};
} // namespace

const std::vector<std::string>& metadataStatements(MetadataStatements group)
{
    switch (group) {
    case MetadataStatements::TrackIdTriggers:
        return kTrackIdTriggers;
    case MetadataStatements::ListTriggers:
        return kListTriggers;
    case MetadataStatements::ListTrackListCountTriggers:
        return kListTrackListCountTriggers;
    case MetadataStatements::TrackListViews:
        return kTrackListViews;
    case MetadataStatements::TrackListViewTriggers:
        return kTrackListViewTriggers;
    }
    throw std::logic_error("no such statement group");
}

int createInformationIndex(DatabaseConnectionInterface& connection)
{
    return connection.executeSql("CREATE INDEX IF NOT EXISTS index_Information_id ON Information ( id )", {});
}

int createMetadataTables(DatabaseConnectionInterface& connection)
{
    // Referenced tables come before the tables that refer to them.
    for (const TableLayout* table :
         {&albumArtTable(), &trackTable(), &listTable(), &listHierarchyTable(), &listParentListTable(),
          &listTrackListTable(), &metaDataTable(), &metaDataIntegerTable(), &copiedTrackTable()}) {
        if (const int rc = createTableAndIndexes(connection, *table); rc != result::Ok)
            return rc;
    }
    if (const int rc = createCrateListTables(connection); rc != result::Ok)
        return rc;
    for (const MetadataStatements group :
         {MetadataStatements::TrackIdTriggers, MetadataStatements::ListTriggers,
          MetadataStatements::ListTrackListCountTriggers, MetadataStatements::TrackListViews,
          MetadataStatements::TrackListViewTriggers})
        for (const std::string& statement : metadataStatements(group))
            if (const int rc = connection.executeSql(statement, {}); rc != result::Ok)
                return rc;
    return result::Ok;
}

int createCrateListTables(DatabaseConnectionInterface& connection)
{
    for (const TableLayout* table : {&craylistsTable(), &craylistEntitiesTable()})
        if (const int rc = createTableAndIndexes(connection, *table); rc != result::Ok)
            return rc;
    // Crate-list entries are upserted by (list, track); SQLite's ON CONFLICT
    // needs a unique index over exactly these columns.
    if (const int rc = connection.executeSql("CREATE UNIQUE INDEX IF NOT EXISTS index_CraylistEntities_listTrack ON "
                                             "CraylistEntities ( listId, trackId, databaseUuid )",
                                             {});
        rc != result::Ok)
        return rc;
    // Entries leave a list by plain deletes (also by the cascade of their
    // list's removal); the entry before a deleted one takes over its next id,
    // so that the list's chain stays whole whichever entries go.
    if (const int rc = connection.executeSql(
            "CREATE TRIGGER IF NOT EXISTS trigger_after_delete_CraylistEntities AFTER DELETE ON CraylistEntities FOR "
            "EACH ROW BEGIN UPDATE CraylistEntities SET nextEntityId = OLD.nextEntityId WHERE listId = OLD.listId AND "
            "nextEntityId = OLD.id; END",
            {});
        rc != result::Ok)
        return rc;
    // A list's trackCount is the number of its entries, whichever statement
    // adds or removes them (also the deletes in its descendants).
    for (const char* statement :
         {"CREATE TRIGGER IF NOT EXISTS trigger_after_insert_CraylistEntities_count AFTER INSERT ON CraylistEntities "
          "FOR EACH ROW BEGIN UPDATE Craylists SET trackCount = IFNULL(trackCount, 0) + 1 WHERE id = NEW.listId; END",
          "CREATE TRIGGER IF NOT EXISTS trigger_after_delete_CraylistEntities_count AFTER DELETE ON CraylistEntities "
          "FOR EACH ROW BEGIN UPDATE Craylists SET trackCount = IFNULL(trackCount, 0) - 1 WHERE id = OLD.listId; END",
          // The path of every list ("A;B;": the titles from the top, each
          // followed by ';'), always current; parents come before children.
          "CREATE VIEW IF NOT EXISTS CraylistsPath AS WITH RECURSIVE Paths(id, path, depth) AS (SELECT id, title || "
          "';', 1 FROM Craylists WHERE parentCraylistId = 0 UNION ALL SELECT c.id, p.path || c.title || ';', "
          "p.depth + 1 FROM Craylists c INNER JOIN Paths p ON c.parentCraylistId = p.id) SELECT path, id FROM Paths "
          "ORDER BY depth"})
        if (const int rc = connection.executeSql(statement, {}); rc != result::Ok)
            return rc;
    return result::Ok;
}

int createPerformanceTables(DatabaseConnectionInterface& connection)
{
    return createTableAndIndexes(connection, performanceDataTable());
}
} // namespace librarian
