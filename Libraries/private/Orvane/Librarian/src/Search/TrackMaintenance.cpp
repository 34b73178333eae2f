#include "Librarian/src/Search/TrackMaintenance.h"

#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/TrackSearch.h"

#include <algorithm>
#include <string>

namespace librarian::track
{
namespace
{
constexpr int kBpmAnalyzedStatement = 63;
constexpr int kOrphanedAlbumArtStatement = 26;

bool neverCopied(const AbstractValue& column)
{
    static const char* const names[] = {"id",
                                        "path",
                                        "isExternalTrack",
                                        "uuidOfExternalDatabase",
                                        "idTrackInExternalDatabase",
                                        "idAlbumArt",
                                        "drive"};
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* name) { return column.columnName() == name; });
}

bool neverCopied(const CategoryValue& value)
{
    static const int ids[] = {86, 87, 88, 92, 93, 98, 99, 100};
    return std::find(std::begin(ids), std::end(ids), value.column().columnId) != std::end(ids);
}

} // namespace

void updateMetadataFrom(TrackRow& target, int64_t targetUniversalId, const TrackRow& source,
                        int64_t sourceUniversalId)
{
    if (targetUniversalId == sourceUniversalId)
        return;
    TrackRow from = source;
    const auto targetColumns = target.columns();
    const auto sourceColumns = from.columns();
    for (size_t i = 0; i < targetColumns.size() && i < sourceColumns.size(); ++i) {
        AbstractValue& column = *targetColumns[i];
        if (neverCopied(column))
            continue;
        const DatabaseValue value = sourceColumns[i]->toDatabaseValue();
        if (column.toDatabaseValue() == value)
            continue;
        column.fromDatabaseValue(value);
        column.setChanged(true);
    }
    for (size_t i = 0; i < target.categories.size() && i < from.categories.size(); ++i) {
        CategoryValue& value = target.categories[i];
        if (neverCopied(value))
            continue;
        value.takeOver(from.categories[i]);
    }
}

int fillMissingBpmAnalyzed(DatabaseConnectionInterface& connection)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, "bpmAnalyzed", kBpmAnalyzedStatement,
                              "UPDATE Track SET bpmAnalyzed = bpm WHERE bpmAnalyzed IS NULL", statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    return statement->execute();
}

int deleteRows(DatabaseConnectionInterface& connection, const std::vector<int64_t>& ids)
{
    // Ids are numbers of our own, written in decimal.
    std::string list;
    for (int64_t id : ids)
        list += (list.empty() ? "" : ", ") + std::to_string(id);
    std::shared_ptr<StatementInterface> remove;
    if (const int rc = connection.prepare("DELETE FROM Track WHERE id IN (" + list + ")", remove); rc != result::Ok)
        return rc;
    if (!remove)
        return result::NoStatement;
    if (const int rc = remove->execute(); rc != result::Ok)
        return rc;
    connection.markVacuumPending();

    std::shared_ptr<StatementInterface> orphans;
    if (const int rc = cachedOrPrepared(connection, "AlbumArt", kOrphanedAlbumArtStatement,
                              "DELETE FROM AlbumArt WHERE AlbumArt.id IN (SELECT AlbumArt.id FROM AlbumArt LEFT JOIN "
                              "Track ON Track.idAlbumArt=AlbumArt.id WHERE Track.id IS NULL);",
                              orphans);
        rc != result::Ok)
        return rc;
    StatementLock lock(*orphans);
    return orphans->execute();
}

int findModifiedTracks(DatabaseConnectionInterface& connection, TrackCollection& collection)
{
    const std::vector<Condition> conditions = {
        {trackColumnNamed("hasMetadataOfPackedTrackChanged"), Equal, DatabaseValue(true)},
        {trackColumnNamed("hasPerfomanceDataOfPackedTrackChanged"), Equal, DatabaseValue(true)}};
    std::vector<std::shared_ptr<TrackRow>> rows;
    if (const int rc = query(connection, conditions, 1, {}, rows); rc != result::Ok)
        return rc;
    auto database = connection.database();
    if (!database)
        return result::Ok;
    std::vector<int64_t> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows)
        ids.push_back(database->getUniversalTrackId(row->id.value()));
    collection.replaceIds(std::move(ids));
    return result::Ok;
}
} // namespace librarian::track
