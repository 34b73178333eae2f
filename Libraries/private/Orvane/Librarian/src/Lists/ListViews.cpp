#include "Librarian/src/Lists/ListViews.h"

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <initializer_list>
#include <memory>
#include <sstream>

namespace librarian
{
namespace
{
// One statement, prepared afresh and run once: these run when a file is set
// up or upgraded, never often enough to earn a cache slot.
int runOnce(DatabaseConnectionInterface& connection, const std::string& sql)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
        return rc;
    return statement->execute();
}

int runAll(DatabaseConnectionInterface& connection, std::initializer_list<std::string> statements)
{
    for (const std::string& sql : statements)
        if (const int rc = runOnce(connection, sql); rc != result::Ok)
            return rc;
    return result::Ok;
}

struct ListView
{
    const char* name;
    int type;
};
constexpr ListView kPlaylist{"Playlist", 1};
constexpr ListView kHistorylist{"Historylist", 2};
constexpr ListView kPreparelist{"Preparelist", 3};
constexpr ListView kCrate{"Crate", 4};

// Which List columns an insert through a view fills; older schemas had fewer.
enum class InsertBody
{
    Current,   // ..., isFolder, trackCount, ordering
    Schema1_10, // ..., isFolder, trackCount
    Schema1_8   // ..., isFolder
};

std::string viewInsertTrigger(DatabaseConnectionInterface& connection, const ListView& view, InsertBody body)
{
    const bool crate = view.type == kCrate.type;
    std::ostringstream sql;
    sql << "CREATE TRIGGER IF NOT EXISTS " << "trigger_insert_" << view.name << " INSTEAD OF INSERT ON " << view.name
        << " FOR EACH ROW" << " BEGIN" << "   INSERT INTO List ( id, type, title, path, isFolder";
    if (body != InsertBody::Schema1_8)
        sql << ", trackCount";
    if (body == InsertBody::Current)
        sql << ", ordering";
    sql << " ) " << "   VALUES ( NEW.id, " << view.type << ", NEW.title, ";
    // A crate brings its whole path; the other kinds are top-level lists
    // whose path is their title. The ";" is a string literal: a double-quoted
    // one only works while SQLite still reads unknown identifiers as text.
    sql << (crate ? std::string("NEW.path") : connection.concatExpression({"NEW.title", "';'"}, false)) << ", 0";
    if (body != InsertBody::Schema1_8)
        sql << ", 0";
    if (body == InsertBody::Current)
        sql << ", NEW.id";
    sql << " ) ;";
    if (!crate)
        sql << "  INSERT INTO ListParentList ( listOriginId, listOriginType, listParentId, listParentType ) "
            << "  VALUES ( NEW.id, " << view.type << ", " << "           NEW.id, " << view.type << " ) ;";
    sql << " END";
    return sql.str();
}

int createViewInsertTriggers(DatabaseConnectionInterface& connection, std::initializer_list<ListView> views,
                             InsertBody body)
{
    for (const ListView& view : views)
        if (const int rc = runOnce(connection, viewInsertTrigger(connection, view, body)); rc != result::Ok)
            return rc;
    return result::Ok;
}

// The three kinds' triggers, then Crate's with `withCrate`.
int createKindInsertTriggers(DatabaseConnectionInterface& connection, InsertBody body, bool withCrate)
{
    if (const int rc = createViewInsertTriggers(connection, {kPlaylist, kHistorylist, kPreparelist}, body);
        rc != result::Ok)
        return rc;
    return withCrate ? createViewInsertTriggers(connection, {kCrate}, body) : result::Ok;
}
} // namespace

int createListViews(DatabaseConnectionInterface& connection, bool includeCrate)
{
    std::ostringstream crate;
    crate << "CREATE VIEW IF NOT EXISTS Crate AS SELECT id, title, path FROM List WHERE type = " << kCrate.type;
    for (const ListView& view : {kPlaylist, kHistorylist, kPreparelist}) {
        std::ostringstream sql;
        sql << "CREATE VIEW IF NOT EXISTS " << view.name << " AS SELECT id, title FROM List WHERE type = " << view.type;
        if (const int rc = runOnce(connection, sql.str()); rc != result::Ok)
            return rc;
    }
    return includeCrate ? runOnce(connection, crate.str()) : result::Ok;
}

int createCrateHierarchyView(DatabaseConnectionInterface& connection)
{
    return runOnce(connection, "CREATE VIEW IF NOT EXISTS CrateHierarchy AS SELECT listId AS crateId, listIdChild AS "
                               "crateIdChild FROM ListHierarchy WHERE listType = 4 AND listTypeChild = 4");
}

int createCrateHierarchyTriggers(DatabaseConnectionInterface& connection)
{
    return runAll(connection,
                  {"CREATE TRIGGER IF NOT EXISTS trigger_delete_CrateHierarchy INSTEAD OF DELETE ON CrateHierarchy "
                   "FOR EACH ROW BEGIN   DELETE FROM ListHierarchy WHERE listId = OLD.crateId AND listType = 4 AND "
                   "listIdChild = OLD.crateIdChild AND listTypeChild = 4 ;  END",
                   "CREATE TRIGGER IF NOT EXISTS trigger_insert_CrateHierarchy INSTEAD OF INSERT ON CrateHierarchy "
                   "FOR EACH ROW BEGIN   INSERT INTO ListHierarchy ( listId, listType, listIdChild, listTypeChild ) "
                   "   VALUES ( NEW.crateId, 4, NEW.crateIdChild, 4 ) ; END"});
}

int createListViewInsertTriggers(bool withCrate, bool withOrder, DatabaseConnectionInterface& connection)
{
    if (const int rc = createKindInsertTriggers(connection, InsertBody::Current, withCrate); rc != result::Ok)
        return rc;
    return withOrder ? createListOrderTrigger(connection) : result::Ok;
}

int createListViewInsertTriggers_1_10_0(DatabaseConnectionInterface& connection)
{
    return createViewInsertTriggers(connection, {kPlaylist, kHistorylist, kPreparelist, kCrate},
                                    InsertBody::Schema1_10);
}

int createPlaylistInsertTrigger_1_8_0(DatabaseConnectionInterface& connection)
{
    return createViewInsertTriggers(connection, {kPlaylist}, InsertBody::Schema1_8);
}

int createListViewInsertTriggers_1_8_0(bool withCrate, DatabaseConnectionInterface& connection)
{
    return createKindInsertTriggers(connection, InsertBody::Schema1_8, withCrate);
}

int createListOrderTrigger(DatabaseConnectionInterface& connection)
{
    return runOnce(connection, "CREATE TRIGGER IF NOT EXISTS trigger_insert_order_update_List AFTER INSERT ON List "
                               "FOR EACH ROW WHEN NEW.ordering IS NULL BEGIN    UPDATE List SET ordering = (SELECT "
                               "IFNULL(MAX(ordering) + 1, 1) FROM List )     WHERE id = NEW.id AND type = NEW.type; "
                               "END");
}

int createListTrackCountTrigger(DatabaseConnectionInterface& connection)
{
    return runOnce(connection, "CREATE TRIGGER IF NOT EXISTS trigger_after_insert_List AFTER INSERT ON List FOR EACH "
                               "ROW BEGIN   UPDATE List   SET trackCount = 0    WHERE id = NEW.id AND type = "
                               "NEW.type AND trackCount IS NULL   ;END");
}

int recountListTrackCounts(DatabaseConnectionInterface& connection)
{
    return runOnce(connection, "UPDATE List SET trackCount = (SELECT count(trackId) FROM ListTrackList WHERE "
                               "ListTrackList.listId = List.id AND ListTrackList.listType = List.type)");
}

int createInsteadOfDeleteTrigger(const std::string& table, const std::string& view, const std::string& typeColumn,
                                 int typeValue, const std::vector<std::pair<std::string, std::string>>& columns,
                                 DatabaseConnectionInterface& connection)
{
    std::ostringstream sql;
    sql << "CREATE TRIGGER IF NOT EXISTS " << "trigger_delete_" << view << " INSTEAD OF DELETE ON " << view
        << " FOR EACH ROW" << " BEGIN" << "   DELETE FROM " << table << " WHERE " << typeColumn << " = " << typeValue;
    for (const auto& [viewColumn, tableColumn] : columns)
        sql << " AND OLD." << viewColumn << " = " << tableColumn;
    sql << "; END";
    return runOnce(connection, sql.str());
}

int createListCompatibilityObjects(DatabaseConnectionInterface& connection)
{
    if (const int rc = createListViews(connection, true); rc != result::Ok)
        return rc;
    for (int (*step)(DatabaseConnectionInterface&) :
         {&createCrateHierarchyView, &createCrateHierarchyTriggers, &createListTrackCountTrigger})
        if (const int rc = step(connection); rc != result::Ok)
            return rc;
    return createListViewInsertTriggers(true, true, connection);
}
} // namespace librarian
