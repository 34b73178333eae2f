// The old per-kind list tables live on as views over List, ListHierarchy and
// ListTrackList; these builders make the views and the triggers that let old
// readers and writers keep using them. Every object is created IF NOT EXISTS,
// so running a builder again changes nothing. Each returns the code of the
// first statement that fails and builds nothing after it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// Playlist, Historylist, Preparelist (id, title) and, with `includeCrate`,
// Crate (id, title, path).
int createListViews(DatabaseConnectionInterface& connection, bool includeCrate = true);
// CrateHierarchy (crateId, crateIdChild): the ListHierarchy pairs of two crates.
int createCrateHierarchyView(DatabaseConnectionInterface& connection);
// Its INSTEAD OF DELETE trigger, then its INSTEAD OF INSERT trigger.
int createCrateHierarchyTriggers(DatabaseConnectionInterface& connection);
// The INSTEAD OF INSERT triggers of Playlist, Historylist and Preparelist,
// then of Crate when `withCrate`, then the List order trigger when `withOrder`.
int createListViewInsertTriggers(bool withCrate, bool withOrder, DatabaseConnectionInterface& connection);
// The bodies older schemas had: without `ordering` (1.10.0), and without
// `ordering` and `trackCount` for the playlist view alone (1.8.0).
int createListViewInsertTriggers_1_10_0(DatabaseConnectionInterface& connection);
int createPlaylistInsertTrigger_1_8_0(DatabaseConnectionInterface& connection);
// The 1.8.0 bodies of the three list views, and of Crate with `withCrate`.
int createListViewInsertTriggers_1_8_0(bool withCrate, DatabaseConnectionInterface& connection);
// A List row inserted without `ordering` gets one more than the largest of all lists.
int createListOrderTrigger(DatabaseConnectionInterface& connection);
// A List row inserted without `trackCount` gets 0.
int createListTrackCountTrigger(DatabaseConnectionInterface& connection);
// Every list's trackCount becomes the number of its entries.
int recountListTrackCounts(DatabaseConnectionInterface& connection);

// The INSTEAD OF DELETE trigger of an entry view over `table`: deleting a
// view row deletes the rows of `table` of that type whose columns equal the
// old row's. `columns` pairs a view column with its table column. Names and
// the type are written into the text as they are: they are the program's own.
int createInsteadOfDeleteTrigger(const std::string& table, const std::string& view, const std::string& typeColumn,
                                 int typeValue, const std::vector<std::pair<std::string, std::string>>& columns,
                                 DatabaseConnectionInterface& connection);

// Every view and trigger above as a new metadata file has them.
int createListCompatibilityObjects(DatabaseConnectionInterface& connection);
} // namespace librarian
