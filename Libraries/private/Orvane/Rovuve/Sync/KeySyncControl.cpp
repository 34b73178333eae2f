#include "Rovuve/Sync/KeySyncControl.h"

#include "Rovuve/Sync/DeckSyncControl.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/Sync/SyncDeck.h"
#include "Rovuve/Sync/SyncProperties.h"

#include "Rovuve/StateMap/StateMap.h"

#include <QStringList>

KeySyncControl::KeySyncControl(SyncControl* parent, kiv::refptr<StateMap> map)
    : RefcountedStateNode(parent, "KeySync", map)
    , m_syncControl(static_cast<kiv::Irefcounted*>(parent))
{
    m_numberOfDecks = int(SyncProperties::numberOfDecks(map.get()));
    m_manualKeyMasterDeck = createProperty(
        "ManualKeyMasterDeck", State::fromQStringListWithIndex({"Auto", "Deck 1", "Deck 2", "Deck 3", "Deck 4"}, 0, 0, 0),
        Observe | ForceDefault);
    m_currentKeyMasterDeck = createProperty(
        "CurrentKeyMasterDeck", State::fromQStringListWithIndex({"Deck 1", "Deck 2", "Deck 3", "Deck 4"}, 0, 0, 0),
        ForceDefault);
    m_manualSelection = SyncProperties::listIndex(m_manualKeyMasterDeck.get(), 0);
}

KeySyncControl::~KeySyncControl()
{
    if (m_manualKeyMasterDeck)
        m_manualKeyMasterDeck->removeObserver(this);
}

void KeySyncControl::setKeyFollowers(kiv::refptr<KeyFollower> first, kiv::refptr<KeyFollower> second)
{
    m_riserA = std::move(first);
    m_riserB = std::move(second);
}

void KeySyncControl::stateChanged(Property* property)
{
    if (property == m_manualKeyMasterDeck.get() && !SyncProperties::isAttributeOnlyChange(property))
        m_manualSelection = SyncProperties::listIndex(property, 0);
}

int KeySyncControl::keyOf(int deck, kiv::SyncInfo::KeyInfo& info)
{
    info.keyIndex = 0;
    info.keyOption = 0;
    info.keyRatio = 1.0;
    if (deck < 0 || deck >= m_numberOfDecks)
        return 0;
    const kiv::refptr<SyncControl> sync = lockSyncControl(m_syncControl);
    const kiv::refptr<DeckSyncControl> control = sync ? sync->deckSyncControl(deck) : nullptr;
    return control ? control->keyInfo(info) : 0;
}

void KeySyncControl::update()
{
    const kiv::refptr<SyncControl> sync = lockSyncControl(m_syncControl);
    if (!sync)
        return;
    kiv::SyncInfo::KeyInfo info;
    int chosen = 0;
    if (m_manualSelection < 1) {
        const int start = m_currentKeyMaster < 0 ? 0 : m_currentKeyMaster;
        double best = 0.0;
        for (int i = 0; i < m_numberOfDecks; ++i) {
            const kiv::refptr<SyncDeck> deck = sync->deck(i);
            double score = deck ? double(deck->audibleSeconds()) : 0.0;
            if (i == start)
                score += double(kCurrentMasterBonus);
            if (keyOf(i, info) > 0)
                score += kKnownKeyBoost;
            if (score > best) {
                best = score;
                chosen = i;
            }
        }
    } else {
        const int deck = m_manualSelection - 1;
        if (keyOf(deck, info) == 0) {
            // A hand-picked deck without a key cannot lead: back to "Auto".
            SyncProperties::setListIndex(m_manualKeyMasterDeck.get(), 0);
            m_manualSelection = 0;
            return;
        }
        chosen = deck;
    }
    if (chosen != m_currentKeyMaster) {
        m_currentKeyMaster = chosen;
        SyncProperties::setListIndex(m_currentKeyMasterDeck.get(), chosen);
    }
    keyOf(m_currentKeyMaster, info);
    if (m_riserB)
        m_riserB->setKeyInfo(info);
    if (m_riserA)
        m_riserA->setKeyInfo(info);
}
