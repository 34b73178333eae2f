#include "Orvane/Controller/Database/Jobs/CraylistMover.h"

#include "Librarian/src/Crates/tests/CrateFixture.h"
#include "Librarian/src/Database/ConnectionDecorator.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace librarian::testing
{
namespace
{
// A <- A1 {1, 2}, A2 {2, 3}, A3, X; B <- B1 {4}, X; C {5}: the crates hold
// their own tracks, A and B inherit them.
const std::vector<std::string> kTree{"A", "A/A1", "A/A2", "A/A3", "A/X", "B", "B/B1", "B/X", "C"};
const std::string kInitialTree = "A(A1 A2 A3 X) B(B1 X) C";

class MoveFixture : public CrateFixture
{
protected:
    void SetUp() override
    {
        CrateFixture::SetUp();
        buildTree(kTree);
        giveTracks("A/A1", tracksOf({1, 2}));
        giveTracks("A/A2", tracksOf({2, 3}));
        giveTracks("B/B1", tracksOf({4}));
        giveTracks("C", tracksOf({5}));
    }

    // "#n" names the id n, anything else a path of the tree.
    long long listId(const std::string& name) const { return name[0] == '#' ? std::stoll(name.substr(1)) : id(name); }

    std::map<std::string, std::string> allEntries()
    {
        std::map<std::string, std::string> result;
        for (const auto& path : kTree)
            result[path] = entries(path);
        return result;
    }

    std::string failureText(const std::string& source, int location, const std::string& destination) const
    {
        return "Failed to move source craylist [" + std::to_string(listId(source)) + "] InsertLocation_" +
            std::to_string(location) + " to destination craylist [" + std::to_string(listId(destination)) + "]";
    }
};

struct MoveCase
{
    const char* name;
    std::string source;
    int location;
    std::string destination;
    int code;
    std::string tree;
    // Lists whose entries change; all others keep theirs.
    std::map<std::string, std::string> entries;
};

// A failing case names itself instead of printing its bytes.
void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

constexpr int kBefore = 0;
constexpr int kInto = 1;
constexpr int kAfter = 2;

const MoveCase kMoves[] = {
    {"BeforeTheFirstChild", "A/A3", kBefore, "A/A1", 0, "A(A3 A1 A2 X) B(B1 X) C", {}},
    {"BeforeAMiddleChild", "A/X", kBefore, "A/A2", 0, "A(A1 X A2 A3) B(B1 X) C", {}},
    {"BeforeItsOwnFollower", "A/A1", kBefore, "A/A2", 0, kInitialTree, {}},
    {"AfterTheLastChild", "A/A1", kAfter, "A/X", 0, "A(A2 A3 X A1) B(B1 X) C", {}},
    {"AfterAMiddleChild", "A/A1", kAfter, "A/A2", 0, "A(A2 A1 A3 X) B(B1 X) C", {}},
    {"AfterItsOwnPredecessor", "A/A2", kAfter, "A/A1", 0, kInitialTree, {}},
    {"IntoAListWithoutChildren", "A/A2", kInto, "C", 0, "A(A1 A3 X) B(B1 X) C(A2)", {{"A", "1/1 2/1"}, {"C", "5/0 2/1 3/1"}}},
    {"IntoAListWithChildren", "A/A2", kInto, "B", 0, "A(A1 A3 X) B(B1 X A2) C", {{"A", "1/1 2/1"}, {"B", "4/1 2/1 3/1"}}},
    {"IntoItsOwnParent", "A/A1", kInto, "A", 0, "A(A2 A3 X A1) B(B1 X) C", {}},
    {"IntoItsOwnParentAsTheLastChild", "A/X", kInto, "A", 0, kInitialTree, {}},
    {"BetweenTopLevelPlaces", "C", kBefore, "A", 0, "C A(A1 A2 A3 X) B(B1 X)", {}},
    {"AfterTheLastTopLevelList", "A", kAfter, "C", 0, "B(B1 X) C A(A1 A2 A3 X)", {}},
    {"FromACrateToTheTop", "A/A2", kAfter, "B", 0, "A(A1 A3 X) B(B1 X) A2 C", {{"A", "1/1 2/1"}}},
    {"FromTheTopIntoACrate", "C", kBefore, "B/B1", 0, "A(A1 A2 A3 X) B(C B1 X)", {{"B", "4/1 5/1"}}},
    {"AWholeSubtreeDeeper", "A", kInto, "B/B1", 0, "B(B1(A(A1 A2 A3 X)) X) C",
     {{"B/B1", "4/0 1/1 2/1 3/1"}, {"B", "4/1 1/1 2/1 3/1"}}},
    {"SourceIsTheDestination", "A", kInto, "A", 0, kInitialTree, {}},
    // Failures leave everything as it was.
    {"TitleTakenUnderTheNewParent", "A/X", kInto, "B", 116, kInitialTree, {}},
    {"IntoItsOwnChild", "A", kInto, "A/A1", 122, kInitialTree, {}},
    {"NextToItsOwnChild", "A", kAfter, "A/A2", 122, kInitialTree, {}},
    {"LocationAboveTheRange", "A/A1", 3, "A/A2", 88, kInitialTree, {}},
    {"LocationBelowTheRange", "A/A1", -1, "A/A2", 88, kInitialTree, {}},
    {"MissingSource", "#4242", kAfter, "A", 144, kInitialTree, {}},
    {"MissingDestinationAfter", "A/A1", kAfter, "#4242", 144, kInitialTree, {}},
    {"MissingDestinationBefore", "A/A1", kBefore, "#4242", 144, kInitialTree, {}},
    {"MissingDestinationInto", "A/A1", kInto, "#4242", 144, kInitialTree, {}},
};

class MoveCraylist : public MoveFixture, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(MoveCraylist, LeavesWholeChainsAndTheRightMemberships)
{
    const MoveCase& c = GetParam();
    ASSERT_EQ(tree(), kInitialTree);
    auto expectedEntries = allEntries();
    for (const auto& [path, text] : c.entries)
        expectedEntries[path] = text;

    CraylistMover job(m_database, listId(c.source), listId(c.destination), static_cast<InsertLocation>(c.location));
    int code = 0;
    try {
        job.moveInSchemas(m_connection, {std::string()});
    } catch (const exception& e) {
        code = e.code;
        EXPECT_EQ(e.what(), failureText(c.source, c.location, c.destination));
    }
    EXPECT_EQ(code, c.code);
    EXPECT_FALSE(m_connection->isInTransaction());
    EXPECT_EQ(tree(), c.tree);
    EXPECT_EQ(allEntries(), expectedEntries);
    expectWholeStorage();
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveCraylist, ::testing::ValuesIn(kMoves),
                         [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

class CraylistMoverTest : public MoveFixture
{
};

// Counts the transactions begun through it.
class CountingConnection : public BaseConnectionDecorator
{
public:
    using BaseConnectionDecorator::BaseConnectionDecorator;
    int beginTransaction() override
    {
        ++begun;
        return BaseConnectionDecorator::beginTransaction();
    }
    int begun = 0;
};

TEST_F(CraylistMoverTest, OneTransactionPerSchemaAndNoneWhenThereIsNothingToDo)
{
    auto counting = std::make_shared<CountingConnection>(m_connection.get());
    CraylistMover same(m_database, id("A"), id("A"), InsertLocation::Before);
    same.moveInSchemas(counting, {"", ""});
    CraylistMover none(m_database, id("A/A1"), id("C"), InsertLocation::Into);
    none.moveInSchemas(counting, {});
    EXPECT_EQ(counting->begun, 0);
    EXPECT_EQ(tree(), kInitialTree);

    none.moveInSchemas(counting, {""});
    EXPECT_EQ(counting->begun, 1);
    EXPECT_FALSE(m_connection->isInTransaction());
    EXPECT_EQ(tree(), "A(A2 A3 X) B(B1 X) C(A1)");
}

TEST_F(CraylistMoverTest, InsideTheCallersTransactionNothingIsCommittedOrRolledBack)
{
    ASSERT_EQ(m_connection->beginTransaction(), 0);
    CraylistMover good(m_database, id("C"), id("A"), InsertLocation::Before);
    good.moveInSchemas(m_connection, {""});
    EXPECT_TRUE(m_connection->isInTransaction());
    EXPECT_EQ(tree(), "C A(A1 A2 A3 X) B(B1 X)");

    // The failing move stops after it has detached its source; the caller's
    // rollback takes back both moves.
    CraylistMover bad(m_database, id("A/X"), id("B"), InsertLocation::Into);
    EXPECT_THROW(bad.moveInSchemas(m_connection, {""}), exception);
    EXPECT_TRUE(m_connection->isInTransaction());
    ASSERT_EQ(m_connection->rollbackTransaction(), 0);
    EXPECT_EQ(tree(), kInitialTree);
    expectWholeStorage();
}

TEST_F(CraylistMoverTest, TheRunCommitsOrLogsAndRollsBack)
{
    CraylistMover good(m_database, id("A/A2"), id("B"), InsertLocation::Into);
    EXPECT_EQ(good.status(), CraylistMover::StatusNotRun);
    good.run();
    EXPECT_EQ(good.status(), CraylistMover::StatusSuccess);
    EXPECT_EQ(good.errorCode(), 0);
    EXPECT_FALSE(m_connection->isInTransaction());
    EXPECT_EQ(tree(), "A(A1 A3 X) B(B1 X A2) C");

    CraylistMover bad(m_database, id("B/X"), id("A/A1"), InsertLocation::After);
    bad.run();
    EXPECT_EQ(bad.status(), CraylistMover::StatusFailed);
    EXPECT_EQ(bad.errorCode(), 116);
    EXPECT_EQ(m_log.count("Job failed with error code: 116, message: " + failureText("B/X", kAfter, "A/A1")), 1);
    EXPECT_FALSE(m_connection->isInTransaction());
    EXPECT_EQ(tree(), "A(A1 A3 X) B(B1 X A2) C");
    expectWholeStorage();
}

TEST_F(CraylistMoverTest, ATrackTheSourceHoldsTwiceIsInheritedOnce)
{
    // A file whose entries lack the uniqueness index can hold a track twice.
    ASSERT_EQ(m_connection->executeSql("DROP INDEX index_CraylistEntities_listTrack", {}), 0);
    giveTracks("A/A2", tracksOf({3}), "", false);
    ASSERT_EQ(entries("A/A2"), "2/0 3/0 3/0");
    ASSERT_EQ(entries("A"), "1/1 2/2 3/1");
    CraylistMover job(m_database, id("A/A2"), id("B"), InsertLocation::Into);
    job.moveInSchemas(m_connection, {""});
    EXPECT_EQ(entries("B"), "4/1 2/1 3/1");
    EXPECT_EQ(entries("A"), "1/1 2/1");
    expectWholeStorage();
}

TEST_F(CraylistMoverTest, EachSchemaIsMovedInTurnAndKeepsItsOwnResult)
{
    QTemporaryDir otherDir;
    ASSERT_TRUE(otherDir.isValid());
    auto other = Database::create(m_log.function(), otherDir.path().toStdString() + "/Solvar Library", m_librarian,
                                  true, DATABASE_TYPE_NORMAL);
    ASSERT_TRUE(other);
    const std::string schema = "db1";
    ASSERT_EQ(m_connection->executeSql("ATTACH DATABASE ? AS ?", {other->getMetaDataConnection()->databasePath(), schema}),
              0);
    // The same lists with the same ids; only the second file has B/B1/A3.
    std::map<std::string, long long> otherIds;
    std::vector<std::string> otherPaths = kTree;
    otherPaths.push_back("B/B1/A3");
    buildTree(m_connection, schema, otherPaths, otherIds);
    for (const auto& path : kTree)
        ASSERT_EQ(otherIds.at(path), id(path)) << path;
    const auto otherTree = [&] {
        int seen = 0;
        return subtree(m_connection, 0, schema, seen);
    };
    ASSERT_EQ(otherTree(), "A(A1 A2 A3 X) B(B1(A3) X) C");

    CraylistMover both(m_database, id("A/A1"), id("B/B1"), InsertLocation::After);
    both.moveInSchemas(m_connection, {"", schema});
    EXPECT_EQ(tree(), "A(A2 A3 X) B(B1 A1 X) C");
    EXPECT_EQ(otherTree(), "A(A2 A3 X) B(B1(A3) A1 X) C");

    // The first schema keeps its move when the second fails.
    CraylistMover partly(m_database, id("A/A3"), id("B/B1"), InsertLocation::Into);
    try {
        partly.moveInSchemas(m_connection, {"", schema});
        ADD_FAILURE() << "the title under B1 is taken in the second schema";
    } catch (const exception& e) {
        EXPECT_EQ(e.code, 116);
    }
    EXPECT_FALSE(m_connection->isInTransaction());
    EXPECT_EQ(tree(), "A(A2 X) B(B1(A3) A1 X) C");
    EXPECT_EQ(otherTree(), "A(A2 A3 X) B(B1(A3) A1 X) C");
    expectWholeStorage();
    expectWholeStorage(schema);
    EXPECT_EQ(m_connection->executeSql("DETACH DATABASE ?", {schema}), 0);
}
} // namespace
} // namespace librarian::testing
