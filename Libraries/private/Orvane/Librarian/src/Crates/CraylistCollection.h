#pragma once

#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;
class TrackCollection;

// Fills a collection with a crate's entries in one statement: the chain of
// the main database's CraylistEntities walked in order, each entry matched
// to a track of the attached databases `schemaNames` (the main database for
// none; "" names it) by its own row or by a database's copy of it, the
// collection's filter selection applied and its sort order used (without
// one the rows come as the engine gives them; trackPos is the entry's place
// in the crate). Entries no database holds are left out. Returns the code
// of TrackCollection::appendEntries; a failing statement throws
// librarian::exception.
int loadCraylistCollection(const std::shared_ptr<DatabaseConnectionInterface>& connection,
                           const std::vector<std::string>& schemaNames, long long crateId,
                           const std::shared_ptr<TrackCollection>& collection);
} // namespace librarian
