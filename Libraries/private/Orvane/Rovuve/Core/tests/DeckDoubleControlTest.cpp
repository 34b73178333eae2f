// Deck doubling without tracks: the copy requests a unit offers and the
// requests it refuses.
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/DeckDoubleControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"
#include "Rovuve/Translators/PropertyValues.h"

#include <gtest/gtest.h>

namespace {

struct DeckDoubleFixture : ::testing::Test
{
    kiv::refptr<StateMap> map;
    kiv::refptr<OrvaneTimer> timer;
    kiv::refptr<OrvaneEngine> engine;

    DeckDoubleFixture()
    {
        auto config = coretest::consoleConfiguration(4, true);
        config["LockDeckType"] = "false";
        map = coretest::makeMap(config);
        timer = kiv::makeRef<OrvaneTimer>(map);
        engine = kiv::makeRef<OrvaneEngine>(map, timer);
        engine->initialize();
    }
    ~DeckDoubleFixture() override
    {
        engine.reset();
        timer.reset();
    }
    bool flashed(int deck)
    {
        return PropertyValues::twoState(
            map->getProperty("/Rovuve/Deck" + std::to_string(deck) + "/RejectedContentFlash").get());
    }
};

TEST_F(DeckDoubleFixture, OffersACopyForEveryOrderedPairOfDecks)
{
    const auto& copies = engine->deckDoubleControl()->copyProperties();
    std::vector<std::string> paths;
    for (const auto& p : copies)
        paths.push_back(p->path());
    const std::vector<std::string> expected = {
        "/Rovuve/DeckDouble/CopyDeckFrom1To2", "/Rovuve/DeckDouble/CopyDeckFrom1To3",
        "/Rovuve/DeckDouble/CopyDeckFrom1To4", "/Rovuve/DeckDouble/CopyDeckFrom2To1",
        "/Rovuve/DeckDouble/CopyDeckFrom2To3", "/Rovuve/DeckDouble/CopyDeckFrom2To4",
        "/Rovuve/DeckDouble/CopyDeckFrom3To1", "/Rovuve/DeckDouble/CopyDeckFrom3To2",
        "/Rovuve/DeckDouble/CopyDeckFrom3To4", "/Rovuve/DeckDouble/CopyDeckFrom4To1",
        "/Rovuve/DeckDouble/CopyDeckFrom4To2", "/Rovuve/DeckDouble/CopyDeckFrom4To3"};
    EXPECT_EQ(paths, expected);
    for (const auto& p : copies)
        EXPECT_FALSE(PropertyValues::twoState(p.get())) << p->path();
}

TEST_F(DeckDoubleFixture, ASourceThatCannotBeDoubledFlashesAndNothingIsCopied)
{
    struct Case
    {
        const char* name;
        int sourceType; // index of "/Rovuve/DeckN/Type"
    };
    for (const Case& c : {Case{"an empty track deck", 0}, Case{"a clip deck", 1}, Case{"a drum deck", 2}}) {
        PropertyValues::setTwoState(map->getProperty("/Rovuve/Deck1/RejectedContentFlash").get(), false);
        PropertyValues::setListIndex(map->getProperty("/Rovuve/Deck1/Type").get(), c.sourceType);
        emit engine->deckDoubleControl()->doubleDeck(0, 2);
        EXPECT_TRUE(flashed(1)) << c.name;
        EXPECT_FALSE(flashed(3)) << c.name;
        EXPECT_TRUE(StateMap::getPropertyString(map.get(), "/Rovuve/Deck3/Track/TrackName").toString().isEmpty())
            << c.name;
    }
    // Out of range or onto itself: ignored.
    emit engine->deckDoubleControl()->doubleDeck(7, 1);
    emit engine->deckDoubleControl()->doubleDeck(1, 1);
    EXPECT_FALSE(flashed(2));
}

} // namespace
