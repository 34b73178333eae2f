#pragma once

#include <cstdint>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;
class TrackCollection;
class TrackRow;

// Upkeep of Track rows outside the ordinary write path. Nothing here posts
// notifications: the callers write the changed tracks, which does.
namespace track
{
// Takes over the values of a re-read or synchronised `source` into the stored
// `target`: every column whose value differs, marked changed, except the
// identity, path, external-track and album-art links and the status flags
// that belong to this copy (packed, analysed, file type, source). A source
// with the target's own universal id changes nothing.
void updateMetadataFrom(TrackRow& target, int64_t targetUniversalId, const TrackRow& source,
                        int64_t sourceUniversalId);

// Rows without an analysed tempo take the tagged one.
int fillMissingBpmAnalyzed(DatabaseConnectionInterface& connection);

// Deletes the Track rows of these local ids and then the AlbumArt rows no
// track uses any more; the file is vacuumed at its next chance. A failing
// cleanup is returned with the track rows already gone.
int deleteRows(DatabaseConnectionInterface& connection, const std::vector<int64_t>& ids);

// Replaces the collection's ids by the tracks whose packed copies are out of
// date (metadata or performance data changed); the collection stays as it
// was when the query fails or the connection has no database.
int findModifiedTracks(DatabaseConnectionInterface& connection, TrackCollection& collection);
} // namespace track
} // namespace librarian
