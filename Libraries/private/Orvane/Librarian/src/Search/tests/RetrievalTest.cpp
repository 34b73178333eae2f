#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"
#include "Librarian/src/Track.h"

namespace librarian::testing
{
namespace
{
// Drive A holds Apple, Cherry and Elder, drive B Banana and Damson; the
// crate Gigs exists on both drives, Spare only on A.
class RetrievalTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        addTracks(databaseA(), rootA(),
                  {{"a/apple.mp3", {{"title", "Apple"}}},
                   {"a/cherry.mp3", {{"title", "Cherry"}}},
                   {"a/elder.mp3", {{"title", "Elder"}}}});
        addTracks(databaseB(), rootB(), {{"b/banana.mp3", {{"title", "Banana"}}}, {"b/damson.mp3", {{"title", "Damson"}}}});
        ASSERT_EQ(m_librarian->addTracksToCrateWithListPath(tracks({"Elder", "Apple", "Damson"}), {"Gigs"}, 0, -1),
                  result::Ok);
        ASSERT_EQ(m_librarian->addTracksToCrateWithListPath(tracks({"Cherry"}), {"Spare"}, 0, -1), result::Ok);
    }
    std::vector<std::shared_ptr<Track>> tracks(const std::vector<std::string>& titles)
    {
        std::vector<std::shared_ptr<Track>> out;
        for (const auto& title : titles)
            out.push_back(m_librarian->getTrack(m_ids.at(title)));
        return out;
    }
    static std::vector<std::string> none() { return {}; }
};

TEST_F(RetrievalTest, AllTracksOfTheDrivesTheMaskSelects)
{
    struct Case
    {
        const char* name;
        std::vector<std::shared_ptr<Device>> devices;
        int mask;
        OrderRequest order;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"both drives by title", {m_deviceA, m_deviceB}, DATABASE_TYPE_NORMAL, {{0, 0}},
         {"Apple", "Banana", "Cherry", "Damson", "Elder"}},
        {"descending", {m_deviceA, m_deviceB}, DATABASE_TYPE_NORMAL, {{0, 1}},
         {"Elder", "Damson", "Cherry", "Banana", "Apple"}},
        {"one drive", {m_deviceB}, DATABASE_TYPE_NORMAL, {{0, 0}}, {"Banana", "Damson"}},
        {"a type the tracks are not of", {m_deviceA, m_deviceB}, DATABASE_TYPE_SERATO, {{0, 0}}, none()},
        {"mask 0 selects nothing", {m_deviceA, m_deviceB}, 0, {{0, 0}}, none()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseInterruptor interruptor;
        auto given = std::make_shared<TrackCollection>();
        const auto result = m_librarian->getAllTracksOfDevices(c.devices, c.order, c.mask, given, interruptor);
        ASSERT_EQ(result, given);
        EXPECT_EQ(titlesOf(result->trackIds()), c.titles);
    }
    DatabaseInterruptor interruptor;
    EXPECT_EQ(m_librarian->getAllTracksOfDevice(m_deviceA, {{0, 0}}, DATABASE_TYPE_NORMAL, nullptr, interruptor),
              nullptr);
}

TEST_F(RetrievalTest, TracksOfACratePathOnEveryDriveInOneOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> path;
        std::vector<std::shared_ptr<Device>> devices;
        int mask;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"both drives' crates", {"Gigs"}, {}, 0, {"Apple", "Damson", "Elder"}},
        {"one drive's crate", {"Gigs"}, {m_deviceA}, 0, {"Apple", "Elder"}},
        {"a crate of one drive only", {"Spare"}, {}, DATABASE_TYPE_NORMAL, {"Cherry"}},
        {"no such crate", {"Nowhere"}, {}, 0, none()},
        {"no database of the mask's type", {"Gigs"}, {}, DATABASE_TYPE_ITUNES, none()},
        {"the crate root is every track", {}, {}, 0, {"Apple", "Banana", "Cherry", "Damson", "Elder"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseInterruptor interruptor;
        auto given = std::make_shared<TrackCollection>();
        const auto result = m_librarian->getTracksOfCrate(c.path, {{0, 0}}, c.devices, c.mask, given, interruptor);
        ASSERT_EQ(result, given);
        EXPECT_EQ(titlesOf(result->trackIds()), c.titles);
    }
    DatabaseInterruptor interruptor;
    EXPECT_EQ(m_librarian->getTracksOfCrate({"Gigs"}, {{0, 0}}, {}, 0, nullptr, interruptor), nullptr);
    EXPECT_EQ(m_log.count("Unable to pass result back, pointer was empty!"), 1);
}
TEST_F(RetrievalTest, ATracksPlaceInAListCollectionTakesItsNumberInTheList)
{
    auto playlist = std::make_shared<List>();
    ASSERT_EQ(m_librarian->createList(LIST_TYPE_PLAYLIST, databaseA(), {"Set"}, false, *playlist, false), result::Ok);
    ASSERT_EQ(playlist->addTracks(tracks({"Cherry", "Apple"}), -1, false), result::Ok);
    TrackCollection listed;
    listed.setSourceList(playlist);
    TrackCollection plain;

    using Values = std::vector<std::pair<DatabaseValue, int>>;
    struct Case
    {
        const char* name;
        std::string title;
        OrderRequest order;
        const TrackCollection* collection;
        Values values;
    };
    const Case cases[] = {
        {"first entry", "Cherry", {{24, 0}}, &listed, {{1, 0}}},
        {"title, then the prepare-list key", "Apple", {{0, 0}, {25, 1}}, &listed, {{std::string("Apple"), 0}, {2, 1}}},
        {"a track the list does not hold", "Elder", {{24, 0}}, &listed, {{NullValue(), 0}}},
        {"a track of another drive", "Banana", {{24, 1}}, &listed, {{NullValue(), 1}}},
        {"a collection that shows no list", "Cherry", {{24, 0}}, &plain, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto track = m_librarian->getTrack(m_ids.at(c.title));
        ASSERT_TRUE(track);
        EXPECT_EQ(m_librarian->getCollectionTrackValues(*track, c.order, *c.collection), c.values);
    }
}
} // namespace
} // namespace librarian::testing
