#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include "Librarian/src/Database/ConnectionPool.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/ResultCodes.h"

#include <sqlite3.h>

#include <atomic>
#include <future>
#include <thread>

namespace librarian::testing
{
namespace
{
using PoolTest = DatabaseFixture;

TEST_F(PoolTest, HandsOutAtMostTheLimitAndWakesAWaiter)
{
    const auto& pool = m_database->metaDataPool();
    std::vector<std::unique_ptr<UniqueConnection>> leases;
    for (size_t i = 0; i < DatabaseConnectionPool::maxConnections; ++i)
        leases.push_back(std::make_unique<UniqueConnection>(pool));
    EXPECT_EQ(pool->leasedCount(), DatabaseConnectionPool::maxConnections);

    std::atomic<bool> leased{false};
    DatabaseConnectionInterface* waiterGot = nullptr;
    std::thread waiter([&] {
        UniqueConnection lease(pool);
        waiterGot = lease.decorated();
        leased = true;
    });
    // The waiter blocks: nothing is free and no connection may be made.
    EXPECT_TRUE(waitUntil([&] { return pool->leasedCount() == DatabaseConnectionPool::maxConnections; }));
    EXPECT_FALSE(leased.load());
    DatabaseConnectionInterface* returned = leases.back()->decorated();
    leases.pop_back();
    waiter.join();
    EXPECT_TRUE(leased.load());
    EXPECT_EQ(waiterGot, returned);
}

TEST_F(PoolTest, ReusesAHealthyConnectionAndDropsAReleasedOne)
{
    const auto& pool = m_database->metaDataPool();
    DatabaseConnectionInterface* first = nullptr;
    {
        UniqueConnection lease(pool);
        first = lease.decorated();
        // A statement left mid-result is stopped by the return's interrupt.
        auto statement = throwOnConnectionError(lease, "SELECT 1 UNION ALL SELECT 2");
        ASSERT_EQ(statement->executeForNextResult(), result::Ok);
    }
    EXPECT_EQ(pool->freeCount(), 1u);
    {
        UniqueConnection lease(pool);
        EXPECT_EQ(lease.decorated(), first);
        EXPECT_EQ(lease.isAlive(), result::Ok);
        lease.releaseDatabaseConnection();
    }
    EXPECT_EQ(pool->freeCount(), 0u);
    UniqueConnection fresh(pool);
    EXPECT_EQ(fresh.isAlive(), result::Ok);
}

TEST_F(PoolTest, DisposeRefusesLeasesAndWakesWaiters)
{
    auto pool = std::make_shared<DatabaseConnectionPool>(m_log.function(), m_database.get(), MetadataSchema);
    std::vector<std::unique_ptr<UniqueConnection>> leases;
    for (size_t i = 0; i < DatabaseConnectionPool::maxConnections; ++i)
        leases.push_back(std::make_unique<UniqueConnection>(pool));
    auto waiter = std::async(std::launch::async, [&] {
        try {
            UniqueConnection lease(pool);
            return std::string("leased");
        } catch (const exception& e) {
            return std::to_string(e.code) + " " + e.what();
        }
    });
    pool->dispose();
    EXPECT_EQ(waiter.get(), "114 pool is disposed");
    EXPECT_TRUE(leases.front()->wasReleased());
    try {
        UniqueConnection lease(nullptr);
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code, result::PoolDisposed);
        EXPECT_STREQ(e.what(), "pool is nullptr");
    }
    leases.clear();
}

TEST_F(PoolTest, ALeaseOutlivingItsPoolClosesItsConnection)
{
    auto pool = std::make_shared<DatabaseConnectionPool>(m_log.function(), m_database.get(), MetadataSchema);
    auto lease = std::make_unique<UniqueConnection>(pool);
    pool.reset();
    EXPECT_EQ(lease->isAlive(), result::Ok);
    lease.reset();
}

TEST(PoolFileNames, ByDatabaseTypeAndSchema)
{
    EXPECT_EQ(DatabaseConnectionPool::fileName(1, 0), "m.db");
    EXPECT_EQ(DatabaseConnectionPool::fileName(64, 1), "rbp.db");
    try {
        DatabaseConnectionPool::fileName(3, 0);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "false\nProgramming error\nLibraries/private/Orvane/Librarian/src/Database/"
                               "DatabaseConnectionPool:80\nUnsupported database type");
    }
}

// A test function that tells the test its query is running inside SQLite.
void signalStarted(sqlite3_context* context, int, sqlite3_value**)
{
    static_cast<std::atomic<bool>*>(sqlite3_user_data(context))->store(true);
    sqlite3_result_int(context, 1);
}

TEST_F(PoolTest, AnInterruptorStopsALongQueryWithCode29)
{
    DatabaseInterruptor interruptor;
    auto lease = std::make_shared<UniqueConnection>(m_database->metaDataPool());
    DatabaseConnectionInterface* const interrupted = lease->decorated();
    sqlite3* const interruptedHandle = handleOf(*lease);
    std::atomic<bool> started{false};
    ASSERT_EQ(sqlite3_create_function_v2(handleOf(*lease), "signalStarted", 0, SQLITE_UTF8, &started, &signalStarted,
                                         nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto bound = InterruptableConnection::bindInterruptor(lease, interruptor);
    auto statement = throwOnConnectionError(
        *bound, "WITH RECURSIVE c(x) AS (SELECT signalStarted() UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) FROM c");
    auto running = std::async(std::launch::async, [&] { return statement->executeForNextResult(); });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    interruptor.interrupt();
    EXPECT_EQ(running.get(), result::Interrupted);

    // Afterwards the bound connection refuses work without reaching SQLite;
    // giving statements back and ending transactions still work.
    std::shared_ptr<StatementInterface> out;
    EXPECT_EQ(bound->prepare("SELECT 1", out), result::Interrupted);
    EXPECT_EQ(statement->executeForNextResult(), result::Interrupted);
    EXPECT_EQ(statement->reset(), SQLITE_INTERRUPT);
    EXPECT_EQ(bound->rollbackTransaction(), result::StepFailed);

    // Binding to another interruptor is a logic error.
    EXPECT_THROW(InterruptableConnection::bindInterruptor(bound, DatabaseInterruptor()), exception);
    EXPECT_EQ(InterruptableConnection::bindInterruptor(bound, interruptor), bound);

    // Back in the pool, the connection passes its check and serves again:
    // the same connection, not a fresh one made in its place.
    statement.reset();
    bound.reset();
    lease.reset();
    EXPECT_EQ(m_database->metaDataPool()->freeCount(), 1u) << "the interrupted connection was dropped";
    UniqueConnection again(m_database->metaDataPool());
    EXPECT_EQ(again.decorated(), interrupted);
    EXPECT_EQ(handleOf(again), interruptedHandle);
    EXPECT_EQ(again.isAlive(), result::Ok);
    EXPECT_EQ(countRows(again, "Information"), 1) << "the reused connection answers a query";
    EXPECT_EQ(m_database->metaDataPool()->freeCount(), 0u);
}

TEST_F(PoolTest, BindingAfterTheThrowInterruptsAtOnce)
{
    DatabaseInterruptor interruptor;
    interruptor.interrupt();
    auto bound = InterruptableConnection::bindInterruptor(
        std::make_shared<UniqueConnection>(m_database->metaDataPool()), interruptor);
    std::shared_ptr<StatementInterface> out;
    EXPECT_EQ(bound->prepare("SELECT 1", out), result::Interrupted);
    EXPECT_FALSE(out);
}

TEST_F(PoolTest, TheStatementCacheNeverKeepsInterruptDecorators)
{
    DatabaseInterruptor interruptor;
    auto lease = std::make_shared<UniqueConnection>(m_database->metaDataPool());
    auto bound = InterruptableConnection::bindInterruptor(lease, interruptor);
    auto prepared = prepareStatementOrThrow(*bound, "key", 7, "SELECT 1");
    EXPECT_FALSE(prepared->findByType(typeid(InterruptableStatement)));
    EXPECT_FALSE(lease->cachedStatement("key", 7)->findByType(typeid(InterruptableStatement)));
    EXPECT_TRUE(bound->cachedStatement("key", 7)->findByType(typeid(InterruptableStatement)));
}

TEST_F(PoolTest, TransactionsCommitRollBackAndRefuseToNest)
{
    std::vector<std::string> delivered;
    {
        Database::Transaction transaction(m_database);
        m_librarian->deferNotification(transaction.key(), [&] { delivered.push_back("rolled back"); });
        auto connection = m_database->getMetaDataConnection();
        ASSERT_EQ(connection->executeSql("INSERT INTO ChangeLog ( itemId ) VALUES ( 1 )", {}), result::Ok);
        try {
            Database::Transaction nested(m_database);
            FAIL() << "a second transaction on the same thread began";
        } catch (const exception& e) {
            EXPECT_EQ(e.code, result::StepFailed);
            EXPECT_STREQ(e.what(), "Failed starting transaction");
        }
    }
    auto connection = m_database->getMetaDataConnection();
    EXPECT_EQ(countRows(*connection, "ChangeLog"), 0);
    EXPECT_TRUE(delivered.empty());
    connection.reset();
    {
        Database::Transaction transaction(m_database);
        m_librarian->deferNotification(transaction.key(), [&] { delivered.push_back("committed"); });
        ASSERT_EQ(m_database->getMetaDataConnection()->executeSql("INSERT INTO ChangeLog ( itemId ) VALUES ( 2 )", {}),
                  result::Ok);
        EXPECT_TRUE(delivered.empty());
        transaction.commit();
    }
    EXPECT_EQ(delivered, std::vector<std::string>{"committed"});
    EXPECT_EQ(countRows(*m_database->getMetaDataConnection(), "ChangeLog"), 1);
}

TEST_F(PoolTest, AFailedCommitRollsBackAndSaysSo)
{
    auto connection = std::shared_ptr<DatabaseConnectionInterface>(openMetadata());
    ASSERT_EQ(connection->executeSql("CREATE TABLE Parent ( id INTEGER PRIMARY KEY )", {}), result::Ok);
    ASSERT_EQ(connection->executeSql("CREATE TABLE Child ( parent INTEGER REFERENCES Parent ( id ) "
                                     "DEFERRABLE INITIALLY DEFERRED )",
                                     {}),
              result::Ok);
    Database::Transaction transaction(connection);
    ASSERT_EQ(connection->executeSql("INSERT INTO Child VALUES ( 5 )", {}), result::Ok);
    try {
        transaction.commit();
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code, result::ConstraintViolated);
        EXPECT_STREQ(e.what(), "Commit failed, changes have been rolled back");
    }
    EXPECT_FALSE(connection->isInTransaction());
    EXPECT_EQ(countRows(*connection, "Child"), 0);
}
} // namespace
} // namespace librarian::testing

namespace librarian::testing
{
namespace
{
TEST_F(PoolTest, TrackPresenceAndIdentifierRows)
{
    EXPECT_FALSE(databaseHasTracks(*m_database));
    // A new library has an empty Track table.
    auto connection = m_database->getMetaDataConnection();
    EXPECT_FALSE(databaseHasTracks(*m_database));
    ASSERT_EQ(connection->executeSql("INSERT INTO Track ( id, path, uuidOfExternalDatabase ) VALUES ( 1, 'x/a', 'a' ), "
                                     "( 2, 'x/b', NULL )",
                                     {}),
              result::Ok);
    EXPECT_TRUE(databaseHasTracks(*m_database));

    auto select = throwOnConnectionError(
        *connection, "SELECT id, uuidOfExternalDatabase FROM Track WHERE id >= ? ORDER BY id");
    const auto rows = readTrackIdentifiers(*select, {1});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].databaseUuid, std::optional<std::string>("a"));
    EXPECT_EQ(rows[1].trackId, std::optional<long long>(2));
    EXPECT_FALSE(rows[1].databaseUuid);
    EXPECT_THROW(readTrackIdentifiers(*select, {1, 2}), exception);
}
} // namespace
} // namespace librarian::testing
