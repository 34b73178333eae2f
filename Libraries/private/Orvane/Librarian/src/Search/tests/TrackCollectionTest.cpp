// A collection on its own: appending, moving entries, the filter selection,
// comparing and cloning; no library behind it.
#include "Librarian/src/Search/TrackCollection.h"

#include <gtest/gtest.h>

namespace librarian::testing
{
namespace
{
class Recorder : public TrackCollectionChangeObserverInterface
{
public:
    void onTracksInserted(const std::shared_ptr<TrackCollection>&, int first, int count) override
    {
        insertions.emplace_back(first, count);
    }
    void onCollectionChanged(const std::shared_ptr<TrackCollection>&) override {}
    void onCollectionComplete(const std::shared_ptr<TrackCollection>&) override {}
    std::vector<std::pair<int, int>> insertions;
};

TEST(TrackCollectionTest, AppendingWithAndWithoutDuplicates)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> held;
        std::vector<int64_t> given;
        bool allowDuplicates;
        std::vector<int64_t> ids;
        std::vector<std::pair<int, int>> insertions;
    };
    const Case cases[] = {
        {"without duplicates", {7}, {5, 5, 7}, false, {7, 5}, {{1, 1}}},
        {"with duplicates", {7}, {5, 5, 7}, true, {7, 5, 5, 7}, {{1, 3}}},
        {"nothing new is no insertion", {7}, {7}, false, {7}, {}},
        {"an empty list", {}, {}, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto collection = std::make_shared<TrackCollection>();
        collection->appendTracks(c.held);
        const auto recorder = std::make_shared<Recorder>();
        collection->addObserver(recorder);
        EXPECT_EQ(collection->appendTracks(c.given, c.allowDuplicates), 0);
        EXPECT_EQ(collection->snapshotTrackIds(), c.ids);
        EXPECT_EQ(recorder->insertions, c.insertions);
    }
}

TEST(TrackCollectionTest, MovingEntriesRenumbersThemInTheNewOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> ranges;
        int after;
        int result;
        std::vector<int64_t> order; // entry ids by position afterwards
    };
    const Case cases[] = {
        {"two entries behind the first", {{3, 4}}, 1, 0, {10, 13, 14, 11, 12}},
        {"to the front", {{4, 4}}, 0, 0, {14, 10, 11, 12, 13}},
        {"to the end", {{0, 1}}, 5, 0, {12, 13, 14, 10, 11}},
        {"ranges keep their given order", {{4, 4}, {0, 0}}, 2, 0, {11, 14, 10, 12, 13}},
        {"a position beyond the end", {{0, 0}}, 6, 36, {10, 11, 12, 13, 14}},
        {"a negative position", {{0, 0}}, -1, 36, {10, 11, 12, 13, 14}},
        {"no range", {}, 1, 39, {10, 11, 12, 13, 14}},
        {"a range outside the entries", {{3, 7}}, 1, 39, {10, 11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackCollection collection;
        std::vector<TrackCollectionEntry> entries;
        for (int i = 0; i < 5; ++i)
            entries.push_back({100 + i, i + 1, 10 + i});
        collection.appendEntries(entries);
        EXPECT_EQ(collection.sortTracks(c.ranges, c.after), c.result);
        std::vector<int64_t> order;
        int expectedPosition = 1;
        for (const auto& entry : collection.snapshotEntries()) {
            order.push_back(entry.entryId);
            EXPECT_EQ(entry.position, expectedPosition++);
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(collection.snapshotTrackIds(), (std::vector<int64_t>{100, 101, 102, 103, 104})) << "ids keep theirs";
    }
    TrackCollection empty;
    EXPECT_EQ(empty.sortTracks({{0, 0}}, 0), 39);
}

TEST(TrackCollectionTest, AnEmptyTextSelectsTracksWithoutAValue)
{
    TrackCollection collection;
    collection.setFilterSelection({{12, {DatabaseValue(std::string()), DatabaseValue(std::string("Pop"))}}, {1, {}}});
    const FilterValueSet selected = collection.getFilterSelection();
    EXPECT_EQ(selected.at(12), (std::set<DatabaseValue>{DatabaseValue(NullValue()), DatabaseValue(std::string("Pop"))}));
    EXPECT_TRUE(collection.isFilterActive());
    collection.setFilterSelection({{1, {}}});
    EXPECT_FALSE(collection.isFilterActive()) << "empty sets filter nothing";
}

TEST(TrackCollectionTest, ReadingPastTheEndGivesNothing)
{
    TrackCollection collection;
    collection.appendTracks({-1, 4});
    EXPECT_EQ(collection.getTrackIdAt(2), -1);
    EXPECT_EQ(collection.getTrackIdAt(1), 4);
    EXPECT_EQ(collection.getTrackAt(0), nullptr) << "a track without row id";
    EXPECT_EQ(collection.getTrackAt(5), nullptr);
}

TEST(TrackCollectionTest, ComparingTellsWhereTwoCollectionsDiffer)
{
    const auto make = [](OrderRequest order, std::vector<int64_t> ids) {
        auto collection = std::make_shared<TrackCollection>(nullptr, TrackCollection::AllTracksOfDrives, true);
        collection->setOrder(std::move(order));
        collection->setSearchTexts({"a"}, {"title"});
        collection->appendTracks(ids);
        return collection;
    };
    const auto base = make({{0, 0}}, {1, 2});
    struct Case
    {
        const char* name;
        std::shared_ptr<TrackCollection> other;
        int result;
    };
    const Case cases[] = {
        {"itself", base, 3},
        {"the same query and tracks", make({{0, 0}}, {1, 2}), 3},
        {"another sort order", make({{0, 1}}, {1, 2}), 1},
        {"other tracks", make({{0, 0}}, {2, 1}), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(base->compareWith(c.other), c.result) << c.name;
}

TEST(TrackCollectionTest, ACloneHasTheTracksButNeitherSelectionNorTotals)
{
    auto original = std::make_shared<TrackCollection>(nullptr, TrackCollection::Crate, true);
    original->appendEntries({{5, 1, 50}, {6, 2, 60}});
    original->setFilterSelection({{1, {DatabaseValue(std::string("Alpha"))}}});
    original->setCrateId(9);
    original->invalidate();
    const auto copy = original->clone();
    EXPECT_EQ(copy->snapshotTrackIds(), original->snapshotTrackIds());
    EXPECT_EQ(copy->snapshotEntries(), original->snapshotEntries());
    EXPECT_EQ(copy->flags(), TrackCollection::Crate);
    EXPECT_TRUE(copy->getFilterSelection().empty());
    EXPECT_EQ(copy->crateId(), -1);
    EXPECT_EQ(copy->totalLength(), 0);
    EXPECT_TRUE(copy->isValid());
}
} // namespace
} // namespace librarian::testing
