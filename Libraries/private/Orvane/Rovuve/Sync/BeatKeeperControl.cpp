#include "Rovuve/Sync/BeatKeeperControl.h"

#include "Rovuve/Sync/GlobalSyncControl.h"
#include "Rovuve/Sync/NetworkSyncControlBase.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/Sync/SyncDeck.h"
#include "Rovuve/Sync/SyncProperties.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"

#include <cmath>

namespace {

constexpr const char* kThreeDeckKindsName = "KIVDJ";
constexpr double kNoBeat = -1.0;

} // namespace

BeatKeeperControl::BeatKeeperControl(StateNode* engineNode, kiv::refptr<StateMap> map,
                                     std::vector<kiv::refptr<SyncDeck>> decks, kiv::refptr<SyncControl> syncControl)
    : RefcountedStateNode(engineNode, "BeatKeeper", map)
    , m_decks(std::move(decks))
    , m_syncControl(std::move(syncControl))
{
    const QVariant name = StateMap::getPropertyString(map.get(), "/Configuration/Name");
    m_threeControlsPerDeck = name.isValid() && name.toString() == QLatin1String(kThreeDeckKindsName);
    const unsigned n = SyncProperties::numberOfDecks(map.get());
    for (unsigned i = 0; i < n; ++i) {
        const std::string deck = SyncProperties::deckPath(int(i));
        m_onBeatProps.push_back(map->getProperty(deck + "OnBeatWithOtherDecks"));
        m_beatNumberProps.push_back(map->getProperty(deck + "BeatNumber"));
        m_songAnalyzed.push_back(map->getProperty(deck + "Track/SongAnalyzed"));
    }
    for (int kind = 0; kind < kDeckKinds; ++kind) {
        m_published[std::size_t(kind)].assign(n, kNoBeat);
        m_deckBeat[std::size_t(kind)].assign(n, kNoBeat);
        m_onBeat[std::size_t(kind)].assign(n, std::vector<bool>(n, false));
    }
    m_syncBeatNumber = createProperty("SyncBeatNumber", State::makeInteger(-1, -1, 3), 0);
}

BeatKeeperControl::~BeatKeeperControl() = default;

int BeatKeeperControl::beatNumber(double x)
{
    int n = int(std::fmod(std::floor(x), 4.0));
    if (n < 0)
        n += 4;
    return n;
}

void BeatKeeperControl::setDeckBeat(int kind, unsigned deck, double beat)
{
    if (kind < 0 || kind >= kDeckKinds || deck >= m_deckBeat[std::size_t(kind)].size())
        return;
    m_deckBeat[std::size_t(kind)][deck] = beat;
}

double BeatKeeperControl::publishedBeat(int kind, unsigned deck) const
{
    if (kind < 0 || kind >= kDeckKinds || deck >= m_published[std::size_t(kind)].size())
        return kNoBeat;
    return m_published[std::size_t(kind)][deck];
}

void BeatKeeperControl::collectBeats()
{
    for (unsigned i = 0; i < m_decks.size(); ++i) {
        SyncDeck* deck = m_decks[i].get();
        if (!deck)
            continue;
        const int kind = deck->deckType();
        const double beat = deck->currentBeatPosition();
        if (std::isfinite(beat))
            setDeckBeat(kind, i, beat);
    }
    double master = 0.0;
    if (m_syncControl && m_syncControl->masterTempoLocked()) {
        if (const kiv::refptr<GlobalSyncControl> global = m_syncControl->globalSyncControl())
            master = global->globalSyncable()->currentBeat();
    }
    m_masterBeat = master;
}

bool BeatKeeperControl::isActive(unsigned deck, int kind)
{
    if (kind == 0)
        return deck < m_songAnalyzed.size() && SyncProperties::twoState(m_songAnalyzed[deck].get());
    if (kind == 1 || kind == 2)
        return deck < m_decks.size() && m_decks[deck] && m_decks[deck]->isPlaying();
    return false;
}

void BeatKeeperControl::update()
{
    const unsigned count = unsigned(m_published[0].size());
    bool any = m_syncControl && m_syncControl->isAnyOtherSyncedDeckPlaying(int(count));
    if (!any && m_syncControl) {
        const kiv::refptr<NetworkSyncControlBase> network = m_syncControl->networkSyncControl();
        any = network && (network->isNetworkMaster() || network->isAnyHostMaster());
    }
    int masterNumber = -1;
    if (!any) {
        if (m_lastMasterBeat != kNoBeat) {
            m_lastMasterBeat = kNoBeat;
            masterNumber = 3;
        }
    } else if (m_masterBeat != m_lastMasterBeat) {
        m_lastMasterBeat = m_masterBeat;
        masterNumber = beatNumber(m_masterBeat);
    }
    if (masterNumber >= 0 && SyncProperties::integer(m_syncBeatNumber.get(), -1) != masterNumber)
        SyncProperties::setInteger(m_syncBeatNumber.get(), masterNumber);

    for (unsigned i = 0; i < m_decks.size() && i < count; ++i) {
        const int kind = m_decks[i] ? m_decks[i]->deckType() : -1;
        if (kind < 0 || kind >= kDeckKinds)
            continue;
        double& published = m_published[std::size_t(kind)][i];
        int n = 3;
        if (isActive(i, kind)) {
            const double m = m_lastMasterBeat;
            const double o = m_deckBeat[std::size_t(kind)][i];
            const double tm = std::trunc(m);
            const double to = std::trunc(o);
            // The deck keeps its whole beats and takes the master's fraction
            // unless its own lies clearly below the master's.
            const double value = (m - tm) - (o - to) <= kFractionTolerance ? to + (m - tm) : o;
            if (value == published)
                continue;
            published = value;
            n = beatNumber(value);
        } else {
            if (published == kNoBeat)
                continue;
            published = kNoBeat;
        }
        Property* property = i < m_beatNumberProps.size() ? m_beatNumberProps[i].get() : nullptr;
        if (property && property->getTranslator<IntegerTranslator>() && SyncProperties::integer(property, -1) != n)
            SyncProperties::setInteger(property, n);
    }
}
