// The collection controller over a library of two temporary drives: queries
// of every kind, the cache, searches over earlier results, the newest query
// winning, merged change notices, the selection following the tracks across
// refreshes, and the load action of a deck.
#include "Librarian/src/Controllers/tests/BrowserFixture.h"

#include "Librarian/src/Search/TrackCollection.h"

#include <QSignalSpy>

#include <algorithm>
#include <set>
#include <thread>

using browsertest::BrowserLibrary;
using browsertest::settled;
using browsertest::songs;
using browsertest::waitUntil;

namespace
{
using Songs = std::vector<std::string>;

class CollectionController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib.fill();
        lib.makeRoot();
        controller = lib.root->collectionController();
        ASSERT_TRUE(controller);
    }

    // Waits for the query to end and the shown collection to be complete.
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return settled(*controller); }));
        // Completion reaches the model through a queued notice.
        ASSERT_TRUE(waitUntil([&] { return controller->model()->rowCount() == int(shown()->getTrackCount()); }));
    }
    LibrarianTrackCollectionPointer shown() const { return controller->displayedCollection(); }
    Songs rows() const { return songs(*controller->model()); }
    void type(const QString& text) { controller->setSearchText(text); }

    BrowserLibrary lib;
    LibrarianCollectionController* controller = nullptr;
};

TEST_F(CollectionController, EachSourceShowsItsTracks)
{
    struct Case
    {
        const char* name;
        std::function<bool()> browse;
        Songs expected;
    };
    const std::vector<Case> cases = {
        {"drive A", [&] { return lib.root->browseDevice(lib.rootA()); },
         {"Alpha", "Bravo", "Charlie", "Delta", "Tango"}},
        {"drive B", [&] { return lib.root->browseDevice(lib.rootB()); }, {"Echo", "Foxtrot", "Golf"}},
        // A crate shows the crates below it too.
        {"crate", [&] { return lib.root->browseCrate(lib.rootA(), {"House"}); }, {"Alpha", "Charlie", "Tango"}},
        {"sub-crate", [&] { return lib.root->browseCrate(lib.rootA(), {"House", "Deep"}); }, {"Tango"}},
        // A playlist keeps its own order.
        {"playlist", [&] { return lib.root->browseList(lib.playlistId, 1); }, {"Golf", "Echo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.browse());
        settle();
        EXPECT_EQ(rows(), c.expected);
    }
    EXPECT_FALSE(lib.root->browseDevice(QStringLiteral("/no/such/drive")));
    EXPECT_FALSE(lib.root->browseList(987654, 1));
}

TEST_F(CollectionController, SearchFindsTheWordsOfTheSearchColumns)
{
    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    settle();
    struct Case
    {
        const char* text;
        Songs expected;
    };
    const std::vector<Case> cases = {
        {"a", {"Alpha", "Bravo", "Charlie", "Delta", "Tango"}},
        // Artists too: "Alma" plays "Tango".
        {"al", {"Alpha", "Tango"}},
        {"ALP", {"Alpha"}},
        // Every word must be found, each in any column.
        {"al ann", {"Alpha"}},
        {"1999", {"Alpha"}},
        {"zebra", {}},
        // Wildcards of SQL match only themselves.
        {"%", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        type(QString::fromUtf8(c.text));
        settle();
        EXPECT_EQ(rows(), c.expected);
        EXPECT_TRUE(controller->isShowingSearchResult());
    }
    type(QString());
    settle();
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_FALSE(controller->isShowingSearchResult());
}

TEST_F(CollectionController, ExactRepeatsComeFromTheCache)
{
    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    settle();
    const auto driveA = shown();
    ASSERT_TRUE(lib.root->browseDevice(lib.rootB()));
    settle();
    const int jobs = controller->startedJobCount();

    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    EXPECT_EQ(controller->startedJobCount(), jobs) << "going back to a source runs no query";
    EXPECT_EQ(shown(), driveA);
    settle();
    EXPECT_EQ(rows(), (Songs{"Alpha", "Bravo", "Charlie", "Delta", "Tango"}));

    // Another sort is another query.
    controller->sortColumn(QStringLiteral("song"), Qt::DescendingOrder, false);
    EXPECT_EQ(controller->startedJobCount(), jobs + 1);
    settle();
    EXPECT_EQ(rows(), (Songs{"Tango", "Delta", "Charlie", "Bravo", "Alpha"}));
}

TEST_F(CollectionController, ALongerSearchRunsOverTheEarlierResultAndDeletingShowsItAgain)
{
    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    settle();
    const auto drive = shown();

    type(QStringLiteral("a"));
    EXPECT_EQ(controller->lastSettings().baseCollection, drive) << "the first letter searches the drive's result";
    settle();
    const auto oneLetter = shown();

    type(QStringLiteral("al"));
    EXPECT_EQ(controller->lastSettings().baseCollection, oneLetter) << "the second letter searches the first's";
    settle();
    EXPECT_EQ(rows(), (Songs{"Alpha", "Tango"}));

    const int jobs = controller->startedJobCount();
    type(QStringLiteral("a"));
    EXPECT_EQ(controller->startedJobCount(), jobs) << "deleting a letter shows the cached result";
    EXPECT_EQ(shown(), oneLetter);
    settle();
    EXPECT_EQ(rows().size(), 5u);

    // A result the library changed under is not reused.
    lib.rename("Bravo", "Zulu");
    ASSERT_TRUE(waitUntil([&] { return controller->refreshCount() > 0 && settled(*controller); }));
    settle();
    EXPECT_EQ(rows(), (Songs{"Alpha", "Charlie", "Delta", "Tango"}));
}

TEST_F(CollectionController, ANewerQueryAbortsTheOlderWhoseResultsNeverReachTheModel)
{
    QSignalSpy changed(controller->model().get(), &LibrarianCollectionModel::trackCollectionChanged);
    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    const auto first = shown();
    ASSERT_TRUE(lib.root->browseDevice(lib.rootB()));
    const auto second = shown();
    settle();
    browsertest::pumpFor(100);
    EXPECT_EQ(rows(), (Songs{"Echo", "Foxtrot", "Golf"}));
    EXPECT_EQ(controller->model()->currentCollection(), second);
    // Once the second query was shown, nothing switched the model back.
    bool afterSecond = false;
    for (const auto& call : changed) {
        const auto to = call.at(1).value<LibrarianTrackCollectionPointer>();
        if (to == second) {
            afterSecond = true;
        } else if (afterSecond) {
            EXPECT_NE(to, first);
        }
    }
    EXPECT_TRUE(afterSecond);
}

TEST_F(CollectionController, ChangeNoticesWithin25MsMergeIntoOneRefresh)
{
    struct Case
    {
        const char* name;
        int notices;
        int spacingMs;
        bool shownCollection;
        int refreshes;
    };
    const Case cases[] = {
        {"a burst from a worker", 10, 0, true, 1},
        {"one notice", 1, 0, true, 1},
        {"three apart", 3, 80, true, 3},
        {"a collection no longer shown", 5, 0, false, 0},
    };
    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = controller->refreshCount();
        const auto other = librarian::TrackCollection::create(lib.library.get(), 2, true);
        std::thread worker([&] {
            for (int i = 0; i < c.notices; ++i) {
                // The model's collection is read on this thread as a notice's sender would.
                controller->onTrackCollectionContentChanged(c.shownCollection ? controller->model()->currentCollection()
                                                                              : other);
                if (c.spacingMs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.spacingMs));
            }
        });
        // The main thread keeps turning while the worker sends.
        browsertest::pumpFor(c.notices * c.spacingMs + 150);
        worker.join();
        browsertest::pumpFor(100);
        settle();
        EXPECT_EQ(controller->refreshCount() - before, c.refreshes);
    }
}

TEST_F(CollectionController, TheSelectionStaysOnItsTracksAcrossARefresh)
{
    ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
    settle();
    // Rows 1 to 2 (Bravo, Charlie) selected, Charlie current.
    auto* selection = controller->collectionSelectionModel();
    const auto* model = controller->model().get();
    selection->setCurrentIndex(model->index(2), QItemSelectionModel::ClearAndSelect);
    selection->select(QItemSelection(model->index(1), model->index(2)), QItemSelectionModel::Select);
    ASSERT_EQ(controller->selectedTrackIds(), (std::vector<int64_t>{lib.ids["Bravo"], lib.ids["Charlie"]}));

    // "Delta" becomes "Aaron": the selected tracks move one row down.
    lib.rename("Delta", "Aaron");
    ASSERT_TRUE(waitUntil([&] { return !rows().empty() && rows().front() == "Aaron"; }));
    settle();
    EXPECT_EQ(rows(), (Songs{"Aaron", "Alpha", "Bravo", "Charlie", "Tango"}));
    EXPECT_EQ(controller->selectedTrackIds(), (std::vector<int64_t>{lib.ids["Bravo"], lib.ids["Charlie"]}));
    EXPECT_EQ(controller->currentIndex(), 3);
}

TEST_F(CollectionController, TheLoadActionLoadsExactlyOneSelectedTrack)
{
    ASSERT_TRUE(lib.root->browseDevice(lib.rootB()));
    settle();
    const auto load = lib.map->getProperty("/Client/Librarian/LoadToDeck2")->getTranslator<TwoStateTranslator>();
    const auto deck = lib.map->getProperty("/Rovuve/Deck2/LoadToDeck")->getTranslator<StringTranslator>();
    ASSERT_TRUE(load && deck);
    struct Case
    {
        const char* name;
        std::vector<int> rows;
        QString loaded;
    };
    const std::vector<Case> cases = {
        {"none", {}, QString()},
        {"two", {0, 2}, QString()},
        {"one", {1}, lib.rootB() + "/Foxtrot.mp3"},
    };
    auto* selection = controller->collectionSelectionModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deck->setString(QString());
        selection->clear();
        for (int row : c.rows)
            selection->select(controller->model()->index(row), QItemSelectionModel::Select);
        load->sendTrue();
        ASSERT_TRUE(waitUntil([&] { return !load->state(); })) << "the action goes back to off";
        EXPECT_EQ(deck->string(), c.loaded);
    }
    EXPECT_FALSE(controller->loadTrackToDeck(QStringLiteral("/x.mp3"), 3)) << "there is no deck 3";
}

TEST_F(CollectionController, AStartBeforeAnyQueryIsRefused)
{
    const int jobs = controller->startedJobCount();
    controller->search();
    EXPECT_EQ(controller->startedJobCount(), jobs);
    EXPECT_FALSE(controller->displayedCollection());
    EXPECT_EQ(controller->getLastSortingRole(), QStringLiteral("song"));
    EXPECT_EQ(controller->getLastSortOrder(), Qt::AscendingOrder);
}

TEST(CollectionSettings, EqualityValidityAndHash)
{
    CollectionJob::Settings a;
    EXPECT_FALSE(a.isValid());
    a.trackCollectionType = 16;
    a.listId = 7;
    EXPECT_TRUE(a.isValid());
    CollectionJob::Settings b = a;
    b.displayedCollection = librarian::TrackCollection::create(nullptr, 16, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.sortColumns = {{0, 1}};
    EXPECT_NE(a, b);
    CollectionJob::Settings c;
    c.trackCollectionType = 1;
    EXPECT_FALSE(c.isValid());
    c.databaseType = 1;
    EXPECT_TRUE(c.isValid());
}

TEST(CollectionCache, CostsAndLeastRecentlyUsedEviction)
{
    TrackCollectionCache cache(1000);
    const auto entry = [](const char* text, int tracks) {
        CollectionJob::Settings s;
        s.trackCollectionType = 2;
        s.databaseType = 1;
        s.searchString = QString::fromLatin1(text);
        s.displayedCollection = librarian::TrackCollection::create(nullptr, 2, false);
        std::vector<int64_t> ids(static_cast<size_t>(tracks));
        for (int i = 0; i < tracks; ++i)
            ids[static_cast<size_t>(i)] = i + 1;
        s.displayedCollection->replaceIds(ids);
        return s;
    };
    EXPECT_FALSE(cache.insert(entry("huge", 745))) << "745 + 256 is more than the maximum";
    EXPECT_TRUE(cache.insert(entry("a", 100)));
    EXPECT_TRUE(cache.insert(entry("b", 100)));
    EXPECT_EQ(cache.totalCost(), 712);
    ASSERT_TRUE(cache.find(entry("a", 0)));
    EXPECT_TRUE(cache.insert(entry("c", 100)));
    EXPECT_TRUE(cache.find(entry("a", 0))) << "used last, kept";
    EXPECT_FALSE(cache.find(entry("b", 0))) << "used least, dropped";
    EXPECT_EQ(cache.count(), 2);
}
} // namespace

namespace
{
TEST(CollectionModelRoles, ValuesAreFormedFromTheTrack)
{
    LibrarianCollectionModel model(nullptr);
    const auto value = [&](const std::function<void(librarian::TrackRow&)>& fill, int role) {
        librarian::TrackRow row;
        row.trackType.set(1);
        fill(row);
        const librarian::Track track(-1, row);
        return model.trackData(track, role, 0);
    };
    using R = LibrarianCollectionModel;
    struct Case
    {
        const char* name;
        std::function<void(librarian::TrackRow&)> fill;
        int role;
        QVariant expected;
    };
    const std::vector<Case> cases = {
        {"a track of 0 s lasts a second", [](auto& r) { r.length.set(0); }, R::LengthRole, QStringLiteral("0:01")},
        {"minutes and seconds", [](auto& r) { r.length.set(75); }, R::LengthRole, QStringLiteral("1:15")},
        {"hours", [](auto& r) { r.length.set(3725); }, R::LengthRole, QStringLiteral("1:02:05")},
        {"a drum set has no length", [](auto& r) { r.trackType.set(2); r.length.set(75); }, R::LengthRole,
         QString()},
        {"an analysed tempo is rounded", [](auto& r) { r.bpmAnalyzed.set(127.5); }, R::BpmRole, QStringLiteral("128")},
        {"else the tagged tempo", [](auto& r) { r.bpm.set(120); }, R::BpmRole, QStringLiteral("120")},
        {"no tempo", [](auto&) {}, R::BpmRole, QString()},
        {"a year", [](auto& r) { r.year.set(1999); }, R::YearRole, 1999},
        {"no year", [](auto&) {}, R::YearRole, QString()},
        {"a drum set's picture", [](auto& r) { r.trackType.set(2); }, R::AlbumArtRole,
         QUrl(QStringLiteral("qrc:/AlbumArtPlaceholderDrumSet.png"))},
        {"a track's picture", [](auto&) {}, R::AlbumArtRole, QUrl(QStringLiteral("qrc:/AlbumArtPlaceholder.png"))},
        {"the title", [](auto& r) { r.setText("title", "Alpha"); }, R::SongRole, QStringLiteral("Alpha")},
        {"no role 291", [](auto&) {}, Qt::UserRole + 35, QString()},
        {"no role 300", [](auto&) {}, Qt::UserRole + 44, QString()},
        {"an unknown controller compatibility", [](auto&) {}, R::IsQrl5400CompatibleRole, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value(c.fill, c.role), c.expected);
    }
    EXPECT_EQ(model.roleNames().value(257), QByteArray("song"));
    EXPECT_EQ(model.roleNames().value(299), QByteArray("isBeatGridLocked"));
    EXPECT_FALSE(model.roleNames().contains(291));
}
} // namespace
