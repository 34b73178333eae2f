#pragma once

#include <cstdint>
#include <memory>

namespace librarian
{
class Database;
class Librarian;

namespace referenceresult
{
// The track already belongs to the target database.
inline constexpr int SameDatabase = 53;
inline constexpr int NoTargetConnection = 46;
inline constexpr int NoSourceConnection = 12;
inline constexpr int NoPerformanceData = 35;
// No database of the librarian holds the track.
inline constexpr int UnknownTrack = 103;
} // namespace referenceresult

// Makes `target` hold a reference row for a track of another database (its
// columns, with the origin's UUID and id, and a copy of its analysis), or
// refreshes the one it has, and gives the reference's local id. A track that
// is itself a reference to a row of `target` gives that row. Once inserted
// the reference stays, even when copying the analysis fails.
int copyOrUpdateTrackReferenceToDatabase(Librarian& librarian, const std::shared_ptr<Database>& target,
                                         int64_t universalTrackId, long long& localId);
} // namespace librarian
