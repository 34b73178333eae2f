#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include "Librarian/src/Database/Migration/DatabaseMigration.h"
#include "Librarian/src/ResultCodes.h"

#include <sqlite3.h>

#include <atomic>
#include <future>

namespace librarian::testing
{
namespace
{
using Phase = std::function<int(Database& database, DatabaseInterruptor& interruptor)>;

class FakeStep : public DatabaseMigrationBase
{
public:
    FakeStep(DatabaseVersion from, DatabaseVersion to, Phase first, Phase second = Phase())
        : DatabaseMigrationBase(from, to)
        , m_first(std::move(first))
        , m_second(std::move(second))
    {
    }
    int migrate(Database* database, DatabaseInterruptor& interruptor, DatabaseMigrationManagerSqlite*) override
    {
        return m_first ? m_first(*database, interruptor) : 0;
    }
    int migrateData(Database* database, DatabaseInterruptor& interruptor, DatabaseMigrationManagerSqlite*) override
    {
        return m_second ? m_second(*database, interruptor) : 0;
    }

private:
    Phase m_first;
    Phase m_second;
};

Phase createTable(const std::string& name)
{
    return [name](Database& database, DatabaseInterruptor&) {
        return database.getMetaDataConnection()->executeSql("CREATE TABLE " + name + " ( x )", {});
    };
}

class MigrationTest : public DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_librarian->addMigrationProgressHandler(
            [this](const DatabaseMigrationNotification::Progress& p) { m_progress.push_back(p.progress); });
    }

    void store(const DatabaseVersion& version) { ASSERT_EQ(m_database->writeSchemaVersion(version), result::Ok); }

    std::pair<DatabaseVersion, DatabaseVersion> stored()
    {
        return {m_database->getMetaDataConnection()->readDatabaseVersion(),
                m_database->getPerformanceConnection()->readDatabaseVersion()};
    }

    bool tableExists(const std::string& name) { return m_database->getMetaDataConnection()->tableExists(name); }

    std::shared_ptr<DatabaseMigrationManagerSqlite> manager(Phase lastSecondPhase = Phase())
    {
        auto made = std::make_shared<DatabaseMigrationManagerSqlite>(m_database);
        made->addMigration(std::make_shared<FakeStep>(DatabaseVersion(1, 16, 0), DatabaseVersion(1, 17, 0),
                                                      createTable("StepOne")));
        made->addMigration(std::make_shared<FakeStep>(DatabaseVersion(1, 17, 0), DatabaseVersion(1, 18, 0),
                                                      createTable("StepTwo"), std::move(lastSecondPhase)));
        return made;
    }

    std::vector<float> m_progress;
    DatabaseInterruptor m_interruptor;
};

TEST_F(MigrationTest, ACurrentDatabaseNeedsNothing)
{
    auto run = manager();
    EXPECT_EQ(run->needsMigration(m_interruptor), std::make_pair(false, false));
    EXPECT_EQ(run->migrate(m_interruptor), result::Ok);
    EXPECT_TRUE(m_progress.empty());
    EXPECT_TRUE(run->isCompatible(m_interruptor));
}

TEST_F(MigrationTest, TwoStepsRunInOrderAndReportQuarters)
{
    store(DatabaseVersion(1, 16, 0));
    auto run = manager();
    EXPECT_EQ(run->needsMigration(m_interruptor), std::make_pair(true, false));
    EXPECT_EQ(run->migrate(m_interruptor), result::Ok);
    EXPECT_EQ(m_progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_TRUE(tableExists("StepOne"));
    EXPECT_TRUE(tableExists("StepTwo"));
    EXPECT_EQ(stored(), std::make_pair(DatabaseVersion(1, 18, 0), DatabaseVersion(1, 18, 0)));
}

TEST_F(MigrationTest, AFailedPhaseRollsItsStepBackAndTheNextRunResumes)
{
    store(DatabaseVersion(1, 16, 0));
    EXPECT_EQ(manager([](Database&, DatabaseInterruptor&) { return result::Interrupted; })->migrate(m_interruptor),
              result::Interrupted);
    EXPECT_TRUE(tableExists("StepOne"));
    EXPECT_FALSE(tableExists("StepTwo"));
    EXPECT_EQ(stored(), std::make_pair(DatabaseVersion(1, 17, 0), DatabaseVersion(1, 17, 0)));

    m_progress.clear();
    EXPECT_EQ(manager()->migrate(m_interruptor), result::Ok);
    EXPECT_TRUE(tableExists("StepTwo"));
    EXPECT_EQ(m_progress.back(), 1.0f);
    EXPECT_EQ(stored().first, DatabaseVersion(1, 18, 0));
}

TEST_F(MigrationTest, StoredVersionsWithoutAStep)
{
    store(DatabaseVersion(1, 17, 3));
    EXPECT_EQ(manager()->migrate(m_interruptor), result::NewerDatabase);
    ASSERT_EQ(m_database->getMetaDataConnection()->executeSql("DELETE FROM Information", {}), result::Ok);
    EXPECT_EQ(manager()->migrate(m_interruptor), result::InvalidStoredVersion);
}

TEST_F(MigrationTest, MajorVersionsDecideCompatibility)
{
    store(DatabaseVersion(0, 18, 0));
    auto run = manager();
    EXPECT_EQ(run->needsMigration(m_interruptor), std::make_pair(false, true));
    EXPECT_FALSE(run->isCompatible(m_interruptor));
}

void signalPhaseRunning(sqlite3_context* context, int, sqlite3_value**)
{
    static_cast<std::atomic<bool>*>(sqlite3_user_data(context))->store(true);
    sqlite3_result_int(context, 1);
}

TEST_F(MigrationTest, AnInterruptStopsARunningPhase)
{
    store(DatabaseVersion(1, 17, 0));
    std::atomic<bool> running{false};
    auto run = manager([&](Database& database, DatabaseInterruptor&) {
        auto connection = database.getMetaDataConnection();
        sqlite3_create_function_v2(handleOf(*connection), "signalPhaseRunning", 0, SQLITE_UTF8, &running,
                                   &signalPhaseRunning, nullptr, nullptr, nullptr);
        return connection->executeSql("WITH RECURSIVE c(x) AS (SELECT signalPhaseRunning() UNION ALL "
                                      "SELECT x + 1 FROM c) SELECT COUNT(*) FROM c",
                                      {});
    });
    auto migrating = std::async(std::launch::async, [&] { return run->migrate(m_interruptor); });
    ASSERT_TRUE(waitUntil([&] { return running.load(); }));
    m_interruptor.interrupt();
    EXPECT_EQ(migrating.get(), result::Interrupted);
    EXPECT_FALSE(tableExists("StepTwo"));
    EXPECT_EQ(stored().first, DatabaseVersion(1, 17, 0));
}

TEST_F(MigrationTest, StepsAreKeyedByTheirFromVersion)
{
    DatabaseMigrationManagerSqlite run(m_database);
    EXPECT_EQ(run.highestVersion(), DatabaseVersion(0, 0, 0));
    run.addMigration(nullptr);
    run.addMigration(std::make_shared<FakeStep>(DatabaseVersion(1, 0, 0), DatabaseVersion(1, 5, 0), Phase()));
    run.addMigration(std::make_shared<FakeStep>(DatabaseVersion(1, 0, 0), DatabaseVersion(1, 1, 0), Phase()));
    EXPECT_EQ(run.highestVersion(), DatabaseVersion(1, 5, 0));
}

TEST_F(MigrationTest, ProgressIsClamped)
{
    DatabaseMigrationManagerSqlite run(m_database);
    run.reportProgress();
    run.advanceMigrateProgress(-1.0f);
    // Nothing to do counts as done; a negative amount as nothing.
    EXPECT_EQ(m_progress, (std::vector<float>{1.0f, 0.0f}));
}
} // namespace
} // namespace librarian::testing
