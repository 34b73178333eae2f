// The layouts of the main screen ("/GUI/Views") and the deck areas
// ("/GUI/Decks") on a bare state map: redirects that follow the selected
// layout, the pads the loop-region drag mode opens, and the deck areas each
// pair of NumberOfDecks and HasDeckLayers gives, with layer B switched off
// and on.
#include "Orvane/Decks.h"
#include "Orvane/OrvaneViews.h"
#include "Orvane/tests/TestApplication.h"

#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

namespace
{
struct Counter : Property::Observer, kiv::refcounted
{
    void stateChanged(Property*) override { ++changes; }
    int changes = 0;
};

bool flag(StateMap* map, const char* path)
{
    const auto state = map->getProperty(path)->getTranslator<TwoStateTranslator>();
    return state && state->state();
}

void setFlag(StateMap* map, const char* path, bool on)
{
    map->getProperty(path)->getTranslator<TwoStateTranslator>()->toggle(on);
}

QStringList listEntries(StateMap* map, const std::string& path)
{
    const auto list = map->getProperty(path)->getTranslator<StringListTranslator>();
    return list ? list->entries() : QStringList{"<not a list>"};
}

QString nodeText(StateMap* map, const std::string& path)
{
    const auto value = map->getProperty(path)->getTranslator<StringTranslator>();
    return value ? value->string() : QStringLiteral("<not a text>");
}

void configure(StateMap* map, const char* key, const char* value)
{
    map->getProperty(std::string("/Configuration/") + key)->set(State::makeStringLiteral(value), true);
}
} // namespace

class ViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map = kiv::testing::makeTestStateMap();
        gui = kiv::makeRef<StateNode>(nullptr, "GUI", map);
        gui->setStateMap(map);
    }
    void makeViews() { views = kiv::makeRef<OrvaneViews>(gui.get(), map); }

    kiv::refptr<StateMap> map;
    kiv::refptr<StateNode> gui;
    kiv::refptr<OrvaneViews> views;
};

TEST_F(ViewsTest, FixedPathsFollowTheSelectedLayout)
{
    makeViews();
    StateMap* m = map.get();
    auto counter = kiv::makeRef<Counter>();
    getRedirectProperty(m, "/GUI/Views/ShowPads")->addObserver(counter.get());

    setFlag(m, "/GUI/Views/ShowFx", true);
    EXPECT_TRUE(flag(m, "/GUI/Views/Default/ShowFx")) << "the write reaches the active layout";
    EXPECT_FALSE(flag(m, "/GUI/Views/Collapsed/ShowFx"));

    struct Step
    {
        const char* layout;
        const char* target;
    } steps[] = {{"Collapsed", "/GUI/Views/Collapsed/ShowPads"}, {"Default", "/GUI/Views/Default/ShowPads"},
                 {"Collapsed", "/GUI/Views/Collapsed/ShowPads"}};
    for (const Step& step : steps) {
        const int before = counter->changes;
        m->getProperty("/GUI/Views/View")->getTranslator<StringListTranslator>()->setString(step.layout);
        EXPECT_EQ(getRedirectProperty(m, "/GUI/Views/ShowPads")->target()->path(), step.target) << step.layout;
        EXPECT_GT(counter->changes, before) << "observers hear every switch, " << step.layout;
    }
    EXPECT_FALSE(flag(m, "/GUI/Views/ShowFx")) << "the collapsed layout's own flag";
    const auto collapsedPads = m->getProperty("/GUI/Views/Collapsed/ShowPads")->getTranslator<TwoStateTranslator>();
    EXPECT_FALSE(collapsedPads->editable());
    EXPECT_TRUE(m->getProperty("/GUI/Views/Default/ShowPads")->getTranslator<TwoStateTranslator>()->editable());
    getRedirectProperty(m, "/GUI/Views/ShowPads")->removeObserver(counter.get());
}

TEST_F(ViewsTest, LoopRegionDragModeOpensThePadsItDidNotFindOpen)
{
    struct Case
    {
        const char* name;
        bool padsBefore;
        bool switchLayoutWhileDragging;
        bool padsAfter;
    } cases[] = {
        {"closed pads open and close again", false, false, false},
        {"open pads stay open", true, false, true},
        {"the layout active at the end is closed", false, true, false},
    };
    for (const Case& c : cases) {
        SetUp();
        makeViews();
        StateMap* m = map.get();
        m->getProperty("/GUI/LoopRegionDragMode")->set(State::makeTwoState("Off", "On", 0), true);
        setFlag(m, "/GUI/Views/ShowPads", c.padsBefore);
        setFlag(m, "/GUI/LoopRegionDragMode", true);
        EXPECT_TRUE(flag(m, "/GUI/Views/ShowPads")) << c.name;
        if (c.switchLayoutWhileDragging) {
            m->getProperty("/GUI/Views/View")->getTranslator<StringListTranslator>()->setString("Collapsed");
            setFlag(m, "/GUI/Views/Collapsed/ShowPads", true);
        }
        setFlag(m, "/GUI/LoopRegionDragMode", false);
        EXPECT_EQ(flag(m, "/GUI/Views/ShowPads"), c.padsAfter) << c.name;
    }
}

TEST_F(ViewsTest, StoredCollapsedSelectionStartsCollapsed)
{
    map->getProperty("/GUI/Views/View")
        ->set(State::fromQStringListWithIndex({"Default", "Collapsed"}, 1, 0, 0), true);
    makeViews();
    EXPECT_EQ(getRedirectProperty(map.get(), "/GUI/Views/ShowMixer")->target()->path(),
              "/GUI/Views/Collapsed/ShowMixer");
}

TEST_F(ViewsTest, DeckAreasOfEachLayout)
{
    struct Case
    {
        const char* decks;
        const char* layers;
        QStringList areas;
        QStringList allDecks, active, passive, layerA, layerB;
        int deckCount;
    } cases[] = {
        {"2", "true", {"Deck"}, {"1", "2"}, {"1"}, {"2"}, {"1"}, {"2"}, 2},
        {"2", "false", {"DeckLeft", "DeckRight"}, {"1", "2"}, {"1", "2"}, {"", ""}, {"1", "2"}, {}, 2},
        {"4", "true", {"DeckLeft", "DeckRight"}, {"1", "3", "2", "4"}, {"1", "2"}, {"3", "4"}, {"1", "2"}, {"3", "4"}, 4},
        {"1", "false", {"Deck"}, {"1"}, {"1"}, {""}, {"1"}, {}, 1},
        // One deck with layers has no area at all; the count is clamped.
        {"1", "true", {}, {}, {}, {}, {}, {}, 1},
        {"3", "true", {"DeckLeft"}, {"1", "2"}, {"1"}, {"2"}, {"1"}, {"2"}, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        StateMap* m = map.get();
        const std::string name = std::string(c.decks) + " decks, layers " + c.layers;
        configure(m, "NumberOfDecks", c.decks);
        configure(m, "HasDeckLayers", c.layers);
        m->getProperty("/Rovuve/DeckCount")->set(State::makeInteger(4, 1, 4), true);
        auto decks = kiv::makeRef<Decks>(gui.get(), map);
        decks->createDeckNodes();
        decks->fillLists();
        ASSERT_EQ(int(decks->deckNodes().size()), c.areas.size()) << name;
        for (int i = 0; i < c.areas.size(); ++i)
            EXPECT_EQ(QString::fromStdString(decks->deckNodes()[size_t(i)]->getName()), c.areas[i]) << name;
        EXPECT_EQ(listEntries(m, "/GUI/Decks/Decks"), c.allDecks) << name;
        EXPECT_EQ(listEntries(m, "/GUI/Decks/ActiveDecks"), c.active) << name;
        EXPECT_EQ(listEntries(m, "/GUI/Decks/PassiveDecks"), c.passive) << name;
        EXPECT_EQ(listEntries(m, "/GUI/Decks/LayerADecks"), c.layerA) << name;
        EXPECT_EQ(listEntries(m, "/GUI/Decks/LayerBDecks"), c.layerB) << name;
        EXPECT_EQ(m->getProperty("/Rovuve/DeckCount")->getTranslator<IntegerTranslator>()->getUnnormalizedInt(),
                  c.deckCount)
            << name;
    }
}

TEST_F(ViewsTest, LayerBFollowsItsPreference)
{
    StateMap* m = map.get();
    configure(m, "NumberOfDecks", "2");
    configure(m, "HasDeckLayers", "true");
    m->getProperty("/Rovuve/DeckCount")->set(State::makeInteger(2, 1, 2), true);
    m->getProperty("/Client/Preferences/LayerB")->set(State::makeTwoState("Off", "On", 0), true);
    m->getProperty("/Rovuve/Deck2/Unload")->set(State::makeAction("Off", "On"), true);
    auto unloads = kiv::makeRef<Counter>();
    m->getProperty("/Rovuve/Deck2/Unload")->addObserver(unloads.get());
    auto decks = kiv::makeRef<Decks>(gui.get(), map);
    decks->createDeckNodes();
    decks->fillLists();
    const auto deckCount = m->getProperty("/Rovuve/DeckCount")->getTranslator<IntegerTranslator>();
    const auto layer = m->getProperty("/GUI/Decks/Deck/Layer")->getTranslator<StringListTranslator>();

    // Layer B disabled: selecting it falls back to layer A.
    layer->setString("B");
    EXPECT_EQ(layer->string(), "A");
    EXPECT_EQ(nodeText(m, "/GUI/Decks/Deck/ActiveDeck"), "1");

    setFlag(m, "/Client/Preferences/LayerB", true);
    layer->setString("B");
    EXPECT_EQ(nodeText(m, "/GUI/Decks/Deck/ActiveDeck"), "2");
    EXPECT_EQ(nodeText(m, "/GUI/Decks/Deck/PassiveDeck"), "1");
    EXPECT_EQ(deckCount->getUnnormalizedInt(), 2);

    const int unloadsBefore = unloads->changes;
    setFlag(m, "/Client/Preferences/LayerB", false);
    EXPECT_GT(unloads->changes, unloadsBefore) << "the layer-B deck is unloaded";
    EXPECT_EQ(listEntries(m, "/GUI/Decks/Deck/Decks"), QStringList{"1"});
    EXPECT_EQ(listEntries(m, "/GUI/Decks/Deck/Layer"), QStringList{"A"});
    EXPECT_EQ(listEntries(m, "/GUI/Decks/Decks"), QStringList{"1"});
    EXPECT_EQ(deckCount->getUnnormalizedInt(), 1);

    setFlag(m, "/Client/Preferences/LayerB", true);
    EXPECT_EQ(listEntries(m, "/GUI/Decks/Decks"), QStringList({"1", "2"}));
    EXPECT_EQ(deckCount->getUnnormalizedInt(), 2);
    m->getProperty("/Rovuve/Deck2/Unload")->removeObserver(unloads.get());
}
