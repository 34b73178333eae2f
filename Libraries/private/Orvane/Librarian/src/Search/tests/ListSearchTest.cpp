#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"

namespace librarian::testing
{
namespace
{
using Titles = std::vector<std::string>;

// A playlist and a crate of the same id on drive A, and a track of drive B
// that no list of A holds.
class ListSearchTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        addTracks(databaseA(), rootA(),
                  {{"Music/a1.mp3", {{"title", "Alpha"}, {"artist", "Beyoncé"}}},
                   {"Music/a2.mp3", {{"title", "Bravo"}, {"artist", "Blur"}}},
                   {"Music/a3.mp3", {{"title", "Charlie"}, {"artist", "Beyoncé"}}},
                   {"Music/a4.mp3", {{"title", "Delta"}, {"artist", "Blur"}}}});
        addTracks(databaseB(), rootB(), {{"Music/b1.mp3", {{"title", "Echo"}, {"artist", "Blur"}}}});
        auto connection = databaseA()->getMetaDataConnection();
        ASSERT_TRUE(connection);
        for (int type : {1, 4})
            ASSERT_EQ(connection->executeSql("INSERT INTO List (id, type, title, path, isFolder, trackCount) "
                                             "VALUES (7, ?, 'Set', 'Set;', 0, 0)",
                                             {DatabaseValue(static_cast<long long>(type))}),
                      0);
        // Playlist 7: Delta, Alpha, Charlie by number; crate 7: Bravo only.
        addEntry(1, "Charlie", 3);
        addEntry(1, "Alpha", 2);
        addEntry(1, "Delta", 1);
        addEntry(4, "Bravo", 1);
    }

    void addEntry(int listType, const std::string& title, int number)
    {
        const long long local = databaseA()->mappedId(m_ids.at(title));
        ASSERT_EQ(databaseA()->getMetaDataConnection()->executeSql(
                      "INSERT INTO ListTrackList (listId, listType, trackId, trackIdInOriginDatabase, "
                      "databaseUuid, trackNumber) VALUES (7, ?, ?, ?, ?, ?)",
                      {DatabaseValue(static_cast<long long>(listType)), DatabaseValue(local), DatabaseValue(local),
                       DatabaseValue(databaseA()->uuid()), DatabaseValue(static_cast<long long>(number))}),
                  0);
    }

    Titles searchList(int listType, const std::string& text, const OrderRequest& order)
    {
        auto result = std::make_shared<TrackCollection>();
        EXPECT_EQ(m_librarian->searchListTracks(databaseA(), 7, listType, text, order, result), 0) << text;
        return titlesOf(result->trackIds());
    }
};

TEST_F(ListSearchTest, OnlyTheBoundListsEntriesInItsOrder)
{
    struct Case
    {
        int listType;
        std::string text;
        OrderRequest order;
        Titles expected;
    };
    const std::vector<Case> cases = {
        {1, "", {{24, 0}}, {"Delta", "Alpha", "Charlie"}},     // play order of the playlist
        {1, "", {{24, 1}}, {"Charlie", "Alpha", "Delta"}},     // descending
        {1, "", {{0, 0}}, {"Alpha", "Charlie", "Delta"}},      // membership join, title order
        {1, "BEYONC", {{24, 0}}, {"Alpha", "Charlie"}},        // text inside the list
        {1, "blur", {{0, 1}}, {"Delta"}},                      // Bravo and Echo are not in it
        {4, "", {{0, 0}}, {"Bravo"}},                          // same id, other type
        {3, "", {{0, 0}}, {}},                                 // no such list: nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(searchList(c.listType, c.text, c.order), c.expected) << c.listType << " '" << c.text << "'";
}

TEST_F(ListSearchTest, WithoutAListThePlayOrderKeyIsDroppedAndEveryTrackShows)
{
    EXPECT_EQ(search("", {{24, 0}, {0, 0}}), (Titles{"Alpha", "Bravo", "Charlie", "Delta", "Echo"}));
}

TEST_F(ListSearchTest, NoDatabaseIsAnError)
{
    auto result = std::make_shared<TrackCollection>();
    EXPECT_NE(m_librarian->searchListTracks(nullptr, 7, 1, "", {}, result), 0);
}
} // namespace
} // namespace librarian::testing
