// Rows of one track in several databases: bringing a track into the librarian
// database of the drive that holds its file (a copy with its performance
// data, every other row that stood for it turned into a reference to the
// copy), and keeping the references up to date when the row is written.
#include "Librarian/Librarian.h"

#include "Librarian/src/Columns/CopiedTrack.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackPaths.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Notifier.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackMaintenance.h"
#include "Librarian/src/Search/TrackSearch.h"

#include <chrono>

namespace librarian
{
namespace
{
constexpr int kNoTrackToMove = 38;
constexpr int kReferencesGone = 12;
constexpr int kNoMoveConnection = 35;

// A track row with the database it was read from.
struct Located
{
    std::shared_ptr<Database> database;
    TrackRow row;

    long long localId() const { return row.id.value(); }
    bool isExternal() const { return row.isExternalTrack.value(); }
    bool inNormalDatabase() const { return database && (database->databaseType() & DATABASE_TYPE_NORMAL); }
    std::string absolutePath() const
    {
        return trackpaths::absolute(
            database->rootFolder(), row.path.value(),
            trackpaths::pathsUsedAsStored(database->databaseType(), database->keepsPathsAsStored()));
    }
    int64_t universalId() const { return database->getUniversalTrackId(localId()); }
};

int readLocated(const std::shared_ptr<Database>& database, long long localId, Located& out)
{
    auto connection = database ? database->getMetaDataConnection() : nullptr;
    if (!connection)
        return kNoMoveConnection;
    out.database = database;
    out.row = TrackRow();
    return out.row.read(*connection, localId);
}

// The track of a database whose stored path names this file; 9 when none.
int findByPath(const std::shared_ptr<Database>& database, const std::string& absolutePath, Located& out)
{
    const int64_t id = database->findTrackIdByPath(absolutePath);
    if (id == -1)
        return result::NoRow;
    return readLocated(database, database->mappedId(id), out);
}

// Copies the track with its performance data into the librarian database of
// its file; `working` becomes the copy. Once inserted the copy stays, even
// when a later write fails.
int copyToLibrarianDatabase(Located& working, const std::shared_ptr<Database>& target, std::string& repointUuid)
{
    const std::shared_ptr<Database> source = working.database;
    auto sourceMeta = source->getMetaDataConnection();
    auto sourcePerformance = source->getPerformanceConnection();
    bool hadCopiedRow = false;
    if (sourceMeta) {
        CopiedTrack criteria;
        criteria.trackId.set(working.localId());
        std::vector<std::shared_ptr<CopiedTrack>> copied;
        const int found = CopiedTrack::findWhere(*sourceMeta, {&criteria.trackId}, true, copied);
        if (found != result::Ok && found != result::NoRow)
            return found;
        hadCopiedRow = !copied.empty();
    }
    if (!sourcePerformance)
        return kNoMoveConnection;
    auto performance = std::make_unique<PerformanceDataRow>();
    if (performance->read(*sourcePerformance, working.localId()) != result::Ok)
        performance = std::make_unique<PerformanceDataRow>();

    // Without a librarian database for the file nothing changes anywhere.
    auto targetMeta = target ? target->getMetaDataConnection() : nullptr;
    auto targetPerformance = target ? target->getPerformanceConnection() : nullptr;
    if (!targetMeta || !targetPerformance)
        return kNoMoveConnection;
    repointUuid = target->uuid();

    const std::string path = working.absolutePath();
    Located copy{target, working.row};
    copy.row.id.unassign();
    copy.row.path.set(trackpaths::makeRelative(
        target->rootFolder(), path,
        trackpaths::pathsUsedAsStored(target->databaseType(), target->keepsPathsAsStored())));
    copy.row.category("dateAdded").set(DatabaseValue(static_cast<long long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count())));
    if (const int inserted = copy.row.insert(*targetMeta); inserted != result::Ok)
        return inserted;
    working = std::move(copy);

    if (source->databaseType() & DATABASE_TYPE_FILESYSTEM)
        return result::Ok;
    performance->id.set(working.localId());
    if (const int written = performance->insert(*targetPerformance); written != result::Ok)
        return written;
    if (!hadCopiedRow)
        return result::Ok;
    CopiedTrack row;
    row.trackId.set(working.localId());
    return row.insert(*targetMeta);
}
} // namespace

std::vector<std::pair<std::shared_ptr<Database>, long long>> Librarian::findReferencesTo(Database& database,
                                                                                          long long localId,
                                                                                          int& rc) const
{
    std::vector<std::pair<std::shared_ptr<Database>, long long>> found;
    rc = result::Ok;
    const std::string uuid = database.uuid();
    if (uuid.empty()) {
        rc = kReferencesGone;
        return found;
    }
    for (const auto& device : devices()) {
        for (const auto& other : device->getDatabases()) {
            if (!other || other.get() == &database)
                continue;
            auto connection = other->getMetaDataConnection();
            if (!connection)
                continue;
            std::vector<std::shared_ptr<TrackRow>> rows;
            const std::vector<track::Condition> conditions = {
                {trackColumnNamed("isExternalTrack"), track::Equal, DatabaseValue(true)},
                {trackColumnNamed("uuidOfExternalDatabase"), track::Equal, DatabaseValue(uuid)},
                {trackColumnNamed("idTrackInExternalDatabase"), track::Equal,
                 DatabaseValue(static_cast<long long>(localId))}};
            if (const int queried = track::query(*connection, conditions, 0, {}, rows); queried != result::Ok) {
                rc = queried;
                return found;
            }
            for (const auto& row : rows)
                found.emplace_back(other, row->id.value());
        }
    }
    return found;
}

void Librarian::updateCopiesInOtherDatabases(Database& database, const TrackRow& row) const
{
    int rc = result::Ok;
    const int64_t sourceId = database.getUniversalTrackId(row.id.value());
    for (const auto& [other, localId] : findReferencesTo(database, row.id.value(), rc)) {
        auto connection = other->getMetaDataConnection();
        TrackRow reference;
        if (!connection || reference.read(*connection, localId) != result::Ok)
            continue;
        track::updateMetadataFrom(reference, other->getUniversalTrackId(localId), row, sourceId);
        reference.update(*connection);
    }
}

int Librarian::moveTrackToLibrarian(int64_t sourceTrackId, TrackRow& destination, int64_t* destinationTrackId)
{
    std::lock_guard<std::mutex> moving(m_moveMutex);

    Located working;
    const auto sourceDatabase = findDatabaseContainingTrack(sourceTrackId);
    if (!sourceDatabase
        || readLocated(sourceDatabase, sourceDatabase->mappedId(sourceTrackId), working) != result::Ok)
        return kNoTrackToMove;

    const auto finish = [&](const Located& track) {
        destination = track.row;
        if (destinationTrackId)
            *destinationTrackId = track.universalId();
    };

    int64_t oldTrackId = -1;
    std::vector<std::pair<std::shared_ptr<Database>, long long>> repoint;

    if (working.isExternal()) {
        Located referenced;
        auto referencedDatabase = getDatabaseByUuid(working.row.uuidOfExternalDatabase.value());
        const bool found = referencedDatabase
            && readLocated(referencedDatabase, working.row.idTrackInExternalDatabase.value(), referenced)
                == result::Ok;
        if (!found) {
            warning(*this) << "Unable to find referenced track for track moving. Using reference of ("
                           << working.absolutePath();
        } else if (!referenced.isExternal() && referenced.inNormalDatabase()) {
            finish(referenced);
            return result::Ok;
        } else {
            working = std::move(referenced);
        }
    }

    std::string repointUuid;
    const std::string path = working.absolutePath();
    const auto librarianDatabase = findNormalDatabaseForPath(path);
    if (librarianDatabase && librarianDatabase != working.database) {
        Located known;
        if (findByPath(librarianDatabase, path, known) == result::Ok) {
            repoint.emplace_back(working.database, working.localId());
            oldTrackId = working.universalId();
            repointUuid = librarianDatabase->uuid();
            working = std::move(known);
        }
    }

    int rc = result::Ok;
    const bool alreadyThere = working.isExternal() || working.inNormalDatabase();
    if (alreadyThere) {
        rc = kNoTrackToMove;
    } else {
        auto referrers = findReferencesTo(*working.database, working.localId(), rc);
        if (rc != result::Ok)
            return rc;
        repoint.insert(repoint.end(), referrers.begin(), referrers.end());
        repoint.emplace_back(working.database, working.localId());
        oldTrackId = working.universalId();

        rc = copyToLibrarianDatabase(working, librarianDatabase, repointUuid);
    }

    if (rc == result::Ok || rc == kNoTrackToMove) {
        for (const auto& [database, localId] : repoint) {
            Located other;
            if (readLocated(database, localId, other) != result::Ok)
                continue;
            other.row.isExternalTrack.set(true);
            other.row.uuidOfExternalDatabase.set(repointUuid);
            other.row.idTrackInExternalDatabase.set(working.localId());
            auto connection = database->getMetaDataConnection();
            if (const int updated = connection ? other.row.update(*connection) : kNoMoveConnection;
                updated != result::Ok) {
                rc = updated;
                break;
            }
        }
    }

    finish(working);
    if (alreadyThere || rc == result::Ok) {
        m_notifier->notify(TrackNotification::MovedToLibrarian{oldTrackId, working.universalId()});
        return result::Ok;
    }
    return rc;
}
} // namespace librarian
