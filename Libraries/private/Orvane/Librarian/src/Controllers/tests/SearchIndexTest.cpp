// The in-memory search index against the library's own search statement: for
// each text and set of columns, both find the same tracks. The statement is
// the reference: the index must never find more or less than it.
#include "Librarian/src/Controllers/SearchIndex.h"
#include "Librarian/src/Controllers/tests/BrowserFixture.h"

#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/TrackSearch.h"

#include <algorithm>

using browsertest::BrowserLibrary;

namespace
{
class SearchIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib.fill();
        // A track with an analysed tempo, a comment and an external row that
        // the search leaves out.
        librarian::TrackRow row;
        row.path.set(lib.deviceB->getRootPath() + "/Tempo Test.flac");
        row.filename.set("Tempo Test.flac");
        row.setText("title", "Hotel");
        row.setText("comment", "Warm-up 50%_off");
        row.bpmAnalyzed.set(127.5);
        librarian::TrackRow external = row;
        external.setText("title", "Hotel Shadow");
        external.path.set(lib.deviceB->getRootPath() + "/Shadow.flac");
        external.isExternalTrack.set(true);
        std::vector<librarian::TrackRow> rows{row, external};
        std::vector<int64_t> ids;
        ASSERT_EQ(lib.library->addTracks(*lib.deviceB->getDatabases().front(), rows, &ids), 0);
        all = ids;
        for (const auto& [title, id] : lib.ids)
            all.push_back(id);
    }

    std::vector<int64_t> bySql(const std::vector<std::string>& words, const std::vector<int>& selectors)
    {
        librarian::TrackSearchRequest request;
        request.texts = words;
        for (int selector : selectors)
            request.columns.push_back(librarian::trackColumnForSelector(selector));
        if (request.columns.empty())
            request.columns = librarian::defaultSearchColumns();
        request.bpmDecimals = lib.library->bpmDecimals();
        request.restrict = true;
        request.restrictTo = all;
        auto result = librarian::TrackCollection::create(lib.library.get(), 2, true);
        const auto connection = lib.library->leaseGeneralMultipleConnection();
        EXPECT_TRUE(connection);
        EXPECT_EQ(librarian::track::findAllContainingText(*connection, request, 0, result), 0);
        auto ids = result->snapshotTrackIds();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    BrowserLibrary lib;
    std::vector<int64_t> all;
};

TEST_F(SearchIndexTest, FindsWhatTheSearchStatementFinds)
{
    const std::vector<std::vector<std::string>> texts = {
        {"a"},    {"AL"},      {"al", "ann"}, {"mp3"}, {"1999"}, {"127.5"}, {"27"},  {"Am"},
        {"g"},    {"warm-UP"}, {"zz"},        {"e"},   {"hotel"}, {"F#"},   {"Em"}, {}};
    const std::vector<std::vector<int>> columnSets = {{}, {0, 1, 2, 8, 13}, {4}, {17, 6}, {0, 4}};
    const auto index = SearchIndex::of(*lib.library);
    for (const auto& columns : columnSets) {
        for (const auto& words : texts) {
            std::string label;
            for (const auto& w : words)
                label += w + " ";
            SCOPED_TRACE(label + "| columns " + std::to_string(columns.size()));
            std::vector<int64_t> found;
            ASSERT_TRUE(index->filter(all, words, columns, found, librarian::DatabaseInterruptor()));
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, bySql(words, columns));
        }
    }
}

TEST_F(SearchIndexTest, KeepsCurrentWithTheLibrarysNotices)
{
    const auto index = SearchIndex::of(*lib.library);
    std::vector<int64_t> found;
    ASSERT_TRUE(index->filter(all, {"zulu"}, {}, found, librarian::DatabaseInterruptor()));
    EXPECT_TRUE(found.empty());
    lib.rename("Bravo", "Zulu");
    ASSERT_TRUE(index->filter(all, {"zulu"}, {}, found, librarian::DatabaseInterruptor()));
    EXPECT_EQ(found, (std::vector<int64_t>{lib.ids["Bravo"]}));
    EXPECT_EQ(found, bySql({"zulu"}, {}));
}

TEST_F(SearchIndexTest, DeclinesWhatItCannotAnswer)
{
    const auto index = SearchIndex::of(*lib.library);
    std::vector<int64_t> found{42};
    // A date column, the drive's name, and a text whose wildcards the
    // statement may have to keep.
    EXPECT_FALSE(index->filter(all, {"2020"}, {22}, found, librarian::DatabaseInterruptor()));
    EXPECT_FALSE(index->filter(all, {"Main"}, {30}, found, librarian::DatabaseInterruptor()));
    EXPECT_FALSE(index->filter(all, {"50%"}, {}, found, librarian::DatabaseInterruptor()));
    librarian::DatabaseInterruptor stopped;
    stopped.interrupt();
    EXPECT_FALSE(index->filter(all, {"a"}, {}, found, stopped));
    EXPECT_EQ(found, (std::vector<int64_t>{42})) << "a declined filter leaves the result alone";
}

TEST(KeySearch, KeyNamesFollowTheStoredCircleOfFifthsNumbers)
{
    struct Case
    {
        const char* text;
        std::vector<int> keys;
    };
    // Stored keys: 0 C, 1 Am, 2 G, 3 Em, ... 10 B, 11 G#m, 12 F#, 13 D#m.
    const Case cases[] = {{"C", {0}}, {"am", {1}}, {"G", {2}}, {"Em", {3}}, {"B", {10}}, {"Cm", {19}}, {"xyz", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(librarian::matchingKeys(c.text), c.keys);
    }
}
} // namespace
