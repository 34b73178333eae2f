#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Device.h"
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
} // namespace
} // namespace librarian::testing
