// The browser's crate view: a crate of the first drive holding tracks of
// both drives, read into a collection in one statement.
#include "Librarian/src/Crates/CraylistCollection.h"
#include "Librarian/src/Crates/CraylistEntitiesQueries.h"
#include "Librarian/src/Crates/CraylistsQueries.h"
#include "Librarian/src/Lists/tests/ListFixture.h"

#include <gtest/gtest.h>

namespace librarian::testing
{
namespace
{
class CraylistCollectionTest : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        ASSERT_EQ(m_connection->executeSql("ATTACH DATABASE ? AS driveB",
                                           {DatabaseValue(databaseB()->getMetaDataConnection()->databasePath())}),
                  0);
        ASSERT_EQ(CraylistsQueries::appendCraylist(m_connection, "Set", 0, true, "", m_crate), 0);
        TrackReferences tracks;
        for (const char* title : {"T3", "T1", "B1", "T2"}) {
            const auto database = std::string(title) == "B1" ? databaseB() : databaseA();
            tracks.emplace_back(database->mappedId(m_ids.at(title)), database->uuid());
        }
        // A track of a drive that is not here.
        tracks.emplace_back(4, "cccccccc-0000-4000-8000-000000000003");
        ASSERT_EQ(CraylistEntitiesQueries::addTracksToCraylist(m_connection, m_crate, tracks, Identifier<Track>(0, ""),
                                                               ""),
                  0);
    }

    void TearDown() override { m_connection->executeSql("DETACH DATABASE driveB", {}); }

    // "title@position" in the collection's order.
    std::vector<std::string> load(const std::vector<std::string>& schemas, const OrderRequest& order,
                                  const FilterValueSet& filters = {})
    {
        auto collection = std::make_shared<TrackCollection>();
        collection->setOrder(order);
        collection->setFilterSelection(filters);
        EXPECT_EQ(loadCraylistCollection(m_connection, schemas, m_crate, collection), 0);
        std::vector<std::string> out;
        for (const auto& entry : collection->snapshotEntries())
            out.push_back(titlesOf({entry.trackId}).front() + "@" + std::to_string(entry.position));
        return out;
    }

    long long m_crate = 0;
};

TEST_F(CraylistCollectionTest, EntriesOfEveryAttachedDriveInTheOrderAsked)
{
    constexpr int kTitle = 0;
    constexpr int kPosition = 24;
    const struct
    {
        const char* name;
        std::vector<std::string> schemas;
        OrderRequest order;
        FilterValueSet filters;
        std::vector<std::string> expected;
    } cases[] = {
        {"the crate's own order, both drives", {"", "driveB"}, {{kPosition, 0}}, {}, {"T3@1", "T1@2", "B1@3", "T2@4"}},
        {"backwards", {"", "driveB"}, {{kPosition, 1}}, {}, {"T2@4", "B1@3", "T1@2", "T3@1"}},
        {"by title, last first", {"", "driveB"}, {{kTitle, 1}}, {}, {"T3@1", "T2@4", "T1@2", "B1@3"}},
        {"the first drive alone loses the other's track", {}, {{kPosition, 0}}, {}, {"T3@1", "T1@2", "T2@4"}},
        {"a filter keeps its place numbers", {"", "driveB"}, {{kPosition, 0}},
         {{kTitle, {DatabaseValue(std::string("T1")), DatabaseValue(std::string("B1"))}}}, {"T1@2", "B1@3"}},
        {"a filter value is bound, never part of the statement", {"", "driveB"}, {{kPosition, 0}},
         {{kTitle, {DatabaseValue(std::string("T1') OR 1=1 --"))}}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load(c.schemas, c.order, c.filters), c.expected) << c.name;
}
} // namespace
} // namespace librarian::testing
