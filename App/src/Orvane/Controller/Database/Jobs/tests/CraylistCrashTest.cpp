// Writers killed with SIGKILL inside crate-list jobs over two drives: each
// job is one transaction over both drives' files, so after the kill both
// files pass SQLite's integrity check, every chain is whole and the two
// drives hold the same crates and entries. Read with SQLite alone.
#include "Orvane/Controller/Database/Jobs/CraylistJobs.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Database/tests/CrashHarness.h"
#include "Librarian/src/Device.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <random>

namespace jobs::testing
{
namespace
{
using namespace librarian;
using librarian::testing::FileInspection;

constexpr int kCycles = 12;
constexpr int kJobsPerWriter = 60;

std::vector<long long> crateIds(Database& database)
{
    std::vector<long long> ids;
    auto statement = throwOnConnectionError(*database.getMetaDataConnection(), "SELECT id FROM Craylists");
    StatementLock lock(*statement);
    while (statement->executeForNextResult() == 0) {
        long long id = 0;
        statement->getInt64(0, id);
        ids.push_back(id);
    }
    return ids;
}

// The forked writer: opens both drives, gives each a new track and runs
// random crate jobs, acknowledging each one that ended, until it is killed.
[[noreturn]] void runWriter(const std::string& rootA, const std::string& rootB, unsigned seed, int ackFd)
{
    auto librarian = std::make_shared<Librarian>();
    const auto deviceA = librarian->openDrive(rootA, true);
    const auto deviceB = librarian->openDrive(rootB, false);
    if (!deviceA || !deviceB)
        _exit(4);
    const auto databaseA = deviceA->getDatabases().front();
    std::vector<int64_t> trackIds;
    for (const auto& [device, root] : {std::pair{deviceA, rootA}, std::pair{deviceB, rootB}}) {
        std::vector<TrackRow> rows(1);
        const std::string name = "t" + std::to_string(seed) + ".mp3";
        rows[0].path.set(root + "/Music/" + name);
        rows[0].filename.set(name);
        std::vector<int64_t> ids;
        if (librarian->addTracks(*device->getDatabases().front(), rows, &ids) != 0)
            _exit(5);
        trackIds.insert(trackIds.end(), ids.begin(), ids.end());
    }
    std::mt19937 random(seed);
    for (long long done = 1; done <= kJobsPerWriter; ++done) {
        const std::vector<long long> ids = crateIds(*databaseA);
        const auto any = [&] { return ids.empty() ? 0 : ids[random() % ids.size()]; };
        std::unique_ptr<Job> job;
        switch (ids.size() < 3 ? 0 : random() % 5) {
        case 0: {
            job = std::make_unique<CreateCraylistJob>(librarian, databaseA, AbstractDatabaseModelCallbackData(),
                                                      "C" + std::to_string(random() % 50), random() % 3 ? any() : 0,
                                                      QRegExp(), true, true);
            break;
        }
        case 1: {
            auto move = std::make_unique<MoveCraylistJob>(librarian, databaseA, AbstractDatabaseModelCallbackData());
            move->syncMode = true;
            move->sourceId = any();
            move->destinationId = any();
            move->insertOption = static_cast<int>(random() % 3);
            job = std::move(move);
            break;
        }
        case 2: {
            auto rename =
                std::make_unique<RenameCraylistJob>(librarian, databaseA, AbstractDatabaseModelCallbackData());
            rename->syncMode = true;
            rename->craylistId = any();
            rename->newTitle = "R" + std::to_string(random() % 50);
            job = std::move(rename);
            break;
        }
        case 3: {
            auto add = std::make_unique<AddCraylistEntitiesJob>(librarian, databaseA, true);
            add->craylistId = any();
            add->trackIds = trackIds;
            job = std::move(add);
            break;
        }
        default: {
            auto remove = std::make_unique<RemoveCraylistJob>(librarian, databaseA, AbstractDatabaseModelCallbackData());
            remove->syncMode = true;
            remove->craylistId = any();
            job = std::move(remove);
            break;
        }
        }
        job->blockingExecute();
        librarian::testing::acknowledgeCommit(ackFd, done);
    }
    _exit(0);
}

std::string libraryFile(const QTemporaryDir& drive)
{
    return drive.path().toStdString() + "/" + Librarian::libraryFolderName + "/m.db";
}

// What both drives must agree on, or what is wrong with the file.
std::string inspect(const std::string& path, std::string& rows)
{
    FileInspection file(path);
    if (!file.isOpen())
        return "cannot open " + path;
    file.checkIntegrity();
    const auto count = [&](const char* sql) {
        long long value = -1;
        file.query(sql, [&](sqlite3_stmt* statement) { value = sqlite3_column_int64(statement, 0); });
        return value;
    };
    if (count("SELECT COUNT(*) FROM Craylists WHERE nextCraylistId = -1") != 0)
        file.failure += "a crate left detached; ";
    if (count("SELECT COUNT(*) FROM Craylists AS c WHERE nextCraylistId != 0 AND NOT EXISTS (SELECT 1 FROM Craylists "
              "AS s WHERE s.id = c.nextCraylistId AND s.parentCraylistId = c.parentCraylistId)") != 0)
        file.failure += "a chain leaves its siblings; ";
    if (count("SELECT COUNT(*) FROM (SELECT parentCraylistId FROM Craylists GROUP BY parentCraylistId HAVING "
              "SUM(nextCraylistId = 0) != 1)") != 0)
        file.failure += "siblings without exactly one last crate; ";
    if (count("SELECT COUNT(*) FROM (SELECT listId FROM CraylistEntities GROUP BY listId HAVING "
              "SUM(nextEntityId = 0) != 1)") != 0)
        file.failure += "entries without exactly one last entry; ";
    if (count("SELECT COUNT(*) FROM CraylistEntities AS e WHERE nextEntityId != 0 AND NOT EXISTS (SELECT 1 FROM "
              "CraylistEntities AS n WHERE n.id = e.nextEntityId AND n.listId = e.listId)") != 0)
        file.failure += "an entry chain leaves its crate; ";
    if (count("SELECT COUNT(*) FROM CraylistEntities AS e WHERE e.membershipReference > 0 AND e.membershipReference "
              "!= (SELECT COUNT(*) FROM CraylistEntities AS c INNER JOIN Craylists AS k ON c.listId = k.id WHERE "
              "k.parentCraylistId = e.listId AND c.trackId = e.trackId AND c.databaseUuid = e.databaseUuid)") != 0)
        file.failure += "a crate counts its children wrongly; ";
    rows.clear();
    file.query("SELECT id || ':' || title || ':' || parentCraylistId || ':' || nextCraylistId FROM Craylists ORDER BY "
               "id",
               [&](sqlite3_stmt* statement) {
                   rows += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                   rows += "\n";
               });
    file.query("SELECT listId || ':' || trackId || ':' || databaseUuid || ':' || membershipReference FROM "
               "CraylistEntities ORDER BY listId, databaseUuid, trackId",
               [&](sqlite3_stmt* statement) {
                   rows += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                   rows += "\n";
               });
    return file.failure;
}

TEST(CraylistCrashTest, AKilledJobLeavesBothDrivesWholeAndAlike)
{
    QTemporaryDir driveA;
    QTemporaryDir driveB;
    ASSERT_TRUE(driveA.isValid());
    ASSERT_TRUE(driveB.isValid());
    std::mt19937 random(50);
    long long acknowledged = 0;
    long long crates = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const unsigned seed = random();
        const long long killAfter = static_cast<long long>(random() % 40);
        const auto run = librarian::testing::runCrashWriter(random, killAfter, [&](int ackFd) {
            runWriter(driveA.path().toStdString(), driveB.path().toStdString(), seed, ackFd);
        });
        ASSERT_TRUE(run.failure.empty()) << run.failure;
        acknowledged += run.acknowledged;
        std::string rowsA;
        std::string rowsB;
        EXPECT_EQ(inspect(libraryFile(driveA), rowsA), "") << "cycle " << cycle;
        EXPECT_EQ(inspect(libraryFile(driveB), rowsB), "") << "cycle " << cycle;
        EXPECT_EQ(rowsA, rowsB) << "cycle " << cycle;
        // A cycle that ends in removals may leave little behind; what
        // matters is that some cycle built a tree worth checking.
        crates = std::max<long long>(crates, std::count(rowsA.begin(), rowsA.end(), '\n'));
    }
    // The writers got far enough to leave something to check.
    EXPECT_GT(acknowledged, kCycles);
    EXPECT_GT(crates, 3);
}
} // namespace
} // namespace jobs::testing
