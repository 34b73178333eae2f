#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include "Librarian/src/ResultCodes.h"

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace librarian::testing
{
namespace
{
class StatementTest : public DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_connection = openMetadata();
        ASSERT_EQ(m_connection->executeSql("CREATE TABLE Sample ( i INTEGER, r REAL, t TEXT, b BLOB )", {}), 0);
    }

    std::shared_ptr<StatementInterface> selectOne(const std::string& sql)
    {
        auto statement = throwOnConnectionError(*m_connection, sql);
        EXPECT_EQ(statement->executeForNextResult(), result::Ok);
        return statement;
    }

    std::shared_ptr<DatabaseConnectionSqlite> m_connection;
};

TEST_F(StatementTest, EveryValueKindBindsAndReadsBack)
{
    const BlobData blob{0, 1, 2, 255};
    struct Case
    {
        DatabaseValue bound;
        DatabaseValueType readAs;
        DatabaseValue expected;
    };
    const std::vector<Case> cases = {
        {DatabaseValue(42), DatabaseValueType::Int, DatabaseValue(42)},
        {DatabaseValue(1LL << 40), DatabaseValueType::Int64, DatabaseValue(1LL << 40)},
        {DatabaseValue(std::string("Ünïcode \xE2\x99\xAA")), DatabaseValueType::String,
         DatabaseValue(std::string("Ünïcode \xE2\x99\xAA"))},
        {DatabaseValue(2.5), DatabaseValueType::Double, DatabaseValue(2.5)},
        {DatabaseValue(1.25f), DatabaseValueType::Float, DatabaseValue(1.25f)},
        {DatabaseValue(true), DatabaseValueType::Bool, DatabaseValue(true)},
        {DatabaseValue(blob), DatabaseValueType::Blob, DatabaseValue(blob)},
        {DatabaseValue(NullValue()), DatabaseValueType::Int, DatabaseValue(NullValue())},
        // An empty blob is stored as NULL and an empty read gives NULL.
        {DatabaseValue(BlobData()), DatabaseValueType::Blob, DatabaseValue(NullValue())},
        // Dates are delivered as the stored text.
        {DatabaseValue(std::string("2026-12-17")), DatabaseValueType::Date, DatabaseValue(std::string("2026-12-17"))},
    };
    auto select = throwOnConnectionError(*m_connection, "SELECT ?");
    for (const auto& c : cases) {
        SCOPED_TRACE(valueTypeCode(c.bound));
        StatementLock lock(*select);
        ASSERT_EQ(select->bindValue(c.bound, 1), result::Ok);
        ASSERT_EQ(select->executeForNextResult(), result::Ok);
        DatabaseValue read;
        ASSERT_EQ(select->getValue(c.readAs, 0, read), result::Ok);
        EXPECT_EQ(read, c.expected);
    }
}

TEST_F(StatementTest, TypedReadsReportNullWrongKindAndMissingRows)
{
    auto statement = selectOne("SELECT NULL, 7, 2.5");
    int out = 5;
    EXPECT_EQ(statement->getInt(0, out), result::NullValue);
    EXPECT_EQ(out, 5);
    float f = 0;
    EXPECT_EQ(statement->getFloat(2, f), result::Ok);
    EXPECT_FLOAT_EQ(f, 2.5f);
    DatabaseValue value = 3;
    EXPECT_EQ(statement->getValue(DatabaseValueType::Null, 1, value), result::UnreadableType);
    EXPECT_EQ(statement->getValue(static_cast<DatabaseValueType>(11), 1, value), result::UnreadableType);
    EXPECT_EQ(value, DatabaseValue(3));
    EXPECT_EQ(statement->getValue(static_cast<DatabaseValueType>(11), 0, value), result::Ok);
    EXPECT_TRUE(isNull(value));

    value = 3;
    EXPECT_EQ(statement->executeForNextResult(), result::NoRow);
    EXPECT_EQ(statement->getValue(DatabaseValueType::Int, 1, value), result::NoRow);
    EXPECT_EQ(value, DatabaseValue(3));
}

TEST_F(StatementTest, ExecuteConsumesTheRowAndReuseRewinds)
{
    auto insert = throwOnConnectionError(*m_connection, "INSERT INTO Sample ( i, t ) VALUES ( ?, ? )");
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(insert->executeWithValues({i, std::string("row")}), result::Ok);
    EXPECT_EQ(countRows(*m_connection, "Sample"), 3);

    auto select = throwOnConnectionError(*m_connection, "SELECT i FROM Sample");
    EXPECT_EQ(select->execute(), result::Ok);
    int out = -1;
    EXPECT_EQ(select->getInt(0, out), result::NoRow);
}

TEST_F(StatementTest, BindingStopsAtTheFirstRefusal)
{
    auto statement = throwOnConnectionError(*m_connection, "SELECT ?, ?");
    // Position 3 does not exist: SQLite refuses it, and the library says 7.
    EXPECT_EQ(statement->bindValue(1, 3), result::BindRefused);
    EXPECT_EQ(statement->bindValues({1, 2, 3}), result::BindRefused);
}

TEST_F(StatementTest, StepResultsMapToLibraryCodes)
{
    ASSERT_EQ(m_connection->executeSql("CREATE TABLE Unique1 ( k INTEGER UNIQUE )", {}), result::Ok);
    ASSERT_EQ(m_connection->executeSql("INSERT INTO Unique1 VALUES ( 1 )", {}), result::Ok);
    EXPECT_EQ(m_connection->executeSql("INSERT INTO Unique1 VALUES ( 1 )", {}), result::ConstraintViolated);
    EXPECT_EQ(m_log.count("Error in StatementSqlite::executeForNextResult"), 1);
    // REGEXP with a NULL argument fails the step: "any other failure".
    EXPECT_EQ(m_connection->executeSql("SELECT NULL REGEXP 'a'", {}), result::StepFailed);
}

TEST_F(StatementTest, PrepareFailuresAreCode3WithAReport)
{
    std::shared_ptr<StatementInterface> out;
    EXPECT_EQ(m_connection->prepare("SELEC nonsense", out), result::PrepareFailed);
    EXPECT_FALSE(out);
    const auto lines = m_log.lines();
    ASSERT_FALSE(lines.empty());
    const std::string& report = lines.back().text;
    EXPECT_EQ(lines.back().level, LoggingObject::Critical);
    EXPECT_EQ(report.rfind("Error in StatementSqlite::initialize (1)\nSELEC nonsense\n", 0), 0u) << report;
    EXPECT_NE(report.find("* Main db filename: m.db"), std::string::npos) << report;
    EXPECT_NE(report.find("* Error: SQLITE_ERROR ( "), std::string::npos) << report;

    // A text without a statement prepares, but has nothing to step.
    ASSERT_EQ(m_connection->prepare("-- only a comment", out), result::Ok);
    EXPECT_EQ(out->executeForNextResult(), result::NoStatement);
}

TEST_F(StatementTest, StatusReportShortensLongQueries)
{
    for (const size_t length : {100u, 101u}) {
        std::string sql = "SELECT 1 --";
        sql.resize(length, 'x');
        auto statement = throwOnConnectionError(*m_connection, sql);
        std::ostringstream report;
        static_cast<StatementSqlite&>(*statement).writeStatusReport(report);
        const std::string expected = length == 100 ? sql : sql.substr(0, 97) + "...";
        EXPECT_NE(report.str().find("* Query string: " + expected + "\n"), std::string::npos) << report.str();
    }
}

TEST(SqliteCodeNames, NamedExtendedAndUnknownCodes)
{
    EXPECT_EQ(sqliteCodeName(3338), "SQLITE_IOERR_ACCESS");
    EXPECT_EQ(sqliteCodeName(2826), "SQLITE_IOERR");
    EXPECT_EQ(sqliteCodeName(200), "SQLITE_UNKNOWN(200)");
    EXPECT_EQ(sqliteCodeName(101), "SQLITE_DONE");
}

// A database locked by another handle is retried at preparation for about a
// second; the first retry line is the sign the lock may go.
TEST_F(StatementTest, PrepareRetriesABusyDatabase)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(metadataPath().c_str(), &raw), SQLITE_OK);
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(metadataPath().c_str(), &blocker), SQLITE_OK);
    // The raw handle has no busy handler, so the retry loop itself waits.
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A schema change makes the raw handle read the schema again at prepare.
    ASSERT_EQ(sqlite3_exec(blocker, "CREATE TABLE Other ( x )", nullptr, nullptr, nullptr), SQLITE_OK);

    std::thread releaser([&] {
        const bool retried = waitUntil([&] { return m_log.count("Got BUSY result from prepare") > 0; });
        EXPECT_TRUE(retried);
        sqlite3_exec(blocker, "COMMIT", nullptr, nullptr, nullptr);
    });
    auto statement = std::make_shared<StatementSqlite>(m_log.function(), raw, StatementDatabases{});
    EXPECT_NO_THROW(statement->initialize(*m_connection, "SELECT x FROM Other"));
    releaser.join();
    EXPECT_TRUE(statement->hasStatementHandle());
    EXPECT_EQ(m_log.count("Error in StatementSqlite::initialize"), 0);
    statement.reset();
    sqlite3_close(blocker);
    sqlite3_close(raw);
}
} // namespace
} // namespace librarian::testing
