// Steps 1.7.1 -> 1.9.0: the per-kind list tables of old files become the
// List tables; the old table names live on as views over them.
#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Columns/OldSchemaRows.h"
#include "Librarian/src/Columns/RowQuery.h"
#include "Librarian/src/Database/Migration/MigrationSteps.h"
#include "Librarian/src/Database/Migration/StepSql.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListViews.h"
#include "Librarian/src/Metadata/RowWriter.h"
#include "Librarian/src/ResultCodes.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <set>

namespace librarian
{
namespace
{
struct KindView
{
    const char* view;
    int type;
};
constexpr KindView kPlaylistView{"Playlist", LIST_TYPE_PLAYLIST};
constexpr KindView kHistorylistView{"Historylist", LIST_TYPE_HISTORY};
constexpr KindView kPreparelistView{"Preparelist", LIST_TYPE_PREPARE};
constexpr KindView kCrateView{"Crate", LIST_TYPE_CRATE};

constexpr float kQuarter = 0.25f;
constexpr float kSixteenth = 0.0625f;
constexpr float kTwentyFourth = 1.0f / 24.0f;

// An update through a view changes the List rows of its key columns.
int createViewUpdateTrigger(DatabaseConnectionInterface& connection, const KindView& kind, bool withPath)
{
    std::string set = "id = NEW.id, title = NEW.title";
    std::string where = " id = OLD.id AND title = OLD.title";
    if (withPath) {
        set += ", path = NEW.path";
        where += " AND path = OLD.path";
    }
    const std::string view = kind.view;
    return connection.executeSql("CREATE TRIGGER IF NOT EXISTS trigger_update_" + view + " INSTEAD OF UPDATE ON " +
                                     view + " FOR EACH ROW BEGIN   UPDATE List SET " + set + "   WHERE" + where +
                                     "   ;  END",
                                 {});
}

// The DELETE and UPDATE triggers of the list views; their INSERT triggers
// come in the form of the step that makes them.
int createViewDeleteAndUpdateTriggers(DatabaseConnectionInterface& connection, bool includeCrates)
{
    std::vector<KindView> kinds{kPlaylistView, kHistorylistView, kPreparelistView};
    if (includeCrates)
        kinds.push_back(kCrateView);
    for (const KindView& kind : kinds) {
        const bool crate = kind.type == LIST_TYPE_CRATE;
        std::vector<std::pair<std::string, std::string>> keys{{"id", "id"}, {"title", "title"}};
        if (crate)
            keys.emplace_back("path", "path");
        if (const int rc = createInsteadOfDeleteTrigger("List", kind.view, "type", kind.type, keys, connection);
            rc != result::Ok)
            return rc;
        if (const int rc = createViewUpdateTrigger(connection, kind, crate); rc != result::Ok)
            return rc;
    }
    return result::Ok;
}

// The 1.7.1 lists of one kind as List rows of their own id and type, with
// their titles fit to be path elements.
template <class OldList>
int moveLists(DatabaseConnectionInterface& connection, int listType)
{
    auto statement = throwOnConnectionError(connection, rows::selectAllColumns<OldList>());
    std::vector<std::shared_ptr<OldList>> old;
    {
        StatementLock lock(*statement);
        if (const int rc = rows::readRows(*statement, old); rc != result::Ok)
            return rc;
    }
    std::vector<std::shared_ptr<List_1_9_1>> lists;
    for (const auto& row : old) {
        row->setDatabase(connection.database());
        auto list = std::make_shared<List_1_9_1>();
        const std::string title = escapeSemicolons(row->title.value());
        list->id.set(row->id.value());
        list->type.set(listType);
        list->title.set(title);
        list->path.set(title + ";");
        list->isFolder.set(false);
        lists.push_back(std::move(list));
    }
    return rows::writeRowsInBatches(connection, lists.begin(), lists.end(), rows::OnConflict::Rollback);
}

// The entries of the 1.7.1 lists, copied within the file so that every
// value, NULLs included, comes over as it was; an entry of a list or a track
// that is not there could not be kept. History entries had no number; they
// are numbered in the order they were played.
int moveEntries(DatabaseConnectionInterface& connection, DatabaseMigrationManagerSqlite& manager)
{
    const char* const kStatements[] = {
        "INSERT INTO ListTrackList ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber ) "
        "SELECT playlistId, 1, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber FROM PlaylistTrackList "
        "WHERE playlistId IN ( SELECT id FROM List WHERE type = 1 ) AND trackId IN ( SELECT id FROM Track ) ORDER BY "
        "rowid",
        "INSERT INTO ListTrackList ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber ) "
        "SELECT playlistId, 3, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber FROM PreparelistTrackList "
        "WHERE playlistId IN ( SELECT id FROM List WHERE type = 3 ) AND trackId IN ( SELECT id FROM Track ) ORDER BY "
        "rowid",
        "INSERT INTO ListTrackList ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber ) "
        "SELECT historylistId, 2, trackId, trackIdInOriginDatabase, databaseUuid, ROW_NUMBER() OVER ( PARTITION BY "
        "historylistId ORDER BY date, rowid ) FROM HistorylistTrackList WHERE historylistId IN ( SELECT id FROM List "
        "WHERE type = 2 ) AND trackId IN ( SELECT id FROM Track ) ORDER BY rowid",
    };
    for (const char* sql : kStatements) {
        if (const int rc = connection.executeSql(sql, {}); rc != result::Ok)
            return rc;
        manager.advanceMigrateProgress(kTwentyFourth);
    }
    return result::Ok;
}

int migrateListTables_1_7_1(DatabaseConnectionInterface& connection, DatabaseMigrationManagerSqlite& manager)
{
    const std::pair<int (*)(DatabaseConnectionInterface&, int), int> kinds[] = {
        {&moveLists<Playlist_1_7_1>, LIST_TYPE_PLAYLIST},
        {&moveLists<Preparelist_1_7_1>, LIST_TYPE_PREPARE},
        {&moveLists<Historylist_1_7_1>, LIST_TYPE_HISTORY}};
    for (const auto& [move, type] : kinds) {
        if (const int rc = move(connection, type); rc != result::Ok)
            return rc;
        manager.advanceMigrateProgress(kTwentyFourth);
    }
    return moveEntries(connection, manager);
}
} // namespace

int DatabaseMigration1_7_1_to_1_8_0::migrate(Database* database, DatabaseInterruptor& interruptor,
                                             DatabaseMigrationManagerSqlite* manager)
{
    const auto connection = InterruptableConnection::bindInterruptor(database->getMetaDataConnection(), interruptor);
    if (!connection)
        return migrationresult::NoMetadataConnection;
    int rc = result::Ok;
    if (!connection->tableOrViewExists(List_1_9_1::tableName())) {
        List_1_9_1 prototype;
        rc = createTableAndIndexes(*connection, tableLayoutOf(prototype));
    }
    if (rc == result::Ok)
        rc = createTableAndIndexes(*connection, listTrackListTable());
    manager->advanceMigrateProgress(kQuarter);
    if (rc == result::Ok)
        rc = migrateListTables_1_7_1(*connection, *manager);
    if (rc == result::Ok) {
        const auto helper = stepsql::alterationHelper(*connection);
        if (!helper)
            rc = result::Interrupted;
        for (const char* table : {"Playlist", "PlaylistTrackList", "Preparelist", "PreparelistTrackList",
                                  "Historylist", "HistorylistTrackList"})
            if (rc == result::Ok)
                rc = helper->dropTable(table);
    }
    manager->advanceMigrateProgress(kQuarter);
    if (rc == result::Ok)
        rc = createListViews(*connection, false);
    if (rc == result::Ok)
        rc = createViewDeleteAndUpdateTriggers(*connection, false);
    if (rc == result::Ok)
        rc = createListViewInsertTriggers_1_8_0(false, *connection);
    if (rc == result::Ok)
        rc = stepsql::runSchemaGroup(*connection, MetadataStatements::TrackListViews, false);
    if (rc == result::Ok)
        rc = stepsql::runSchemaGroup(*connection, MetadataStatements::TrackListViewTriggers, false);
    manager->advanceMigrateProgress(kQuarter);
    return rc;
}

int DatabaseMigration1_8_0_to_1_8_1::migrate(Database* database, DatabaseInterruptor& interruptor,
                                             DatabaseMigrationManagerSqlite* manager)
{
    const auto connection = InterruptableConnection::bindInterruptor(database->getMetaDataConnection(), interruptor);
    if (!connection)
        return migrationresult::ColumnStepWithoutConnection;
    const auto helper = stepsql::alterationHelper(*connection);
    if (!helper)
        return result::Interrupted;
    for (const char* view : {"Playlist", "Historylist", "Preparelist"})
        if (const int rc = helper->dropTrigger(std::string("trigger_insert_") + view); rc != result::Ok)
            return rc;
    if (const int rc = helper->renameTable("ListTrackList", "ListTrackListOld"); rc != result::Ok)
        return rc;
    manager->advanceMigrateProgress(kQuarter);
    // Indexes keep their names under the new table name; the new table's
    // would not be made while they stand.
    for (const TableColumn& column : listTrackListTable().columns)
        if (column.definition.createIndex)
            if (const int rc = helper->dropIndex("index_ListTrackList_" + column.definition.columnName);
                rc != result::Ok)
                return rc;
    int rc = createTableAndIndexes(*connection, listTrackListTable());
    manager->advanceMigrateProgress(kQuarter);
    if (rc == result::Ok) {
        const std::vector<std::string> columns{"listId", "listType", "trackId", "trackIdInOriginDatabase",
                                               "databaseUuid", "trackNumber"};
        rc = helper->copyRows("ListTrackListOld", "ListTrackList", columns, columns, false, std::string());
        manager->advanceMigrateProgress(kQuarter);
    }
    if (rc == result::Ok)
        rc = helper->dropTable("ListTrackListOld");
    if (rc == result::Ok)
        rc = createListViewInsertTriggers(false, false, *connection);
    manager->advanceMigrateProgress(kQuarter);
    return rc;
}

int loadListsOfType_1_9_1(int listType, DatabaseConnectionInterface& connection,
                          std::vector<std::shared_ptr<List_1_9_1>>& rows)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, "List_1_9_1type", stepsql::kStepStatement,
                                        rows::selectAllColumns<List_1_9_1>() + " WHERE type = ?", statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues({listType}); rc != result::Ok)
        return rc;
    return rows::readRows(*statement, rows);
}

namespace
{
// A top-level row of ListParentList for each list: the list is its own parent.
int writeTopLevelRows(DatabaseConnectionInterface& connection, const std::vector<std::shared_ptr<List_1_9_1>>& lists)
{
    std::vector<std::shared_ptr<ListParentList>> rows;
    for (const auto& list : lists) {
        auto row = std::make_shared<ListParentList>();
        row->listOriginId.set(list->id.value());
        row->listOriginType.set(list->type.value());
        row->listParentId.set(list->id.value());
        row->listParentType.set(list->type.value());
        rows.push_back(std::move(row));
    }
    return rows::writeRowsInBatches(connection, rows.begin(), rows.end());
}

// The crate's names from the top down; empty when its chain of parents
// breaks (no parent row, two different parents, a parent not there, or a
// loop).
std::vector<std::string> cratePath(DatabaseConnectionInterface& connection, const Crate_1_8_1& crate,
                                   const std::map<long long, std::shared_ptr<Crate_1_8_1>>& crates)
{
    std::vector<std::string> names;
    std::set<long long> visited;
    const Crate_1_8_1* current = &crate;
    for (;;) {
        if (!visited.insert(current->id.value()).second)
            return {};
        names.push_back(current->title.value());
        CrateParentList_1_8_1 criterion;
        criterion.crateOriginId.set(current->id.value());
        std::vector<std::shared_ptr<CrateParentList_1_8_1>> parents;
        if (rows::findWhere(connection, {&criterion.crateOriginId}, true, parents) != result::Ok || parents.empty())
            return {};
        // Older writers stored a link again without looking: the same parent
        // named twice is one parent, and the crate is not lost for it.
        const long long parentId = parents.front()->crateParentId.value();
        for (const auto& parent : parents)
            if (parent->crateParentId.value() != parentId)
                return {};
        if (parentId == current->id.value())
            return {names.rbegin(), names.rend()};
        const auto parent = crates.find(parentId);
        if (parent == crates.end())
            return {};
        current = parent->second.get();
    }
}
} // namespace

int migrateCrates_1_8_1(DatabaseConnectionInterface& connection)
{
    if (const int rc = connection.executeSql("UPDATE Crate SET title = replace(title, ?, ?)",
                                             {std::string(";"), escapeSemicolons(";")});
        rc != result::Ok)
        return rc;
    std::vector<std::shared_ptr<Crate_1_8_1>> crates;
    {
        auto statement = throwOnConnectionError(connection, rows::selectAllColumns<Crate_1_8_1>());
        StatementLock lock(*statement);
        if (const int rc = rows::readRows(*statement, crates); rc != result::Ok)
            return rc;
    }
    std::map<long long, std::shared_ptr<Crate_1_8_1>> byId;
    for (const auto& crate : crates)
        byId.emplace(crate->id.value(), crate);

    std::vector<std::shared_ptr<List_1_9_1>> lists;
    for (const auto& crate : crates) {
        const std::vector<std::string> names = cratePath(connection, *crate, byId);
        if (names.empty())
            continue;
        std::string path;
        try {
            path = List::joinListPath(names);
        } catch (const exception&) {
            // A crate with an empty name along its path cannot be named by a path.
            continue;
        }
        auto list = std::make_shared<List_1_9_1>();
        list->id.set(crate->id.value());
        list->type.set(LIST_TYPE_CRATE);
        list->title.set(names.back());
        list->path.set(path);
        list->isFolder.set(false);
        lists.push_back(std::move(list));
    }
    return rows::writeRowsInBatches(connection, lists.begin(), lists.end(), rows::OnConflict::Rollback);
}

namespace
{
// The links of 1.8.1 between two crates as links between two lists of type
// 4, in the same column order (a crate, the other crate); links of crates
// that have no list could not be kept.
template <class OldLink, class Link>
int moveCrateLinks(DatabaseConnectionInterface& connection, const std::set<long long>& crates)
{
    std::vector<std::shared_ptr<OldLink>> old;
    {
        auto statement = throwOnConnectionError(connection, rows::selectAllColumns<OldLink>());
        StatementLock lock(*statement);
        if (const int rc = rows::readRows(*statement, old); rc != result::Ok)
            return rc;
    }
    const DatabaseValue crateType = static_cast<int>(LIST_TYPE_CRATE);
    std::vector<std::shared_ptr<Link>> links;
    // A link stored twice is written once.
    std::set<std::pair<long long, long long>> written;
    for (const auto& row : old) {
        const auto from = row->columns();
        const DatabaseValue first = from[0]->toDatabaseValue();
        const DatabaseValue second = from[1]->toDatabaseValue();
        if (!crates.count(std::get<long long>(first)) || !crates.count(std::get<long long>(second)))
            continue;
        if (!written.emplace(std::get<long long>(first), std::get<long long>(second)).second)
            continue;
        auto link = std::make_shared<Link>();
        const auto to = link->columns();
        for (const auto& [column, value] : {std::pair{0, first}, {1, crateType}, {2, second}, {3, crateType}})
            to[static_cast<size_t>(column)]->fromDatabaseValue(value);
        links.push_back(std::move(link));
    }
    return rows::writeRowsInBatches(connection, links.begin(), links.end());
}

int moveCrateLinks(DatabaseConnectionInterface& connection)
{
    std::set<long long> crates;
    if (const int rc = stepsql::forEachRow(connection, "SELECT id FROM List WHERE type = 4", {},
                                           [&](StatementInterface& statement) {
                                               long long id = 0;
                                               const int read = statement.getInt64(0, id);
                                               crates.insert(id);
                                               return read;
                                           });
        rc != result::Ok)
        return rc;
    if (const int rc = moveCrateLinks<CrateParentList_1_8_1, ListParentList>(connection, crates); rc != result::Ok)
        return rc;
    return moveCrateLinks<CrateHierarchy_1_8_1, ListHierarchy>(connection, crates);
}

// The crates and their entries and links go into the List tables.
int moveCrates(DatabaseConnectionInterface& connection, DatabaseMigrationManagerSqlite& manager)
{
    int rc = migrateCrates_1_8_1(connection);
    if (rc == result::Ok && !connection.database())
        rc = migrationresult::NoDatabase;
    if (rc == result::Ok)
        // The entries of a crate that has no list (its chain of parents
        // broke) or of a track that is gone could not be kept; the rest are
        // numbered in their order.
        rc = connection.executeSql(
            "INSERT INTO ListTrackList ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, "
            "trackNumber ) SELECT crateId, 4, trackId, trackId, Information.uuid, ROW_NUMBER() OVER ( PARTITION BY "
            "crateId ORDER BY CrateTrackList.rowid ) FROM CrateTrackList JOIN Information WHERE crateId IN ( SELECT id "
            "FROM List WHERE type = 4 ) AND trackId IN ( SELECT id FROM Track ) ORDER BY CrateTrackList.rowid",
            {});
    if (rc == result::Ok)
        rc = moveCrateLinks(connection);
    manager.advanceMigrateProgress(kSixteenth);
    if (rc != result::Ok)
        return rc;
    // Playlists get a second top-level row, as the program of 1.9.0 wrote
    // them; the list tree shows each list once all the same.
    {
        std::vector<std::shared_ptr<List_1_9_1>> playlists;
        rc = loadListsOfType_1_9_1(LIST_TYPE_PLAYLIST, connection, playlists);
        if (rc == result::Ok)
            rc = writeTopLevelRows(connection, playlists);
    }
    manager.advanceMigrateProgress(kSixteenth);
    if (rc != result::Ok)
        return rc;
    // A list without a path is a top-level list.
    return connection.executeSql("UPDATE List SET path = title || ';' WHERE path IS NULL", {});
}

int replaceOldListViews(DatabaseConnectionInterface& connection, DatabaseAlterationHelperInterface& helper)
{
    int rc = createCrateHierarchyView(connection);
    if (rc == result::Ok)
        rc = createCrateHierarchyTriggers(connection);
    for (const char* view : {"Playlist", "Preparelist", "Historylist"})
        if (rc == result::Ok)
            rc = helper.dropView(view);
    for (const char* prefix : {"trigger_insert_", "trigger_update_", "trigger_delete_"})
        for (const char* view : {"Playlist", "Preparelist", "Historylist"})
            if (rc == result::Ok)
                rc = helper.dropTrigger(std::string(prefix) + view);
    if (rc == result::Ok)
        rc = createListViews(connection, true);
    if (rc == result::Ok)
        rc = createViewDeleteAndUpdateTriggers(connection, true);
    if (rc == result::Ok)
        rc = createListViewInsertTriggers_1_8_0(true, connection);
    if (rc == result::Ok)
        rc = stepsql::runSchemaGroup(connection, MetadataStatements::TrackListViews, true);
    if (rc == result::Ok)
        rc = stepsql::runSchemaGroup(connection, MetadataStatements::TrackListViewTriggers, true);
    return rc;
}
} // namespace

int DatabaseMigration1_8_1_to_1_9_0::migrate(Database* database, DatabaseInterruptor& interruptor,
                                             DatabaseMigrationManagerSqlite* manager)
{
    const auto connection = InterruptableConnection::bindInterruptor(database->getMetaDataConnection(), interruptor);
    if (!connection)
        return migrationresult::NoMetadataConnection;
    const auto helper = stepsql::alterationHelper(*connection);
    if (!helper)
        return result::Interrupted;
    int rc = helper->addUntypedColumnWithDefault("List", "path", std::string(), true);
    if (rc == result::Ok)
        rc = helper->addUntypedColumnWithDefault("List", "isFolder", false, false);
    // Every list there is before the crates come in is no folder.
    if (rc == result::Ok)
        rc = connection->executeSql("UPDATE List SET isFolder = 0", {});
    manager->advanceMigrateProgress(stepsql::kEighth);
    if (rc == result::Ok)
        rc = createTableAndIndexes(*connection, listHierarchyTable());
    manager->advanceMigrateProgress(stepsql::kEighth);
    if (rc == result::Ok)
        rc = createTableAndIndexes(*connection, listParentListTable());
    manager->advanceMigrateProgress(stepsql::kEighth);
    if (rc == result::Ok) {
        std::vector<std::shared_ptr<List_1_9_1>> lists;
        for (int type = LIST_TYPE_PLAYLIST; type <= stepsql::kLastListType && rc == result::Ok; ++type)
            rc = loadListsOfType_1_9_1(type, *connection, lists);
        if (rc == result::Ok)
            rc = writeTopLevelRows(*connection, lists);
    }
    manager->advanceMigrateProgress(stepsql::kEighth);
    if (rc == result::Ok)
        rc = moveCrates(*connection, *manager);
    manager->advanceMigrateProgress(stepsql::kEighth);
    if (rc == result::Ok) {
        const auto dropper = stepsql::alterationHelper(*connection);
        rc = dropper ? result::Ok : result::Interrupted;
        for (const char* table : {"Crate", "CrateHierarchy", "CrateParentList", "CrateTrackList"})
            if (rc == result::Ok)
                rc = dropper->dropTable(table);
    }
    manager->advanceMigrateProgress(stepsql::kEighth);
    if (rc == result::Ok)
        rc = replaceOldListViews(*connection, *helper);
    manager->advanceMigrateProgress(stepsql::kEighth);
    return rc;
}

std::string escapeSemicolons(const std::string& text)
{
    static const std::string kLookAlike = "\xCD\xBE";
    std::string out = text;
    for (size_t at = out.find(';'); at != std::string::npos; at = out.find(';', at + kLookAlike.size()))
        out.replace(at, 1, kLookAlike);
    return out;
}
} // namespace librarian
