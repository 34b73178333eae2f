// Tracks moved between two drives' libraries and removed from them: what
// names them (crate entries of both drives, performance data, metadata)
// follows, a failing move changes nothing, and a writer killed inside moves
// leaves four sound files with every move whole or absent.
#include "Librarian/Librarian.h"
#include "Librarian/src/Crates/CraylistEntitiesQueries.h"
#include "Librarian/src/Crates/CraylistsQueries.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/TrackTransfer.h"
#include "Librarian/src/Database/tests/CrashHarness.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Columns/TrackRow.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <set>
#include <sys/wait.h>

namespace librarian::testing
{
namespace
{
class TrackTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_firstDir.isValid());
        ASSERT_TRUE(m_secondDir.isValid());
        m_librarian = std::make_shared<Librarian>(m_log.function());
        auto first = m_librarian->openDrive(m_firstDir.path().toStdString(), true);
        auto second = m_librarian->openDrive(m_secondDir.path().toStdString(), false);
        ASSERT_TRUE(first && second);
        m_first = first->getDatabases().front();
        m_second = second->getDatabases().front();
        std::vector<TrackRow> rows(3);
        for (int i = 0; i < 3; ++i) {
            rows[static_cast<size_t>(i)].path.set(m_firstDir.path().toStdString() + "/t" + std::to_string(i) + ".mp3");
            rows[static_cast<size_t>(i)].filename.set("t" + std::to_string(i) + ".mp3");
        }
        ASSERT_EQ(m_librarian->addTracks(*m_first, rows, &m_ids), 0);
        const auto metaData = m_first->getMetaDataConnection();
        const auto performance = m_first->getPerformanceConnection();
        for (const int64_t id : m_ids) {
            const long long local = m_first->mappedId(id);
            m_locals.push_back(local);
            ASSERT_EQ(performance->executeSql("INSERT INTO PerformanceData (id, isAnalyzed, beatData) VALUES (?, 1, ?)",
                                              {DatabaseValue(local), DatabaseValue("grid " + std::to_string(local))}),
                      0);
            ASSERT_EQ(metaData->executeSql("INSERT INTO MetaData (id, type, text) VALUES (?, 1, ?)",
                                           {DatabaseValue(local), DatabaseValue("title " + std::to_string(local))}),
                      0);
        }
        // The same crate tree on both drives: Set inside Gig, holding all
        // three tracks, so that Gig inherits them.
        for (const auto& database : {m_first, m_second}) {
            const auto connection = database->getMetaDataConnection();
            long long gig = 0, set = 0;
            ASSERT_EQ(CraylistsQueries::appendCraylist(connection, "Gig", 0, true, "", gig), 0);
            ASSERT_EQ(CraylistsQueries::appendCraylist(connection, "Set", gig, true, "", set), 0);
            TrackReferences references;
            for (const long long local : m_locals)
                references.emplace_back(local, m_first->uuid());
            ASSERT_EQ(CraylistEntitiesQueries::addTracksToCraylist(connection, set, references,
                                                                   Identifier<Track>(0, ""), ""),
                      0);
        }
    }

    // "uuid-letter:id/membership" of a crate's entries, in id order; A and B
    // stand for the two drives' UUIDs.
    std::string crate(const std::shared_ptr<Database>& database, const std::string& title)
    {
        std::string text;
        const auto connection = database->getMetaDataConnection();
        auto statement = throwOnConnectionError(
            *connection, "SELECT e.databaseUuid, e.trackId, e.membershipReference, c.trackCount FROM "
                         "CraylistEntities e INNER JOIN Craylists c ON c.id = e.listId WHERE c.title = ? ORDER BY "
                         "e.databaseUuid, e.trackId");
        StatementLock lock(*statement);
        statement->bindValues({DatabaseValue(title)});
        long long entries = 0, trackCount = 0;
        std::vector<std::string> names;
        while (statement->executeForNextResult() == 0) {
            std::string uuid;
            long long id = 0, membership = 0;
            statement->getString(0, uuid);
            statement->getInt64(1, id);
            statement->getInt64(2, membership);
            statement->getInt64(3, trackCount);
            ++entries;
            names.push_back(std::string(uuid == m_first->uuid() ? "A" : uuid == m_second->uuid() ? "B" : "?") + ":" +
                            std::to_string(id) + "/" + std::to_string(membership));
        }
        EXPECT_EQ(trackCount, entries) << title;
        std::sort(names.begin(), names.end());
        for (const auto& name : names)
            text += (text.empty() ? "" : " ") + name;
        return text;
    }

    static std::string text(const std::shared_ptr<DatabaseConnectionInterface>& connection, const std::string& sql,
                            const std::vector<DatabaseValue>& values = {})
    {
        auto statement = throwOnConnectionError(*connection, sql);
        StatementLock lock(*statement);
        statement->bindValues(values);
        std::string out;
        while (statement->executeForNextResult() == 0) {
            std::string value;
            statement->getString(0, value);
            out += (out.empty() ? "" : "|") + value;
        }
        return out;
    }

    QTemporaryDir m_firstDir, m_secondDir;
    LogSink m_log;
    std::shared_ptr<Librarian> m_librarian;
    std::shared_ptr<Database> m_first, m_second;
    std::vector<int64_t> m_ids;
    std::vector<long long> m_locals;
};

TEST_F(TrackTransferTest, AMovedTrackTakesItsEntriesPerformanceDataAndMetadata)
{
    std::vector<long long> moved;
    ASSERT_EQ(moveTracksToDatabase(*m_first, *m_second, {m_locals[1], 4242}, &moved), 0);
    ASSERT_EQ(moved.size(), 1u);
    const std::string newId = std::to_string(moved[0]);
    const std::string a0 = std::to_string(m_locals[0]), a1 = std::to_string(m_locals[1]),
                      a2 = std::to_string(m_locals[2]);
    for (const auto& database : {m_first, m_second}) {
        SCOPED_TRACE(database == m_first ? "first drive" : "second drive");
        EXPECT_EQ(crate(database, "Set"), "A:" + a0 + "/0 A:" + a2 + "/0 B:" + newId + "/0");
        EXPECT_EQ(crate(database, "Gig"), "A:" + a0 + "/1 A:" + a2 + "/1 B:" + newId + "/1");
    }
    const auto second = m_second->getMetaDataConnection();
    EXPECT_EQ(text(second, "SELECT path FROM Track WHERE id = ?", {DatabaseValue(moved[0])}),
              "../" + m_firstDir.path().split('/').last().toStdString() + "/t1.mp3");
    EXPECT_EQ(text(second, "SELECT text FROM MetaData WHERE id = ? AND type = 1", {DatabaseValue(moved[0])}),
              "title " + a1);
    EXPECT_EQ(text(m_second->getPerformanceConnection(), "SELECT beatData FROM PerformanceData WHERE id = ?",
                   {DatabaseValue(moved[0])}),
              "grid " + a1);
    EXPECT_EQ(text(m_first->getPerformanceConnection(), "SELECT id FROM PerformanceData ORDER BY id"), a0 + "|" + a2);
    // The first drive's row now stands for the moved track.
    EXPECT_EQ(text(m_first->getMetaDataConnection(),
                   "SELECT isExternalTrack || ' ' || uuidOfExternalDatabase || ' ' || idTrackInExternalDatabase FROM "
                   "Track WHERE id = ?",
                   {DatabaseValue(m_locals[1])}),
              "1 " + m_second->uuid() + " " + newId);
    std::vector<int64_t> references;
    ASSERT_EQ(findExternalReferences(*m_first->getMetaDataConnection(), m_second->uuid(), moved[0], references), 0);
    EXPECT_EQ(references, std::vector<int64_t>{m_ids[1]});
}

TEST_F(TrackTransferTest, AMoveThatFailsHalfwayChangesNeitherDrive)
{
    const auto second = m_second->getMetaDataConnection();
    // The target takes one track, then refuses the next one.
    ASSERT_EQ(second->executeSql("CREATE TRIGGER refuse BEFORE INSERT ON Track WHEN (SELECT COUNT(*) FROM Track) >= 1 "
                                 "BEGIN SELECT RAISE(ABORT, 'full'); END",
                                 {}),
              0);
    const std::string setBefore = crate(m_first, "Set");
    EXPECT_NE(moveTracksToDatabase(*m_first, *m_second, {m_locals[0], m_locals[1]}), 0);
    EXPECT_EQ(text(second, "SELECT COUNT(*) FROM Track WHERE path IS NOT NULL"), "0");
    EXPECT_EQ(text(m_second->getPerformanceConnection(), "SELECT COUNT(*) FROM PerformanceData"), "0");
    EXPECT_EQ(text(m_first->getPerformanceConnection(), "SELECT COUNT(*) FROM PerformanceData"), "3");
    EXPECT_EQ(text(m_first->getMetaDataConnection(), "SELECT COUNT(*) FROM Track WHERE isExternalTrack = 1"), "0");
    EXPECT_EQ(crate(m_first, "Set"), setBefore);
    EXPECT_EQ(crate(m_second, "Set"), setBefore);
    // Nothing stays attached to the connection the pool hands out again.
    EXPECT_EQ(text(m_first->getMetaDataConnection(), "SELECT COUNT(*) FROM pragma_database_list WHERE name LIKE 'move%'"), "0");
}

TEST_F(TrackTransferTest, RemovedTracksLeaveEveryCrateOfEveryDriveWithTheirReferences)
{
    std::vector<long long> moved;
    ASSERT_EQ(moveTracksToDatabase(*m_first, *m_second, {m_locals[1]}, &moved), 0);
    // The first drive's reference row names the moved track: removing the
    // reference removes the track it points at too.
    ASSERT_TRUE(m_librarian->removeTracks({m_ids[1], m_ids[2]}));
    const std::string a0 = std::to_string(m_locals[0]);
    for (const auto& database : {m_first, m_second}) {
        SCOPED_TRACE(database == m_first ? "first drive" : "second drive");
        EXPECT_EQ(crate(database, "Set"), "A:" + a0 + "/0");
        EXPECT_EQ(crate(database, "Gig"), "A:" + a0 + "/1");
    }
    EXPECT_EQ(text(m_first->getMetaDataConnection(), "SELECT COUNT(*) FROM Track WHERE path IS NOT NULL"), "1");
    EXPECT_EQ(text(m_second->getMetaDataConnection(), "SELECT COUNT(*) FROM Track WHERE path IS NOT NULL"), "0");
    EXPECT_EQ(text(m_second->getPerformanceConnection(), "SELECT COUNT(*) FROM PerformanceData"), "0");
    EXPECT_EQ(text(m_first->getPerformanceConnection(), "SELECT id FROM PerformanceData"), a0);
    EXPECT_TRUE(m_librarian->removeTracks({987654}));
}

// What the four files of the two drives hold after a kill: each sound, every
// track real on exactly one drive with its performance data there only, and
// both crates naming exactly the real rows.
std::string checkDrives(const std::string& first, const std::string& second, int tracks)
{
    const std::string folder = std::string("/") + Librarian::libraryFolderName + "/";
    struct Drive
    {
        std::string uuid;
        std::set<long long> real, references, performance;
        std::set<std::pair<std::string, long long>> crate;
        std::set<std::string> paths;
        long long crateCount = 0;
    } drives[2];
    const std::string roots[2] = {first, second};
    for (int d = 0; d < 2; ++d) {
        Drive& drive = drives[d];
        {
            FileInspection file(roots[d] + folder + "m.db");
            if (!file.isOpen())
                return file.failure;
            file.checkIntegrity();
            file.query("SELECT uuid FROM Information",
                       [&](sqlite3_stmt* s) { drive.uuid = reinterpret_cast<const char*>(sqlite3_column_text(s, 0)); });
            file.query("SELECT id, IFNULL(isExternalTrack, 0), path FROM Track WHERE path IS NOT NULL", [&](sqlite3_stmt* s) {
                if (sqlite3_column_int(s, 1) == 0) {
                    drive.real.insert(sqlite3_column_int64(s, 0));
                    drive.paths.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
                } else {
                    drive.references.insert(sqlite3_column_int64(s, 0));
                }
            });
            file.query("SELECT e.databaseUuid, e.trackId, c.trackCount FROM CraylistEntities e INNER JOIN Craylists c "
                       "ON c.id = e.listId WHERE c.title = 'Box'",
                       [&](sqlite3_stmt* s) {
                           drive.crate.emplace(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                               sqlite3_column_int64(s, 1));
                           drive.crateCount = sqlite3_column_int64(s, 2);
                       });
            if (!file.failure.empty())
                return "metadata of drive " + std::to_string(d + 1) + ": " + file.failure;
        }
        FileInspection performance(roots[d] + folder + "p.db");
        if (!performance.isOpen())
            return performance.failure;
        performance.checkIntegrity();
        performance.query("SELECT id FROM PerformanceData",
                          [&](sqlite3_stmt* s) { drive.performance.insert(sqlite3_column_int64(s, 0)); });
        if (!performance.failure.empty())
            return "performance data of drive " + std::to_string(d + 1) + ": " + performance.failure;
    }
    if (drives[0].real.size() + drives[1].real.size() != static_cast<size_t>(tracks))
        return std::to_string(drives[0].real.size()) + " + " + std::to_string(drives[1].real.size()) +
               " real tracks for " + std::to_string(tracks);
    std::set<std::string> paths = drives[0].paths;
    paths.insert(drives[1].paths.begin(), drives[1].paths.end());
    if (paths.size() != static_cast<size_t>(tracks))
        return "a track is real on both drives";
    std::set<std::pair<std::string, long long>> expected;
    for (const auto& drive : drives)
        for (const long long id : drive.real)
            expected.emplace(drive.uuid, id);
    for (int d = 0; d < 2; ++d) {
        if (drives[d].performance != drives[d].real)
            return "performance data of drive " + std::to_string(d + 1) + " does not match its real tracks";
        if (drives[d].crate != expected)
            return "the crate of drive " + std::to_string(d + 1) + " does not name the real tracks";
        if (drives[d].crateCount != tracks)
            return "the crate count of drive " + std::to_string(d + 1) + " is " + std::to_string(drives[d].crateCount);
    }
    return std::string();
}

TEST(TrackMoveCrashTest, KilledMovesAreWholeOrAbsentOnBothDrives)
{
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    const std::string writer = TRACK_MOVE_CRASH_WRITER;
    const auto start = [&](unsigned seed) {
        return [&, seed](int ackFd) {
            const std::string seedText = std::to_string(seed);
            const std::string fdText = std::to_string(ackFd);
            const std::string a = first.path().toStdString(), b = second.path().toStdString();
            execl(writer.c_str(), writer.c_str(), a.c_str(), b.c_str(), seedText.c_str(), fdText.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        };
    };
    std::mt19937 random(48);
    const WriterRun seeded = runCrashWriter(random, kNeverKill, start(0));
    ASSERT_TRUE(seeded.failure.empty()) << seeded.failure;
    ASSERT_TRUE(WIFEXITED(seeded.status) && WEXITSTATUS(seeded.status) == 0) << seeded.status;
    ASSERT_EQ(checkDrives(first.path().toStdString(), second.path().toStdString(), 24), "");
    long long acknowledged = 0;
    for (int cycle = 0; cycle < 30; ++cycle) {
        const WriterRun run = runCrashWriter(random, 1 + static_cast<long long>(random() % 6), start(1 + random()));
        ASSERT_TRUE(run.failure.empty()) << run.failure;
        ASSERT_TRUE(run.reachedKill && WIFSIGNALED(run.status))
            << "cycle " << cycle << ": the writer ended with status " << run.status;
        acknowledged += run.acknowledged;
        ASSERT_EQ(checkDrives(first.path().toStdString(), second.path().toStdString(), 24), "") << "cycle " << cycle;
    }
    EXPECT_GT(acknowledged, 30);
}
} // namespace
} // namespace librarian::testing
