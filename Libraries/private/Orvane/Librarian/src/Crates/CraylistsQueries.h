#pragma once

#include "Librarian/src/Crates/CraylistsMappingClass.h"
#include "Librarian/src/Database/DatabaseValue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;
class StatementInterface;

// Where a list goes relative to another one.
enum class InsertLocation : int
{
    Before = 0, // the sibling right before it
    Into = 1,   // its last child
    After = 2   // the sibling right after it
};

// Result codes of the crate-list operations beyond the database core's.
namespace craylistresult
{
inline constexpr int NoConnection = 14;
inline constexpr int NoDatabase = 22;
inline constexpr int EmptyPath = 90;
inline constexpr int BadInsertLocation = 88;
inline constexpr int TitleTakenUnderParent = 116;
// A move that would put a list below itself: the same code as the List moves.
inline constexpr int MoveIntoOwnSubtree = 122;
inline constexpr int BrokenChain = 143;
inline constexpr int NoSuchRow = 144;
} // namespace craylistresult

// Single statements on Craylists, in the connection's main database (empty
// schema name) or in the attached database of that name. Schema names are
// quoted, every value is bound. Statements are prepared once per connection
// and schema and kept in the connection's statement cache; each is locked
// from binding to its last read. They open no transaction: the caller orders
// them. Results are library codes, 0 for success.
class CraylistsQueries
{
public:
    using Connection = std::shared_ptr<DatabaseConnectionInterface>;

    // Nothing for the main database, else the quoted name and a dot.
    static std::string schemaPrefix(const std::string& schemaName);

    // The list's parentCraylistId; 144 and 0 when there is no such list.
    static int parentOf(const Connection& connection, long long listId, long long& parentId,
                        const std::string& schemaName);
    // The list's nextCraylistId; 144 and 0 when there is no such list.
    static int nextOf(const Connection& connection, long long listId, long long& nextId,
                      const std::string& schemaName);
    // The list whose nextCraylistId is `listId`; 144 and 0 when none is.
    static int previousOf(const Connection& connection, long long listId, long long& previousId,
                          const std::string& schemaName);
    static int setNext(const Connection& connection, long long listId, long long nextId,
                       const std::string& schemaName);
    static int setParent(const Connection& connection, long long listId, long long parentId,
                         const std::string& schemaName);
    // lastEditTime := datetime('now').
    static int touch(const Connection& connection, long long listId, const std::string& schemaName);

    // A list under `parentId` with the title of list `listId` (which is its
    // own match when it sits there) and whose further columns equal the
    // conditions' values. Throws librarian::exception when the query fails.
    static std::optional<long long> findSiblingWithSameTitle(const Connection& connection, long long parentId,
                                                             long long listId,
                                                             const std::vector<AbstractValue*>& conditions,
                                                             const std::string& schemaName);

    // The children of `parentId` in list order, first child first, each
    // linked to the connection's database. 143 with `out` emptied when they
    // do not form one whole chain ending in 0.
    static int findOrderedChildRows(const Connection& connection, long long parentId,
                                    std::vector<std::shared_ptr<CraylistsMappingClass>>& out,
                                    const std::string& schemaName);

    // The same children, read with the keyed row select and put in chain
    // order in memory: 0 with `out` first child first; 143 with `out` in the
    // order the rows were read when the chain is not whole; another code when
    // the read failed (`out` then as it was).
    static int orderChildCraylists(const Connection& connection, long long parentId,
                                   std::vector<std::shared_ptr<CraylistsMappingClass>>& out,
                                   const std::string& schemaName);

    // The ids of the children of `parentId` in list order, by the recursive
    // chain query. Throws librarian::exception when the query fails.
    static std::vector<long long> SQL_SELECT_findOrderedChildren(const Connection& connection, long long parentId,
                                                                 const std::string& schemaName);

    // Binds `values` from position 1 and reads column 0 of every row as an
    // optional id (absent for NULL). Throws librarian::exception on failure.
    static std::vector<std::optional<long long>> readOptionalIds(StatementInterface& statement,
                                                                 const std::vector<DatabaseValue>& values);

    // A new last child of `parentId` whose id is one above the highest one
    // of that database. 92 when a sibling already has the title. The new id
    // is the connection's last insert row id.
    static int SQL_INSERT_craylist(const Connection& connection, const std::string& title, long long parentId,
                                   bool isPersisted, const std::string& schemaName);

    // A new last child of `parentId`, linked after the former last one, with
    // an id one above the highest one of that database. 92 when a sibling
    // has the title.
    static int appendCraylist(const Connection& connection, const std::string& title, long long parentId,
                              bool isPersisted, const std::string& schemaName, long long& newId);

    // A new visible list in the main database before, into (as last child)
    // or after `referenceId`; its own transaction unless one is open. 88 for
    // another location, 144 for a missing reference before or after.
    static int insertCraylistAt(const Connection& connection, const std::string& title, long long referenceId,
                                InsertLocation location, long long& newId);

    // A copy of list `sourceId`'s row (its title) under `parentId`; returns
    // the copy's id. Throws librarian::exception on failure, 144 when there
    // is no such list.
    static long long SQL_INSERT_copyCraylist(const Connection& connection, long long sourceId, long long parentId,
                                             long long nextId, bool isPersisted, const std::string& schemaName);

    static int SQL_UPDATE_setPersisted(const Connection& connection, long long listId, bool isPersisted,
                                       const std::string& schemaName);
    static int SQL_UPDATE_touchLastEditTime(const Connection& connection, long long listId,
                                            const std::string& schemaName)
    {
        return touch(connection, listId, schemaName);
    }
    // The row only: its children, entries and siblings are the caller's.
    // 22 when the connection has no database.
    static int SQL_DELETE_craylist(const Connection& connection, long long listId, const std::string& schemaName);
    static int SQL_SELECT_findPreviousId(const Connection& connection, long long listId, long long& previousId,
                                         const std::string& schemaName)
    {
        return previousOf(connection, listId, previousId, schemaName);
    }
    static int SQL_SELECT_findNextId(const Connection& connection, long long listId, long long& nextId,
                                     const std::string& schemaName)
    {
        return nextOf(connection, listId, nextId, schemaName);
    }
    static int SQL_UPDATE_setNextId(const Connection& connection, long long listId, long long nextId,
                                    const std::string& schemaName)
    {
        return setNext(connection, listId, nextId, schemaName);
    }

    // A hidden list (isPersisted false) under `parentId` with the title of
    // list `listId`. Throws librarian::exception on failure.
    static std::optional<long long> findUnpersistedNamesake(const Connection& connection, long long parentId,
                                                            long long listId, const std::string& schemaName);

    // Removes list `listId` with its whole subtree: its entries leave it,
    // its descendants and (by what only it gave them) its ancestors; its
    // siblings close the gap in their chain. Opens no transaction.
    static int removeCraylist(const Connection& connection, long long listId, const std::string& schemaName);

    // The list whose path ("A;B;": titles from the top, each followed by
    // ";") is `path`; 9 when none has it.
    static int SQL_SELECT_findIdByPath(const Connection& connection, const std::string& schemaName,
                                       const std::string& path, long long& id);

    // Creates the list of `path`, with every missing ancestor, as hidden
    // last children in the main database (`schemaName` must name it). The
    // result is the last insert's code, `id` the new list. 90 for a path
    // without a name.
    static int createCraylistPath(const Connection& connection, const std::string& schemaName,
                                  const std::string& path, long long& id);

    struct PathRow
    {
        std::string path;
        long long targetId = 0; // 0: the target has no list of that path
        long long sourceId = 0;
    };
    // The lists of the source schema with their namesakes by path in the
    // target schema, parents before their children.
    static int SQL_SELECT_pathsToMerge(const Connection& connection, const std::string& targetSchema,
                                       const std::string& sourceSchema, std::vector<PathRow>& rows);

    // Makes the list trees of all the schemas alike: every list and entry of
    // every further schema is merged into the first (which must be the main
    // database, ""), whose tables are then copied into every further one;
    // each keeps its own visible lists by path. All of it in one
    // transaction unless one is open, so that a stop in between leaves every
    // database as it was.
    static int syncAllDatabases(const Connection& connection, const std::vector<std::string>& schemaNames);

    static int SQL_INSERT_backupPersistedPaths(const Connection& connection, const std::string& schemaName);
    static int SQL_COPY_craylistsTable(const Connection& connection, const std::string& sourceSchema,
                                       const std::string& targetSchema);
    static int SQL_UPDATE_restorePersisted(const Connection& connection, const std::string& schemaName);
};
} // namespace librarian
