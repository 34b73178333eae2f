#pragma once
// Taking tracks out of a crate or a playlist of the library, without
// deleting them from the library: the work of the browser's removal jobs.
//
// A crate and every crate below it lose the tracks on every drive whose
// database holds them. The crates are found by the exact beginning of their
// stored path ("House;" finds "House;" and "House;Deep;"), never by a LIKE
// pattern: a crate named "A_B" or "100%" would otherwise match "AxB" or
// "100 BPM", and "house" would match "House", taking tracks out of crates
// the user never touched.
//
// Threads: a job thread; they touch only what they are given.
#include <cstdint>
#include <string>
#include <vector>

namespace librarian
{
class Librarian;
class List;
} // namespace librarian

namespace trackremoval
{
// The statement for one database: parameter 1 the crate's path text (each
// name followed by ";"), parameter 2 its list type; the row ids are the
// database's own track ids.
std::string crateRemovalStatement(const std::vector<long long>& rowIds);

// Removes the tracks (universal ids) from the crate at `names` of that list
// type and every crate below it, in each database of the library's drives
// whose type shares a bit with `databaseKind` (0: every database). The first
// failing statement ends the work (statements already run stay done) and
// gives its code; otherwise the library hears that the crate changed and
// the result is 0.
int removeFromCrate(librarian::Librarian& library, const std::vector<std::string>& names, int listType,
                    int databaseKind, const std::vector<int64_t>& trackIds);

// One shown row of a playlist: the track it shows and how many rows of the
// same track stand before it. A track may stand in a playlist more than
// once, and only the chosen row may go.
struct PlaylistRow
{
    int64_t trackId = -1;
    int occurrence = 0;
};

// The shown rows as PlaylistRows; a row outside the ids gives track -1.
std::vector<PlaylistRow> playlistRows(const std::vector<int64_t>& shownTrackIds, const std::vector<int>& rows);

// Removes the entries the rows stand for from the playlist (the n-th row of
// a track is that track's n-th entry in the list's order), numbers the rest
// 1, 2, ... and tells the library of the new count. A row that matches no
// entry removes nothing.
int removeFromPlaylist(librarian::Librarian& library, librarian::List& list, const std::vector<PlaylistRow>& rows);
} // namespace trackremoval
