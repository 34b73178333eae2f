#include "Librarian/src/Crates/tests/CrateFixture.h"

#include <gtest/gtest.h>

namespace librarian::testing
{
namespace
{
class CraylistsQueriesTest : public CrateFixture
{
protected:
    void SetUp() override
    {
        CrateFixture::SetUp();
        buildTree({"A", "A/A1", "A/A2", "A/A3", "B", "B/A1", "C"});
    }
};

TEST_F(CraylistsQueriesTest, LookupsAnswerTheNeighboursOrNoSuchRow)
{
    using Lookup = int (*)(const CraylistsQueries::Connection&, long long, long long&, const std::string&);
    const struct
    {
        const char* name;
        Lookup lookup;
        std::string list;
        int expectedCode;
        std::string expected; // path of the answer, "" for 0
    } cases[] = {
        {"parent of a child", &CraylistsQueries::parentOf, "A/A2", 0, "A"},
        {"parent of a top-level list", &CraylistsQueries::parentOf, "B", 0, ""},
        {"next of a middle child", &CraylistsQueries::nextOf, "A/A2", 0, "A/A3"},
        {"next of the last child", &CraylistsQueries::nextOf, "A/A3", 0, ""},
        {"previous of a middle child", &CraylistsQueries::previousOf, "A/A2", 0, "A/A1"},
        {"previous of the first child", &CraylistsQueries::previousOf, "A/A1", 144, ""},
        {"previous of the last top-level list", &CraylistsQueries::previousOf, "C", 0, "B"},
    };
    for (const auto& c : cases) {
        long long out = -7;
        EXPECT_EQ(c.lookup(m_connection, id(c.list), out, ""), c.expectedCode) << c.name;
        EXPECT_EQ(out, c.expected.empty() ? 0 : id(c.expected)) << c.name;
    }
    for (const Lookup lookup : {Lookup(&CraylistsQueries::parentOf), Lookup(&CraylistsQueries::nextOf),
                                Lookup(&CraylistsQueries::previousOf)}) {
        long long out = -7;
        EXPECT_EQ(lookup(m_connection, 4242, out, ""), 144);
        EXPECT_EQ(out, 0);
    }
}

TEST_F(CraylistsQueriesTest, UpdatesChangeOnlyTheirList)
{
    ASSERT_EQ(CraylistsQueries::setNext(m_connection, id("A/A3"), -1, ""), 0);
    ASSERT_EQ(CraylistsQueries::setNext(m_connection, id("A/A2"), 0, ""), 0);
    ASSERT_EQ(CraylistsQueries::setParent(m_connection, id("A/A3"), id("C"), ""), 0);
    ASSERT_EQ(CraylistsQueries::setNext(m_connection, id("A/A3"), 0, ""), 0);
    EXPECT_EQ(tree(), "A(A1 A2) B(A1) C(A3)");

    EXPECT_EQ(count("SELECT COUNT(*) FROM Craylists WHERE lastEditTime IS NOT NULL"), 0);
    ASSERT_EQ(CraylistsQueries::touch(m_connection, id("C"), ""), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Craylists WHERE lastEditTime IS NOT NULL"), 1);
    EXPECT_EQ(count("SELECT abs(strftime('%s', lastEditTime) - strftime('%s', 'now')) < 60 FROM Craylists WHERE "
                    "id = ?",
                    {id("C")}),
              1);
}

TEST_F(CraylistsQueriesTest, SiblingWithTheSameTitle)
{
    CraylistsMappingClass persisted;
    persisted.isPersisted.set(true);
    CraylistsMappingClass unpersisted;
    unpersisted.isPersisted.set(false);
    const struct
    {
        const char* name;
        std::string parent;
        long long list;
        std::vector<AbstractValue*> conditions;
        std::optional<std::string> expected;
    } cases[] = {
        {"a list under its own parent is its own match", "A", id("A/A1"), {}, "A/A1"},
        {"the same title under another parent", "B", id("A/A1"), {}, "B/A1"},
        {"a title no child has", "B", id("A/A2"), {}, std::nullopt},
        {"a list that does not exist", "A", 4242, {}, std::nullopt},
        {"a further condition that holds", "B", id("A/A1"), {&persisted.isPersisted}, "B/A1"},
        {"a further condition that fails", "B", id("A/A1"), {&unpersisted.isPersisted}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found =
            CraylistsQueries::findSiblingWithSameTitle(m_connection, id(c.parent), c.list, c.conditions, "");
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
        if (found) {
            EXPECT_EQ(*found, id(*c.expected)) << c.name;
        }
    }
}

TEST_F(CraylistsQueriesTest, ChildRowsComeInChainOrderOrNotAtAll)
{
    // Chain order differs from id order: A3 was written first.
    std::vector<std::shared_ptr<CraylistsMappingClass>> rows;
    ASSERT_EQ(CraylistsQueries::findOrderedChildRows(m_connection, id("A"), rows, ""), 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_GT(rows[0]->id.value(), rows[2]->id.value());
    EXPECT_EQ(tree(), "A(A1 A2 A3) B(A1) C");
    ASSERT_EQ(CraylistsQueries::findOrderedChildRows(m_connection, 4242, rows, ""), 0);
    EXPECT_TRUE(rows.empty());

    // Each case rewrites next ids in order (a path or a number), so that no
    // write breaks the table's uniqueness on the way.
    const struct
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> nexts;
    } broken[] = {
        {"no last child", {{"A/A3", "-1"}}},
        {"a next naming no sibling", {{"A/A3", "-1"}, {"A/A1", "4242"}, {"A/A3", "0"}}},
        {"a loop beside the chain", {{"A/A3", "-1"}, {"A/A2", "0"}, {"A/A1", "A/A3"}, {"A/A3", "A/A1"}}},
    };
    for (const auto& c : broken) {
        ASSERT_EQ(m_connection->beginTransaction(), 0);
        for (const auto& [list, next] : c.nexts) {
            const long long value = m_ids.count(next) ? id(next) : std::stoll(next);
            ASSERT_EQ(CraylistsQueries::setNext(m_connection, id(list), value, ""), 0) << c.name;
        }
        rows.assign(1, nullptr);
        EXPECT_EQ(CraylistsQueries::findOrderedChildRows(m_connection, id("A"), rows, ""), 143) << c.name;
        EXPECT_TRUE(rows.empty()) << c.name;
        ASSERT_EQ(m_connection->rollbackTransaction(), 0);
    }
    EXPECT_EQ(tree(), "A(A1 A2 A3) B(A1) C");
}

// The same statements in an attached database whose name needs quoting:
// each schema answers from its own table and keeps its own statements.
TEST_F(CraylistsQueriesTest, AttachedSchemasAreQuotedAndKeptApart)
{
    QTemporaryDir otherDir;
    ASSERT_TRUE(otherDir.isValid());
    auto other = Database::create(m_log.function(), otherDir.path().toStdString() + "/Solvar Library", m_librarian,
                                  true, DATABASE_TYPE_NORMAL);
    ASSERT_TRUE(other);
    const std::string schema = "drive \"two\"";
    ASSERT_EQ(m_connection->executeSql("ATTACH DATABASE ? AS ?",
                                       {other->getMetaDataConnection()->databasePath(), schema}),
              0)
        << dumpLog();
    std::map<std::string, long long> otherIds;
    buildTree(m_connection, schema, {"X", "X/Y", "Z"}, otherIds);

    int seen = 0;
    EXPECT_EQ(subtree(m_connection, 0, schema, seen), "X(Y) Z");
    EXPECT_EQ(tree(), "A(A1 A2 A3) B(A1) C");
    long long parent = -1;
    ASSERT_EQ(CraylistsQueries::parentOf(m_connection, otherIds.at("X/Y"), parent, schema), 0);
    EXPECT_EQ(parent, otherIds.at("X"));
    ASSERT_EQ(CraylistsQueries::parentOf(m_connection, id("A/A2"), parent, ""), 0);
    EXPECT_EQ(parent, id("A"));
    EXPECT_EQ(CraylistsQueries::schemaPrefix(schema), "\"drive \"\"two\"\"\".");
    EXPECT_EQ(CraylistsQueries::schemaPrefix(""), "");

    // A schema that is not attached is refused by SQLite, not spliced.
    EXPECT_NE(CraylistsQueries::parentOf(m_connection, 1, parent, "main; DROP TABLE Craylists"), 0);
    EXPECT_EQ(tree(), "A(A1 A2 A3) B(A1) C");
    EXPECT_EQ(m_connection->executeSql("DETACH DATABASE ?", {schema}), 0);
}
} // namespace
} // namespace librarian::testing
