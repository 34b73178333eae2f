#pragma once

#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database/DatabaseValue.h"
#include "Librarian/src/Search/TrackCollection.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace librarian {
class Database;
class Track;

// The values a track sorts by under an ordering, one per sort key in the
// key's order, each with the key's direction: what places a changed track
// among the tracks of an ordered collection. The values are copies, taken
// under the track's lock, so they stay valid while the track changes.
//
// Columns the row does not hold (a category never read, a play order with no
// list) give NULL, as the search sorts them; unknown selectors give the id.
// The drive key gives the name searches order drives by.
using OrderValues = std::vector<std::pair<DatabaseValue, int>>;
OrderValues orderValuesOfTrack(const Track& track, const OrderRequest& order);
// The row is taken by value: reading its columns needs a row of its own.
OrderValues orderValuesOfRow(TrackRow row, const std::shared_ptr<Database>& database,
                             const OrderRequest& order);
} // namespace librarian
