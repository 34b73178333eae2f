#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <QString>
#include <QStringList>

#include <vector>

// The deck areas of the screen, under "/GUI/Decks": one node per area, each
// offering the decks it can show ("Decks"), the deck it shows ("ActiveDeck"),
// the other layer's deck ("PassiveDeck") and the layer names ("Layer"). From
// the product configuration (NumberOfDecks, HasDeckLayers) the node derives
// the areas, and it publishes the lists of all, active, passive, layer-A and
// layer-B decks plus the deck count the engine reads ("/Rovuve/DeckCount").
// Deck numbers travel as decimal text.
//
// Main thread only; made by the GUI on players and consoles. Everything after
// the first fill runs from property notifications.
class AbstractDeck : public StateNode
{
public:
    AbstractDeck(StateNode* decks, const std::string& name, kiv::refptr<StateMap> map);
    ~AbstractDeck() override;

    const kiv::refptr<Property>& decksProperty() const { return m_decks; }
    const kiv::refptr<Property>& activeDeck() const { return m_activeDeck; }
    const kiv::refptr<Property>& passiveDeck() const { return m_passiveDeck; }
    const kiv::refptr<Property>& layer() const { return m_layer; }

protected:
    kiv::refptr<Property> m_decks;
    kiv::refptr<Property> m_activeDeck;
    kiv::refptr<Property> m_passiveDeck;
    kiv::refptr<Property> m_layer;
};

// An area with one deck.
class SingleLayeredDeck : public AbstractDeck
{
public:
    SingleLayeredDeck(StateNode* decks, const std::string& name, kiv::refptr<StateMap> map, int deck);
};

// An area with two layers, A and B. Layer B is offered while the preference
// "/Client/Preferences/LayerB" is on; switching it off unloads the layer-B
// deck and narrows the area to layer A.
class DoubleLayeredDeck : public AbstractDeck
{
public:
    DoubleLayeredDeck(StateNode* decks, const std::string& name, kiv::refptr<StateMap> map, int layerADeck,
                      int layerBDeck);
    ~DoubleLayeredDeck() override;

    void stateChanged(Property* property) override;

    void onLayerChanged();
    void onLayerBEnabledChanged();
    void setActiveAndPassive(int active, int passive);

private:
    const int m_layerADeck;
    const QString m_layerAName = QStringLiteral("A");
    const int m_layerBDeck;
    const QString m_layerBName = QStringLiteral("B");
    kiv::refptr<Property> m_layerBPreference;
};

class Decks : public StateNode
{
public:
    Decks(StateNode* gui, kiv::refptr<StateMap> map);
    ~Decks() override;

    // The area nodes and the layer lists; once.
    void createDeckNodes();
    // The first fill the GUI runs after createDeckNodes.
    void fillLists();
    void watchDeck(AbstractDeck* deck);
    // "/Rovuve/DeckCount" := the number of entries of "/GUI/Decks/Decks".
    void updateDeckCount();

    void stateChanged(Property* property) override;

    // The area names: "Deck" for one area (one deck, or two as layers),
    // otherwise "DeckLeft" and "DeckRight"; areas beyond two are "Deck<n>".
    static std::string deckNodeName(unsigned index, unsigned numberOfDecks, bool layers);

    const std::vector<kiv::refptr<AbstractDeck>>& deckNodes() const { return m_deckNodes; }

private:
    void refresh(const kiv::refptr<Property>& target, const std::vector<kiv::refptr<Property>>& sources);

    kiv::refptr<Property> m_decks;
    kiv::refptr<Property> m_activeDecks;
    kiv::refptr<Property> m_passiveDecks;
    kiv::refptr<Property> m_layerADecks;
    kiv::refptr<Property> m_layerBDecks;
    std::vector<kiv::refptr<Property>> m_watchedDeckLists;
    std::vector<kiv::refptr<Property>> m_watchedActiveDecks;
    std::vector<kiv::refptr<Property>> m_watchedPassiveDecks;
    std::vector<kiv::refptr<AbstractDeck>> m_deckNodes;
};
