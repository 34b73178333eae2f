#pragma once

#include "Librarian/src/Search/TrackCollection.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;
class DatabaseInterruptor;
class Librarian;
class List;
class MultipleDatabaseConnectionInterface;

using IncludedConnections = std::vector<std::shared_ptr<DatabaseConnectionInterface>>;

// The tracks of a list that may exist on several drives at once (the same
// type and path in each drive's library database), fetched from every
// database of `connection` that one of `included` belongs to in one
// statement, into `collection` as entries (universal track id, number in
// the list, entry row), in batches of 500.
//
// The list is matched by type and path, case-insensitively for ASCII
// letters; "%" and "_" in a name match only themselves. With sub-lists the
// lists below it take part too and the collection's filter selection
// applies. A folder or a crate shows each track once. Without a sort order
// the rows come in the engine's order; the sort keys are the track column
// selectors of the search (24 and 25 order by the number in the list).
// Sorting or filtering by a column a track has no value for keeps the track
// (it sorts as NULL): the collection holds the rows the search would.
//
// Afterwards the collection knows the universal ids of the lists it shows
// (a change to any of them makes it stale) and its filter values and totals
// are computed. 0 with the collection untouched when no database takes part;
// 86 for no collection, 115 for an invalid path name; the codes of the
// statement otherwise, entries handed over before a failure staying.
int fetchListTracks(MultipleDatabaseConnectionInterface& connection, int listType,
                    const std::vector<std::string>& pathNames, bool isFolder, const IncludedConnections& included,
                    const OrderRequest& order, bool withSubLists, const std::shared_ptr<TrackCollection>& collection,
                    const DatabaseInterruptor& interruptor);
int fetchListTracksWithSubLists(MultipleDatabaseConnectionInterface& connection, int listType,
                                const std::vector<std::string>& pathNames, bool isFolder,
                                const IncludedConnections& included, const OrderRequest& order,
                                const std::shared_ptr<TrackCollection>& collection,
                                const DatabaseInterruptor& interruptor);
// The list alone, in the list's order, without the filter selection.
int fetchListTracksInListOrder(MultipleDatabaseConnectionInterface& connection, int listType,
                               const std::vector<std::string>& pathNames, bool isFolder,
                               const IncludedConnections& included, const std::shared_ptr<TrackCollection>& collection,
                               const DatabaseInterruptor& interruptor);

// A step of the jobs that copy or import lists: the list's tracks in list
// order, bound to the list (which must be held by a std::shared_ptr), with
// failures logged through the library. Writes a line and returns null for
// no collection.
std::shared_ptr<TrackCollection> retrieveCrateTracks(Librarian& librarian, const List& list,
                                                     const IncludedConnections& included,
                                                     std::shared_ptr<TrackCollection> collection,
                                                     const DatabaseInterruptor& interruptor);

// The browser's crate view: the crate on the drives it is known on (every
// drive when none), through the library's crate retrieval; null when the
// list's library is gone. The IfCrate form gives null for any list other
// than a crate.
std::shared_ptr<TrackCollection> fetchCrateIntoCollection(const std::shared_ptr<List>& list, int databaseTypeMask,
                                                          std::shared_ptr<TrackCollection> collection,
                                                          const OrderRequest& order, DatabaseInterruptor& interruptor);
std::shared_ptr<TrackCollection> fetchCrateIntoCollectionIfCrate(const std::shared_ptr<List>& list,
                                                                 int databaseTypeMask,
                                                                 std::shared_ptr<TrackCollection> collection,
                                                                 const OrderRequest& order,
                                                                 DatabaseInterruptor& interruptor);

// The direct children of a list in every taking-part database, once per
// path, bound to their databases. 89 for a row of no attached database.
int queryChildLists(MultipleDatabaseConnectionInterface& connection, const IncludedConnections& included,
                    const List& list, std::vector<std::shared_ptr<List>>& children);
} // namespace librarian
