#pragma once

#include "Librarian/Id.h"
#include "Librarian/src/Crates/CraylistEntitiesMappingClass.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

using TrackReferences = std::vector<Identifier<Track>>;
using TrackReferenceSet = std::unordered_set<Identifier<Track>, TrackIdentifierHash>;

// Drops repeated references in place, keeping the first of each and the order
// of the rest; `seen` receives every reference.
void removeDuplicateTrackReferences(TrackReferences& tracks, TrackReferenceSet& seen);

// Statements on CraylistEntities, in the connection's main database (empty
// schema name) or in the attached one of that name, with the conventions of
// CraylistsQueries. Track ids are grouped by database UUID, at most
// kTrackBatchSize of them per statement.
class CraylistEntitiesQueries
{
public:
    using Connection = std::shared_ptr<DatabaseConnectionInterface>;

    static constexpr size_t kTrackBatchSize = 500;

    // The list's entries in list order, first entry first; only those of
    // `databaseFilter` when it is not empty. `out` is cleared first.
    static int SQL_SELECT_returnOrderedTracksForList(const Connection& connection, long long listId,
                                                     TrackReferences& out, const std::string& schemaName,
                                                     const Uuid& databaseFilter);

    // A child of `listId` no longer holds `tracks`: entries counted once
    // (membershipReference 1) go, inherited ones with more children count one
    // less, own entries stay; what the list lost completely is released in
    // its parent in turn, up to the top. Opens no transaction.
    static int removeTracksFromListAndAncestors(const Connection& connection, long long listId,
                                                const TrackReferences& tracks, const std::string& schemaName);

    // A child of `listId` now holds `tracks` (no repeats; `trackSet` holds
    // them): inherited entries count one more child, own entries stay, new
    // ones are appended to the list's chain with membershipReference 1 and are
    // passed on to the parent, up to the top. Each changed list is touched.
    // Inside a transaction of its own when the connection has none open.
    static int addTracksToListAndAncestors(const Connection& connection, long long listId,
                                           const TrackReferences& tracks, TrackReferenceSet& trackSet,
                                           const std::string& schemaName);

    // The references of `tracks` the list holds, with any membership count.
    static int findExistingTracks(const Connection& connection, long long listId, const TrackReferences& tracks,
                                  TrackReferences& out, const std::string& schemaName);
};
} // namespace librarian
