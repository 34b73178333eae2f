#pragma once

// The crate-list statements the craylist jobs need beyond the single-row
// queries of the library: whole rows in and out of one schema, the entries of
// one drive, entries added or taken away with the chains and the ancestors'
// memberships kept whole, and the copy of one schema's tree into the others.
//
// Every function works in one schema of the connection (empty name: the
// connection's main database), binds every value, opens no transaction and
// answers with a library code (0 success). Worker threads of the jobs, one
// connection per thread.

#include "Librarian/src/Crates/CraylistEntitiesQueries.h"
#include "Librarian/src/Crates/CraylistsQueries.h"

#include <memory>
#include <string>
#include <vector>

namespace craylistjobs
{
using Connection = std::shared_ptr<librarian::DatabaseConnectionInterface>;
using librarian::TrackReferences;

// A title that cannot be one name of a crate path.
inline constexpr int kInvalidTitle = 115;

// Titles are the names of a crate path, whose separator is ";": a title
// holding one would read back as two nested crates. Titles must also not be
// empty.
bool isValidTitle(const std::string& title);

// A new row under `parentId` as its last child, with a fresh id (the largest
// of the table plus one, so a tree kept alike in every schema gets the same
// id everywhere). 92 when a sibling has the title already.
int insertCraylist(const Connection& connection, const std::string& schema, const std::string& title,
                   long long parentId, bool persisted, long long& newId);
// The same with an id chosen by the caller and `nextId` as its successor in
// the chain (0: the last); the row that pointed to `nextId` now points to it.
int insertCraylistBefore(const Connection& connection, const std::string& schema, long long id,
                         const std::string& title, long long parentId, long long nextId, bool persisted);

int setTitle(const Connection& connection, const std::string& schema, long long listId, const std::string& title);
int setPersisted(const Connection& connection, const std::string& schema, long long listId, bool persisted);
int isPersisted(const Connection& connection, const std::string& schema, long long listId, bool& persisted);
int titleOf(const Connection& connection, const std::string& schema, long long listId, std::string& title);
// Ids of the children in chain order; 143 when their chain is not whole.
int childIds(const Connection& connection, const std::string& schema, long long parentId,
             std::vector<long long>& ids);
// The list and every list below it, children before their parents.
int subtreeIds(const Connection& connection, const std::string& schema, long long listId,
               std::vector<long long>& ids);
// The children of `parentId` titled `title`, with their persisted flags.
int childrenWithTitle(const Connection& connection, const std::string& schema, long long parentId,
                      const std::string& title, std::vector<std::pair<long long, bool>>& found);

// Takes the list and everything below it out of the tree: rows and entries
// go, the sibling before it points to the one after it, and its ancestors
// give up what only it gave them.
int deleteSubtree(const Connection& connection, const std::string& schema, long long listId);

// Adds the tracks as the list's own entries after its last one (tracks the
// list holds already stay as they are); its ancestors inherit the new ones.
int addOwnEntries(const Connection& connection, const std::string& schema, long long listId,
                  const TrackReferences& tracks);
// The list and the lists below it no longer hold the tracks; their chains
// close over the gaps and the ancestors give up what they held only
// through this list.
int removeEntriesFromSubtree(const Connection& connection, const std::string& schema, long long listId,
                             const TrackReferences& tracks);
// The list's own entries (membership 0) of one drive, in list order; every
// drive's with an empty UUID.
int ownEntries(const Connection& connection, const std::string& schema, long long listId, const std::string& uuid,
               TrackReferences& out);

// Rewrites the chain of the list's entries: `ordered` (entry row ids) first,
// in that order, then the entries it does not name in their former order.
int rechainEntries(const Connection& connection, const std::string& schema, long long listId,
                   const std::vector<long long>& ordered);

// Every further schema takes the first one's Craylists and CraylistEntities
// rows; each keeps its own isPersisted flags by crate path. Opens its own
// transaction unless one is open.
int syncAllCraylists(const Connection& connection, const std::vector<std::string>& schemaNames);
} // namespace craylistjobs
