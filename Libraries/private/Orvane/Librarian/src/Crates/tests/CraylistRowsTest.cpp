#include "Librarian/src/Crates/CraylistEntitiesMappingClass.h"
#include "Librarian/src/Crates/CraylistsMappingClass.h"
#include "Librarian/src/Crates/tests/CrateFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace librarian::testing
{
namespace
{
using CraylistsColumn = CraylistsMappingClass::ColumnId;

TEST(CraylistsRow, NewRowHoldsDefaultsAndNothingChanged)
{
    CraylistsMappingClass row;
    EXPECT_TRUE(row.id.unassignedFlag());
    EXPECT_FALSE(row.isPersisted.isNull());
    EXPECT_FALSE(row.isPersisted.value());
    EXPECT_EQ(row.parentCraylistId.value(), 0);
    EXPECT_EQ(row.nextCraylistId.value(), 0);
    EXPECT_TRUE(row.title.value().empty());
    for (AbstractValue* column : row.columns())
        EXPECT_FALSE(column->isChanged()) << column->columnName();
    EXPECT_TRUE(row.database.expired());

    CraylistEntitiesMappingClass entry;
    EXPECT_TRUE(entry.id.unassignedFlag());
    for (AbstractValue* column : entry.columns())
        EXPECT_FALSE(column->isChanged()) << column->columnName();
}

// Run in a fresh process (the binary runs again for this test alone): there
// no Craylists row has been made, so nothing has registered the columns yet.
TEST(CraylistsRow, ColumnInformationBeforeTheFirstRowIsEmpty)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const ColumnDefinition& title = CraylistsMappingClass::Schema::columnInfo(CraylistsColumn::Title);
            const bool empty = title.columnName.empty() && title.tableName.empty() &&
                title.uniqueConstraintNames.empty() && !title.hasDefault;
            std::exit(empty ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CraylistsRow, ColumnsAreTheTablesInOrderAndRegisteredOnce)
{
    const std::vector<std::string> craylists{"id",       "title",        "path",           "trackCount",
                                             "parentCraylistId", "isPersisted", "nextCraylistId", "lastEditTime"};
    const std::vector<std::string> entities{"id", "listId", "trackId", "databaseUuid", "nextEntityId",
                                            "membershipReference"};
    CraylistsMappingClass first;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> constraints;
    for (AbstractValue* column : first.columns()) {
        EXPECT_EQ(column->tableName(), "Craylists");
        names.push_back(column->columnName());
        constraints.push_back(column->definition().uniqueConstraintNames);
    }
    EXPECT_EQ(names, craylists);
    EXPECT_EQ(constraints[1], std::vector<std::string>{"C_NAME_UNIQUE_FOR_PARENT"});
    EXPECT_EQ(constraints[4], (std::vector<std::string>{"C_NAME_UNIQUE_FOR_PARENT", "C_NEXT_LIST_ID_UNIQUE_FOR_PARENT"}));
    EXPECT_EQ(constraints[6], std::vector<std::string>{"C_NEXT_LIST_ID_UNIQUE_FOR_PARENT"});
    EXPECT_EQ(first.id.definition().constraintText, "PRIMARY KEY AUTOINCREMENT");
    EXPECT_TRUE(first.isPersisted.definition().hasDefault);
    EXPECT_EQ(first.isPersisted.definition().defaultValue, DatabaseValue(false));

    // A second row registers nothing new: every entry is the same object
    // with the same content.
    const ColumnDefinition* before = &CraylistsMappingClass::Schema::columnInfo(CraylistsColumn::Title);
    const ColumnDefinition copy = *before;
    CraylistsMappingClass second;
    EXPECT_EQ(&second.title.definition(), before);
    EXPECT_EQ(second.title.definition().uniqueConstraintNames, copy.uniqueConstraintNames);
    EXPECT_EQ(second.title.definition().columnName, copy.columnName);

    CraylistEntitiesMappingClass entry;
    names.clear();
    for (AbstractValue* column : entry.columns()) {
        EXPECT_EQ(column->tableName(), "CraylistEntities");
        names.push_back(column->columnName());
    }
    EXPECT_EQ(names, entities);
    EXPECT_EQ(entry.listId.definition().referencedTable, "Craylists");
    EXPECT_NE(entry.listId.definition().constraintText.find("ON DELETE CASCADE"), std::string::npos);
}

class CraylistStorage : public CrateFixture
{
protected:
    int insertList(const std::string& title, long long parent, long long next)
    {
        CraylistsMappingClass row;
        row.title.set(title);
        row.parentCraylistId.set(parent);
        row.nextCraylistId.set(next);
        return row.insert(*m_connection);
    }
    int insertEntry(long long list, long long track, const std::string& uuid, long long next = 0)
    {
        CraylistEntitiesMappingClass row;
        row.listId.set(list);
        row.trackId.set(track);
        row.databaseUuid.set(uuid);
        row.nextEntityId.set(next);
        return row.insert(*m_connection);
    }
};

TEST_F(CraylistStorage, InsertAssignsTheKeyAndReadsBackEveryColumn)
{
    CraylistsMappingClass row;
    row.title.set("Warm-up");
    row.path.set("Warm-up;");
    row.trackCount.set(3);
    row.isPersisted.set(true);
    row.lastEditTime.set(1700000000);
    ASSERT_EQ(row.insert(*m_connection), 0);
    EXPECT_FALSE(row.id.unassignedFlag());
    EXPECT_GT(row.id.value(), 0);
    for (AbstractValue* column : row.columns())
        EXPECT_FALSE(column->isChanged()) << column->columnName();

    std::vector<std::shared_ptr<CraylistsMappingClass>> read;
    ASSERT_EQ(CraylistsQueries::findOrderedChildRows(m_connection, 0, read, ""), 0);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->id.value(), row.id.value());
    EXPECT_EQ(read[0]->title.value(), "Warm-up");
    EXPECT_EQ(read[0]->path.value(), "Warm-up;");
    EXPECT_EQ(read[0]->trackCount.value(), 3);
    EXPECT_TRUE(read[0]->isPersisted.value());
    EXPECT_EQ(read[0]->lastEditTime.value(), 1700000000);
    EXPECT_EQ(read[0]->database.lock(), m_database);
    for (AbstractValue* column : read[0]->columns())
        EXPECT_FALSE(column->isChanged()) << column->columnName();

    // A list written without isPersisted gets the table's default, false.
    ASSERT_EQ(m_connection->executeSql("INSERT INTO Craylists (title, parentCraylistId, nextCraylistId) VALUES "
                                       "('Bare', 99, 0)",
                                       {}),
              0);
    EXPECT_EQ(count("SELECT isPersisted FROM Craylists WHERE title = 'Bare'"), 0);
}

TEST_F(CraylistStorage, TheTablesKeepTheirUniquenessRules)
{
    buildTree({"A", "A/X", "B"});
    const struct
    {
        const char* name;
        std::function<int()> write;
        int expected;
    } cases[] = {
        {"a second title under one parent", [&] { return insertList("X", id("A"), id("A/X")); }, 92},
        {"the same title under another parent", [&] { return insertList("X", id("B"), 0); }, 0},
        {"a second last sibling under one parent", [&] { return insertList("Y", id("A"), 0); }, 92},
        {"two siblings naming the same follower", [&] { return insertList("Z", 0, id("B")); }, 92},
        {"a last sibling under another parent", [&] { return insertList("Y", id("A/X"), 0); }, 0},
        {"a list's first entry of a track", [&] { return insertEntry(id("A"), 5, kUuidA); }, 0},
        {"the same track again in that list", [&] { return insertEntry(id("A"), 5, kUuidA, 1); }, 92},
        {"that track id of another database", [&] { return insertEntry(id("A"), 5, kUuidB, 2); }, 0},
        {"that track in another list", [&] { return insertEntry(id("B"), 5, kUuidA); }, 0},
        {"an entry of no list", [&] { return insertEntry(4242, 6, kUuidA); }, 92},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.write(), c.expected) << c.name;

    // The entries' uniqueness is what an upsert by (list, track) needs.
    ASSERT_EQ(m_connection->executeSql(
                  "INSERT INTO CraylistEntities (listId, trackId, databaseUuid, nextEntityId, membershipReference) "
                  "VALUES (?, 5, ?, 0, 1) ON CONFLICT (listId, trackId, databaseUuid) DO UPDATE SET "
                  "membershipReference = membershipReference + 1",
                  {id("A"), kUuidA}),
              0);
    EXPECT_EQ(count("SELECT membershipReference FROM CraylistEntities WHERE listId = ? AND trackId = 5 AND "
                    "databaseUuid = ?",
                    {id("A"), kUuidA}),
              1);

    // Removing a list takes its entries along.
    ASSERT_EQ(m_connection->executeSql("DELETE FROM Craylists WHERE id = ?", {id("B")}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CraylistEntities WHERE listId = ?", {id("B")}), 0);
}
} // namespace
} // namespace librarian::testing
