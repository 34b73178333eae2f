// Steps 1.0.0 -> 1.1.0 and 1.1.0 -> 1.2.0: the analysis blobs of every track
// with a path are rewritten, one row at a time, into the player's forms.
#include "Librarian/src/Database/Migration/MigrationSteps.h"
#include "Librarian/src/Database/Migration/PerformanceDataFormats.h"
#include "Librarian/src/Database/Migration/StepSql.h"
#include "Librarian/src/ResultCodes.h"

#include <functional>
#include <optional>

namespace librarian
{
namespace
{
constexpr int kTracksWithPathStatement = 96;

// The three blobs of one PerformanceData row; an empty optional is NULL. The
// old tables lack today's flag columns, so the row class cannot read them.
struct Blobs
{
    std::optional<QByteArray> beatData;
    std::optional<QByteArray> quickCues;
    std::optional<QByteArray> loops;
};

std::optional<QByteArray> blobAt(StatementInterface& statement, int column, int& rc)
{
    DatabaseValue value;
    rc = statement.getValue(DatabaseValueType::Blob, column, value);
    const BlobData* blob = std::get_if<BlobData>(&value);
    if (!blob)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(blob->data()), static_cast<int>(blob->size()));
}

DatabaseValue toValue(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return NullValue();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->constData());
    return BlobData(data, data + bytes->size());
}

// Reads the blobs of a track; 9 when it has no row.
int readBlobs(DatabaseConnectionInterface& performance, long long id, Blobs& blobs)
{
    return stepsql::forFirstRow(performance, "SELECT beatData, quickCues, loops FROM PerformanceData WHERE id = ?",
                                {id}, [&](StatementInterface& statement) {
                                    int rc = result::Ok;
                                    blobs.beatData = blobAt(statement, 0, rc);
                                    if (rc == result::Ok)
                                        blobs.quickCues = blobAt(statement, 1, rc);
                                    if (rc == result::Ok)
                                        blobs.loops = blobAt(statement, 2, rc);
                                    return rc;
                                });
}

// Runs `convert` over the blobs of every track with a path and stores the
// rows it changed; a track without a row is passed over. Every track counts
// for progress. Any failure ends the phase, so that the step rolls back
// rather than leave some tracks unconverted under the new version.
int convertEveryTrack(Database& database, DatabaseInterruptor& interruptor, DatabaseMigrationManagerSqlite& manager,
                      const std::function<bool(Blobs&)>& convert)
{
    const auto metaData = InterruptableConnection::bindInterruptor(database.getMetaDataConnection(), interruptor);
    if (!metaData)
        return result::Ok;
    std::vector<long long> ids;
    if (const int rc = stepsql::collectInt64s(*metaData, "Track", kTracksWithPathStatement,
                                              "SELECT id FROM Track WHERE path NOT NULL ", ids);
        rc != result::Ok)
        return rc;
    if (ids.empty())
        return result::Ok;
    const auto performance =
        InterruptableConnection::bindInterruptor(database.getPerformanceConnection(), interruptor);
    if (!performance)
        return result::Ok;
    const float fraction = 1.0f / static_cast<float>(ids.size());
    for (const long long id : ids) {
        Blobs blobs;
        const int read = readBlobs(*performance, id, blobs);
        if (read != result::Ok && read != result::NoRow)
            return read;
        if (read == result::Ok && convert(blobs)) {
            if (const int rc = performance->executeSql(
                    "UPDATE PerformanceData SET beatData = ?, quickCues = ?, loops = ? WHERE id = ?",
                    {toValue(blobs.beatData), toValue(blobs.quickCues), toValue(blobs.loops), id});
                rc != result::Ok)
                return rc;
        }
        manager.advanceMigrateDataProgress(fraction);
    }
    return result::Ok;
}

int requireBothConnections(Database& database)
{
    const bool metaData = database.getMetaDataConnection() != nullptr;
    if (!database.getPerformanceConnection())
        return migrationresult::NoPerformanceConnectionEarly;
    return metaData ? result::Ok : migrationresult::NoMetadataConnectionEarly;
}
} // namespace

int DatabaseMigration1_0_0_to_1_1_0::migrate(Database* database, DatabaseInterruptor&, DatabaseMigrationManagerSqlite*)
{
    return requireBothConnections(*database);
}

int DatabaseMigration1_0_0_to_1_1_0::migrateData(Database* database, DatabaseInterruptor& interruptor,
                                                 DatabaseMigrationManagerSqlite* manager)
{
    // Loops in sample frames would be read as beats a second time.
    if (performanceFileDone(*database))
        return result::Ok;
    return convertEveryTrack(*database, interruptor, *manager, [](Blobs& blobs) {
        if (!blobs.loops || !blobs.beatData)
            return false;
        const auto beats = oldperformance::readBeatData(oldperformance::uncompressBeatData(*blobs.beatData));
        auto loops = oldperformance::readLoops(*blobs.loops);
        oldperformance::loopsToSampleFrames(loops, beats);
        blobs.loops = oldperformance::writeLoops(loops);
        return true;
    });
}

int DatabaseMigration1_1_0_to_1_2_0::migrate(Database* database, DatabaseInterruptor& interruptor,
                                             DatabaseMigrationManagerSqlite*)
{
    const auto metaData = InterruptableConnection::bindInterruptor(database->getMetaDataConnection(), interruptor);
    if (!metaData)
        return migrationresult::NoMetadataConnectionEarly;
    // The Information row of these files has fewer columns than today's row
    // class reads: only the version is touched.
    long long rows = 0;
    if (stepsql::selectInt64(*metaData, "SELECT COUNT(*) FROM Information WHERE id = 1", rows) != result::Ok
        || rows == 0)
        return migrationresult::NoMetadataConnectionEarly;
    metaData->writeDatabaseVersion(toVersion());
    if (!database->getPerformanceConnection())
        return migrationresult::NoPerformanceConnectionEarly;
    return result::Ok;
}

int DatabaseMigration1_1_0_to_1_2_0::migrateData(Database* database, DatabaseInterruptor& interruptor,
                                                 DatabaseMigrationManagerSqlite* manager)
{
    // A grid of the player's form would not read as the old form.
    if (performanceFileDone(*database))
        return result::Ok;
    return convertEveryTrack(*database, interruptor, *manager, [](Blobs& blobs) {
        bool changed = false;
        if (blobs.beatData) {
            const QByteArray grid = oldperformance::writeBeatData(oldperformance::readBeatData(oldperformance::uncompressBeatData(*blobs.beatData)));
            // Data without a sample rate or a length gives no grid the player
            // could use: the track is analysed again instead.
            blobs.beatData = grid.isEmpty() ? std::nullopt : std::optional<QByteArray>(qCompress(grid));
            changed = true;
        }
        if (blobs.quickCues && !blobs.quickCues->isEmpty()) {
            // Stored compressed, as the player stores its cues.
            blobs.quickCues = qCompress(oldperformance::writeCues(oldperformance::readCues_1_1_0(*blobs.quickCues)));
            changed = true;
        }
        return changed;
    });
}

std::vector<std::shared_ptr<DatabaseMigrationBase>> performanceDataMigrationSteps()
{
    return {std::make_shared<DatabaseMigration1_0_0_to_1_1_0>(), std::make_shared<DatabaseMigration1_1_0_to_1_2_0>()};
}
} // namespace librarian
