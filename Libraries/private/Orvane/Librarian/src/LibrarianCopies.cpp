// Tracks copied from one database into another: the copy with its analysis
// results, the record of where it came from, and the way back to the origin.
#include "Librarian/Librarian.h"

#include "Librarian/src/Columns/CopiedTrack.h"
#include "Librarian/src/Metadata/RowWriter.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackPaths.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListSql.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Notifier.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Track.h"

#include <algorithm>
#include <map>

namespace librarian
{
namespace
{
constexpr int kFileSystemRowsNotRemoved = 30;

std::string absolutePathOfTrack(const Track& track, const TrackRow& row)
{
    const auto database = track.database();
    if (!database)
        return row.path.value();
    return trackpaths::absolute(
        database->rootFolder(), row.path.value(),
        trackpaths::pathsUsedAsStored(database->databaseType(), database->keepsPathsAsStored()));
}

// One track on its way into a target database.
struct PendingCopy
{
    TrackRow row;
    std::string absolutePath;
    std::shared_ptr<PerformanceDataRow> performance;
    std::string sourceUuid;
    long long sourceId = -1;
};
} // namespace

std::shared_ptr<PerformanceDataRow> Librarian::getOrCreatePerformanceData(int64_t trackId) const
{
    if (auto stored = getPerformanceData(trackId))
        return stored;
    for (const auto& device : devices()) {
        for (const auto& database : device->getDatabases()) {
            if (!database || !database->containsTrack(trackId))
                continue;
            auto row = std::make_shared<PerformanceDataRow>();
            row->id.set(database->mappedId(trackId));
            return row;
        }
    }
    return nullptr;
}

void Librarian::notifyCollectionChanged() { m_notifier->notify(CollectionNotification::Changed{}); }

int Librarian::rememberCopiedTracks(const std::vector<std::shared_ptr<Track>>& tracks, bool remember, int databaseType,
                                    DatabaseInterruptor& interruptor, bool prepared, std::vector<int64_t>* copiedIds)
{
    std::map<std::shared_ptr<Database>, std::vector<PendingCopy>> groups;
    std::vector<std::string> copiedPaths;
    for (const auto& track : tracks) {
        if (!track)
            continue;
        PendingCopy copy;
        copy.row = track->row();
        copy.absolutePath = absolutePathOfTrack(*track, copy.row);
        const auto device = getDeviceForPath(copy.absolutePath);
        const auto target = device ? device->databaseWithFlags(databaseType) : nullptr;
        const auto source = track->database();
        // A track already in the target would only be doubled.
        if (!target || target == source)
            continue;
        copy.row.path.set(trackpaths::makeRelative(
            target->rootFolder(), copy.absolutePath,
            trackpaths::pathsUsedAsStored(target->databaseType(), target->keepsPathsAsStored())));
        if (source && track->getId() != -1)
            copy.performance = source->getPerformanceData(track->getId());
        if (remember) {
            copy.sourceUuid = source ? source->uuid() : std::string();
            copy.sourceId = copy.row.id.isNull() ? -1 : copy.row.id.value();
        }
        groups[target].push_back(std::move(copy));
    }

    int rc = result::Ok;
    std::vector<std::shared_ptr<Database>> targets;
    for (auto& [target, copies] : groups) {
        std::vector<Database::CopiedTrackEntry> entries;
        entries.reserve(copies.size());
        for (auto& copy : copies)
            entries.push_back({&copy.row, copy.performance.get(), -1});
        if (const int inserted = target->insertCopiedTracks(entries, interruptor, prepared); inserted != result::Ok) {
            rc = inserted;
            continue;
        }
        notifyCollectionChanged();
        targets.push_back(target);
        for (size_t i = 0; i < copies.size(); ++i) {
            copiedPaths.push_back(copies[i].absolutePath);
            if (copiedIds)
                copiedIds->push_back(entries[i].copiedTrackId);
        }
        if (!remember)
            continue;
        const auto connection = target->getMetaDataConnection();
        if (!connection)
            continue;
        std::vector<std::shared_ptr<CopiedTrack>> origins;
        for (const auto& copy : copies) {
            auto origin = std::make_shared<CopiedTrack>();
            origin->trackId.set(copy.row.id.value());
            origin->uuidOfSourceDatabase.set(copy.sourceUuid);
            origin->idOfTrackInSourceDatabase.set(copy.sourceId);
            origins.push_back(std::move(origin));
        }
        if (const int written = rows::writeRowsInBatches(*connection, origins.begin(), origins.end()); written != result::Ok) {
            warning(*this) << "Failure while remembering copied tracks. Error code: " << written;
            rc = written;
        }
    }

    if (rc == result::Ok && !(databaseType & DATABASE_TYPE_FILESYSTEM)) {
        // The file-system rows stood in for files that now have a track of
        // their own.
        for (const auto& device : devices()) {
            const auto fileSystem = device->databaseWithFlags(DATABASE_TYPE_FILESYSTEM);
            if (!fileSystem)
                continue;
            std::vector<int64_t> ids;
            for (const auto& path : copiedPaths)
                if (const int64_t id = fileSystem->findTrackIdByPath(path); id != -1)
                    ids.push_back(id);
            if (!ids.empty() && !fileSystem->deleteTracks(ids))
                rc = kFileSystemRowsNotRemoved;
        }
    }

    notifyCollectionChanged();
    for (const auto& target : targets) {
        const auto connection = target->getMetaDataConnection();
        postTrackCountChanged({}, LIST_TYPE_CRATE, connection ? listsql::deferralKey(*connection) : 0, false);
    }
    return rc;
}

int Librarian::copyTracks(const std::shared_ptr<TrackCollection>& tracks, bool remember, int databaseType,
                          DatabaseInterruptor& interruptor, bool prepared)
{
    std::vector<std::shared_ptr<Track>> found;
    if (tracks)
        for (const int64_t id : tracks->trackIds())
            if (auto track = getTrack(id))
                found.push_back(std::move(track));
    return rememberCopiedTracks(found, remember, databaseType, interruptor, prepared);
}

std::shared_ptr<Track> Librarian::getCopiedTrackOrigin(const Track& track, DatabaseConnectionInterface& connection) const
{
    const TrackRow row = track.row();
    if (row.id.isNull())
        return nullptr;
    CopiedTrack criteria;
    criteria.trackId.set(row.id.value());
    std::vector<std::shared_ptr<CopiedTrack>> found;
    if (CopiedTrack::findWhere(connection, {&criteria.trackId}, true, found) != result::Ok || found.empty())
        return nullptr;
    const CopiedTrack& origin = *found.front();
    // The row comes from a file: a missing or impossible origin is no origin.
    if (origin.uuidOfSourceDatabase.isNull() || origin.uuidOfSourceDatabase.value().empty()
        || origin.idOfTrackInSourceDatabase.isNull() || origin.idOfTrackInSourceDatabase.value() < 0)
        return nullptr;
    const auto database = getDatabaseByUuid(origin.uuidOfSourceDatabase.value());
    if (!database)
        return nullptr;
    return getTrack(database->getUniversalTrackId(origin.idOfTrackInSourceDatabase.value()));
}
} // namespace librarian
