#pragma once

#include "Librarian/src/Crates/CraylistsMappingClass.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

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
};
} // namespace librarian
