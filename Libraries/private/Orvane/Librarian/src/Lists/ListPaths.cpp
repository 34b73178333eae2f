#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListSql.h"
#include "Librarian/src/Notifications.h"

#include <set>

namespace librarian
{
namespace
{
constexpr int kByIdStatement = 2;
constexpr int kByPathStatement = 3;
constexpr int kRootByTitleStatement = 57;
constexpr int kChildByTitleStatement = 58;
constexpr int kRenameStatement = 60;
constexpr int kPrefixStatement = 61;
constexpr int kAncestorsStatement = 66;
constexpr int kParentDeleteStatement = 67;
constexpr int kHierarchyDeleteStatement = 68;
constexpr int kSubtreeStatement = 69;
constexpr int kDescendantsStatement = 71;
constexpr int kBelowPathStatement = 72;
constexpr int kDeleteListStatement = 73;

using ListKey = std::pair<long long, int>;

// Fills `out` from the first row; 9 when there is none.
int selectList(DatabaseConnectionInterface& connection, int number, const std::string& sql,
               const std::vector<DatabaseValue>& values, List& out)
{
    const auto read = [&](StatementInterface& statement) { return out.assignFromRow(statement); };
    if (const int rc = listsql::forFirstRow(connection, List::tableName(), number, sql, values, read);
        rc != result::Ok)
        return rc;
    out.setDatabase(connection.database());
    out.setLibrarian(connection.librarian());
    return result::Ok;
}

int joinedPath(const std::vector<std::string>& names, std::string& path)
{
    try {
        path = List::joinListPath(names);
    } catch (const exception& e) {
        return e.code;
    }
    return result::Ok;
}

int readKeys(DatabaseConnectionInterface& connection, int number, const std::string& sql,
             const std::vector<DatabaseValue>& values, std::vector<ListKey>& keys)
{
    return listsql::forEachRow(connection, "ListHierarchy", number, sql, values, [&](StatementInterface& statement) {
        ListKey key;
        int rc = statement.getInt64(0, key.first);
        if (rc == result::Ok)
            rc = statement.getInt(1, key.second);
        keys.push_back(key);
        return rc;
    });
}

// Every list above the list, in no promised order.
int ancestorsOf(DatabaseConnectionInterface& connection, long long listId, int listType, std::vector<ListKey>& keys)
{
    return readKeys(connection, kAncestorsStatement,
                    "SELECT listId, listType FROM ListHierarchy WHERE listIdChild = ? AND listTypeChild = ?",
                    {listId, listType}, keys);
}

// A new list under a parent (none: at the top), with its parent row.
int createChildList(const std::shared_ptr<Database>& database, DatabaseConnectionInterface& connection, int listType,
                    const List* parent, const std::string& name, bool isFolder, List& out)
{
    std::vector<std::string> names = parent ? parent->pathNames() : std::vector<std::string>();
    names.push_back(name);
    auto list = List::create(listType, database);
    if (const int rc = list->setPath(names); rc != result::Ok)
        return rc;
    list->isFolder.set(isFolder);
    if (const int rc = list->writeRow(connection); rc != result::Ok)
        return rc;
    ListParentList link;
    link.listOriginId.set(list->id.value());
    link.listOriginType.set(listType);
    link.listParentId.set(parent ? parent->id.value() : list->id.value());
    link.listParentType.set(parent ? parent->type.value() : listType);
    if (const int rc = link.writeRow(connection); rc != result::Ok)
        return rc;
    return List::findListById(list->id.value(), listType, connection, out);
}

// Runs `work` as one unit inside or outside a transaction.
template <typename Work>
int atomically(DatabaseConnectionInterface& connection, Work&& work)
{
    if (const int rc = connection.executeSql("SAVEPOINT list_tree_change", {}); rc != result::Ok)
        return rc;
    const int rc = work();
    if (rc != result::Ok)
        connection.executeSql("ROLLBACK TO list_tree_change", {});
    connection.executeSql("RELEASE list_tree_change", {});
    return rc;
}
} // namespace

int List::findListById(long long listId, int listType, DatabaseConnectionInterface& connection, List& out)
{
    return selectList(connection, kByIdStatement, listsql::kSelectList + "WHERE id = ? AND type = ?",
                      {listId, listType}, out);
}

int List::findListByPath(DatabaseConnectionInterface& connection, int listType, const std::vector<std::string>& names,
                         List& out)
{
    if (names.empty() && listType == LIST_TYPE_CRATE) {
        out.id.set(-1);
        out.type.set(LIST_TYPE_CRATE);
        const int rc = out.setPath(names);
        out.setDatabase(connection.database());
        out.setLibrarian(connection.librarian());
        out.isFolder.set(false);
        out.trackCount.set(0);
        return rc;
    }
    std::string path;
    if (const int rc = joinedPath(names, path); rc != result::Ok)
        return rc;
    return selectList(connection, kByPathStatement,
                      listsql::kSelectList + "WHERE type = ? AND path = ? ORDER BY id", {listType, path}, out);
}

int List::findRootListByTitle(DatabaseConnectionInterface& connection, int listType, const std::string& title,
                              List& out)
{
    return selectList(connection, kRootByTitleStatement,
                      listsql::kSelectList +
                          "INNER JOIN ListParentList AS j1 ON id = listOriginId AND type = listOriginType "
                          "WHERE title = ? AND type = ? AND j1.listParentId = id",
                      {title, listType}, out);
}

int List::findChildListByTitle(DatabaseConnectionInterface& connection, int parentType, long long parentId,
                               int listType, const std::string& title, List& out)
{
    return selectList(connection, kChildByTitleStatement,
                      listsql::kSelectList +
                          "INNER JOIN ListParentList AS j1 ON id = listOriginId AND type = listOriginType "
                          "WHERE title = ? AND type = ?      AND j1.listParentId = ? AND j1.listParentType = ?      "
                          "AND j1.listOriginId != j1.listParentId",
                      {title, listType, parentId, parentType}, out);
}

int List::resolveListPath(const std::shared_ptr<Database>& database, int listType,
                          const std::vector<std::string>& names, bool isFolder, List& out)
{
    if (names.empty())
        return result::Ok;
    std::string path;
    if (const int rc = joinedPath(names, path); rc != result::Ok)
        return rc;
    if (!database)
        return listresult::DatabaseGone;
    std::shared_ptr<List> parent;
    for (const std::string& name : names) {
        const auto connection = database->getMetaDataConnection();
        if (!connection)
            return listresult::NoConnection;
        auto current = std::make_shared<List>();
        int rc = parent ? findChildListByTitle(*connection, parent->type.value(), parent->id.value(), listType, name,
                                               *current)
                        : findRootListByTitle(*connection, listType, name, *current);
        if (rc == result::NoRow)
            rc = createChildList(database, *connection, listType, parent.get(), name, isFolder, *current);
        if (rc != result::Ok)
            return rc;
        if (parent) {
            std::vector<ListKey> ancestors;
            if (rc = ancestorsOf(*connection, parent->id.value(), listType, ancestors); rc != result::Ok)
                return rc;
            ancestors.emplace_back(parent->id.value(), parent->type.value());
            for (const auto& [ancestorId, ancestorType] : ancestors)
                if (rc = ListHierarchy::insertMissingRows(*connection, ancestorId, ancestorType,
                                                          {{current->id.value(), current->type.value()}});
                    rc != result::Ok)
                    return rc;
        }
        parent = current;
    }
    const auto connection = database->getMetaDataConnection();
    if (!connection)
        return listresult::NoConnection;
    return findListById(parent->id.value(), listType, *connection, out);
}

int List::replacePathPrefix(DatabaseConnectionInterface& connection, int listType,
                            const std::vector<std::string>& oldNames, const std::vector<std::string>& newNames)
{
    std::string oldPath;
    std::string newPath;
    if (const int rc = joinedPath(oldNames, oldPath); rc != result::Ok)
        return rc;
    if (const int rc = joinedPath(newNames, newPath); rc != result::Ok)
        return rc;
    // Every path ends in ";": the prefix A; takes A and what lies below it,
    // never a list named AB.
    std::vector<ListKey> renamed;
    if (const int rc = readKeys(connection, kSubtreeStatement,
                                "SELECT id, type FROM List WHERE type = ? AND substr(path, 1, length(?)) = ?",
                                {listType, oldPath, oldPath}, renamed);
        rc != result::Ok)
        return rc;
    if (const int rc = listsql::execute(connection, tableName(), kPrefixStatement,
                                        "UPDATE List SET path = ? || substr(path, length(?) + 1) WHERE type = ? AND "
                                        "substr(path, 1, length(?)) = ?",
                                        {newPath, oldPath, listType, oldPath, oldPath});
        rc != result::Ok)
        return rc;
    // Whoever shows these lists learns their new paths and titles.
    for (const auto& [listId, keyType] : renamed) {
        List list;
        if (findListById(listId, keyType, connection, list) == result::Ok)
            postTitleChanged(connection, list);
    }
    return result::Ok;
}

int List::renameListAtPath(DatabaseConnectionInterface& connection, int listType,
                           const std::vector<std::string>& names, const std::string& newTitle)
{
    if (names.empty())
        return result::Ok;
    std::vector<std::string> newNames = names;
    newNames.back() = newTitle;
    std::string path;
    std::string newPath;
    if (const int rc = joinedPath(names, path); rc != result::Ok)
        return rc;
    if (const int rc = joinedPath(newNames, newPath); rc != result::Ok)
        return rc;
    if (newPath == path)
        return result::Ok;
    List clash;
    if (const int rc = findListByPath(connection, listType, newNames, clash); rc != result::NoRow)
        return rc == result::Ok ? result::ConstraintViolated : rc;
    return atomically(connection, [&] {
        if (const int rc = listsql::execute(connection, tableName(), kRenameStatement,
                                            "UPDATE List SET title = ? WHERE path = ? AND type = ?",
                                            {newTitle, path, listType});
            rc != result::Ok)
            return rc;
        return replacePathPrefix(connection, listType, names, newNames);
    });
}

int List::moveListToPath(DatabaseConnectionInterface& connection, int listType, const std::vector<std::string>& names,
                         const std::vector<std::string>& newParentNames)
{
    List moving;
    if (const int rc = findListByPath(connection, listType, names, moving); rc != result::Ok)
        return rc;
    // A parent whose path starts with the moving list's is the list or lies below it.
    if (newParentNames.size() >= names.size() &&
        std::equal(names.begin(), names.end(), newParentNames.begin()))
        return listresult::ListCycle;
    List parent;
    const bool toTop = newParentNames.empty();
    if (!toTop) {
        if (const int rc = findListByPath(connection, listType, newParentNames, parent); rc != result::Ok)
            return rc;
        // The stored tree may say so even where the paths do not.
        std::vector<ListKey> parentAncestors;
        if (const int rc = ancestorsOf(connection, parent.id.value(), listType, parentAncestors); rc != result::Ok)
            return rc;
        for (const ListKey& key : parentAncestors)
            if (key == ListKey{moving.id.value(), listType})
                return listresult::ListCycle;
        if (parent.id.value() == moving.id.value())
            return listresult::ListCycle;
    }
    std::vector<std::string> newNames = newParentNames;
    newNames.push_back(moving.title.value());
    if (newNames == names)
        return result::Ok;
    List clash;
    if (const int rc = findListByPath(connection, listType, newNames, clash); rc != result::NoRow)
        return rc == result::Ok ? result::ConstraintViolated : rc;

    std::string path;
    if (const int rc = joinedPath(names, path); rc != result::Ok)
        return rc;
    return atomically(connection, [&]() -> int {
        std::vector<ListKey> subtree;
        int rc = readKeys(connection, kSubtreeStatement,
                          "SELECT id, type FROM List WHERE type = ? AND substr(path, 1, length(?)) = ?",
                          {listType, path, path}, subtree);
        if (rc != result::Ok)
            return rc;
        std::vector<ListKey> oldAncestors;
        if (rc = ancestorsOf(connection, moving.id.value(), listType, oldAncestors); rc != result::Ok)
            return rc;
        for (const ListKey& ancestor : oldAncestors)
            for (const ListKey& member : subtree)
                if (rc = listsql::execute(connection, "ListHierarchy", kHierarchyDeleteStatement,
                                          "DELETE FROM ListHierarchy WHERE listId = ? AND listType = ? AND "
                                          "listIdChild = ? AND listTypeChild = ?",
                                          {ancestor.first, ancestor.second, member.first, member.second});
                    rc != result::Ok)
                    return rc;
        if (rc = listsql::execute(connection, "ListParentList", kParentDeleteStatement,
                                  "DELETE FROM ListParentList WHERE listOriginId = ? AND listOriginType = ?",
                                  {moving.id.value(), listType});
            rc != result::Ok)
            return rc;
        ListParentList link;
        link.listOriginId.set(moving.id.value());
        link.listOriginType.set(listType);
        link.listParentId.set(toTop ? moving.id.value() : parent.id.value());
        link.listParentType.set(toTop ? listType : parent.type.value());
        if (rc = link.writeRow(connection); rc != result::Ok)
            return rc;
        if (!toTop) {
            std::vector<ListKey> newAncestors;
            if (rc = ancestorsOf(connection, parent.id.value(), listType, newAncestors); rc != result::Ok)
                return rc;
            newAncestors.emplace_back(parent.id.value(), parent.type.value());
            for (const auto& [ancestorId, ancestorType] : newAncestors)
                if (rc = ListHierarchy::insertMissingRows(connection, ancestorId, ancestorType, subtree);
                    rc != result::Ok)
                    return rc;
        }
        return replacePathPrefix(connection, listType, names, newNames);
    });
}

int List::deleteRow()
{
    const auto database = m_database.lock();
    if (!database)
        return listresult::DatabaseGone;
    const auto connection = database->getMetaDataConnection();
    if (!connection)
        return listresult::NoMetadataConnection;
    if (id.unassignedFlag() || id.isNull() || id.value() < 0)
        return result::NoRow;
    // The stored path, not the object's: it may be stale or never loaded.
    List stored;
    if (const int rc = findListById(id.value(), type.value(), *connection, stored); rc != result::Ok)
        return rc == result::NoRow ? result::Ok : rc;
    std::vector<ListKey> below;
    if (const int rc = readKeys(*connection, kDescendantsStatement,
                                "SELECT listIdChild, listTypeChild FROM ListHierarchy WHERE listId = ? AND "
                                "listType = ?",
                                {id.value(), type.value()}, below);
        rc != result::Ok)
        return rc;
    const std::string storedPath = stored.path.value();
    // Strictly longer paths only: another list of the very same path is no
    // child of this one.
    if (!storedPath.empty())
        if (const int rc = readKeys(*connection, kBelowPathStatement,
                                    "SELECT id, type FROM List WHERE type = ? AND length(path) > length(?) AND "
                                    "substr(path, 1, length(?)) = ?",
                                    {type.value(), storedPath, storedPath, storedPath}, below);
            rc != result::Ok)
            return rc;
    std::set<ListKey> unique(below.begin(), below.end());
    unique.erase(ListKey{id.value(), type.value()});
    std::vector<std::vector<DatabaseValue>> tuples;
    for (const auto& [listId, listType] : unique)
        tuples.push_back({listId, listType});

    bool deleted = false;
    const int rc = atomically(*connection, [&]() -> int {
        if (const int step = listsql::execute(*connection, tableName(), kDeleteListStatement,
                                              "DELETE FROM List WHERE type = ? AND id = ?", {type.value(), id.value()});
            step != result::Ok)
            return step;
        int changed = 0;
        connection->changeCount(changed);
        deleted = changed > 0;
        return deleteRowsByKeys(*connection, {&id, &type}, tuples);
    });
    if (rc != result::Ok)
        return rc;
    connection->markVacuumPending();
    if (!deleted)
        return result::Ok;
    auto librarian = m_librarian.lock();
    if (!librarian)
        librarian = database->librarian();
    if (librarian) {
        ListNotification::Removed removed{database->uuid(), type.value(), stored.pathNames(), false};
        listsql::notifyAfterCommit(*librarian, *connection, std::move(removed));
    }
    return result::Ok;
}

int List::namesFromOutside(const ListNotification::ListPath& path, Database& database,
                           std::vector<std::string>& names)
{
    if (!path.databaseUuid.empty() && path.databaseUuid != database.uuid())
        return listresult::ForeignDatabase;
    for (const std::string& name : path.path)
        if (name.empty() || name == "." || name == ".." || name.find(';') != std::string::npos)
            return listresult::InvalidPath;
    names = path.path;
    return result::Ok;
}
} // namespace librarian
