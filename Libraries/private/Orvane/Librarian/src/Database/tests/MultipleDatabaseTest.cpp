#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/ResultCodes.h"

namespace librarian::testing
{
namespace
{
class MultipleDatabaseTest : public DatabaseFixture
{
protected:
    // A drive's database whose table Tracks holds `rows` rows.
    std::shared_ptr<Database> drive(const std::string& name, int rows, int type = DATABASE_TYPE_NORMAL)
    {
        auto database =
            Database::create(m_log.function(), m_dir.path().toStdString() + "/" + name, m_librarian, true, type);
        auto connection = database->getMetaDataConnection();
        EXPECT_EQ(connection->executeSql("CREATE TABLE Tracks ( x )", {}), result::Ok);
        for (int i = 0; i < rows; ++i)
            EXPECT_EQ(connection->executeSql("INSERT INTO Tracks VALUES ( ? )", {i}), result::Ok);
        return database;
    }

    static std::vector<std::string> aliases(MultipleDatabaseConnectionInterface& connection)
    {
        std::vector<std::string> out;
        for (const auto& entry : connection.attachedEntries())
            out.push_back(entry.alias);
        return out;
    }

    static long long count(MultipleDatabaseConnectionInterface& connection, const std::string& sql)
    {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(connection.prepare(sql, statement), result::Ok);
        if (!statement)
            return -1;
        long long n = -1;
        EXPECT_EQ(statement->executeForNextResult(), result::Ok);
        EXPECT_EQ(statement->getInt64(0, n), result::Ok);
        return n;
    }
};

TEST_F(MultipleDatabaseTest, OneConnectionSeesEveryDrive)
{
    auto pool = std::make_shared<MultipleDatabaseConnectionPool>(m_log.function(), MetadataSchema);
    auto first = drive("first", 1);
    // A quote in a drive's path is data, not SQL.
    auto second = drive("it's second", 2, DATABASE_TYPE_SERATO);
    auto third = drive("third", 3);
    for (const auto& database : {first, second, third, first})
        pool->addDatabase(database);

    auto lease = std::make_unique<UniqueMultipleConnection>(pool);
    EXPECT_EQ(aliases(*lease), (std::vector<std::string>{"", "db1", "db2"}));
    EXPECT_EQ(count(*lease, "SELECT (SELECT COUNT(*) FROM Tracks) + 10 * (SELECT COUNT(*) FROM db1.Tracks) "
                            "+ 100 * (SELECT COUNT(*) FROM db2.Tracks)"),
              321);
    EXPECT_EQ(lease->attachedConnections(0).size(), 3u);
    EXPECT_EQ(lease->attachedConnections(DATABASE_TYPE_SERATO).size(), 1u);
    lease.reset();

    // A removed drive is detached from free connections along with every
    // drive after it, which come back in order under fresh aliases.
    pool->removeDatabase(second);
    auto fourth = drive("fourth", 4);
    pool->addDatabase(fourth);
    lease = std::make_unique<UniqueMultipleConnection>(pool);
    EXPECT_EQ(aliases(*lease), (std::vector<std::string>{"", "db3", "db4"}));
    EXPECT_EQ(count(*lease, "SELECT (SELECT COUNT(*) FROM db3.Tracks) + 10 * (SELECT COUNT(*) FROM db4.Tracks)"), 43);
}

TEST_F(MultipleDatabaseTest, AttachRefusalsAndEmptyConnections)
{
    MultipleDatabaseConnectionSqlite connection(m_log.function(), std::string(), MetadataSchema);
    std::shared_ptr<StatementInterface> out;
    EXPECT_EQ(connection.prepare("SELECT 1", out), result::NoDatabaseToPrepareOn);
    EXPECT_FALSE(out);
    EXPECT_TRUE(connection.wasReleased());
    try {
        connection.attachDatabase(nullptr, MetadataSchema);
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code, 19);
    }
    EXPECT_THROW(connection.attachDatabase(m_database, 5), exception);

    auto pool = std::make_shared<MultipleDatabaseConnectionPool>(m_log.function(), MetadataSchema);
    try {
        UniqueMultipleConnection lease(pool);
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code, result::NoDatabaseToPrepareOn);
    }
}

TEST_F(MultipleDatabaseTest, BoundConnectionsHandOutBoundConnections)
{
    auto pool = std::make_shared<MultipleDatabaseConnectionPool>(m_log.function(), MetadataSchema);
    // The pool holds its databases weakly: the drives keep them.
    const auto one = drive("one", 1);
    const auto two = drive("two", 2);
    pool->addDatabase(one);
    pool->addDatabase(two);
    DatabaseInterruptor interruptor;
    auto bound = InterruptableMultipleConnection::bindInterruptor(std::make_shared<UniqueMultipleConnection>(pool),
                                                                  interruptor);
    auto main = bound->mainConnection();
    ASSERT_TRUE(main);
    EXPECT_EQ(InterruptableConnection::bindInterruptor(main, interruptor), main);
    EXPECT_THROW(InterruptableConnection::bindInterruptor(main, DatabaseInterruptor()), exception);
    for (const auto& connection : bound->attachedConnections(0))
        EXPECT_TRUE(connection->findByType(typeid(InterruptableConnection)));
    EXPECT_THROW(InterruptableMultipleConnection::bindInterruptor(bound, DatabaseInterruptor()), std::logic_error);

    interruptor.interrupt();
    std::shared_ptr<StatementInterface> out;
    EXPECT_EQ(bound->prepare("SELECT 1", out), result::Interrupted);
}
} // namespace
} // namespace librarian::testing
