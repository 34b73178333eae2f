// Taking tracks out of a crate or a playlist: the crate and the crates below
// it lose them on every drive, while crates whose names only look alike to a
// LIKE pattern ("_" and "%" as wildcards, letters in any case, a backslash)
// keep theirs; playlist rows go by their entry, so a track standing twice
// loses only the chosen row, whatever order the rows are shown in. The expected contents come from the case
// tables, read back through the list's own entry query.
#include "Librarian/src/Controllers/TrackRemoval.h"
#include "Librarian/src/Controllers/tests/BrowserFixture.h"

#include "Librarian/src/Search/TrackCollection.h"

#include <QSignalSpy>

#include <set>

using browsertest::BrowserLibrary;
using browsertest::settled;
using browsertest::waitUntil;

namespace
{
using Names = std::vector<std::string>;
using Titles = std::set<std::string>;

// The titles of the tracks of the crate at exactly that path on the drive.
Titles crateTitles(BrowserLibrary& lib, const std::shared_ptr<librarian::Device>& device, const Names& names)
{
    Titles titles;
    const auto connection = device->getDatabases().front()->getMetaDataConnection();
    librarian::List list;
    if (!connection || librarian::List::findListByPath(*connection, librarian::LIST_TYPE_CRATE, names, list) != 0) {
        ADD_FAILURE() << "no crate " << librarian::List::joinListPath(names);
        return titles;
    }
    std::vector<int64_t> ids;
    EXPECT_EQ(list.trackIds(ids), 0);
    for (int64_t id : ids)
        for (const auto& [title, known] : lib.ids)
            if (known == id)
                titles.insert(title);
    return titles;
}

struct CrateCase
{
    const char* name;
    // The crate the tracks leave, and a look-alike beside it.
    Names removedFrom;
    Names lookAlike;
};

TEST(TrackRemoval, ACrateAndTheCratesBelowLoseTheTracksWhileLookAlikesKeepThem)
{
    const CrateCase cases[] = {
        {"underscore", {"A_B"}, {"AxB"}},
        {"percent", {"100%"}, {"100 BPM"}},
        {"percent in the middle", {"Top%Hits"}, {"Top 40 Hits"}},
        {"other case", {"House"}, {"HOUSE"}},
        {"lower case", {"deep"}, {"Deep"}},
        {"backslash before a wildcard", {"a\\_b"}, {"a\\xb"}},
        {"backslash doubled", {"C:\\Sets"}, {"C:\\\\Sets"}},
        {"a longer name", {"Set"}, {"Sets"}},
        {"a crate below", {"Live", "A_B"}, {"Live", "AxB"}},
    };
    for (const CrateCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserLibrary lib;
        lib.add(lib.deviceA, {{"Alpha", "Ann"}, {"Bravo", "Bert"}, {"Charlie", "Cleo"}});
        lib.add(lib.deviceB, {{"Echo", "Eve"}});
        lib.crate(lib.deviceA, c.removedFrom, {"Alpha", "Bravo", "Charlie"});
        Names below = c.removedFrom;
        below.push_back("Inner");
        lib.crate(lib.deviceA, below, {"Alpha", "Charlie"});
        lib.crate(lib.deviceA, c.lookAlike, {"Alpha", "Bravo", "Charlie"});
        Names lookAlikeBelow = c.lookAlike;
        lookAlikeBelow.push_back("Inner");
        lib.crate(lib.deviceA, lookAlikeBelow, {"Alpha"});
        // The same path on the other drive, holding that drive's track.
        lib.crate(lib.deviceB, c.removedFrom, {"Echo"});

        ASSERT_EQ(trackremoval::removeFromCrate(*lib.library, c.removedFrom, librarian::LIST_TYPE_CRATE, 1,
                                                {lib.ids.at("Alpha"), lib.ids.at("Echo")}),
                  0);

        EXPECT_EQ(crateTitles(lib, lib.deviceA, c.removedFrom), (Titles{"Bravo", "Charlie"}));
        EXPECT_EQ(crateTitles(lib, lib.deviceA, below), (Titles{"Charlie"}));
        EXPECT_EQ(crateTitles(lib, lib.deviceB, c.removedFrom), Titles{});
        EXPECT_EQ(crateTitles(lib, lib.deviceA, c.lookAlike), (Titles{"Alpha", "Bravo", "Charlie"}));
        EXPECT_EQ(crateTitles(lib, lib.deviceA, lookAlikeBelow), (Titles{"Alpha"}));
    }
}

TEST(TrackRemoval, TheStatementNamesTheRowsAndBindsThePathExactly)
{
    EXPECT_EQ(trackremoval::crateRemovalStatement({3, 17}),
              "DELETE FROM ListTrackList WHERE listId IN ( SELECT id FROM List WHERE substr(path, 1, length(?1)) = ?1 )"
              "  AND listType = ?2  AND trackId IN (3, 17)");
    BrowserLibrary lib;
    lib.add(lib.deviceA, {{"Alpha", "Ann"}});
    // A path no crate can have is refused before anything is written.
    EXPECT_NE(trackremoval::removeFromCrate(*lib.library, {"bad;name"}, librarian::LIST_TYPE_CRATE, 1,
                                            {lib.ids.at("Alpha")}),
              0);
    EXPECT_NE(trackremoval::removeFromCrate(*lib.library, {}, librarian::LIST_TYPE_CRATE, 1, {lib.ids.at("Alpha")}),
              0);
}

class RemovalFromTheShownList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib.fill();
        lib.makeRoot();
        controller = lib.root->collectionController();
        ASSERT_TRUE(controller);
    }
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return settled(*controller); }));
        ASSERT_TRUE(waitUntil(
            [&] { return controller->model()->rowCount() == int(controller->displayedCollection()->getTrackCount()); }));
    }
    std::vector<std::string> rows() const { return browsertest::songs(*controller->model()); }

    BrowserLibrary lib;
    LibrarianCollectionController* controller = nullptr;
};

TEST_F(RemovalFromTheShownList, TheSelectedCrateRowLeavesTheCrateAndStaysInTheLibrary)
{
    lib.crate(lib.deviceA, {"House_Classics"}, {"Alpha", "Charlie"});
    lib.crate(lib.deviceA, {"HouseXClassics"}, {"Alpha"});
    ASSERT_TRUE(lib.root->browseCrate(lib.rootA(), {"House_Classics"}));
    settle();
    ASSERT_EQ(rows(), (std::vector<std::string>{"Alpha", "Charlie"}));
    QSignalSpy removed(controller, &LibrarianCollectionController::tracksRemoved);
    controller->setCurrentIndex(0);
    controller->removeTracks();
    ASSERT_TRUE(waitUntil([&] { return removed.count() == 1; }));
    EXPECT_EQ(crateTitles(lib, lib.deviceA, {"House_Classics"}), Titles{"Charlie"});
    EXPECT_EQ(crateTitles(lib, lib.deviceA, {"HouseXClassics"}), Titles{"Alpha"});
    EXPECT_TRUE(lib.library->getTrack(lib.ids.at("Alpha"))) << "the track stays in the library";
    // The library's notice refreshes the shown crate.
    EXPECT_TRUE(waitUntil([&] { return settled(*controller) && rows() == std::vector<std::string>{"Charlie"}; }));
}

TEST_F(RemovalFromTheShownList, APlaylistLosesTheChosenEntriesOnly)
{
    // "Golf" stands twice: rows 0 and 2 of Golf, Echo, Golf, Foxtrot.
    auto list = lib.library->getList(lib.playlistId);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->addTracks(lib.tracks({"Golf", "Foxtrot"}), -1, false), 0);
    ASSERT_TRUE(lib.root->browseList(lib.playlistId, 1));
    settle();
    ASSERT_EQ(rows(), (std::vector<std::string>{"Golf", "Echo", "Golf", "Foxtrot"}));

    struct Step
    {
        const char* name;
        std::function<void()> remove;
        std::vector<std::string> left; // in the list's order
        std::vector<std::string> shown;
    };
    const Step steps[] = {
        {"the second Golf", [&] { controller->removeTrackAt(2); }, {"Golf", "Echo", "Foxtrot"},
         {"Golf", "Echo", "Foxtrot"}},
        // A row beyond the rows names no entry: nothing goes.
        {"a row beyond the end", [&] { controller->removeTrackAt(9); }, {"Golf", "Echo", "Foxtrot"},
         {"Golf", "Echo", "Foxtrot"}},
        // Shown by title, the first row is Echo.
        {"the selected first row of the sorted list",
         [&] {
             controller->sortColumn("song", Qt::AscendingOrder, false);
             ASSERT_TRUE(waitUntil([&] {
                 return settled(*controller) && rows() == std::vector<std::string>{"Echo", "Foxtrot", "Golf"};
             }));
             controller->setCurrentIndex(0);
             controller->removeTracks();
         },
         {"Golf", "Foxtrot"}, {"Foxtrot", "Golf"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QSignalSpy removed(controller, &LibrarianCollectionController::tracksRemoved);
        step.remove();
        ASSERT_TRUE(waitUntil([&] { return removed.count() == 1; }));
        auto stored = lib.library->getList(lib.playlistId);
        ASSERT_TRUE(stored);
        std::vector<int64_t> ids;
        ASSERT_EQ(stored->trackIds(ids), 0);
        std::vector<int64_t> expected;
        for (const auto& title : step.left)
            expected.push_back(lib.ids.at(title));
        EXPECT_EQ(ids, expected);
        EXPECT_TRUE(waitUntil([&] { return settled(*controller) && rows() == step.shown; })) << rows().size();
    }
}

TEST_F(RemovalFromTheShownList, TheWholeDriveMakesNoJob)
{
    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    settle();
    QSignalSpy removed(controller, &LibrarianCollectionController::tracksRemoved);
    controller->setCurrentIndex(0);
    controller->removeTracks();
    browsertest::pumpFor(200);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(rows().size(), 5u);
}
} // namespace
