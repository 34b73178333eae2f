#include "Librarian/src/Columns/TrackRow.h"

#include "Librarian/src/Database/DatabaseConnection.h"

namespace librarian
{
TrackRow::TrackRow() { trackTable(); }

TrackRow::TrackRow(const TrackRow& other) { *this = other; }

TrackRow& TrackRow::operator=(const TrackRow& other)
{
    if (this == &other)
        return *this;
    auto mine = columns();
    const auto theirs = const_cast<TrackRow&>(other).columns();
    for (size_t i = 0; i < mine.size(); ++i) {
        if (!(theirs[i]->isPrimaryKey() && theirs[i]->unassignedFlag()))
            mine[i]->fromDatabaseValue(theirs[i]->toDatabaseValue());
        mine[i]->setChanged(theirs[i]->isChanged());
    }
    return *this;
}

std::vector<AbstractValue*> TrackRow::columns()
{
    return {&id,       &playOrder,     &length,      &lengthCalculated,
            &bpm,      &year,          &path,        &filename,
            &bitrate,  &bpmAnalyzed,   &trackType,   &isExternalTrack,
            &uuidOfExternalDatabase,   &idTrackInExternalDatabase,
            &idAlbumArt, &fileBytes,   &pdbImportKey, &uri,
            &isBeatGridLocked};
}

int TrackRow::insert(DatabaseConnectionInterface& connection) { return rows::insertRow(connection, columns()); }

int TrackRow::update(DatabaseConnectionInterface& connection)
{
    return rows::updateChangedColumns(connection, columns());
}

int TrackRow::read(DatabaseConnectionInterface& connection, long long trackId)
{
    id.set(trackId);
    return rows::readRow(connection, columns());
}

int insertTracks(DatabaseConnectionInterface& connection, std::vector<TrackRow>& tracks)
{
    // The rows get their ids only once the batch is in: a failed batch leaves
    // them as they were.
    std::vector<TrackRow> written = tracks;
    const bool ownTransaction = !connection.isInTransaction();
    if (ownTransaction)
        if (const int rc = connection.beginTransaction(); rc != result::Ok)
            return rc;
    for (auto& track : written) {
        if (const int rc = track.insert(connection); rc != result::Ok) {
            if (ownTransaction)
                connection.rollbackTransaction();
            return rc;
        }
    }
    if (ownTransaction)
        if (const int rc = connection.commitTransaction(); rc != result::Ok)
            return rc;
    tracks = std::move(written);
    return result::Ok;
}
} // namespace librarian
