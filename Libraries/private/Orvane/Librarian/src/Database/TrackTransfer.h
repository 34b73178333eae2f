#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class Database;
class DatabaseConnectionInterface;
class StatementInterface;

// Moves tracks (local ids of `source`) into `target`: the track row with its
// metadata and album art, its performance data, and every crate entry of
// either database that names it. The source keeps a reference row in its
// place, so that its own lists keep their entries. All four files change in
// one transaction: a stop at any point leaves the move whole or absent.
// References and ids the source does not hold are left out. `moved`
// receives the new local ids in the target, in order.
int moveTracksToDatabase(Database& source, Database& target, const std::vector<long long>& localIds,
                         std::vector<long long>* moved = nullptr);

// The universal ids of the reference rows of the connection's database that
// point at track `trackId` of database `databaseUuid`, appended to `out`.
int findExternalReferences(DatabaseConnectionInterface& connection, const std::string& databaseUuid,
                           long long trackId, std::vector<int64_t>& out);

// The local ids of the tracks whose album art is the placeholder row 1.
int findTracksWithoutAlbumArt(DatabaseConnectionInterface& connection, std::vector<long long>& out);

// DELETE FROM Track.
int deleteAllTracks(DatabaseConnectionInterface& connection);

// The tracks an earlier import run stored (a non-zero key) that the current
// run (`importKey`) did not touch. The caller steps through the statement
// under the lock it hands out.
int createStatementToFindAllTracksImported(DatabaseConnectionInterface& connection, int importKey,
                                           std::shared_ptr<StatementInterface>& statement);

// Deletes the crate entries of the given tracks of database `databaseUuid`
// from every list of the connection's database: the lists that inherited
// them lose them too, so every count stays whole.
int removeCrateEntriesOfTracks(DatabaseConnectionInterface& connection, const std::string& databaseUuid,
                               const std::vector<long long>& trackIds);
} // namespace librarian
