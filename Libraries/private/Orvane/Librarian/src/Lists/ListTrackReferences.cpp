#include "Librarian/src/Lists/ListTrackReferences.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackPaths.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Search/TrackSearch.h"

namespace librarian
{
namespace
{
std::shared_ptr<Database> databaseHolding(const Librarian& librarian, int64_t universalTrackId)
{
    for (const auto& device : librarian.devices())
        for (const auto& database : device->getDatabases())
            if (database && database->containsTrack(universalTrackId))
                return database;
    return nullptr;
}

std::string absolutePathOf(const Database& database, const TrackRow& row)
{
    return trackpaths::absolute(database.rootFolder(), row.path.value(),
                                trackpaths::pathsUsedAsStored(database.databaseType(), database.keepsPathsAsStored()));
}
} // namespace

int copyOrUpdateTrackReferenceToDatabase(Librarian& librarian, const std::shared_ptr<Database>& target,
                                         int64_t universalTrackId, long long& localId)
{
    const auto source = databaseHolding(librarian, universalTrackId);
    if (!source)
        return referenceresult::UnknownTrack;
    if (source == target) {
        LoggingObject::warning(librarian) << "creating reference to track of same database (doesn't make sense)!";
        return referenceresult::SameDatabase;
    }
    const auto sourceMeta = source->getMetaDataConnection();
    if (!sourceMeta)
        return referenceresult::NoSourceConnection;
    const auto targetMeta = target ? target->getMetaDataConnection() : nullptr;
    if (!targetMeta)
        return referenceresult::NoTargetConnection;

    TrackRow origin;
    if (const int rc = origin.read(*sourceMeta, source->mappedId(universalTrackId)); rc != result::Ok)
        return rc;
    const std::string targetUuid = target->uuid();
    if (origin.isExternalTrack.value() && !origin.uuidOfExternalDatabase.isNull() &&
        origin.uuidOfExternalDatabase.value() == targetUuid) {
        // A reference back into the target: its own row is the track.
        localId = origin.idTrackInExternalDatabase.value();
        return result::Ok;
    }
    const std::string originUuid = source->uuid();
    const long long originId = origin.id.value();

    std::vector<std::shared_ptr<TrackRow>> existing;
    if (const int rc = track::query(*targetMeta,
                                    {{trackColumnNamed("isExternalTrack"), track::Equal, DatabaseValue(true)},
                                     {trackColumnNamed("uuidOfExternalDatabase"), track::Equal,
                                      DatabaseValue(originUuid)},
                                     {trackColumnNamed("idTrackInExternalDatabase"), track::Equal,
                                      DatabaseValue(originId)}},
                                    0, {}, existing);
        rc != result::Ok)
        return rc;

    TrackRow reference = origin;
    reference.path.set(trackpaths::makeRelative(
        target->rootFolder(), absolutePathOf(*source, origin),
        trackpaths::pathsUsedAsStored(target->databaseType(), target->keepsPathsAsStored())));
    reference.isExternalTrack.set(true);
    reference.uuidOfExternalDatabase.set(originUuid);
    reference.idTrackInExternalDatabase.set(originId);
    // Album art lives in each file's own table.
    reference.idAlbumArt.setNull();
    if (!existing.empty()) {
        reference.id.set(existing.front()->id.value());
        for (AbstractValue* column : reference.columns())
            column->setChanged(column != &reference.id);
        if (const int rc = reference.update(*targetMeta); rc != result::Ok)
            return rc;
        localId = reference.id.value();
        return result::Ok;
    }
    reference.id.unassign();
    if (const int rc = reference.insert(*targetMeta); rc != result::Ok)
        return rc;
    localId = reference.id.value();

    const auto sourcePerformance = source->getPerformanceConnection();
    const auto targetPerformance = target->getPerformanceConnection();
    if (!sourcePerformance || !targetPerformance)
        return referenceresult::NoPerformanceData;
    PerformanceDataRow analysis;
    const int read = analysis.read(*sourcePerformance, originId);
    if (read == result::NoRow)
        return result::Ok;
    if (read != result::Ok)
        return referenceresult::NoPerformanceData;
    PerformanceDataRow copy;
    copy.id.set(localId);
    PerformanceDataRow::assignValues(copy, analysis);
    return copy.writeRow(*targetPerformance);
}
} // namespace librarian
