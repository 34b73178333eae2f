// The prepare list of the current drive shortens as decks finish loading its
// tracks; a failed load keeps the track, and a deck that was not told of a
// row removes nothing.
#include "Librarian/src/Controllers/tests/BrowserFixture.h"

#include "Librarian/src/Controllers/PreparelistController.h"

namespace
{
using browsertest::settled;
using browsertest::waitUntil;
using Songs = std::vector<std::string>;

class Preparelist : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib.fill();
        lib.makeRoot();
        prepare = lib.root->preparelistController();
        ASSERT_TRUE(prepare);
        prepare->setDevicePath(lib.rootA());
        ASSERT_TRUE(waitUntil([&] { return settled(*prepare); }));
        QVector<qint64> ids;
        for (const char* title : {"Alpha", "Bravo", "Charlie", "Delta"})
            ids << lib.ids.at(title);
        prepare->addTracksByUniversalIds(ids, -1);
        ASSERT_TRUE(waitUntil([&] { return rows().size() == 4 && settled(*prepare); }));
    }

    Songs rows() const { return browsertest::songs(*prepare->model()); }

    void fire(int deck, const char* trigger)
    {
        const auto property =
            lib.map->getProperty("/Rovuve/Deck" + std::to_string(deck) + "/Track/" + trigger);
        property->set(State::makeAction("Off", "On"), true);
        property->getTranslator<TwoStateTranslator>()->sendTrue();
    }

    bool triggerIsOff(int deck, const char* trigger)
    {
        const auto property =
            lib.map->getProperty("/Rovuve/Deck" + std::to_string(deck) + "/Track/" + trigger);
        return !property->getTranslator<TwoStateTranslator>()->state();
    }

    browsertest::BrowserLibrary lib;
    PreparelistController* prepare = nullptr;
};

TEST_F(Preparelist, DecksThatFinishLoadingTakeTheirTrackOffTheList)
{
    struct Step
    {
        const char* name;
        int row;  // told to the deck beforehand, -1 for nothing
        int deck;
        const char* trigger;
        Songs expected;
    };
    const Step steps[] = {
        {"deck 2 loads row 2", 2, 2, "SongLoadingComplete", {"Alpha", "Bravo", "Delta"}},
        {"a failed load keeps the track", 0, 1, "SongLoadingFailed", {"Alpha", "Bravo", "Delta"}},
        {"a deck told of no row removes nothing", -1, 1, "SongLoadingComplete", {"Alpha", "Bravo", "Delta"}},
        {"deck 1 loads row 0", 0, 1, "SongLoadingComplete", {"Bravo", "Delta"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.row >= 0)
            prepare->setIndexForLoadingDeck(step.row, step.deck);
        const bool shortens = step.expected.size() != rows().size();
        fire(step.deck, step.trigger);
        if (shortens)
            ASSERT_TRUE(waitUntil([&] { return rows().size() == step.expected.size() && settled(*prepare); }));
        else
            browsertest::pumpFor(100);
        EXPECT_EQ(rows(), step.expected);
        EXPECT_EQ(prepare->loadingRowPerDeck()[size_t(step.deck - 1)], -1);
        EXPECT_TRUE(waitUntil([&] { return triggerIsOff(step.deck, step.trigger); }));
    }
}

TEST_F(Preparelist, TheLaterRowToldForADeckIsTheOneRemoved)
{
    prepare->setIndexForLoadingDeck(0, 1);
    prepare->setIndexForLoadingDeck(3, 1);
    fire(1, "SongLoadingComplete");
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 3 && settled(*prepare); }));
    EXPECT_EQ(rows(), (Songs{"Alpha", "Bravo", "Charlie"}));
}

TEST_F(Preparelist, EachDriveHasItsOwnList)
{
    prepare->setDevicePath(lib.rootB());
    ASSERT_TRUE(waitUntil([&] { return rows().empty() && settled(*prepare); }));
    // An empty path keeps what is shown.
    prepare->setDevicePath(QString());
    browsertest::pumpFor(50);
    EXPECT_TRUE(rows().empty());
    prepare->setDevicePath(lib.rootA());
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 4 && settled(*prepare); }));
}
} // namespace
