#pragma once

#include "Librarian/Id.h"
#include "Librarian/src/Crates/CraylistEntitiesMappingClass.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;
class StatementInterface;

using TrackReferences = std::vector<Identifier<Track>>;
using TrackReferenceSet = std::unordered_set<Identifier<Track>, TrackIdentifierHash>;

// Drops repeated references in place, keeping the first of each and the order
// of the rest; `seen` receives every reference.
void removeDuplicateTrackReferences(TrackReferences& tracks, TrackReferenceSet& seen);

// Whether `tracks` holds `track`: the same id and, byte for byte, the same
// database UUID.
bool containsIdentifier(const std::vector<Identifier<Track>>& tracks, const Identifier<Track>& track);

// Track ids by database UUID, each group's ids in input order.
std::unordered_map<std::string, std::vector<long long>> groupTracksByDatabase(const TrackReferences& tracks);

// The references of `tracks` that are not in `taken`, in order. Every
// reference of `taken` leaves `set`, which holds all of `tracks`.
TrackReferences subtractTracks(const TrackReferences& tracks, TrackReferenceSet& set, const TrackReferences& taken);

// The statement cached under (key, number), written by `writer` and prepared
// on first use. std::bad_function_call without a writer.
int prepareCachedStatement(DatabaseConnectionInterface& connection, const std::string& key, int number,
                           std::shared_ptr<StatementInterface>& statement,
                           const std::function<void(std::ostream&)>& writer);

// The recursive query that reads rows chained through `linkColumn` (0 for
// the last) in chain order, first row first; the only parameter is the
// value of `filterColumn` when that is not empty. With `withRowNumber` a
// "trackNumber" column counts the rows from 1 and the caller may append a
// WHERE and an ORDER BY.
void writeOrderedListSelect(std::ostream& out, const std::string& table, const std::string& idColumn,
                            const std::string& linkColumn, const std::vector<std::string>& selectedColumns,
                            const std::string& filterColumn, bool withRowNumber, const std::string& alias);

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

    // The spelling of the list operations by their statements.
    static int SQL_SELECT_findExistingTracks(const Connection& connection, long long listId,
                                             const TrackReferences& tracks, TrackReferences& out,
                                             const std::string& schemaName)
    {
        return findExistingTracks(connection, listId, tracks, out, schemaName);
    }

    // The entry id of `track` in the list: 0 without a statement for the
    // null reference (id 0, no UUID), 9 when the list does not hold it.
    static int SQL_SELECT_findTrackLinkId(const Connection& connection, long long listId,
                                          const Identifier<Track>& track, long long& entryId,
                                          const std::string& schemaName);

    // Writes `tracks` (none held by the list yet) in order right before the
    // entry `beforeEntryId`, or after the last one for 0, each with
    // `membershipReference`. Inside its own transaction unless one is open.
    static int SQL_INSERT_batchAddTracks(const Connection& connection, long long listId,
                                         const TrackReferences& tracks, long long beforeEntryId,
                                         int membershipReference, const std::string& schemaName);

    // The list's own entries (membershipReference 0) in list order, from the
    // main database.
    static int SQL_SELECT_returnOrderedOwnTracksForList(const Connection& connection, long long listId,
                                                        TrackReferences& out);

    // Every entry of the list, in no particular order. `out` is cleared.
    static int SQL_SELECT_returnTracksForList(const Connection& connection, long long listId, TrackReferences& out,
                                              const std::string& schemaName = std::string());

    // Deletes the list's entries of `tracks`, without any bookkeeping.
    static int SQL_DELETE_removeTracks(const Connection& connection, long long listId, const TrackReferences& tracks,
                                       const std::string& schemaName);
    // Deletes the entries of `tracks` from every descendant of the list.
    static int SQL_DELETE_removeTracksFromChildren(const Connection& connection, long long listId,
                                                   const TrackReferences& tracks, const std::string& schemaName);

    // Adds `tracks` to the list as its own entries, new ones right before the
    // entry of `position` (after the last one for the null reference), and
    // lets the ancestors inherit the new ones. Entries it held already become
    // its own and keep their place. 9 when `position` is not in the list.
    // Inside its own transaction unless one is open.
    static int addTracksToCraylist(const Connection& connection, long long listId, TrackReferences tracks,
                                   const Identifier<Track>& position, const std::string& schemaName);
    // A child of the list now holds `tracks`; see addTracksToListAndAncestors.
    static int addInheritedTracks(const Connection& connection, long long listId, const TrackReferences& tracks,
                                  TrackReferenceSet& trackSet, const std::string& schemaName)
    {
        return addTracksToListAndAncestors(connection, listId, tracks, trackSet, schemaName);
    }
    // Takes `tracks` out of the list and all its descendants, and releases
    // them in its ancestors. References the list does not hold are left out
    // of the release. Opens no transaction.
    static int removeTracksFromCraylist(const Connection& connection, long long listId, const TrackReferences& tracks,
                                        const std::string& schemaName);
    // A child of the list no longer holds `tracks`; see
    // removeTracksFromListAndAncestors.
    static int releaseInheritedTracks(const Connection& connection, long long listId, const TrackReferences& tracks,
                                      const std::string& schemaName)
    {
        return removeTracksFromListAndAncestors(connection, listId, tracks, schemaName);
    }

    // Copies the entries of database `databaseUuid` (all of them for an
    // empty UUID) of list `sourceId`, in list order and with their counts,
    // after the last entry of list `targetId`. Throws librarian::exception.
    static void SQL_INSERT_appendEntitiesOfDatabase(const Connection& connection, long long sourceId,
                                                    long long targetId, const std::string& databaseUuid,
                                                    const std::string& schemaName);
    // The list's entries of database `databaseUuid`, or of every database
    // but the empty UUID's when it is empty, appended to `out` in no
    // particular order. Throws librarian::exception.
    static void SQL_SELECT_tracksOfDatabase(const Connection& connection, long long listId, TrackReferences& out,
                                            const std::string& databaseUuid, const std::string& schemaName);

    // Appends the entries of the source list that the target list does not
    // hold, in list order, after the target's last entry; an entry the
    // source holds as its own becomes the target's own.
    static int SQL_INSERT_mergeEntities(const Connection& connection, const std::string& targetSchema,
                                        long long targetId, const std::string& sourceSchema, long long sourceId);
    // Replaces the target schema's entries by the source schema's.
    static int SQL_COPY_entitiesTable(const Connection& connection, const std::string& sourceSchema,
                                      const std::string& targetSchema);

    // Gives list `sourceId` (under `sourceParentId`) a new title or a new
    // parent by carrying its contents over to its replacement `targetId`
    // (0: a copy of its row under `newParentId` with next id `nextId`, made
    // in every schema) in every schema of `schemaNames`: its entries of
    // database `localUuid` (of every database for an empty UUID), its
    // children, and the ancestors' bookkeeping when the parent changes. The
    // replacement is made visible in `schemaName`; the old list is hidden
    // when it still holds entries, removed otherwise. Returns the
    // replacement's id in `schemaName`. Throws librarian::exception.
    static long long transferCraylistEntities(const Connection& connection, const std::vector<std::string>& schemaNames,
                                              long long sourceId, long long sourceParentId, long long targetId,
                                              long long newParentId, long long nextId, const std::string& schemaName,
                                              const Uuid& localUuid);

    // The references of `tracks` the list holds, with any membership count.
    static int findExistingTracks(const Connection& connection, long long listId, const TrackReferences& tracks,
                                  TrackReferences& out, const std::string& schemaName);
};
} // namespace librarian
