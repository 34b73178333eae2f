// Collections over two drives: the tracks, totals and filter values of a
// crate, a playlist with and without the lists below it, a history list and
// a search, and how a change to a list or a track makes a collection stale.
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Search/ListRetrieval.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"
#include "Librarian/src/Track.h"

#include <QDir>

#include <cctype>
#include <functional>

namespace librarian::testing
{
namespace
{
constexpr int kArtist = 1;
constexpr int kGenre = 12;
constexpr int kTitle = 0;
constexpr int kPlayOrder = 24;
constexpr int kDrive = 30;

using Texts = std::vector<std::string>;

struct Song
{
    const char* title;
    const char* artist;
    const char* genre; // null: none
    int length;
    long long fileBytes;
};

// Drive A holds Apple, Cherry and Elder, drive B Banana and Damson.
// Playlist "Set": A [Cherry, Apple], B [Banana]; below it on A "Set;Encore"
// [Elder]. Crate "Gigs": A [Elder, Apple], B [Damson]; below it on A
// "Gigs;Late" [Cherry]. History "Today" on A: [Apple, Cherry].
class CollectionTest : public LibraryFixture
{
public:
    using LibraryFixture::m_ids;
    using LibraryFixture::m_librarian;

    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_librarian->setFilterCategories({kArtist, kGenre});
        addSongs(databaseA(), rootA(),
                 {{"Apple", "Alpha", "Pop", 100, 1000}, {"Cherry", "Beta", "Rock", 200, 2000},
                  {"Elder", "alpha", nullptr, 300, 3000}});
        addSongs(databaseB(), rootB(), {{"Banana", "Beta", "Pop", 400, 4000}, {"Damson", "Gamma", "Jazz", 500, 5000}});
        m_setA = makeList(LIST_TYPE_PLAYLIST, databaseA(), {"Set"}, {"Cherry", "Apple"});
        m_setB = makeList(LIST_TYPE_PLAYLIST, databaseB(), {"Set"}, {"Banana"});
        makeList(LIST_TYPE_PLAYLIST, databaseA(), {"Set", "Encore"}, {"Elder"});
        m_other = makeList(LIST_TYPE_PLAYLIST, databaseA(), {"Other"}, {"Elder"});
        makeList(LIST_TYPE_HISTORY, databaseA(), {"Today"}, {"Apple", "Cherry"});
        ASSERT_EQ(m_librarian->addTracksToCrateWithListPath(tracks({"Elder", "Apple", "Damson"}), {"Gigs"}, 0, -1), 0);
        ASSERT_EQ(m_librarian->addTracksToCrateWithListPath(tracks({"Cherry"}), {"Gigs", "Late"}, 0, -1), 0);
    }

    void addSongs(const std::shared_ptr<Database>& database, const std::string& root, const std::vector<Song>& songs)
    {
        std::vector<TrackRow> rows;
        for (const Song& song : songs) {
            std::map<std::string, std::string> texts{{"title", song.title}, {"artist", song.artist}};
            if (song.genre)
                texts["genre"] = song.genre;
            TrackRow row = makeTrack(root, {std::string(song.title) + ".mp3", texts});
            row.length.set(song.length);
            row.fileBytes.set(song.fileBytes);
            rows.push_back(row);
        }
        std::vector<int64_t> ids;
        ASSERT_EQ(m_librarian->addTracks(*database, rows, &ids), 0);
        for (size_t i = 0; i < songs.size(); ++i)
            m_ids[songs[i].title] = ids[i];
    }

    std::vector<std::shared_ptr<Track>> tracks(const Texts& titles)
    {
        std::vector<std::shared_ptr<Track>> out;
        for (const auto& title : titles)
            out.push_back(m_librarian->getTrack(m_ids.at(title)));
        return out;
    }

    std::shared_ptr<List> makeList(int type, const std::shared_ptr<Database>& database, const Texts& path,
                                   const Texts& titles)
    {
        auto list = std::make_shared<List>();
        EXPECT_EQ(m_librarian->createList(type, database, path, false, *list, false), 0);
        EXPECT_EQ(list->addTracks(tracks(titles), -1, false), 0);
        return list;
    }

    // A list's tracks over every drive's library database.
    std::shared_ptr<TrackCollection> listCollection(int type, const Texts& path, const OrderRequest& order,
                                                    bool withSubLists, const FilterValueSet& selection = {})
    {
        auto collection = TrackCollection::create(m_librarian.get(), 0, true);
        collection->setFilterSelection(selection);
        const auto lease = m_librarian->leaseGeneralMultipleConnection();
        EXPECT_TRUE(lease);
        if (!lease)
            return collection;
        DatabaseInterruptor interruptor;
        const auto included = lease->attachedConnections(DATABASE_TYPE_NORMAL);
        const int rc = fetchListTracks(*lease, type, path, false, included, order, withSubLists, collection,
                                       interruptor);
        EXPECT_EQ(rc, 0);
        return collection;
    }

    std::shared_ptr<TrackCollection> crateCollection(const Texts& path, const FilterValueSet& selection = {})
    {
        auto collection = TrackCollection::create(m_librarian.get(), 0, true);
        collection->setFilterSelection(selection);
        DatabaseInterruptor interruptor;
        EXPECT_EQ(m_librarian->getTracksOfCrate(path, {{kTitle, 0}}, {}, 0, collection, interruptor), collection);
        return collection;
    }

    std::shared_ptr<TrackCollection> searchCollection(const std::string& text)
    {
        auto collection = TrackCollection::create(m_librarian.get(), TrackCollection::AllTracksOfDrives, true);
        EXPECT_EQ(m_librarian->searchTracks(text, {{kTitle, 0}}, collection), 0);
        return collection;
    }

    static Texts textsOf(const std::vector<DatabaseValue>& values)
    {
        Texts texts;
        for (const auto& value : values)
            texts.push_back(std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "?");
        return texts;
    }

    std::shared_ptr<List> m_setA;
    std::shared_ptr<List> m_setB;
    std::shared_ptr<List> m_other;
};

struct CollectionCase
{
    const char* name;
    std::function<std::shared_ptr<TrackCollection>(CollectionTest&)> make;
    Texts titles;
    std::vector<int> positions; // empty: not checked
    int64_t totalLength;
    int64_t totalFileBytes;
    Texts artists;
    Texts genres;
};

TEST_F(CollectionTest, EachKindOfCollectionGivesItsTracksTotalsAndFilterValues)
{
    const FilterValueSet popOrNone{{kGenre, {DatabaseValue(std::string("Pop")), DatabaseValue(std::string())}}};
    const CollectionCase cases[] = {
        {"a playlist on two drives in list order",
         [](CollectionTest& t) { return t.listCollection(LIST_TYPE_PLAYLIST, {"Set"}, {{kPlayOrder, 0}}, false); },
         {"Cherry", "Banana", "Apple"}, {1, 1, 2}, 700, 7000, {"Alpha", "Beta"}, {"Pop", "Rock"}},
        {"a playlist with the lists below it, in list order",
         [](CollectionTest& t) { return t.listCollection(LIST_TYPE_PLAYLIST, {"Set"}, {{kPlayOrder, 0}}, true); },
         {"Cherry", "Banana", "Apple", "Elder"}, {1, 1, 2, 3}, 1000, 10000, {"Alpha", "alpha", "Beta"},
         {"Pop", "Rock"}},
        {"a playlist with the lists below it, by title descending",
         [](CollectionTest& t) { return t.listCollection(LIST_TYPE_PLAYLIST, {"Set"}, {{kTitle, 1}}, true); },
         {"Elder", "Cherry", "Banana", "Apple"}, {}, 1000, 10000, {"Alpha", "alpha", "Beta"}, {"Pop", "Rock"}},
        {"a list path matches only itself, not a list whose name it starts",
         [](CollectionTest& t) { return t.listCollection(LIST_TYPE_PLAYLIST, {"Se"}, {{kPlayOrder, 0}}, true); },
         {}, {}, 0, 0, {}, {}},
        {"a history list",
         [](CollectionTest& t) { return t.listCollection(LIST_TYPE_HISTORY, {"Today"}, {{kPlayOrder, 0}}, false); },
         {"Apple", "Cherry"}, {1, 2}, 300, 3000, {"Alpha", "Beta"}, {"Pop", "Rock"}},
        {"a crate on two drives with the crate below it",
         [](CollectionTest& t) { return t.crateCollection({"Gigs"}); },
         {"Apple", "Cherry", "Damson", "Elder"}, {}, 1100, 11000, {"Alpha", "alpha", "Beta", "Gamma"},
         {"Jazz", "Pop", "Rock"}},
        {"a crate filtered to a genre or none",
         [&](CollectionTest& t) { return t.crateCollection({"Gigs"}, popOrNone); },
         {"Apple", "Elder"}, {}, 400, 4000, {"Alpha", "alpha"}, {"Pop"}},
        {"a crate below another alone", [](CollectionTest& t) { return t.crateCollection({"Gigs", "Late"}); },
         {"Cherry"}, {}, 200, 2000, {"Beta"}, {"Rock"}},
        {"a search over both drives", [](CollectionTest& t) { return t.searchCollection("ALPHA"); },
         {"Apple", "Elder"}, {}, 400, 4000, {"Alpha", "alpha"}, {"Pop"}},
    };
    for (const CollectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto collection = c.make(*this);
        ASSERT_TRUE(collection);
        EXPECT_EQ(titlesOf(collection->trackIds()), c.titles);
        if (!c.positions.empty()) {
            std::vector<int> positions;
            for (const auto& entry : collection->snapshotEntries())
                positions.push_back(entry.position);
            EXPECT_EQ(positions, c.positions);
        }
        EXPECT_EQ(collection->totalLength(), c.totalLength);
        EXPECT_EQ(collection->totalFileBytes(), c.totalFileBytes);
        const auto values = collection->getUniqueFilterValues();
        EXPECT_EQ(textsOf(values.count(kArtist) ? values.at(kArtist) : std::vector<DatabaseValue>()), c.artists);
        EXPECT_EQ(textsOf(values.count(kGenre) ? values.at(kGenre) : std::vector<DatabaseValue>()), c.genres);
        EXPECT_TRUE(collection->isComplete());
        EXPECT_TRUE(collection->isValid());
    }
}

class CountingObserver : public TrackCollectionChangeObserverInterface
{
public:
    void onTracksInserted(const std::shared_ptr<TrackCollection>&, int, int count) override { inserted += count; }
    void onCollectionChanged(const std::shared_ptr<TrackCollection>&) override { ++changed; }
    void onCollectionComplete(const std::shared_ptr<TrackCollection>&) override { ++completed; }
    int inserted = 0;
    int changed = 0;
    int completed = 0;
};

struct StaleCase
{
    const char* name;
    std::function<std::shared_ptr<TrackCollection>(CollectionTest&)> make;
    std::function<void(CollectionTest&)> change;
    bool stale;
    Texts titlesOfANewRequest;
};

std::shared_ptr<TrackCollection> setPlaylist(CollectionTest& t)
{
    return t.listCollection(LIST_TYPE_PLAYLIST, {"Set"}, {{kTitle, 0}}, false);
}

std::shared_ptr<TrackCollection> gigsCrate(CollectionTest& t)
{
    return t.crateCollection({"Gigs"});
}

void rename(CollectionTest& t, const std::string& title, const std::string& newTitle)
{
    const auto track = t.m_librarian->getTrack(t.m_ids.at(title));
    ASSERT_TRUE(track);
    TrackRow row = track->row();
    row.setText("title", newTitle);
    track->setRow(row);
    ASSERT_EQ(track->update(true), 0);
    t.m_ids[newTitle] = t.m_ids.at(title);
}

const StaleCase kStaleCases[] = {
    {"a track added to the list", setPlaylist,
     [](CollectionTest& t) { ASSERT_EQ(t.m_setA->addTracks(t.tracks({"Elder"}), -1, false), 0); }, true,
     {"Apple", "Banana", "Cherry", "Elder"}},
    {"a track added to the list's copy on the other drive", setPlaylist,
     [](CollectionTest& t) { ASSERT_EQ(t.m_setB->addTracks(t.tracks({"Damson"}), -1, false), 0); }, true,
     {"Apple", "Banana", "Cherry", "Damson"}},
    {"a track removed from the list", setPlaylist,
     [](CollectionTest& t) { ASSERT_EQ(t.m_setA->removeTracks({t.m_ids.at("Cherry")}), 0); }, true,
     {"Apple", "Banana"}},
    {"another list changed", setPlaylist,
     [](CollectionTest& t) { ASSERT_EQ(t.m_other->addTracks(t.tracks({"Apple"}), -1, false), 0); }, false,
     {"Apple", "Banana", "Cherry"}},
    {"a track of the collection renamed", gigsCrate, [](CollectionTest& t) { rename(t, "Apple", "Zucchini"); }, true,
     {"Cherry", "Damson", "Elder", "Zucchini"}},
    {"a track outside the collection renamed", gigsCrate,
     [](CollectionTest& t) { rename(t, "Banana", "Blackberry"); }, false, {"Apple", "Cherry", "Damson", "Elder"}},
    {"a crate below it gets a track", gigsCrate,
     [](CollectionTest& t) {
         ASSERT_EQ(t.m_librarian->addTracksToCrateWithListPath(t.tracks({"Banana"}), {"Gigs", "Late"}, 0, -1), 0);
     },
     true, {"Apple", "Banana", "Cherry", "Damson", "Elder"}},
};

void PrintTo(const StaleCase& c, std::ostream* out)
{
    *out << c.name;
}

class StaleCollectionTest : public CollectionTest, public ::testing::WithParamInterface<StaleCase>
{
};

TEST_P(StaleCollectionTest, AChangeToItsListOrItsTracksMakesItStaleAndANewRequestSeesIt)
{
    const StaleCase& c = GetParam();
    const auto collection = c.make(*this);
    const auto observer = std::make_shared<CountingObserver>();
    collection->addObserver(observer);
    collection->addObserver(observer);
    c.change(*this);
    EXPECT_EQ(!collection->isValid(), c.stale);
    EXPECT_EQ(observer->changed, c.stale ? 1 : 0) << "the observer hears of it once, however often added or told";
    const auto fresh = c.make(*this);
    EXPECT_TRUE(fresh->isValid());
    EXPECT_EQ(titlesOf(fresh->trackIds()), c.titlesOfANewRequest);
}

INSTANTIATE_TEST_SUITE_P(Changes, StaleCollectionTest, ::testing::ValuesIn(kStaleCases),
                         [](const ::testing::TestParamInfo<StaleCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

TEST_F(CollectionTest, ASortedCopyRunsTheSameQueryInAnotherOrder)
{
    const auto search = searchCollection("ALPHA");
    DatabaseInterruptor interruptor;
    const auto descending = TrackCollection::createSorted(
        search, {{kTitle, 1}}, TrackCollection::create(m_librarian.get(), search->flags(), true), interruptor);
    ASSERT_TRUE(descending);
    EXPECT_EQ(titlesOf(descending->trackIds()), (Texts{"Elder", "Apple"}));
    EXPECT_EQ(descending->order(), (OrderRequest{{kTitle, 1}}));
    EXPECT_EQ(search->compareWith(descending), 1) << "the same source, another query";

    auto listed = TrackCollection::create(m_librarian.get(), 0, true);
    listed->setSourceList(m_setA);
    const auto byTitle = TrackCollection::createSorted(listed, {{kTitle, 0}}, std::move(listed), interruptor);
    ASSERT_TRUE(byTitle);
    EXPECT_EQ(titlesOf(byTitle->trackIds()), (Texts{"Apple", "Cherry"})) << "a list's copy on this drive only";
    EXPECT_EQ(byTitle->flags(), TrackCollection::OrderedList);
    ASSERT_EQ(m_setA->addTracks(tracks({"Elder"}), -1, false), 0);
    EXPECT_FALSE(byTitle->isValid()) << "bound to its list";
    EXPECT_EQ(TrackCollection::createSorted(search, {}, nullptr, interruptor)->getTrackCount(), 0u);
}

TEST_F(CollectionTest, ObserversHearTheBatchesAndTheEndOfTheFilterUpdate)
{
    auto collection = TrackCollection::create(m_librarian.get(), TrackCollection::AllTracksOfDrives, true);
    const auto observer = std::make_shared<CountingObserver>();
    collection->addObserver(observer);
    ASSERT_EQ(m_librarian->searchTracks("", {{kTitle, 0}}, collection), 0);
    EXPECT_EQ(observer->inserted, 5);
    EXPECT_EQ(observer->completed, 1);
    EXPECT_EQ(observer->changed, 0);
    collection->removeObserver(observer);
    collection->invalidate();
    EXPECT_EQ(observer->changed, 0) << "a removed observer hears nothing";
}
} // namespace
} // namespace librarian::testing

namespace librarian::testing
{
namespace
{
// A drive whose folder name holds a quote: its name is data to every
// statement, never part of the text.
TEST(DriveNameTest, ADrivePathWithAQuoteSortsAndFiltersLikeAnyOther)
{
    QTemporaryDir driveA(QDir::tempPath() + QStringLiteral("/main'drive-XXXXXX"));
    QTemporaryDir driveB(QDir::tempPath() + QStringLiteral("/o'clock-XXXXXX"));
    ASSERT_TRUE(driveA.isValid() && driveB.isValid());
    LogSink log;
    auto librarian = std::make_shared<Librarian>(log.function());
    librarian->setFilterCategories({kDrive});
    const auto deviceA = librarian->openDrive(driveA.path().toStdString(), true);
    const auto deviceB = librarian->openDrive(driveB.path().toStdString(), false);
    ASSERT_TRUE(deviceA && deviceB);
    std::map<int64_t, std::string> titles;
    for (const auto& device : {deviceA, deviceB}) {
        const std::string title = device == deviceA ? "OnA" : "OnB";
        TrackRow row;
        row.path.set(device->getRootPath() + "/" + title + ".mp3");
        row.filename.set(title + ".mp3");
        row.setText("title", title);
        std::vector<TrackRow> rows{row};
        std::vector<int64_t> ids;
        ASSERT_EQ(librarian->addTracks(*device->getDatabases().front(), rows, &ids), 0);
        titles[ids.front()] = title;
        List list;
        ASSERT_EQ(librarian->createList(LIST_TYPE_PLAYLIST, device->getDatabases().front(), {"Set"}, false, list, false),
                  0);
        ASSERT_EQ(list.addTracksById(ids, -1, false), 0);
    }
    const auto lease = librarian->leaseGeneralMultipleConnection();
    ASSERT_TRUE(lease);
    DatabaseInterruptor interruptor;
    for (const int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        auto collection = TrackCollection::create(librarian.get(), 0, true);
        ASSERT_EQ(fetchListTracks(*lease, LIST_TYPE_PLAYLIST, {"Set"}, false,
                                  lease->attachedConnections(DATABASE_TYPE_NORMAL), {{kDrive, direction}}, false,
                                  collection, interruptor),
                  0);
        std::vector<std::string> order;
        for (const int64_t id : collection->trackIds())
            order.push_back(titles[id]);
        // "/..." sorts before "Main drive".
        EXPECT_EQ(order, direction == 0 ? Texts({"OnB", "OnA"}) : Texts({"OnA", "OnB"}));
        const auto values = collection->getUniqueFilterValues();
        ASSERT_EQ(values.count(kDrive), 1u);
        EXPECT_EQ(values.at(kDrive), (std::vector<DatabaseValue>{DatabaseValue(deviceB->getRootPath()),
                                                                 DatabaseValue(std::string("Main drive"))}));
    }
}
} // namespace
} // namespace librarian::testing
