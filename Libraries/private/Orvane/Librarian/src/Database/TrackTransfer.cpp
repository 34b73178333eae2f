// Tracks moving between the library databases of the drives, and leaving the
// library with everything that names them.
#include "Librarian/src/Database/TrackTransfer.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackPaths.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Notifier.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Track.h"

#include <algorithm>
#include <functional>

namespace librarian
{
namespace
{
constexpr int kNoSuchDatabase = 22;
constexpr size_t kIdsPerStatement = 500;

// Schema names of the files a move attaches to the source's connection.
const char* const kTargetSchema = "moveTarget";
const char* const kSourcePerformanceSchema = "moveSourcePerformance";
const char* const kTargetPerformanceSchema = "moveTargetPerformance";

int runSql(DatabaseConnectionInterface& connection, const std::string& sql, const std::vector<DatabaseValue>& values)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    return statement->executeWithValues(values);
}

// Binds values[i] to ?(i+1) for the numbered parameters the text names, up
// to the highest one: SQLite refuses values past it.
int runNumbered(DatabaseConnectionInterface& connection, const std::string& sql, const std::vector<DatabaseValue>& values)
{
    size_t used = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (sql.find("?" + std::to_string(i + 1)) != std::string::npos)
            used = i + 1;
    return runSql(connection, sql, std::vector<DatabaseValue>(values.begin(), values.begin() + used));
}

int readInt64(DatabaseConnectionInterface& connection, const std::string& sql, const std::vector<DatabaseValue>& values,
              long long& out)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues(values); rc != result::Ok)
        return rc;
    if (const int rc = statement->executeForNextResult(); rc != result::Ok)
        return rc;
    return statement->getInt64(0, out);
}

// The columns of a table other than `id`, comma-separated.
int columnsBesideId(DatabaseConnectionInterface& connection, const std::string& schema, const std::string& table,
                    std::string& out)
{
    out.clear();
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare("PRAGMA " + schema + ".table_info(" + table + ")", statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    int rc = result::Ok;
    while ((rc = statement->executeForNextResult()) == result::Ok) {
        std::string name;
        if (const int read = statement->getString(1, name); read != result::Ok)
            return read;
        if (name != "id")
            out += (out.empty() ? "[" : ", [") + name + "]";
    }
    return rc == result::NoRow ? result::Ok : rc;
}

// Detaches what it attached, also on every early return.
class AttachedFiles
{
public:
    explicit AttachedFiles(DatabaseConnectionInterface& connection)
        : m_connection(connection)
    {
    }
    ~AttachedFiles()
    {
        for (auto it = m_names.rbegin(); it != m_names.rend(); ++it)
            m_connection.executeSql("DETACH DATABASE " + *it, {});
    }
    AttachedFiles(const AttachedFiles&) = delete;
    AttachedFiles& operator=(const AttachedFiles&) = delete;

    int attach(const std::string& path, const std::string& name)
    {
        if (const int rc = m_connection.executeSql("ATTACH DATABASE ? AS " + name, {DatabaseValue(path)});
            rc != result::Ok)
            return rc;
        m_names.push_back(name);
        // A rollback journal in every file: the commit then spans all of them.
        return m_connection.executeSql("PRAGMA " + name + ".journal_mode = PERSIST", {});
    }

private:
    DatabaseConnectionInterface& m_connection;
    std::vector<std::string> m_names;
};

std::string placeholders(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += i == 0 ? "?" : ", ?";
    return text;
}
} // namespace

int moveTracksToDatabase(Database& source, Database& target, const std::vector<long long>& localIds,
                         std::vector<long long>* moved)
{
    if (&source == &target)
        return result::Ok;
    const auto connection = source.getMetaDataConnection();
    const auto sourcePerformance = source.getPerformanceConnection();
    const auto targetMetaData = target.getMetaDataConnection();
    const auto targetPerformance = target.getPerformanceConnection();
    if (!connection || !sourcePerformance || !targetMetaData || !targetPerformance)
        return result::NotOpen;
    const std::string sourceUuid = source.uuid();
    const std::string targetUuid = target.uuid();
    if (sourceUuid.empty() || targetUuid.empty())
        return kNoSuchDatabase;

    AttachedFiles files(*connection);
    for (const auto& [path, name] :
         {std::pair{targetMetaData->databasePath(), kTargetSchema},
          std::pair{sourcePerformance->databasePath(), kSourcePerformanceSchema},
          std::pair{targetPerformance->databasePath(), kTargetPerformanceSchema}})
        if (const int rc = files.attach(path, name); rc != result::Ok)
            return rc;
    std::string trackColumns;
    std::string performanceColumns;
    if (const int rc = columnsBesideId(*connection, "main", "Track", trackColumns); rc != result::Ok)
        return rc;
    if (const int rc = columnsBesideId(*connection, kSourcePerformanceSchema, "PerformanceData", performanceColumns);
        rc != result::Ok)
        return rc;
    const std::string T = std::string(kTargetSchema) + ".";
    const std::string SP = std::string(kSourcePerformanceSchema) + ".";
    const std::string TP = std::string(kTargetPerformanceSchema) + ".";

    std::vector<long long> newIds;
    {
        Database::Transaction transaction(connection);
        for (const long long local : localIds) {
            // A reference row points elsewhere already; only real rows move.
            long long real = 0;
            const int found = readInt64(*connection,
                                        "SELECT COUNT(*) FROM main.Track WHERE id = ? AND IFNULL(isExternalTrack, 0) = 0",
                                        {DatabaseValue(local)}, real);
            if (found != result::Ok)
                return found;
            if (real == 0)
                continue;
            // Paths are kept relative to the drive of the library: the
            // target's row names the same file from the target's drive.
            TrackRow row;
            if (const int rc = row.read(*connection, local); rc != result::Ok)
                return rc;
            std::string stored = row.path.value();
            if (!stored.empty()) {
                const std::string file = trackpaths::absolute(
                    source.rootFolder(), stored,
                    trackpaths::pathsUsedAsStored(source.databaseType(), source.keepsPathsAsStored()));
                stored = trackpaths::makeRelative(
                    target.rootFolder(), file,
                    trackpaths::pathsUsedAsStored(target.databaseType(), target.keepsPathsAsStored()));
            }
            // A path is held once per database. The target's reference to
            // this file (left by an earlier move the other way) becomes the
            // track again; a track of its own there ends the move.
            long long copy = 0;
            long long external = 0;
            {
                std::shared_ptr<StatementInterface> statement;
                if (const int rc = connection->prepare(
                        "SELECT id, IFNULL(isExternalTrack, 0) FROM " + T + "Track WHERE path = ?", statement);
                    rc != result::Ok)
                    return rc;
                StatementLock lock(*statement);
                if (const int rc = statement->bindValues({DatabaseValue(stored)}); rc != result::Ok)
                    return rc;
                const int rc = statement->executeForNextResult();
                if (rc == result::Ok) {
                    statement->getInt64(0, copy);
                    statement->getInt64(1, external);
                } else if (rc != result::NoRow) {
                    return rc;
                }
            }
            if (copy != 0 && external == 0)
                return result::ConstraintViolated;
            // The row as it is, but for its path.
            std::string selected = trackColumns;
            if (const auto at = selected.find("[path]"); at != std::string::npos)
                selected.replace(at, 6, "?3");
            const std::vector<DatabaseValue> rowValues{DatabaseValue(local), DatabaseValue(copy),
                                                       DatabaseValue(stored)};
            if (copy != 0) {
                for (const std::string& sql :
                     {"UPDATE " + T + "Track SET (" + trackColumns + ") = (SELECT " + selected +
                          " FROM main.Track WHERE id = ?1) WHERE id = ?2",
                      "DELETE FROM " + T + "MetaData WHERE id = ?2", "DELETE FROM " + T + "MetaDataInteger WHERE id = ?2",
                      "DELETE FROM " + TP + "PerformanceData WHERE id = ?2"})
                    if (const int rc = runNumbered(*connection, sql, rowValues); rc != result::Ok)
                        return rc;
            } else {
                if (const int rc = runNumbered(*connection,
                                          "INSERT INTO " + T + "Track (" + trackColumns + ") SELECT " + selected +
                                              " FROM main.Track WHERE id = ?1",
                                          rowValues);
                    rc != result::Ok)
                    return rc;
                copy = connection->lastInsertRowId();
            }
            const std::vector<std::string> steps = {
                // The art goes along unless the target holds the same picture.
                "INSERT INTO " + T +
                    "AlbumArt (hash, albumArt) SELECT a.hash, a.albumArt FROM main.AlbumArt a INNER JOIN main.Track t "
                    "ON t.idAlbumArt = a.id WHERE t.id = ?1 AND NOT EXISTS (SELECT 1 FROM " +
                    T + "AlbumArt b WHERE b.hash IS a.hash AND b.albumArt IS a.albumArt)",
                "UPDATE " + T + "Track SET idAlbumArt = (SELECT b.id FROM " + T +
                    "AlbumArt b INNER JOIN main.AlbumArt a ON b.hash IS a.hash AND b.albumArt IS a.albumArt INNER "
                    "JOIN main.Track t ON t.idAlbumArt = a.id WHERE t.id = ?1 ORDER BY b.id LIMIT 1) WHERE id = ?2",
                "INSERT INTO " + T + "MetaData (id, type, text) SELECT ?2, type, text FROM main.MetaData WHERE id = ?1",
                "INSERT INTO " + T +
                    "MetaDataInteger (id, type, value) SELECT ?2, type, value FROM main.MetaDataInteger WHERE id = ?1",
                "INSERT INTO " + TP + "PerformanceData (id, " + performanceColumns + ") SELECT ?2, " +
                    performanceColumns + " FROM " + SP + "PerformanceData WHERE id = ?1",
                "DELETE FROM " + SP + "PerformanceData WHERE id = ?1",
                // Crate entries of either drive follow the track.
                "UPDATE main.CraylistEntities SET trackId = ?2, databaseUuid = ?4 WHERE databaseUuid = ?3 AND "
                "trackId = ?1",
                "UPDATE " + T +
                    "CraylistEntities SET trackId = ?2, databaseUuid = ?4 WHERE databaseUuid = ?3 AND trackId = ?1",
                // The source's own lists keep their entries through a
                // reference to the moved track.
                "UPDATE main.Track SET isExternalTrack = 1, uuidOfExternalDatabase = ?4, idTrackInExternalDatabase "
                "= ?2 WHERE id = ?1",
            };
            const std::vector<DatabaseValue> values{DatabaseValue(local), DatabaseValue(copy),
                                                    DatabaseValue(sourceUuid), DatabaseValue(targetUuid)};
            for (const auto& step : steps)
                if (const int rc = runNumbered(*connection, step, values); rc != result::Ok)
                    return rc;
            newIds.push_back(copy);
        }
        transaction.commit();
    }
    connection->markVacuumPending();
    if (moved)
        *moved = newIds;
    return result::Ok;
}

int findExternalReferences(DatabaseConnectionInterface& connection, const std::string& databaseUuid,
                           long long trackId, std::vector<int64_t>& out)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare("SELECT id FROM Track WHERE isExternalTrack = 1 AND "
                                          "idTrackInExternalDatabase = ? AND uuidOfExternalDatabase = ?",
                                          statement);
        rc != result::Ok)
        return rc;
    std::vector<long long> locals;
    {
        StatementLock lock(*statement);
        if (const int rc = statement->bindValues({DatabaseValue(trackId), DatabaseValue(databaseUuid)});
            rc != result::Ok)
            return rc;
        int rc = result::Ok;
        while ((rc = statement->executeForNextResult()) == result::Ok) {
            long long id = 0;
            if (const int read = statement->getInt64(0, id); read != result::Ok)
                return read;
            locals.push_back(id);
        }
        if (rc != result::NoRow)
            return rc;
    }
    if (const auto database = connection.database())
        for (const long long local : locals)
            out.push_back(database->getUniversalTrackId(local));
    return result::Ok;
}

int findTracksWithoutAlbumArt(DatabaseConnectionInterface& connection, std::vector<long long>& out)
{
    if (!connection.database())
        return kNoSuchDatabase;
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare("SELECT id FROM Track WHERE idAlbumArt = ?", statement); rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues({DatabaseValue(1LL)}); rc != result::Ok)
        return rc;
    int rc = result::Ok;
    std::vector<long long> found;
    while ((rc = statement->executeForNextResult()) == result::Ok) {
        long long id = 0;
        if (const int read = statement->getInt64(0, id); read != result::Ok)
            return read;
        found.push_back(id);
    }
    if (rc != result::NoRow)
        return rc;
    out.insert(out.end(), found.begin(), found.end());
    return result::Ok;
}

int deleteAllTracks(DatabaseConnectionInterface& connection)
{
    if (const int rc = runSql(connection, "DELETE FROM Track", {}); rc != result::Ok)
        return rc;
    connection.markVacuumPending();
    return result::Ok;
}

int createStatementToFindAllTracksImported(DatabaseConnectionInterface& connection, int importKey,
                                           std::shared_ptr<StatementInterface>& statement)
{
    std::shared_ptr<StatementInterface> prepared;
    if (const int rc = connection.prepare("SELECT id FROM Track WHERE pdbImportKey != ? AND pdbImportKey != ?",
                                          prepared);
        rc != result::Ok)
        return rc;
    if (const int rc = prepared->bindValues({DatabaseValue(importKey), DatabaseValue(0)}); rc != result::Ok)
        return rc;
    statement = std::move(prepared);
    return result::Ok;
}

int removeCrateEntriesOfTracks(DatabaseConnectionInterface& connection, const std::string& databaseUuid,
                               const std::vector<long long>& trackIds)
{
    for (size_t begin = 0; begin < trackIds.size(); begin += kIdsPerStatement) {
        const size_t end = std::min(trackIds.size(), begin + kIdsPerStatement);
        std::vector<DatabaseValue> values{DatabaseValue(databaseUuid)};
        for (size_t i = begin; i < end; ++i)
            values.emplace_back(trackIds[i]);
        if (const int rc = runSql(connection,
                                  "DELETE FROM CraylistEntities WHERE databaseUuid = ? AND trackId IN (" +
                                      placeholders(end - begin) + ")",
                                  values);
            rc != result::Ok)
            return rc;
    }
    return result::Ok;
}

bool Librarian::removeTracks(const std::vector<int64_t>& universalTrackIds)
{
    std::vector<int64_t> work = universalTrackIds;
    const auto addOnce = [&](int64_t id) {
        if (std::find(work.begin(), work.end(), id) == work.end())
            work.push_back(id);
    };
    for (const int64_t id : universalTrackIds) {
        const auto database = findDatabaseContainingTrack(id);
        if (!database)
            continue;
        const auto connection = database->getMetaDataConnection();
        TrackRow row;
        if (!connection || row.read(*connection, database->mappedId(id)) != result::Ok)
            continue;
        if (row.isExternalTrack.value()) {
            // A reference goes with the track it points at, unless it lives in
            // a database whose references stand alone.
            if ((database->databaseType() & 4) != 0 || row.uuidOfExternalDatabase.isNull())
                continue;
            if (const auto origin = getDatabaseByUuid(row.uuidOfExternalDatabase.value()))
                addOnce(origin->getUniversalTrackId(row.idTrackInExternalDatabase.value()));
            continue;
        }
        const std::string uuid = database->uuid();
        for (const auto& device : devices())
            for (const auto& other : device->getDatabases())
                if (other && other != database)
                    if (const auto otherConnection = other->getMetaDataConnection()) {
                        std::vector<int64_t> references;
                        if (findExternalReferences(*otherConnection, uuid, row.id.value(), references) == result::Ok)
                            for (const int64_t reference : references)
                                addOnce(reference);
                    }
    }
    // Crate entries name tracks by database and local id, in the crate
    // tables of every drive: they are found while the ids still map.
    std::vector<std::pair<std::string, std::vector<long long>>> named;
    for (const auto& device : devices())
        for (const auto& database : device->getDatabases()) {
            if (!database)
                continue;
            std::vector<long long> locals;
            for (const int64_t id : work)
                if (database->containsTrack(id))
                    locals.push_back(database->mappedId(id));
            if (!locals.empty())
                named.emplace_back(database->uuid(), std::move(locals));
        }
    bool ok = true;
    for (const auto& device : devices())
        for (const auto& database : device->getDatabases()) {
            if (!database)
                continue;
            ok = database->deleteTracks(work) && ok;
            if (const auto connection = database->getMetaDataConnection())
                for (const auto& [uuid, locals] : named)
                    ok = removeCrateEntriesOfTracks(*connection, uuid, locals) == result::Ok && ok;
        }
    if (ok && !work.empty()) {
        notifyCollectionChanged();
        m_notifier->notify(TrackNotification::Removed{work});
    }
    return ok;
}
} // namespace librarian
