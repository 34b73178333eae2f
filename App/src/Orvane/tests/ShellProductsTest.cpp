// The shell over every product configuration: the layouts and deck areas the
// GUI derives ("/GUI/Views", "/GUI/Decks") and the deck count the engine is
// created with, as each product's configuration says.
#include "Orvane/OrvaneApp.h"
#include "Orvane/OrvaneClient.h"
#include "Orvane/tests/TestApplication.h"

#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <gtest/gtest.h>

namespace
{
QStringList entriesOf(StateMap* map, const std::string& path)
{
    if (!map->hasProperty(path))
        return {QStringLiteral("<missing>")};
    const auto list = map->getProperty(path)->getTranslator<StringListTranslator>();
    return list ? list->entries() : QStringList{QStringLiteral("<not a list>")};
}

QString textOf(StateMap* map, const std::string& path)
{
    if (!map->hasProperty(path))
        return QStringLiteral("<missing>");
    const auto text = map->getProperty(path)->getTranslator<StringTranslator>();
    return text ? text->string() : QStringLiteral("<not a text>");
}

QString redirectTarget(StateMap* map, const std::string& path)
{
    const kiv::refptr<RedirectProperty> redirect = getRedirectProperty(map, path);
    const kiv::refptr<Property> target = redirect ? redirect->target() : kiv::refptr<Property>();
    return target ? QString::fromStdString(target->path()) : QStringLiteral("<none>");
}
} // namespace

TEST(ShellProducts, ViewsDecksAndEngineDeckCountOfEachProduct)
{
    // The deck areas exist on players and consoles only; the areas follow
    // NumberOfDecks and HasDeckLayers of the product's configuration.
    struct Case
    {
        const char* configuration;
        unsigned engineDecks;
        bool deckAreas;
        QStringList decks, activeDecks, passiveDecks, layerA, layerB;
        QStringList areaNames;
    } cases[] = {
        {"Desktop", 2, false, {}, {}, {}, {}, {}, {}},
        {"TB31", 4, false, {}, {}, {}, {}, {}, {}},
        {"TB36", 4, false, {}, {}, {}, {}, {}, {}},
        {"TF27", 2, false, {}, {}, {}, {}, {}, {}},
        {"TF28", 2, false, {}, {}, {}, {}, {}, {}},
        {"TF31", 4, false, {}, {}, {}, {}, {}, {}},
        {"TF33", 2, true, {"1", "2"}, {"1", "2"}, {"", ""}, {"1", "2"}, {}, {"DeckLeft", "DeckRight"}},
        {"TF34", 4, true, {"1", "2", "3", "4"}, {"1", "2", "3", "4"}, {"", "", "", ""}, {"1", "2", "3", "4"}, {},
         {"DeckLeft", "DeckRight", "Deck3", "Deck4"}},
        {"WM58", 2, false, {}, {}, {}, {}, {}, {}},
    };
    EXPECT_EQ(OrvaneApp::knownConfigurations().size(), int(std::size(cases))) << "every product has a row";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configuration);
        TestApplication::ScopedRoot root;
        OrvaneApp::Options options;
        options.configuration = QString::fromLatin1(c.configuration);
        options.noSplashScreen = true;
        auto app = kiv::makeRef<OrvaneApp>(kivFreezeDetector::ProbePtr(), options);
        ASSERT_TRUE(app->initialize());
        StateMap* map = app->stateMap().get();

        ASSERT_TRUE(app->engine());
        EXPECT_EQ(app->engine()->deckCount(), c.engineDecks);

        // Both layouts, the default one active; the fixed paths read its flags.
        EXPECT_EQ(entriesOf(map, "/GUI/Views/View"), QStringList({"Default", "Collapsed"}));
        for (const char* flag : {"ShowMixer", "ShowPads", "ShowFx"}) {
            EXPECT_EQ(redirectTarget(map, std::string("/GUI/Views/") + flag), QString("/GUI/Views/Default/") + flag);
            EXPECT_TRUE(map->hasProperty(std::string("/GUI/Views/Collapsed/") + flag));
        }

        const auto deckCount = map->getProperty("/Rovuve/DeckCount")->getTranslator<IntegerTranslator>();
        ASSERT_TRUE(deckCount);
        if (!c.deckAreas) {
            EXPECT_FALSE(map->hasProperty("/GUI/Decks/Decks"));
            EXPECT_EQ(deckCount->getUnnormalizedInt(), int(c.engineDecks));
            continue;
        }
        EXPECT_EQ(entriesOf(map, "/GUI/Decks/Decks"), c.decks);
        EXPECT_EQ(entriesOf(map, "/GUI/Decks/ActiveDecks"), c.activeDecks);
        EXPECT_EQ(entriesOf(map, "/GUI/Decks/PassiveDecks"), c.passiveDecks);
        EXPECT_EQ(entriesOf(map, "/GUI/Decks/LayerADecks"), c.layerA);
        EXPECT_EQ(entriesOf(map, "/GUI/Decks/LayerBDecks"), c.layerB);
        for (int i = 0; i < c.areaNames.size(); ++i) {
            const std::string area = "/GUI/Decks/" + c.areaNames[i].toStdString();
            EXPECT_EQ(textOf(map, area + "/ActiveDeck"), c.activeDecks[i]) << area;
            EXPECT_EQ(entriesOf(map, area + "/Decks"), QStringList{c.decks[i]}) << area;
        }
        EXPECT_EQ(deckCount->getUnnormalizedInt(), int(c.decks.size())) << "the areas publish the deck count";
    }
}
