// The filter boxes over a drive's tracks: each choice narrows the shown
// tracks, BPM choices are widened by the tolerance and key choices by the
// compatible keys; the boxes after a choice only offer what still occurs;
// lists of names sort as people read them.
#include "Librarian/src/Controllers/tests/BrowserFixture.h"

#include "Librarian/src/Controllers/FilterBoxController.h"
#include "Librarian/src/Controllers/HumanizedSortModel.h"

#include <QStringListModel>

#include <optional>
#include <set>

namespace
{
using browsertest::settled;
using browsertest::waitUntil;

struct Tune
{
    const char* title;
    const char* genre;
    const char* artist;
    const char* album;
    std::optional<double> bpm;
    int key;
};

// Keys along the circle of fifths: 0 C, 1 Am, 2 G, 5 Bm, 22 F.
const Tune kTunes[] = {
    {"One", "House", "Ann", "A1", 120.0, 0},  {"Two", "House", "Bert", "A1", 121.6, 1},
    {"Three", "Techno", "Ann", "A2", 124.0, 2}, {"Four", "Techno", "Cleo", "A2", 128.0, 5},
    {"Five", "Jazz", "Dana", "A3", 126.0, 22}, {"Six", "Jazz", "Ann", "A1", std::nullopt, -1},
};

using Titles = std::set<std::string>;

class FilterBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<librarian::TrackRow> rows;
        for (const Tune& tune : kTunes) {
            librarian::TrackRow row;
            row.path.set(lib.deviceA->getRootPath() + "/" + tune.title + ".mp3");
            row.filename.set(std::string(tune.title) + ".mp3");
            row.setText("title", tune.title);
            row.setText("genre", tune.genre);
            row.setText("artist", tune.artist);
            row.setText("album", tune.album);
            if (tune.bpm)
                row.bpmAnalyzed.set(*tune.bpm);
            row.category("key").set(tune.key);
            rows.push_back(row);
        }
        ASSERT_EQ(lib.library->addTracks(*lib.deviceA->getDatabases().front(), rows), 0);
        lib.makeRoot();
        controller = lib.root->collectionController();
        filters = lib.root->filterBoxController();
        ASSERT_TRUE(filters);
        ASSERT_EQ(filters->boxCount(), 5);
    }

    void setPreference(const char* name, const QStringList& entries, int index)
    {
        lib.map->getProperty(std::string("/Client/Preferences/Profile/Application/") + name)
            ->set(State::fromQStringListWithIndex(entries, index, 0, 0), true);
    }

    void showDrive()
    {
        filters->resetFilters();
        ASSERT_TRUE(lib.root->browseDevice(lib.rootA()));
        // The boxes list the values of the whole drive again.
        ASSERT_TRUE(waitUntil([&] {
            return settled(*controller) && !filters->isWaitingForFilterResult() &&
                filters->boxModel(4)->trackCollection() == controller->displayedCollection();
        }));
    }

    // Chooses the rows of the box whose values are among `values`.
    void choose(int box, const std::vector<librarian::DatabaseValue>& values)
    {
        FilterCriteriaModel* model = filters->boxModel(box);
        QItemSelection selection;
        for (int row = 0; row < model->rowCount(); ++row)
            for (const auto& value : values)
                if (model->filterValueAt(row) == value)
                    selection.select(model->index(row, 0), model->index(row, 0));
        ASSERT_FALSE(selection.isEmpty()) << "no such value in box " << box;
        filters->boxSelectionModel(box)->select(selection, QItemSelectionModel::ClearAndSelect);
        ASSERT_TRUE(waitUntil([&] { return !filters->isWaitingForFilterResult() && settled(*controller); }));
    }

    Titles shown() const
    {
        const auto songs = browsertest::songs(*controller->model());
        return Titles(songs.begin(), songs.end());
    }

    std::set<QString> boxTexts(int box) const
    {
        std::set<QString> texts;
        FilterCriteriaModel* model = filters->boxModel(box);
        for (int row = model->allItemIndex() + 1; row < model->rowCount(); ++row)
            texts.insert(model->data(model->index(row, 0)).toString());
        return texts;
    }

    browsertest::BrowserLibrary lib;
    LibrarianCollectionController* controller = nullptr;
    FilterBoxController* filters = nullptr;
};

TEST_F(FilterBox, EachChoiceNarrowsTheShownTracks)
{
    enum Box { Genre, Artist, Album, Bpm, Key };
    const QStringList tolerances = {"0", "1", "2", "3", "5", "10", "15"};
    struct Case
    {
        const char* name;
        int box;
        std::vector<librarian::DatabaseValue> values;
        int toleranceIndex;
        int keyCompatibility;
        Titles expected;
    };
    const Case cases[] = {
        {"genre", Genre, {std::string("House")}, 0, 0, {"One", "Two"}},
        {"two genres", Genre, {std::string("House"), std::string("Jazz")}, 0, 0, {"One", "Two", "Five", "Six"}},
        {"artist", Artist, {std::string("Ann")}, 0, 0, {"One", "Three", "Six"}},
        {"album", Album, {std::string("A2")}, 0, 0, {"Three", "Four"}},
        {"bpm exact", Bpm, {120.0}, 0, 0, {"One"}},
        // 118 to 122 whole beats: 121.6 is counted as 122.
        {"bpm within 2", Bpm, {120.0}, 2, 0, {"One", "Two"}},
        {"bpm within 5", Bpm, {124.0}, 4, 0, {"One", "Two", "Three", "Four", "Five"}},
        {"key matched", Key, {0}, 0, 0, {"One"}},
        // C takes its relative Am and the fifths F and G.
        {"key compatible", Key, {0}, 0, 1, {"One", "Two", "Three", "Five"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPreference("BpmTolerance", tolerances, c.toleranceIndex);
        setPreference("KeyCompatibility", {"Match", "Compatible"}, c.keyCompatibility);
        showDrive();
        ASSERT_EQ(shown().size(), std::size(kTunes));
        choose(c.box, c.values);
        EXPECT_EQ(shown(), c.expected);
    }
}

TEST_F(FilterBox, BoxesAfterAChoiceOfferOnlyWhatStillOccurs)
{
    showDrive();
    EXPECT_EQ(boxTexts(1), (std::set<QString>{"Ann", "Bert", "Cleo", "Dana"}));
    choose(0, {std::string("Techno")});
    EXPECT_EQ(shown(), (Titles{"Three", "Four"}));
    // The genre box keeps its list; the artist and album boxes follow.
    EXPECT_EQ(boxTexts(0), (std::set<QString>{"House", "Jazz", "Techno"}));
    EXPECT_EQ(boxTexts(1), (std::set<QString>{"Ann", "Cleo"}));
    EXPECT_EQ(boxTexts(2), (std::set<QString>{"A2"}));
    EXPECT_EQ(boxTexts(3), (std::set<QString>{"124", "128"}));
    choose(1, {std::string("Cleo")});
    EXPECT_EQ(shown(), (Titles{"Four"}));
    // Choosing "All" again lifts the box's restriction.
    filters->boxSelectionModel(1)->select(filters->boxModel(1)->index(0, 0), QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(waitUntil([&] { return !filters->isWaitingForFilterResult() && settled(*controller); }));
    EXPECT_EQ(shown(), (Titles{"Three", "Four"}));
}

TEST(HumanizedSort, NamesSortAsPeopleReadThem)
{
    struct Case
    {
        QStringList input;
        QStringList expected;
    };
    const Case cases[] = {
        {{"Track 2", "Track 10", "Track 1"}, {"Track 1", "Track 2", "Track 10"}},
        {{"a11", "a10b", "a9b"}, {"a9b", "a10b", "a11"}},
        {{"Set 100", "Set 20", "set 3"}, {"set 3", "Set 20", "Set 100"}},
    };
    for (const Case& c : cases) {
        QStringListModel source(c.input);
        HumanizedSortModel sorted;
        sorted.setSourceModel(&source);
        QStringList out;
        for (int row = 0; row < sorted.rowCount(); ++row)
            out << sorted.data(sorted.index(row, 0)).toString();
        EXPECT_EQ(out, c.expected);
        // A new row takes its place at once.
        source.insertRow(0);
        source.setData(source.index(0), QStringLiteral("Track 3"));
        EXPECT_LT(sorted.mapFromSource(source.index(0)).row(), sorted.rowCount());
    }
}
} // namespace
