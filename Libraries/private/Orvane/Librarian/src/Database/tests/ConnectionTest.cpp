#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include "Librarian/src/Database/DatabaseSchema.h"
#include "Librarian/src/ResultCodes.h"

#include <sqlite3.h>

#include <QDir>

#include <filesystem>
#include <fstream>

namespace librarian::testing
{
namespace
{
using ConnectionTest = DatabaseFixture;

std::string pragmaText(DatabaseConnectionInterface& connection, const std::string& pragma)
{
    auto statement = throwOnConnectionError(connection, "PRAGMA " + pragma);
    std::string out;
    EXPECT_EQ(statement->executeForNextResult(), result::Ok);
    EXPECT_EQ(statement->getString(0, out), result::Ok);
    return out;
}

TEST_F(ConnectionTest, ANewFileGetsItsSchemaSettingsAndUuid)
{
    auto connection = openMetadata();
    ASSERT_FALSE(connection->wasReleased());
    EXPECT_TRUE(std::filesystem::exists(metadataPath()));
    EXPECT_EQ(connection->databaseUuid().size(), 36u);
    EXPECT_EQ(connection->readDatabaseVersion(), newestSchemaVersion());
    EXPECT_TRUE(connection->tableExists("ChangeLog"));

    EXPECT_EQ(pragmaText(*connection, "journal_mode"), "persist");
    EXPECT_EQ(pragmaText(*connection, "foreign_keys"), "1");
    EXPECT_EQ(pragmaText(*connection, "recursive_triggers"), "0");
    // Double-quoted strings are literals where no column has the name.
    auto statement = throwOnConnectionError(*connection, "SELECT \"text\"");
    std::string text;
    ASSERT_EQ(statement->executeForNextResult(), result::Ok);
    EXPECT_EQ(statement->getString(0, text), result::Ok);
    EXPECT_EQ(text, "text");

    const std::string uuid = connection->databaseUuid();
    connection.reset();
    auto again = openMetadata();
    EXPECT_EQ(again->databaseUuid(), uuid);
}

TEST_F(ConnectionTest, AFileThatCannotBeOpenedIsReportedNotReplaced)
{
    const QString cwdBefore = QDir::currentPath();
    const QStringList before = QDir(cwdBefore).entryList(QDir::Files);
    // A directory where the file should be: SQLite cannot open it.
    std::filesystem::create_directories(metadataPath());
    try {
        openMetadata();
        FAIL() << "opening a directory as a database succeeded";
    } catch (const exception& e) {
        EXPECT_EQ(e.code, result::OpenFailed);
        EXPECT_NE(std::string(e.what()).find(metadataPath()), std::string::npos) << e.what();
    }
    EXPECT_EQ(QDir(cwdBefore).entryList(QDir::Files), before);
}

TEST_F(ConnectionTest, AFileThatIsNotADatabaseIsReportedAsCorrupt)
{
    std::filesystem::create_directories(folder());
    std::ofstream(metadataPath()) << std::string(4096, 'x');
    std::vector<std::shared_ptr<Database>> reported;
    m_librarian->addCorruptionHandler([&](const std::shared_ptr<Database>& database) { reported.push_back(database); });
    EXPECT_THROW(openMetadata(), exception);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front(), m_database);
}

TEST_F(ConnectionTest, ASchemaStepThatFailsLeavesNoHalfBuiltFile)
{
    m_librarian->setSchemaSteps(MetadataSchema, {&createInformationTable, &insertInformationRow,
                                                 [](DatabaseConnectionInterface&) { return result::StepFailed; }});
    try {
        openMetadata();
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code, result::StepFailed);
        EXPECT_STREQ(e.what(), "Failed to check the existing tables of the meta data database in the 3 function call");
    }
    // The next open finds no schema and builds it again.
    m_librarian->setSchemaSteps(MetadataSchema, defaultSchemaSteps(MetadataSchema));
    auto connection = openMetadata();
    EXPECT_EQ(countRows(*connection, "Information"), 1);
}

TEST_F(ConnectionTest, TemporaryDatabasesLiveInMemory)
{
    const QStringList before = QDir::current().entryList(QDir::Files);
    auto first = std::make_shared<DatabaseConnectionSqlite>(m_log.function(), MetadataSchema, "", m_database, true);
    ASSERT_FALSE(first->wasReleased());
    EXPECT_EQ(first->executeSql("CREATE TABLE T ( x )", {}), result::Ok);
    EXPECT_EQ(QDir::current().entryList(QDir::Files), before);
}

TEST_F(ConnectionTest, TransactionsDoNotNestAndClearTheirFlag)
{
    auto connection = openMetadata();
    ASSERT_EQ(connection->beginTransaction(), result::Ok);
    EXPECT_TRUE(connection->isInTransaction());
    EXPECT_EQ(connection->beginTransaction(), result::StepFailed);
    EXPECT_EQ(connection->executeSql("INSERT INTO ChangeLog ( itemId ) VALUES ( 1 )", {}), result::Ok);
    EXPECT_EQ(connection->rollbackTransaction(), result::Ok);
    EXPECT_FALSE(connection->isInTransaction());
    EXPECT_EQ(countRows(*connection, "ChangeLog"), 0);
    // END without a transaction fails, and the flag is still clear.
    EXPECT_EQ(connection->commitTransaction(), result::StepFailed);
    EXPECT_FALSE(connection->isInTransaction());
}

TEST_F(ConnectionTest, ReleasedConnectionsAnswerNotOpen)
{
    auto connection = openMetadata();
    connection->releaseDatabaseConnection();
    EXPECT_TRUE(connection->wasReleased());
    std::shared_ptr<StatementInterface> out;
    EXPECT_EQ(connection->prepare("SELECT 1", out), result::NotOpen);
    EXPECT_EQ(connection->beginTransaction(), result::NotOpen);
    EXPECT_EQ(connection->checkIntegrity(), result::NotOpen);
    EXPECT_THROW(connection->lastInsertRowId(), exception);
    connection->releaseDatabaseConnection();
    EXPECT_EQ(m_log.count("which was already closed!"), 1);
}

TEST_F(ConnectionTest, EscapeForLike)
{
    auto connection = openMetadata();
    struct Case
    {
        std::string text;
        std::string escaped;
        char escape;
    };
    const std::vector<Case> cases = {
        {"50%", "50\\%", '\\'},
        {"abc", "abc", 0},
        {"a\\b_c", "a\\b!_c", '!'},
    };
    for (const auto& c : cases) {
        char escape = 'Q';
        EXPECT_EQ(connection->escapeForLike(c.text, escape), c.escaped) << c.text;
        EXPECT_EQ(escape, c.escape) << c.text;
    }
    // Every candidate present: "z" escapes itself as well.
    const std::string all = "\\!\xC2\xA7$&/()=*+?abcdefghijklmnopqrstuvwxyz_";
    char escape = 0;
    const std::string escaped = connection->escapeForLike(all, escape);
    EXPECT_EQ(escape, 'z');
    EXPECT_NE(escaped.find("zzz_"), std::string::npos) << escaped;
}

TEST_F(ConnectionTest, RegexpMatchesTheWholeTextCaseSensitively)
{
    auto connection = openMetadata();
    struct Case
    {
        const char* text;
        const char* pattern;
        int matches;
    };
    for (const Case& c : {Case{"abc", "abc", 1}, Case{"abcd", "abc", 0}, Case{"ABC", "abc", 0},
                          Case{"abc", "b", 0}, Case{"abc", "a.+", 1}, Case{"", "", 1}, Case{"a", "", 0}}) {
        auto statement = throwOnConnectionError(*connection, "SELECT ? REGEXP ?");
        ASSERT_EQ(statement->bindValues({std::string(c.text), std::string(c.pattern)}), result::Ok);
        ASSERT_EQ(statement->executeForNextResult(), result::Ok);
        int matches = -1;
        EXPECT_EQ(statement->getInt(0, matches), result::Ok);
        EXPECT_EQ(matches, c.matches) << c.text << " REGEXP " << c.pattern;
    }
    // A pattern std::regex refuses fails the statement instead of escaping SQLite.
    EXPECT_EQ(connection->executeSql("SELECT 'a' REGEXP '('", {}), result::StepFailed);
}

TEST_F(ConnectionTest, VersionRowAndIntegrity)
{
    auto connection = openMetadata();
    EXPECT_EQ(connection->writeDatabaseVersion(DatabaseVersion(1, 2, 3)), result::Ok);
    EXPECT_EQ(connection->readDatabaseVersion(), DatabaseVersion(1, 2, 3));
    EXPECT_EQ(connection->checkIntegrity(), result::Ok);
    ASSERT_EQ(connection->executeSql("DELETE FROM Information", {}), result::Ok);
    EXPECT_EQ(connection->readDatabaseVersion(), DatabaseVersion());
    EXPECT_EQ(m_log.count("Failed to retrieve database version from database:"), 1);
}

TEST(BusyHandler, WaitsLongerEachTimeAndGivesUpOn601stCall)
{
    EXPECT_EQ(DatabaseConnectionSqlite::busyHandler(nullptr, 0), 1);
    EXPECT_EQ(DatabaseConnectionSqlite::busyHandler(nullptr, 5), 6);
    EXPECT_EQ(DatabaseConnectionSqlite::busyHandler(nullptr, 600), 0);
}

TEST_F(ConnectionTest, DateExpressions)
{
    auto connection = openMetadata();
    EXPECT_EQ(connection->displayDateExpression("t"),
              "strftime(\"%d/%m/%Y\", datetime(t, \"unixepoch\", \"localtime\"))");
    EXPECT_EQ(connection->sortableDateExpressionStart(), "strftime(\"%Y%m%d\", datetime(");
    setenv("TZ", "UTC", 1);
    std::string text;
    EXPECT_EQ(connection->formatDateTime(86400, text), result::Ok);
    EXPECT_EQ(text.size(), std::string("02/01/1970 00:00").size()) << text;
}
} // namespace
} // namespace librarian::testing

namespace librarian::testing
{
namespace
{
TEST(ChangeLogTrigger, TheTrackStatement)
{
    EXPECT_EQ(formatChangeLogTrigger("Track", "Track", "ChangeLog", "itemId"),
              "CREATE TRIGGER IF NOT EXISTS trigger_after_update_Track\nAFTER UPDATE ON Track FOR EACH ROW\nBEGIN\n"
              "\tINSERT INTO ChangeLog (itemId) VALUES(NEW.id);\nEND");
}

TEST_F(ConnectionTest, UpdatedRowsOfWatchedTablesReachTheChangeLog)
{
    // The track table comes with its own steps; the change log follows it.
    m_librarian->setSchemaSteps(
        MetadataSchema, {&createInformationTable, &insertInformationRow,
                         [](DatabaseConnectionInterface& c) {
                             return c.executeSql("CREATE TABLE Track ( id INTEGER PRIMARY KEY, title TEXT )", {});
                         },
                         &ensurePackTable, &ensureChangeLogTable, &createChangeLogTriggers});
    auto connection = openMetadata();
    EXPECT_TRUE(connection->tableExists("Pack"));
    EXPECT_TRUE(connection->triggerExists("trigger_after_update_Track"));
    ASSERT_EQ(connection->executeSql("INSERT INTO Track VALUES ( 5, 'a' )", {}), result::Ok);
    ASSERT_EQ(connection->executeSql("UPDATE Track SET title = 'b' WHERE id = 5", {}), result::Ok);
    auto statement = throwOnConnectionError(*connection, "SELECT itemId FROM ChangeLog");
    long long item = 0;
    ASSERT_EQ(statement->executeForNextResult(), result::Ok);
    EXPECT_EQ(statement->getInt64(0, item), result::Ok);
    EXPECT_EQ(item, 5);

    // Databases of imported libraries keep no change log.
    auto imported = Database::create(m_log.function(), folder() + "/imported", m_librarian, true,
                                     DATABASE_TYPE_SERATO);
    auto importedConnection = imported->getMetaDataConnection();
    ASSERT_TRUE(importedConnection);
    EXPECT_FALSE(importedConnection->tableExists("ChangeLog"));
}
} // namespace
} // namespace librarian::testing
