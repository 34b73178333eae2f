#include "Librarian/src/Columns/OldSchemaRows.h"

#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"

namespace librarian
{
namespace
{
constexpr int kOldUpdateByKeyStatement = 10;
constexpr int kOldRowDatabaseGone = 104;
constexpr int kOldRowNoMetadataConnection = 46;

SchemaDataColumnID oldColumn(int id) { return schemaDataColumn(id); }

// A key that is also a reference to a track: its clause is a foreign key's,
// and it is a key of its table too.
void registerTrackKeyReference(int id, const std::string& table, const std::string& column)
{
    SchemaData::registerOnce(oldColumn(id), [&](ColumnDefinition& d) {
        d.tableName = table;
        d.columnName = column;
        d.createIndex = true;
        d.primaryKeyFlag = true;
        d.referencedTable = "Track";
        d.referencedColumn = "id";
        d.constraintText =
            "FOREIGN KEY ( [" + column + "] ) REFERENCES Track ( [id] ) " + foreignKeyActionsText(Cascade, NoAction);
    });
}

void registerReference(int id, const std::string& table, const std::string& column,
                       const std::string& referencedTable)
{
    registerForeignKeyColumn(oldColumn(id), table, column, referencedTable, "id", Cascade, NoAction);
}

void registerTrackList(int firstId, const std::string& table, const std::string& listColumn,
                       const std::string& listTable, const std::string& lastColumn)
{
    registerReference(firstId, table, listColumn, listTable);
    registerReference(firstId + 1, table, "trackId", "Track");
    registerColumn(oldColumn(firstId + 2), table, "trackIdInOriginDatabase");
    registerColumn(oldColumn(firstId + 3), table, "databaseUuid");
    registerColumn(oldColumn(firstId + 4), table, lastColumn);
}

// Registered before the first old row is made, all at once: the steps make
// rows of several of these tables in one go.
void registerOldSchemaColumns()
{
    static const bool registered = [] {
        registerPrimaryKeyColumn(oldColumn(119), "Crate", "id", true, true);
        registerColumn(oldColumn(120), "Crate", "title");
        registerColumn(oldColumn(121), "Crate", "path");
        registerReference(122, "CrateParentList", "crateOriginId", "Crate");
        registerReference(123, "CrateParentList", "crateParentId", "Crate");
        registerReference(124, "CrateHierarchy", "crateId", "Crate");
        registerReference(125, "CrateHierarchy", "crateIdChild", "Crate");

        registerTrackKeyReference(126, "MetaData", "id");
        registerPrimaryKeyColumn(oldColumn(127), "MetaData", "type", false, true);
        registerIndexedColumn(oldColumn(128), "MetaData", "text", true);
        registerTrackKeyReference(129, "MetaDataInteger", "id");
        registerPrimaryKeyColumn(oldColumn(130), "MetaDataInteger", "type", false, true);
        registerIndexedColumn(oldColumn(131), "MetaDataInteger", "value", true);

        registerPrimaryKeyColumn(oldColumn(134), "Playlist", "id", true, true);
        registerColumn(oldColumn(135), "Playlist", "title");
        registerPrimaryKeyColumn(oldColumn(136), "Historylist", "id", true, true);
        registerColumn(oldColumn(137), "Historylist", "title");
        registerPrimaryKeyColumn(oldColumn(138), "Preparelist", "id", true, true);
        registerColumn(oldColumn(139), "Preparelist", "title");
        registerTrackList(140, "HistorylistTrackList", "historylistId", "Historylist", "date");
        registerTrackList(162, "PlaylistTrackList", "playlistId", "Playlist", "trackNumber");
        registerTrackList(167, "PreparelistTrackList", "playlistId", "Preparelist", "trackNumber");

        registerPrimaryKeyColumn(oldColumn(145), "List", "id", true, true);
        registerPrimaryKeyColumn(oldColumn(146), "List", "type", true, true);
        registerColumn(oldColumn(147), "List", "isFolder");
        registerColumn(oldColumn(148), "List", "title");
        registerColumn(oldColumn(149), "List", "path");

        registerTrackKeyReference(172, "CopiedTrack", "trackId");
        registerTrackKeyReference(173, "CopiedTrack", "trackId");
        registerColumn(oldColumn(174), "CopiedTrack", "uuidOfSourceDatabase");
        registerColumn(oldColumn(175), "CopiedTrack", "idOfTrackInSourceDatabase");
        return true;
    }();
    (void)registered;
}

} // namespace

#define OLD_ROW_TABLE(Row, Table)                                                                                     \
    const std::string& Row::tableName()                                                                               \
    {                                                                                                                 \
        static const std::string name = Table;                                                                        \
        return name;                                                                                                  \
    }
OLD_ROW_TABLE(Crate_1_8_1, "Crate")
OLD_ROW_TABLE(CrateParentList_1_8_1, "CrateParentList")
OLD_ROW_TABLE(CrateHierarchy_1_8_1, "CrateHierarchy")
OLD_ROW_TABLE(CopiedTrack1_3_0, "CopiedTrack")
OLD_ROW_TABLE(CopiedTrack1_4_0, "CopiedTrack")
OLD_ROW_TABLE(MetaData1_3_0, "MetaData")
OLD_ROW_TABLE(MetaDataInteger1_3_0, "MetaDataInteger")
OLD_ROW_TABLE(Playlist_1_7_1, "Playlist")
OLD_ROW_TABLE(Historylist_1_7_1, "Historylist")
OLD_ROW_TABLE(Preparelist_1_7_1, "Preparelist")
OLD_ROW_TABLE(PlaylistTrackList_1_7_1, "PlaylistTrackList")
OLD_ROW_TABLE(HistorylistTrackList_1_7_1, "HistorylistTrackList")
OLD_ROW_TABLE(PreparelistTrackList_1_7_1, "PreparelistTrackList")
OLD_ROW_TABLE(List_1_9_1, "List")
#undef OLD_ROW_TABLE

// ---- Crates ----

Crate_1_8_1::Crate_1_8_1() { registerOldSchemaColumns(); }

const ColumnPositions<Crate_1_8_1>& Crate_1_8_1::columnPositions()
{
    return columnPositionsOf<Crate_1_8_1, &Crate_1_8_1::id, &Crate_1_8_1::title, &Crate_1_8_1::path>();
}

int Crate_1_8_1::insert(DatabaseConnectionInterface& connection)
{
    const int rc = MappingClass<Crate_1_8_1>::insert(connection);
    if (rc == result::Ok)
        m_database = connection.database();
    return rc;
}

CrateParentList_1_8_1::CrateParentList_1_8_1() { registerOldSchemaColumns(); }

const ColumnPositions<CrateParentList_1_8_1>& CrateParentList_1_8_1::columnPositions()
{
    return columnPositionsOf<CrateParentList_1_8_1, &CrateParentList_1_8_1::crateOriginId,
                             &CrateParentList_1_8_1::crateParentId>();
}

int CrateParentList_1_8_1::insert(DatabaseConnectionInterface& connection)
{
    return rows::insertRowIfMissing(connection, columns());
}

CrateHierarchy_1_8_1::CrateHierarchy_1_8_1() { registerOldSchemaColumns(); }

const ColumnPositions<CrateHierarchy_1_8_1>& CrateHierarchy_1_8_1::columnPositions()
{
    return columnPositionsOf<CrateHierarchy_1_8_1, &CrateHierarchy_1_8_1::crateId,
                             &CrateHierarchy_1_8_1::crateIdChild>();
}

int CrateHierarchy_1_8_1::insert(DatabaseConnectionInterface& connection)
{
    return rows::insertRowIfMissing(connection, columns());
}

// ---- CopiedTrack ----

CopiedTrack1_3_0::CopiedTrack1_3_0() { registerOldSchemaColumns(); }

const ColumnPositions<CopiedTrack1_3_0>& CopiedTrack1_3_0::columnPositions()
{
    return columnPositionsOf<CopiedTrack1_3_0, &CopiedTrack1_3_0::trackId>();
}

CopiedTrack1_4_0::CopiedTrack1_4_0() { registerOldSchemaColumns(); }

const ColumnPositions<CopiedTrack1_4_0>& CopiedTrack1_4_0::columnPositions()
{
    return columnPositionsOf<CopiedTrack1_4_0, &CopiedTrack1_4_0::trackId, &CopiedTrack1_4_0::uuidOfSourceDatabase,
                             &CopiedTrack1_4_0::idOfTrackInSourceDatabase>();
}

// ---- Metadata ----

MetaData1_3_0::MetaData1_3_0() { registerOldSchemaColumns(); }

const ColumnPositions<MetaData1_3_0>& MetaData1_3_0::columnPositions()
{
    return columnPositionsOf<MetaData1_3_0, &MetaData1_3_0::id, &MetaData1_3_0::type, &MetaData1_3_0::text>();
}

MetaDataInteger1_3_0::MetaDataInteger1_3_0() { registerOldSchemaColumns(); }

const ColumnPositions<MetaDataInteger1_3_0>& MetaDataInteger1_3_0::columnPositions()
{
    return columnPositionsOf<MetaDataInteger1_3_0, &MetaDataInteger1_3_0::id, &MetaDataInteger1_3_0::type,
                             &MetaDataInteger1_3_0::value>();
}

// ---- Lists of 1.7.1 ----

Playlist_1_7_1::Playlist_1_7_1() { registerOldSchemaColumns(); }

const ColumnPositions<Playlist_1_7_1>& Playlist_1_7_1::columnPositions()
{
    return columnPositionsOf<Playlist_1_7_1, &Playlist_1_7_1::id, &Playlist_1_7_1::title>();
}

Historylist_1_7_1::Historylist_1_7_1() { registerOldSchemaColumns(); }

const ColumnPositions<Historylist_1_7_1>& Historylist_1_7_1::columnPositions()
{
    return columnPositionsOf<Historylist_1_7_1, &Historylist_1_7_1::id, &Historylist_1_7_1::title>();
}

Preparelist_1_7_1::Preparelist_1_7_1() { registerOldSchemaColumns(); }

const ColumnPositions<Preparelist_1_7_1>& Preparelist_1_7_1::columnPositions()
{
    return columnPositionsOf<Preparelist_1_7_1, &Preparelist_1_7_1::id, &Preparelist_1_7_1::title>();
}

PlaylistTrackList_1_7_1::PlaylistTrackList_1_7_1() { registerOldSchemaColumns(); }

const ColumnPositions<PlaylistTrackList_1_7_1>& PlaylistTrackList_1_7_1::columnPositions()
{
    using R = PlaylistTrackList_1_7_1;
    return columnPositionsOf<R, &R::playlistId, &R::trackId, &R::trackIdInOriginDatabase, &R::databaseUuid,
                             &R::trackNumber>();
}

HistorylistTrackList_1_7_1::HistorylistTrackList_1_7_1() { registerOldSchemaColumns(); }

const ColumnPositions<HistorylistTrackList_1_7_1>& HistorylistTrackList_1_7_1::columnPositions()
{
    using R = HistorylistTrackList_1_7_1;
    return columnPositionsOf<R, &R::historylistId, &R::trackId, &R::trackIdInOriginDatabase, &R::databaseUuid,
                             &R::date>();
}

PreparelistTrackList_1_7_1::PreparelistTrackList_1_7_1() { registerOldSchemaColumns(); }

const ColumnPositions<PreparelistTrackList_1_7_1>& PreparelistTrackList_1_7_1::columnPositions()
{
    using R = PreparelistTrackList_1_7_1;
    return columnPositionsOf<R, &R::playlistId, &R::trackId, &R::trackIdInOriginDatabase, &R::databaseUuid,
                             &R::trackNumber>();
}

// ---- List of 1.9.1 ----

List_1_9_1::List_1_9_1()
{
    registerOldSchemaColumns();
    id.unassign();
    type.unassign();
}

const ColumnPositions<List_1_9_1>& List_1_9_1::columnPositions()
{
    return columnPositionsOf<List_1_9_1, &List_1_9_1::id, &List_1_9_1::type, &List_1_9_1::title, &List_1_9_1::path,
                             &List_1_9_1::isFolder>();
}

void List_1_9_1::copyColumns(const List_1_9_1& other)
{
    auto from = other.begin();
    for (auto to = begin(); to != end() && from != other.end(); ++to, ++from) {
        const bool changed = to->isChanged();
        to->fromDatabaseValue(from->toDatabaseValue());
        to->setChanged(changed);
    }
}

int List_1_9_1::insert(DatabaseConnectionInterface& connection)
{
    if (path.value().empty())
        path.set(title.value() + ";");
    const auto owner = connection.database();
    if (!owner)
        return kOldRowDatabaseGone;
    m_database = owner;
    return MappingClass<List_1_9_1>::insert(connection);
}

std::shared_ptr<DatabaseConnectionInterface> List_1_9_1::metaDataConnection(int& rc) const
{
    const auto owner = m_database.lock();
    const auto connection = owner ? owner->getMetaDataConnection() : nullptr;
    rc = !owner ? kOldRowDatabaseGone : !connection ? kOldRowNoMetadataConnection : result::Ok;
    return connection;
}

int List_1_9_1::save()
{
    int rc = result::Ok;
    const auto connection = metaDataConnection(rc);
    return connection ? insert(*connection) : rc;
}

int List_1_9_1::remove()
{
    int rc = result::Ok;
    const auto connection = metaDataConnection(rc);
    return connection ? connection->executeSql("DELETE FROM List WHERE type = ? AND id = ?", {type.value(), id.value()})
                      : rc;
}

int List_1_9_1::countTracks()
{
    int rc = result::Ok;
    const auto connection = metaDataConnection(rc);
    if (!connection)
        return 0;
    std::shared_ptr<StatementInterface> statement;
    if (connection->prepare("SELECT COUNT(listId) FROM ListTrackList WHERE listId = ? AND listType = ?", statement)
        != result::Ok)
        return 0;
    long long count = 0;
    if (statement->bindValues({id.value(), type.value()}) != result::Ok
        || statement->executeForNextResult() != result::Ok || statement->getInt64(0, count) != result::Ok)
        return 0;
    return static_cast<int>(count);
}

long long List_1_9_1::getUniversalId()
{
    const auto owner = m_database.lock();
    return owner ? owner->getUniversalListId(id.value(), type.value()) : -1;
}

AbstractValue* List_1_9_1::findSinglePrimaryKey()
{
    AbstractValue* key = nullptr;
    for (AbstractValue& value : *this) {
        if (!value.isPrimaryKey())
            continue;
        if (key)
            return nullptr;
        key = &value;
    }
    return key;
}

int List_1_9_1::updateRowByPrimaryKey()
{
    if (path.value().empty())
        path.set(title.value() + ";");
    int leased = result::Ok;
    const auto connection = metaDataConnection(leased);
    if (!connection)
        return leased;

    std::vector<AbstractValue*> keys;
    for (AbstractValue& value : *this)
        if (value.isPrimaryKey())
            keys.push_back(&value);
    std::string cacheKey;
    for (const AbstractValue* key : keys)
        cacheKey += key->tableName() + key->columnName();

    std::shared_ptr<StatementInterface> statement = connection->cachedStatement(cacheKey, kOldUpdateByKeyStatement);
    if (!statement) {
        std::string assignments;
        for (const AbstractValue& value : *this)
            if (!value.isReferenceWithCategory())
                assignments += (assignments.empty() ? "" : ", ") + value.columnName() + " = ? ";
        std::string conditions;
        for (const AbstractValue* key : keys)
            conditions += (conditions.empty() ? "" : " AND ") + key->columnName() + " = ?";
        if (const int rc = connection->prepare("UPDATE " + tableName() + " SET " + assignments + " WHERE " + conditions,
                                               statement);
            rc != result::Ok)
            return rc;
        if (!statement)
            return result::NoStatement;
        connection->cacheStatement(cacheKey, kOldUpdateByKeyStatement, statement);
    }

    std::vector<DatabaseValue> values;
    for (const AbstractValue& value : *this)
        if (!value.isReferenceWithCategory())
            values.push_back(value.toDatabaseValue());
    for (const AbstractValue* key : keys)
        values.push_back(key->toDatabaseValue());
    int rc = result::Ok;
    {
        StatementLock lock(*statement);
        rc = statement->executeWithValues(values);
    }
    if (rc == result::Ok)
        clearAllChanged();
    return rc;
}
} // namespace librarian
