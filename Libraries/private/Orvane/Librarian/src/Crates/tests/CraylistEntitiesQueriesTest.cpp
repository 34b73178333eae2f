#include "Librarian/src/Crates/tests/CrateFixture.h"

#include <gtest/gtest.h>

namespace librarian::testing
{
namespace
{
class CraylistEntitiesQueriesTest : public CrateFixture
{
protected:
    void SetUp() override
    {
        CrateFixture::SetUp();
        buildTree({"G", "G/P", "G/P/A", "G/P/S", "T"});
    }

    int release(const std::string& path, const TrackReferences& tracks)
    {
        return CraylistEntitiesQueries::removeTracksFromListAndAncestors(m_connection, id(path), tracks, "");
    }
};

TEST(TrackReferences, RepeatsAreDroppedKeepingTheFirstAndTheOrder)
{
    TrackReferences tracks{{3, kUuidA}, {1, kUuidA}, {3, kUuidA}, {3, kUuidB}, {1, kUuidA}, {2, kUuidA}};
    TrackReferenceSet seen;
    removeDuplicateTrackReferences(tracks, seen);
    EXPECT_EQ(tracks, (TrackReferences{{3, kUuidA}, {1, kUuidA}, {3, kUuidB}, {2, kUuidA}}));
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_THROW(Identifier<Track>(-1, kUuidA), std::logic_error);

    EXPECT_TRUE(containsIdentifier(tracks, {3, kUuidB}));
    EXPECT_FALSE(containsIdentifier(tracks, {1, kUuidB}));
    EXPECT_FALSE(containsIdentifier(tracks, {3, kUuidA.substr(0, 8)}));
    EXPECT_FALSE(containsIdentifier({}, {3, kUuidA}));
}

TEST_F(CraylistEntitiesQueriesTest, OrderedTracksFollowTheChainAndTheDatabaseFilter)
{
    giveTracks("T", {{5, kUuidA}, {2, kUuidB}, {9, kUuidA}});
    giveTracks("T", {{1, kUuidA}});
    TrackReferences tracks;
    ASSERT_EQ(CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(m_connection, id("T"), tracks, "",
                                                                            Uuid(std::string())),
              0);
    EXPECT_EQ(tracks, (TrackReferences{{5, kUuidA}, {2, kUuidB}, {9, kUuidA}, {1, kUuidA}}));
    ASSERT_EQ(CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(m_connection, id("T"), tracks, "",
                                                                            Uuid(kUuidB)),
              0);
    EXPECT_EQ(tracks, (TrackReferences{{2, kUuidB}}));
    ASSERT_EQ(CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(m_connection, id("G"), tracks, "",
                                                                            Uuid(std::string())),
              0);
    EXPECT_TRUE(tracks.empty());
}

// Each step of the table runs on the state the steps before it left.
TEST_F(CraylistEntitiesQueriesTest, MembershipCountsFollowTheChildrenThatHoldATrack)
{
    const struct
    {
        const char* name;
        std::function<void()> step;
        const char* a;
        const char* s;
        const char* p;
        const char* g;
    } steps[] = {
        {"A gets 1 and 2: its ancestors inherit them", [&] { giveTracks("G/P/A", tracksOf({1, 2})); }, "1/0 2/0", "",
         "1/1 2/1", "1/1 2/1"},
        {"S gets 2 and 3: P counts two children for 2, G still one", [&] { giveTracks("G/P/S", tracksOf({2, 3})); },
         "1/0 2/0", "2/0 3/0", "1/1 2/2 3/1", "1/1 2/1 3/1"},
        {"P gets 4 itself: an own entry, inherited by G", [&] { giveTracks("G/P", tracksOf({4})); }, "1/0 2/0",
         "2/0 3/0", "1/1 2/2 3/1 4/0", "1/1 2/1 3/1 4/1"},
        {"A leaves P holding 1 and 2: 1 goes up to G, 2 stays", [&] { ASSERT_EQ(release("G/P", tracksOf({1, 2})), 0); },
         "1/0 2/0", "2/0 3/0", "2/1 3/1 4/0", "2/1 3/1 4/1"},
        {"releasing an own entry keeps it", [&] { ASSERT_EQ(release("G/P", tracksOf({4})), 0); }, "1/0 2/0",
         "2/0 3/0", "2/1 3/1 4/0", "2/1 3/1 4/1"},
        {"a child gives P 2 and 5 again: 2 counts two, 5 is new to both",
         [&] {
             TrackReferences tracks = tracksOf({2, 5});
             TrackReferenceSet set(tracks.begin(), tracks.end());
             ASSERT_EQ(CraylistEntitiesQueries::addTracksToListAndAncestors(m_connection, id("G/P"), tracks, set, ""),
                       0);
         },
         "1/0 2/0", "2/0 3/0", "2/2 3/1 4/0 5/1", "2/1 3/1 4/1 5/1"},
    };
    for (const auto& step : steps) {
        step.step();
        EXPECT_EQ(entries("G/P/A"), step.a) << step.name;
        EXPECT_EQ(entries("G/P/S"), step.s) << step.name;
        EXPECT_EQ(entries("G/P"), step.p) << step.name;
        EXPECT_EQ(entries("G"), step.g) << step.name;
        expectWholeStorage();
    }
    EXPECT_EQ(entries("T"), "");
}

TEST_F(CraylistEntitiesQueriesTest, ManyTracksOfTwoDatabasesGoInBatches)
{
    TrackReferences tracks;
    for (long long i = 1; i <= 700; ++i) {
        tracks.emplace_back(i, kUuidA);
        tracks.emplace_back(i, kUuidB);
    }
    giveTracks("G/P/A", tracks);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CraylistEntities WHERE listId = ? AND membershipReference = 1", {id("G")}),
              1400);
    TrackReferences ordered;
    ASSERT_EQ(CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(m_connection, id("G"), ordered, "",
                                                                            Uuid(std::string())),
              0);
    EXPECT_EQ(ordered, tracks);

    TrackReferences existing;
    ASSERT_EQ(CraylistEntitiesQueries::findExistingTracks(m_connection, id("G/P"), tracks, existing, ""), 0);
    EXPECT_EQ(existing.size(), tracks.size());

    ASSERT_EQ(release("G/P", tracks), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CraylistEntities WHERE listId IN (?, ?)", {id("G"), id("G/P")}), 0);
    expectWholeStorage();
}

TEST_F(CraylistEntitiesQueriesTest, DeletedEntriesLeaveTheListsChainWhole)
{
    const struct
    {
        const char* name;
        std::vector<long long> deleted;
        const char* left;
    } cases[] = {
        {"the first", {1}, "2/0 3/0 4/0 5/0"},
        {"a middle one", {3}, "1/0 2/0 4/0 5/0"},
        {"the last", {5}, "1/0 2/0 3/0 4/0"},
        {"two that follow each other", {3, 4}, "1/0 2/0 5/0"},
        {"every other one", {1, 3, 5}, "2/0 4/0"},
        {"the last two", {4, 5}, "1/0 2/0 3/0"},
        {"all", {1, 2, 3, 4, 5}, ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(m_connection->beginTransaction(), 0);
        giveTracks("T", tracksOf({1, 2, 3, 4, 5}));
        giveTracks("G/P/S", tracksOf({9}));
        std::string marks;
        std::vector<DatabaseValue> values{id("T")};
        for (const long long track : c.deleted) {
            marks += marks.empty() ? "?" : ", ?";
            values.emplace_back(track);
        }
        ASSERT_EQ(m_connection->executeSql("DELETE FROM CraylistEntities WHERE listId = ? AND trackId IN (" + marks + ")",
                                           values),
                  0);
        EXPECT_EQ(entries("T"), c.left) << c.name;
        EXPECT_EQ(entries("G/P/S"), "9/0") << c.name;
        expectWholeStorage();
        ASSERT_EQ(m_connection->rollbackTransaction(), 0);
    }
}

TEST_F(CraylistEntitiesQueriesTest, AFailedAddLeavesNothingBehind)
{
    giveTracks("G/P/A", tracksOf({1}));
    // P names a parent that is gone: the walk up fails after P was written.
    ASSERT_EQ(m_connection->executeSql("UPDATE Craylists SET parentCraylistId = 4242 WHERE id = ?", {id("G/P")}), 0);
    TrackReferences tracks = tracksOf({1, 7});
    TrackReferenceSet set(tracks.begin(), tracks.end());
    EXPECT_EQ(CraylistEntitiesQueries::addTracksToListAndAncestors(m_connection, id("G/P"), tracks, set, ""), 92);
    EXPECT_FALSE(m_connection->isInTransaction());
    EXPECT_EQ(entries("G/P"), "1/1");
}
} // namespace
} // namespace librarian::testing
