#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include "Librarian/src/Database/DatabaseAlterationHelper.h"
#include "Librarian/src/ResultCodes.h"

namespace librarian::testing
{
namespace
{
class AlterationTest : public DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_connection = openMetadata();
        ASSERT_EQ(m_connection->executeSql("CREATE TABLE A ( x INTEGER, y TEXT )", {}), result::Ok);
        ASSERT_EQ(m_connection->executeSql("INSERT INTO A VALUES ( 1, 'one' ), ( 2, 'two' )", {}), result::Ok);
        m_helper = std::make_unique<DatabaseAlterationHelperSqlite>(m_connection.get());
    }

    std::string declaredDefault(const std::string& column)
    {
        auto statement = throwOnConnectionError(*m_connection, "SELECT dflt_value FROM pragma_table_info('A') "
                                                               "WHERE name = ?");
        std::string text;
        EXPECT_EQ(statement->bindValue(column, 1), result::Ok);
        EXPECT_EQ(statement->executeForNextResult(), result::Ok);
        DatabaseValue value;
        EXPECT_EQ(statement->getValue(DatabaseValueType::String, 0, value), result::Ok);
        if (const auto* held = std::get_if<std::string>(&value))
            text = *held;
        return text;
    }

    std::shared_ptr<DatabaseConnectionSqlite> m_connection;
    std::unique_ptr<DatabaseAlterationHelperSqlite> m_helper;
};

TEST_F(AlterationTest, ColumnsAreAddedOnceWithTheirDefaults)
{
    EXPECT_EQ(m_helper->addColumnWithDefault("A", "count", 7, DatabaseValueType::Int), result::Ok);
    EXPECT_EQ(declaredDefault("count"), "7");
    // Adding it again changes nothing and is no failure.
    EXPECT_EQ(m_helper->addColumnWithDefault("A", "count", 9, DatabaseValueType::Int), result::Ok);
    EXPECT_EQ(declaredDefault("count"), "7");
    // A string default on an integer column writes no DEFAULT.
    EXPECT_EQ(m_helper->addColumnWithDefault("A", "other", std::string("x"), DatabaseValueType::Int), result::Ok);
    EXPECT_EQ(declaredDefault("other"), "");
    EXPECT_EQ(m_helper->addUntypedColumnWithDefault("A", "flag", 0, true), result::Ok);
    EXPECT_EQ(declaredDefault("flag"), "[0]");
    EXPECT_TRUE(m_connection->tableExists("A"));
    EXPECT_THROW(m_helper->addColumnWithDefault("A", "d", 1.5, DatabaseValueType::Double), std::logic_error);
    EXPECT_EQ(m_helper->addColumnWithDefault("", "d", 1, DatabaseValueType::Int), 90);
}

TEST_F(AlterationTest, RowsCopyAndObjectsDropAndRename)
{
    ASSERT_EQ(m_connection->executeSql("CREATE TABLE B ( x INTEGER, y TEXT )", {}), result::Ok);
    EXPECT_EQ(m_helper->copyRows("A", "B", {}, {}, false, "WHERE x > 1"), result::Ok);
    EXPECT_EQ(countRows(*m_connection, "B"), 1);
    EXPECT_EQ(m_helper->copyRows("A", "B", {"x"}, {"x"}, true, ""), result::Ok);
    EXPECT_EQ(countRows(*m_connection, "B"), 3);
    EXPECT_EQ(m_helper->renameTable("B", "C"), result::Ok);
    EXPECT_TRUE(m_connection->tableExists("C"));
    EXPECT_EQ(m_helper->dropTable("C"), result::Ok);
    EXPECT_EQ(m_helper->dropTable("C"), result::Ok);
    EXPECT_FALSE(m_connection->tableExists("C"));
}

TEST(ForeignKeyActions, Texts)
{
    EXPECT_EQ(foreignKeyActionsText(4, 0), " ON DELETE CASCADE");
    EXPECT_EQ(foreignKeyActionsText(0, 2), " ON UPDATE SET NULL");
    EXPECT_EQ(foreignKeyActionsText(1, 3), " ON DELETE RESTRICT ON UPDATE SET DEFAULT");
    EXPECT_EQ(foreignKeyActionsText(0, 0), "");
    EXPECT_EQ(foreignKeyActionsText(9, 0), " ON DELETE ");
}
} // namespace
} // namespace librarian::testing
