#include "Orvane/Decks.h"

#include "Orvane/Configuration.h"

#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <algorithm>

namespace
{
const char* const kLayerBPreference = "/Client/Preferences/LayerB";

QString deckText(int deck)
{
    return QString::number(deck);
}

State stringState(const QString& text)
{
    return State::makeStringLiteral(text.toUtf8().constData());
}

void replaceEntries(const kiv::refptr<Property>& property, const QStringList& entries)
{
    if (const auto list = property ? property->getTranslator<StringListTranslator>() : nullptr)
        list->setEntries(entries);
}
} // namespace

AbstractDeck::AbstractDeck(StateNode* decks, const std::string& name, kiv::refptr<StateMap> map)
    : StateNode(decks, name, std::move(map))
{
}

AbstractDeck::~AbstractDeck()
{
    m_layer.reset();
    m_passiveDeck.reset();
    m_activeDeck.reset();
    m_decks.reset();
}

SingleLayeredDeck::SingleLayeredDeck(StateNode* decks, const std::string& name, kiv::refptr<StateMap> map, int deck)
    : AbstractDeck(decks, name, std::move(map))
{
    m_decks = createProperty("Decks", State::fromQStringListWithIndex({deckText(deck)}, 0, 0, 0), 0);
    m_layer = createProperty("Layer", State::fromQStringListWithIndex({QStringLiteral("A")}, 0, 0, 0), 0);
    m_activeDeck = createProperty("ActiveDeck", stringState(deckText(deck)), 0);
    m_passiveDeck = createProperty("PassiveDeck", State::makeString(), 0);
}

DoubleLayeredDeck::DoubleLayeredDeck(StateNode* decks, const std::string& name, kiv::refptr<StateMap> map,
                                     int layerADeck, int layerBDeck)
    : AbstractDeck(decks, name, map)
    , m_layerADeck(layerADeck)
    , m_layerBDeck(layerBDeck)
{
    m_decks = createProperty("Decks", State::fromQStringListWithIndex({deckText(layerADeck), deckText(layerBDeck)}, 0, 0, 0),
                             0);
    m_layer = createProperty("Layer", State::fromQStringListWithIndex({m_layerAName, m_layerBName}, 0, 0, 0), Observe);
    m_activeDeck = createProperty("ActiveDeck", stringState(deckText(layerADeck)), 0);
    m_passiveDeck = createProperty("PassiveDeck", stringState(deckText(layerBDeck)), 0);
    m_layerBPreference = map->getProperty(kLayerBPreference);
    m_layerBPreference->addObserver(this);
}

DoubleLayeredDeck::~DoubleLayeredDeck()
{
    if (m_layerBPreference)
        m_layerBPreference->removeObserver(this);
    m_layerBPreference.reset();
}

void DoubleLayeredDeck::stateChanged(Property* property)
{
    if (property == m_layer.get())
        onLayerChanged();
    else if (property == m_layerBPreference.get())
        onLayerBEnabledChanged();
}

void DoubleLayeredDeck::onLayerChanged()
{
    const auto layer = m_layer->getTranslator<StringListTranslator>();
    if (!layer)
        return;
    const QString selected = layer->string();
    if (selected == m_layerAName) {
        setActiveAndPassive(m_layerADeck, m_layerBDeck);
    } else if (selected == m_layerBName) {
        const auto enabled = m_layerBPreference->getTranslator<TwoStateTranslator>();
        if (enabled && enabled->state())
            setActiveAndPassive(m_layerBDeck, m_layerADeck);
        else if (layer->index() != layer->defaultIndex())
            layer->setValueToDefault(); // selects "A", which comes back here
    }
}

void DoubleLayeredDeck::setActiveAndPassive(int active, int passive)
{
    if (const auto text = m_activeDeck->getTranslator<StringTranslator>())
        text->setString(deckText(active));
    if (const auto text = m_passiveDeck->getTranslator<StringTranslator>())
        text->setString(deckText(passive));
}

void DoubleLayeredDeck::onLayerBEnabledChanged()
{
    const auto enabled = m_layerBPreference->getTranslator<TwoStateTranslator>();
    if (enabled && enabled->state()) {
        replaceEntries(m_decks, {deckText(m_layerADeck), deckText(m_layerBDeck)});
        replaceEntries(m_layer, {m_layerAName, m_layerBName});
        return;
    }
    const kiv::refptr<Property> unload =
        stateMap()->getProperty("/Rovuve/Deck" + std::to_string(m_layerBDeck) + "/Unload");
    if (const auto action = unload->getTranslator<ActionTriggerTranslator>())
        action->toggle(true);
    replaceEntries(m_decks, {deckText(m_layerADeck)});
    replaceEntries(m_layer, {m_layerAName});
}

Decks::Decks(StateNode* gui, kiv::refptr<StateMap> map)
    : StateNode(gui, "Decks", std::move(map))
{
    const State empty = State::fromQStringListWithIndex({}, 0, 0, 0);
    m_decks = createProperty("Decks", empty, 0);
    m_activeDecks = createProperty("ActiveDecks", empty, 0);
    m_passiveDecks = createProperty("PassiveDecks", empty, 0);
    m_layerADecks = createProperty("LayerADecks", empty, 0);
    m_layerBDecks = createProperty("LayerBDecks", empty, 0);
}

Decks::~Decks()
{
    for (const auto* list : {&m_watchedDeckLists, &m_watchedActiveDecks, &m_watchedPassiveDecks})
        for (const kiv::refptr<Property>& property : *list)
            property->removeObserver(this);
    m_deckNodes.clear();
    m_watchedPassiveDecks.clear();
    m_watchedActiveDecks.clear();
    m_watchedDeckLists.clear();
    m_layerBDecks.reset();
    m_layerADecks.reset();
    m_passiveDecks.reset();
    m_activeDecks.reset();
    m_decks.reset();
}

std::string Decks::deckNodeName(unsigned index, unsigned numberOfDecks, bool layers)
{
    if (numberOfDecks == 1 || (numberOfDecks == 2 && layers))
        return "Deck";
    // Two areas are left and right; no shipped layout has more, and every
    // further area gets a name of its own instead of sharing the paths of
    // the first two.
    if (index > 2)
        return "Deck" + std::to_string(index);
    return index % 2 == 1 ? "DeckLeft" : "DeckRight";
}

void Decks::createDeckNodes()
{
    StateMap* map = stateMap().get();
    const unsigned n = Configuration::numberOfDecks(map);
    const bool layers = Configuration::hasDeckLayers(map);
    QStringList layerA;
    QStringList layerB;
    if (layers) {
        const unsigned half = n / 2;
        for (unsigned i = 1; n > 1 && i <= half; ++i) {
            auto node = kiv::makeRef<DoubleLayeredDeck>(this, deckNodeName(i, n, layers), stateMap(), int(i),
                                                        int(i + half));
            watchDeck(node.get());
            m_deckNodes.push_back(node);
            layerA << deckText(int(i));
            layerB << deckText(int(i + half));
        }
    } else {
        for (unsigned i = 1; i <= n; ++i) {
            auto node = kiv::makeRef<SingleLayeredDeck>(this, deckNodeName(i, n, layers), stateMap(), int(i));
            watchDeck(node.get());
            m_deckNodes.push_back(node);
            layerA << deckText(int(i));
        }
    }
    replaceEntries(m_layerADecks, layerA);
    replaceEntries(m_layerBDecks, layerB);
}

void Decks::fillLists()
{
    refresh(m_decks, m_watchedDeckLists);
    updateDeckCount();
    refresh(m_activeDecks, m_watchedActiveDecks);
    refresh(m_passiveDecks, m_watchedPassiveDecks);
}

void Decks::watchDeck(AbstractDeck* deck)
{
    const std::pair<const kiv::refptr<Property>*, std::vector<kiv::refptr<Property>>*> watches[] = {
        {&deck->decksProperty(), &m_watchedDeckLists},
        {&deck->activeDeck(), &m_watchedActiveDecks},
        {&deck->passiveDeck(), &m_watchedPassiveDecks},
    };
    for (const auto& [property, list] : watches) {
        (*property)->addObserver(this);
        list->push_back(*property);
    }
}

void Decks::updateDeckCount()
{
    const auto count = stateMap()->getProperty("/Rovuve/DeckCount")->getTranslator<IntegerTranslator>();
    const auto decks = m_decks->getTranslator<StringListTranslator>();
    if (count && decks)
        count->setUnnormalized(decks->numEntries());
}

void Decks::refresh(const kiv::refptr<Property>& target, const std::vector<kiv::refptr<Property>>& sources)
{
    QStringList entries;
    for (const kiv::refptr<Property>& source : sources) {
        if (const auto list = source->getTranslator<StringListTranslator>())
            entries << list->entries();
        else if (const auto text = source->getTranslator<StringTranslator>())
            entries << text->string();
    }
    const auto list = target->getTranslator<StringListTranslator>();
    if (list && list->entries() != entries)
        list->setEntries(entries);
}

void Decks::stateChanged(Property* property)
{
    auto watched = [property](const std::vector<kiv::refptr<Property>>& list) {
        return std::any_of(list.begin(), list.end(),
                           [property](const kiv::refptr<Property>& p) { return p.get() == property; });
    };
    if (watched(m_watchedDeckLists)) {
        refresh(m_decks, m_watchedDeckLists);
        updateDeckCount();
    } else if (watched(m_watchedActiveDecks)) {
        refresh(m_activeDecks, m_watchedActiveDecks);
    } else if (watched(m_watchedPassiveDecks)) {
        refresh(m_passiveDecks, m_watchedPassiveDecks);
    }
}
