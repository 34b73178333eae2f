#include "Librarian/src/Columns/Information.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include <algorithm>
#include <cctype>

namespace librarian::testing
{
namespace
{
using InformationTest = DatabaseFixture;

TEST_F(InformationTest, ReadsRowOneAndReusesItsStatement)
{
    auto connection = m_database->getMetaDataConnection();
    ASSERT_TRUE(connection);
    Information information;
    ASSERT_EQ(Information::readSchemaVersion(*connection, information), 0);
    EXPECT_EQ(information.id.value(), 1);
    EXPECT_EQ(information.uuid.value(), connection->databaseUuid());
    const DatabaseVersion version = connection->readDatabaseVersion();
    EXPECT_EQ(information.schemaVersionMajor.value(), version.majorVersion);
    EXPECT_EQ(information.schemaVersionMinor.value(), version.minorVersion);
    EXPECT_EQ(information.schemaVersionPatch.value(), version.patchVersion);
    EXPECT_FALSE(information.uuid.isChanged());

    const std::string key = std::string("InformationInformationid") + '\0';
    const auto statement = connection->cachedStatement(key, 1);
    ASSERT_TRUE(statement);
    Information again;
    ASSERT_EQ(Information::readSchemaVersion(*connection, again), 0);
    EXPECT_EQ(connection->cachedStatement(key, 1), statement);
}

TEST_F(InformationTest, AMissingRowIsNineAndLeavesTheObjectAlone)
{
    auto connection = m_database->getMetaDataConnection();
    ASSERT_EQ(connection->executeSql("DELETE FROM Information", {}), 0);
    Information information;
    information.uuid.set("kept");
    information.schemaVersionMinor.set(42);
    EXPECT_EQ(Information::readSchemaVersion(*connection, information), result::NoRow);
    EXPECT_EQ(information.uuid.value(), "kept");
    EXPECT_EQ(information.schemaVersionMinor.value(), 42);
}

TEST_F(InformationTest, TextCriteriaMatchWithoutCaseAndNumbersExactly)
{
    auto connection = m_database->getMetaDataConnection();
    ASSERT_EQ(connection->executeSql("UPDATE Information SET uuid = ? WHERE id = 1", {std::string("ABCDEF-12")}), 0);
    struct Case
    {
        std::string uuid;
        int major;
        size_t found;
    };
    Information stored;
    ASSERT_EQ(Information::readSchemaVersion(*connection, stored), 0);
    const int major = stored.schemaVersionMajor.value();
    const Case cases[] = {
        {"abcdef-12", major, 1},
        {"ABCDEF-12", major, 1},
        {"abcdef-1", major, 0},
        {"abcdef-12", major + 1, 0},
    };
    for (const auto& c : cases) {
        Information criteria;
        criteria.uuid.set(c.uuid);
        criteria.schemaVersionMajor.set(c.major);
        std::vector<std::shared_ptr<Information>> rows;
        ASSERT_EQ(Information::findWhere(*connection, {&criteria.uuid, &criteria.schemaVersionMajor}, rows), 0);
        EXPECT_EQ(rows.size(), c.found) << c.uuid << " " << c.major;
    }
    std::vector<std::shared_ptr<Information>> none;
    EXPECT_EQ(Information::findWhere(*connection, {}, none), 0);
    EXPECT_TRUE(none.empty());
}

TEST_F(InformationTest, UpdateWritesEveryColumnAndSaveFallsBackToIt)
{
    auto connection = m_database->getMetaDataConnection();
    Information information;
    ASSERT_EQ(Information::readSchemaVersion(*connection, information), 0);
    // Another writer changes the row behind this object's back: update
    // writes every column, so the object's values win.
    ASSERT_EQ(connection->executeSql("UPDATE Information SET schemaVersionMajor = 99 WHERE id = 1", {}), 0);
    information.schemaVersionMinor.set(information.schemaVersionMinor.value() + 1);
    ASSERT_EQ(information.update(*connection), 0);
    EXPECT_FALSE(information.schemaVersionMinor.isChanged());
    Information read;
    ASSERT_EQ(Information::readSchemaVersion(*connection, read), 0);
    EXPECT_EQ(read.schemaVersionMajor.value(), information.schemaVersionMajor.value());
    EXPECT_EQ(read.schemaVersionMinor.value(), information.schemaVersionMinor.value());

    // Row 1 exists: save updates it.
    information.currentPlayedIndiciator.set(17);
    ASSERT_EQ(information.save(*connection), 0);
    ASSERT_EQ(Information::readSchemaVersion(*connection, read), 0);
    EXPECT_EQ(read.currentPlayedIndiciator.value(), 17);
    EXPECT_EQ(countRows(*connection, "Information"), 1);

    // A new row without an id gets one from SQLite.
    Information fresh;
    fresh.uuid.set("second");
    ASSERT_EQ(fresh.save(*connection), 0);
    EXPECT_GT(fresh.id.value(), 1);
    EXPECT_EQ(countRows(*connection, "Information"), 2);
}
} // namespace
} // namespace librarian::testing
