#include "Rovuve/Sync/SyncControl.h"

#include "Rovuve/Sync/DeckSyncControl.h"
#include "Rovuve/Sync/GlobalSyncControl.h"
#include "Rovuve/Sync/KeySyncControl.h"
#include "Rovuve/Sync/NetworkSyncControlBase.h"
#include "Rovuve/Sync/SpeedSliderControl.h"
#include "Rovuve/Sync/SyncDeck.h"
#include "Rovuve/Sync/SyncProperties.h"

#include "Rovuve/Audio/Sync.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/StateMap/StateMap.h"

#include <QLoggingCategory>

#include <cmath>

using namespace SyncControlDefinitions;

namespace {

Q_LOGGING_CATEGORY(lcSync, "kiv.orvane.engine.sync")

constexpr int kBeatsPerBar = 4;
// On this product every deck carries a track, a sampler and a drum deck,
// each with its own sync control.
constexpr const char* kThreeDeckKindsProduct = "KIVDJ";

bool triggered(Property* property)
{
    return SyncProperties::numeric(property) != 0.0;
}

} // namespace

kiv::refptr<SyncControl> lockSyncControl(const kiv::WeakLink& link)
{
    return link.lock<SyncControl>();
}

void SyncControl::setLinkedSyncable(const kiv::refptr<kiv::Syncable>& syncable)
{
    m_linkedSyncable = syncable;
    m_companion->setTarget(syncable);
}

int SyncControl::forwardedSyncMode() const
{
    const kiv::refptr<kiv::Syncable> target = m_companion->target();
    return target ? int(target->syncMode()) : 0;
}

SyncControl::SyncControl(StateNode* parent, kiv::refptr<StateMap> map, std::vector<kiv::refptr<SyncDeck>> decks)
    : RefcountedStateNode(parent, "Sync", map)
    , m_stateMap(map)
    , m_decks(std::move(decks))
{
    m_numberOfDecks = SyncProperties::numberOfDecks(map.get());
    m_deckTempo.assign(m_numberOfDecks, 1.0);
    m_deckPositions = std::make_unique<std::atomic<double>[]>(m_numberOfDecks);
    m_flexiSync = map->getProperty("/Rovuve/Sync/GlobalSync/TempoDriver/FlexiSync");
    const QVariant name = StateMap::getPropertyString(map.get(), "/Configuration/Name");
    m_threeControlsPerDeck = name.isValid() && name.toString() == QLatin1String(kThreeDeckKindsProduct);
}

SyncControl::~SyncControl()
{
    for (Property* p : {m_masterTempoLock.get(), m_showSyncMasterStatus.get()}) {
        if (p)
            p->removeObserver(this);
    }
    for (const auto& list : {m_setDeckToSyncMaster, m_unSync}) {
        for (const kiv::refptr<Property>& p : list)
            p->removeObserver(this);
    }
    m_deckTempo.clear();
    m_networkSync.reset();
    m_globalSync.reset();
    m_deckSyncControls.clear();
    m_decks.clear();
}

void SyncControl::initialize(kiv::refptr<kiv::SyncUpdater> syncUpdater)
{
    m_syncUpdater = syncUpdater;
    m_globalSync = kiv::makeRef<GlobalSyncControl>(this, m_stateMap, syncUpdater);
    addChild(static_cast<kiv::IObject*>(m_globalSync.get()));
    m_keySync = kiv::makeRef<KeySyncControl>(this, m_stateMap);
    addChild(static_cast<kiv::IObject*>(m_keySync.get()));
    m_deckSyncControls.reserve(3 * m_numberOfDecks);
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        SyncDeck* d = i < m_decks.size() ? m_decks[i].get() : nullptr;
        const kiv::refptr<TrackDeckSyncControl> control =
            kiv::makeRef<TrackDeckSyncControl>(int(i), m_stateMap, int(i), syncUpdater, this, d);
        if (const kiv::refptr<kiv::Syncable> s = control->syncable())
            syncUpdater->makeFollower(control->deckNumber(), s.get());
        m_deckSyncControls.push_back(control);
        control->updateSyncState();
    }

    m_masterTempoLock = m_stateMap->getProperty("/Rovuve/Master/MasterTempoLock");
    m_showSyncMasterStatus = m_stateMap->getProperty("/Client/Preferences/ShowSyncMasterStatus");
    m_showSyncMasterStatus->addObserver(this);
    m_masterRequestsEnabled = SyncProperties::listIndex(m_showSyncMasterStatus.get(), 0) != 0;
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        m_setDeckToSyncMaster.push_back(m_stateMap->getProperty(SyncProperties::deckPath(int(i)) + "SetDeckToSyncMaster"));
        m_unSync.push_back(m_stateMap->getProperty(SyncProperties::deckPath(int(i)) + "UnSync"));
    }
    m_masterTempoProxy = m_stateMap->getProperty("/Rovuve/Master/MasterTempoProxy");
    m_masterPhase = m_stateMap->getProperty("/Rovuve/Master/MasterPhase");
    m_masterTempoLock->addObserver(this);
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        m_setDeckToSyncMaster[i]->addObserver(this);
        m_unSync[i]->addObserver(this);
    }
    electMaster();
    m_syncAll = createProperty("SyncAll", State::makeAction("Off", "On"), Observe);
    m_unSyncAll = createProperty("UnSyncAll", State::makeAction("Off", "On"), Observe);
}

void SyncControl::createNetworkSyncControl()
{
    setNetworkSyncControl(kiv::makeRef<NetworkSyncControlDummy>(this, m_stateMap, this));
}

void SyncControl::setNetworkSyncControl(kiv::refptr<NetworkSyncControlBase> network)
{
    if (auto* old = dynamic_cast<StateNode*>(m_networkSync.get()))
        removeChildNode(static_cast<kiv::IObject*>(old));
    m_networkSync = std::move(network);
    if (auto* node = dynamic_cast<StateNode*>(m_networkSync.get()))
        addChild(static_cast<kiv::IObject*>(node));
}

kiv::refptr<KeySyncControl> SyncControl::keySyncControl() const
{
    return m_keySync;
}

kiv::refptr<DeckSyncControl> SyncControl::deckSyncControl(int deckIndex) const
{
    if (deckIndex < 0)
        return nullptr;
    const std::size_t slot = std::size_t(deckIndex) * (m_threeControlsPerDeck ? 3u : 1u);
    return slot < m_deckSyncControls.size() ? m_deckSyncControls[slot] : nullptr;
}

void SyncControl::addDeckSyncControl(kiv::refptr<DeckSyncControl> control)
{
    if (control)
        m_deckSyncControls.push_back(std::move(control));
}

kiv::refptr<SyncDeck> SyncControl::deck(int deckIndex) const
{
    if (deckIndex < 0 || std::size_t(deckIndex) >= m_decks.size())
        return nullptr;
    return m_decks[std::size_t(deckIndex)];
}

kiv::refptr<DeckSyncControl> SyncControl::controlOf(int deckIndex) const
{
    const kiv::refptr<SyncDeck> d = deck(deckIndex);
    if (d) {
        if (kiv::refptr<DeckSyncControl> own = d->deckSyncControl())
            return own;
    }
    return deckSyncControl(deckIndex);
}

double SyncControl::deckTempo(int deckIndex) const
{
    if (deckIndex < 0 || std::size_t(deckIndex) >= m_deckTempo.size())
        return 0.0;
    return m_deckTempo[std::size_t(deckIndex)];
}

// --- Property changes -------------------------------------------------------

void SyncControl::stateChanged(Property* property)
{
    if (!property || SyncProperties::isAttributeOnlyChange(property))
        return;
    if (property == m_masterTempoLock.get()) {
        onMasterTempoLockChanged();
    } else if (property == m_showSyncMasterStatus.get()) {
        m_masterRequestsEnabled = SyncProperties::listIndex(property, m_masterRequestsEnabled ? 1 : 0) != 0;
    } else if (property == m_syncAll.get()) {
        onSyncAll();
    } else if (property == m_unSyncAll.get()) {
        onUnSyncAll();
    } else {
        for (unsigned i = 0; i < m_setDeckToSyncMaster.size(); ++i) {
            if (property == m_setDeckToSyncMaster[i].get()) {
                onSetDeckToMasterChanged(int(i));
                return;
            }
        }
        for (unsigned i = 0; i < m_unSync.size(); ++i) {
            if (property == m_unSync[i].get()) {
                onUnSyncChanged(int(i));
                return;
            }
        }
    }
}

void SyncControl::onMasterTempoLockChanged()
{
    m_masterTempoLocked = triggered(m_masterTempoLock.get());
    if (m_masterTempoLocked)
        setMasterSource(Global);
    else if (m_masterSource == Global)
        electMaster();
    updateDeckSyncStates();
}

void SyncControl::onSyncAll()
{
    if (!triggered(m_syncAll.get()))
        return;
    SyncProperties::setTwoState(m_syncAll.get(), false);
    bool lead = true;
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        if (!deck(int(i)))
            continue;
        if (const kiv::refptr<DeckSyncControl> control = controlOf(int(i))) {
            control->enableSync(control->storedSyncMode(), lead);
            lead = false;
        }
    }
}

void SyncControl::onUnSyncAll()
{
    if (!triggered(m_unSyncAll.get()))
        return;
    SyncProperties::setTwoState(m_unSyncAll.get(), false);
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        if (!deck(int(i)))
            continue;
        if (const kiv::refptr<DeckSyncControl> control = controlOf(int(i)))
            control->updateSyncState();
    }
}

void SyncControl::onSetDeckToMasterChanged(int deckIndex)
{
    Property* property = m_setDeckToSyncMaster[std::size_t(deckIndex)].get();
    if (!triggered(property))
        return;
    SyncProperties::setTwoState(property, false);
    qCDebug(lcSync) << "void SyncControl::onSetDeckToMasterChanged(int)"
                    << "Deck " << deckIndex << " requested master";
    if (!m_masterRequestsEnabled || m_masterTempoLocked || unsigned(deckIndex) >= m_numberOfDecks)
        return;
    const kiv::refptr<SyncDeck> d = deck(deckIndex);
    if (!d || !d->isPlaying())
        return;
    if (const kiv::refptr<DeckSyncControl> control = controlOf(deckIndex))
        control->takeMasterRole();
}

void SyncControl::onUnSyncChanged(int deckIndex)
{
    Property* property = m_unSync[std::size_t(deckIndex)].get();
    if (!triggered(property))
        return;
    SyncProperties::setTwoState(property, false);
    const kiv::refptr<SyncDeck> d = deck(deckIndex);
    if (!d || d->deckType() != SyncDeck::TrackDeckType)
        return;
    const kiv::refptr<DeckSyncControl> control = controlOf(deckIndex);
    if (control && control->isSynced())
        control->updateSyncState();
}

// --- Master selection -------------------------------------------------------

void SyncControl::pushToEveryDeck(bool globalTempoLock)
{
    for (const kiv::refptr<SyncDeck>& d : m_decks) {
        const kiv::refptr<TrackDeck> node = d ? d->trackDeck() : nullptr;
        if (node)
            node->events().push(SyncEvents::GlobalTempoLock(globalTempoLock));
    }
}

bool SyncControl::setMasterSource(SyncSource source)
{
    if (source == m_masterSource)
        return false;
    if (isDeck(source)) {
        const kiv::refptr<DeckSyncControl> master = controlOf(int(source));
        if (!master)
            return false;
        // Followers never phase-sync to a master that only syncs tempo.
        if (isDeck(m_masterSource) && master->syncState() == TempoSync) {
            for (unsigned j = 0; j < m_numberOfDecks; ++j) {
                if (int(j) == int(source))
                    continue;
                const kiv::refptr<DeckSyncControl> other = controlOf(int(j));
                if (other && other->syncState() == BeatOrBarSync && other->isSynced())
                    other->setSyncMode(Tempo);
            }
        }
        if (!master->becomeMaster())
            return false;
        for (unsigned j = 0; j < m_numberOfDecks; ++j) {
            if (int(j) == int(source))
                continue;
            if (const kiv::refptr<DeckSyncControl> other = controlOf(int(j)))
                other->releaseMasterRole();
        }
        m_masterSource = source;
    } else {
        for (unsigned j = 0; j < m_numberOfDecks; ++j) {
            if (const kiv::refptr<DeckSyncControl> other = controlOf(int(j)))
                other->releaseMasterRole();
        }
        m_masterSource = source;
    }

    if (source == Global) {
        if (m_globalSync)
            m_globalSync->setGlobalMaster(true);
        pushToEveryDeck(true);
        if (m_syncUpdater && m_globalSync)
            m_syncUpdater->makeMaster(SyncControlDefinitions::kGlobalSyncGroup, m_globalSync->globalSyncable().get());
        if (m_globalSync)
            m_globalSync->updateMasterTempoEditability();
        return true;
    }
    if (SyncProperties::twoState(m_masterTempoLock.get()))
        SyncProperties::setTwoState(m_masterTempoLock.get(), false);
    if (m_globalSync)
        m_globalSync->setGlobalMaster(false);
    pushToEveryDeck(false);
    if (m_syncUpdater && m_globalSync)
        m_syncUpdater->dropMaster(SyncControlDefinitions::kGlobalSyncGroup, m_globalSync->globalSyncable().get());
    if (m_globalSync)
        m_globalSync->updateMasterTempoEditability();
    if (source == External)
        qCDebug(lcSync) << "bool SyncControl::setMasterSource(SyncControlDefinitions::SyncSource)"
                        << "Master should be external.";
    return true;
}

bool SyncControl::electMaster()
{
    SyncSource choice = Global;
    if (!m_masterTempoLocked) {
        if (m_decks.empty())
            return setMasterSource(Global);
        SyncSource best = None;
        float bestScore = 0.0f;
        for (unsigned i = 0; i < m_numberOfDecks; ++i) {
            const kiv::refptr<DeckSyncControl> control = controlOf(int(i));
            if (!control)
                break;
            const SyncSource candidate = toSyncSource(int(i));
            if (!control->canBeMaster() || !canBecomeMaster(int(i)) || candidate == m_masterSource)
                continue;
            const float score = masterScore(int(i));
            if (score > bestScore) {
                bestScore = score;
                best = candidate;
            }
        }
        if (best != None)
            choice = best;
    }
    if (isDeck(choice)) {
        const kiv::refptr<DeckSyncControl> control = controlOf(int(choice));
        control->becomeMaster();
        control->becomeTempoDriver();
    }
    return setMasterSource(choice);
}

bool SyncControl::handOverMaster(SyncSource excluded)
{
    int best = -1;
    float bestScore = 0.0f;
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        if (int(i) == int(excluded) || !canBecomeMaster(int(i)))
            continue;
        const float score = masterScore(int(i));
        if (score > bestScore) {
            bestScore = score;
            best = int(i);
        }
    }
    if (best < 0)
        return false;
    controlOf(best)->enableSync(Beat, true);
    return true;
}

float SyncControl::masterScore(int deckIndex)
{
    const kiv::refptr<SyncDeck> d = deck(deckIndex);
    if (!d)
        return 0.0f;
    float score = d->audibleSeconds();
    if (score > kLongPlayingSeconds)
        score *= kScoreBoost;
    const kiv::refptr<DeckSyncControl> control = controlOf(deckIndex);
    if (control && control->syncState() == BeatOrBarSync)
        score *= kScoreBoost;
    return score;
}

bool SyncControl::canBecomeMaster(int deckIndex)
{
    const kiv::refptr<SyncDeck> d = deck(deckIndex);
    const kiv::refptr<DeckSyncControl> control = controlOf(deckIndex);
    return d && control && control->isSynced() && d->isPlaying() && d->isTrackSyncable();
}

// --- Tempo and editability --------------------------------------------------

void SyncControl::setDeckTempo(int deckIndex, double tempo)
{
    if (deckIndex < 0 || std::size_t(deckIndex) >= m_deckTempo.size())
        return;
    double& stored = m_deckTempo[std::size_t(deckIndex)];
    if (fuzzyEqual(tempo, stored))
        return;
    stored = tempo;
    const kiv::refptr<DeckSyncControl> control = controlOf(deckIndex);
    if (control && control->isSynced()) {
        if (isDeck(m_masterSource)) {
            const kiv::refptr<SyncDeck> master = deck(int(m_masterSource));
            if (const kiv::refptr<SpeedSliderControl> slider = master ? master->speedSlider() : nullptr)
                slider->setTempo(tempo);
        }
        for (unsigned j = 0; j < m_numberOfDecks; ++j) {
            if (int(j) == int(m_masterSource))
                continue;
            const kiv::refptr<DeckSyncControl> other = controlOf(int(j));
            const kiv::refptr<SyncDeck> otherDeck = deck(int(j));
            if (!other || !other->isSynced() || !otherDeck)
                continue;
            if (const kiv::refptr<SpeedSliderControl> slider = otherDeck->speedSlider())
                slider->setTempo(tempo);
        }
        if (m_globalSync && !m_globalSync->isDistributingMasterTempo())
            m_globalSync->setMasterTempo(tempo);
    }
    const kiv::refptr<SyncDeck> own = deck(deckIndex);
    if (const kiv::refptr<SpeedSliderControl> slider = own ? own->speedSlider() : nullptr)
        slider->setTempo(m_deckTempo[std::size_t(deckIndex)]);
}

void SyncControl::updateDeckSyncStates()
{
    const bool editableWithoutTrack = SyncProperties::configurationFlag(m_stateMap.get(), "SpeedEditableWhenNoTrackLoaded");
    const bool followingNetwork = m_networkSync && m_networkSync->isFollowingNetworkMaster();
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        const kiv::refptr<SyncDeck> d = deck(int(i));
        const kiv::refptr<DeckSyncControl> control = controlOf(int(i));
        if (!d || !control)
            continue;
        const bool loaded = d->isTrackLoaded();
        const bool synced = control->isSynced();
        const bool externallyDriven = synced && m_masterTempoLocked && m_globalSync
            && m_globalSync->followsOutsideClock();
        bool editable = !externallyDriven && !(synced && followingNetwork);
        if (!editableWithoutTrack)
            editable = editable && loaded;
        const kiv::refptr<SpeedSliderControl> slider = d->speedSlider();
        if (slider) {
            SyncProperties::setEditable(slider->speedProperty().get(), editable);
            if (d->deckType() == SyncDeck::TrackDeckType)
                slider->setCurrentBpmEditable(editable);
        }
    }
}

void SyncControl::beatDetectionStarted(int deckIndex)
{
    const kiv::refptr<SyncDeck> d = deck(deckIndex);
    const kiv::refptr<SpeedSliderControl> slider = d ? d->speedSlider() : nullptr;
    if (!slider || !controlOf(deckIndex))
        return;
    const double s = slider->speed();
    setDeckTempo(deckIndex, s > kMinimumProvisionalSpeed ? kProvisionalTempoBpm * s : kMinimumProvisionalTempoBpm);
}

// --- Periodic update --------------------------------------------------------

void SyncControl::updateMasterPhase()
{
    if (!m_globalSync)
        return;
    const double phase = m_globalSync->globalSyncable()->beatPhase();
    int n = int(std::floor(phase)) + 1;
    if (n < 1 || n > kBeatsPerBar)
        n = 1;
    if (n == m_publishedMasterPhase)
        return;
    m_publishedMasterPhase = n;
    SyncProperties::setListIndex(m_masterPhase.get(), n);
}

void SyncControl::update()
{
    const kiv::refptr<SyncControl> self(this);
    if (m_networkSync && m_networkSync->isFollowingNetworkMaster()) {
        const double tempo = m_networkSync->networkTempo();
        if (!fuzzyEqual(tempo, SyncProperties::unnormalized(m_masterTempoProxy.get())))
            SyncProperties::setUnnormalized(m_masterTempoProxy.get(), float(tempo));
    }
    updateMasterPhase();
    for (unsigned i = 0; i < m_numberOfDecks; ++i)
        settleRequests(int(i));
    if (m_keySync)
        m_keySync->update();
}

void SyncControl::settleRequests(int deckIndex)
{
    const kiv::refptr<DeckSyncControl> control = controlOf(deckIndex);
    const kiv::refptr<TrackDeck> node = control ? control->trackDeck() : nullptr;
    if (!control || !node)
        return;
    const bool other = isAnyOtherSyncedDeckPlaying(deckIndex);
    if (other != control->otherSyncedDeckPlaying()) {
        control->setOtherSyncedDeckPlaying(other);
        node->setAnyOtherSyncedDeckPlaying(other);
        SyncEvents::AnyOtherSyncedDeckPlaying event;
        event.value = other;
        node->events().push(event);
    }
    if (control->pendingDisableMaster(true)) {
        if (control->isMaster()) {
            control->releaseMasterRole();
            electMaster();
        }
        control->clearDisableMasterRequest(true);
    }
    const bool forceGlobal = SyncProperties::configurationFlag(m_stateMap.get(), "ForceGlobalMaster");
    if (forceGlobal || m_masterSource != Global) {
        // With nobody to follow a deck keeps its phase sync.
        const bool anyPending = control->pendingTempoSync() || control->pendingDisableMaster(false)
            || control->pendingReleaseAndTempoSync();
        const bool otherDevice = m_networkSync && m_networkSync->isAnyOtherDeviceSynced();
        if (anyPending && !otherDevice && !isAnyOtherSyncedDeckPlaying(deckIndex) && control->isTrackSyncable()) {
            node->events().push(SyncEvents::TempoSyncDiscarded{});
            control->clearTempoSyncRequest();
            control->clearDisableMasterRequest(false);
            control->clearReleaseAndTempoSyncRequest();
        }
    }
    if (control->pendingTempoSync()) {
        control->switchToTempoSync();
        node->events().push(SyncEvents::TempoSyncAccepted{});
        control->clearTempoSyncRequest();
    }
    if (control->pendingDisableMaster(false)) {
        if (control->isMaster()) {
            control->releaseMasterRole();
            electMaster();
        }
        control->clearDisableMasterRequest(false);
    }
    if (control->pendingReleaseAndTempoSync()) {
        if (control->isMaster()) {
            control->releaseMasterRole();
            electMaster();
        }
        control->switchToTempoSync();
        control->clearReleaseAndTempoSyncRequest();
    }
}

// --- Queries ----------------------------------------------------------------

bool SyncControl::isAnyOtherSyncedDeckPlaying(int deckIndex)
{
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        if (int(i) == deckIndex)
            continue;
        const kiv::refptr<DeckSyncControl> control = controlOf(int(i));
        const kiv::refptr<SyncDeck> d = deck(int(i));
        if (control && d && control->isSynced() && d->isPlaying())
            return true;
    }
    return m_globalSync && m_globalSync->followsOutsideClock();
}

bool SyncControl::isOtherBeatSyncedDeckPlaying(int deckIndex)
{
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        if (int(i) == deckIndex)
            continue;
        const kiv::refptr<DeckSyncControl> control = controlOf(int(i));
        const kiv::refptr<SyncDeck> d = deck(int(i));
        if (control && d && control->syncState() == BeatOrBarSync && d->isPlaying())
            return true;
    }
    return m_globalSync && m_globalSync->followsOutsideClock();
}

bool SyncControl::isAnyBeatSyncedDeckPlaying()
{
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        const kiv::refptr<DeckSyncControl> control = controlOf(int(i));
        const kiv::refptr<SyncDeck> d = deck(int(i));
        if (control && d && control->syncState() == BeatOrBarSync && d->isPlaying())
            return true;
    }
    return false;
}

bool SyncControl::isAnyOtherDeckSynced(int deckIndex)
{
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        if (int(i) == deckIndex)
            continue;
        const kiv::refptr<DeckSyncControl> control = controlOf(int(i));
        if (control && control->isSynced())
            return true;
    }
    return false;
}

bool SyncControl::isAnyDeckMaster()
{
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        const kiv::refptr<DeckSyncControl> control = controlOf(int(i));
        const kiv::refptr<SyncDeck> d = deck(int(i));
        if (control && d && d->isPlaying() && control->isMaster())
            return true;
    }
    return false;
}

void SyncControl::updateTempoDriverRequestState()
{
    unsigned synced = 0;
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        const kiv::refptr<DeckSyncControl> control = controlOf(int(i));
        if (control && control->isSynced())
            ++synced;
    }
    // No deck raises a tempo-driver request of its own, so flexible sync
    // (more than one synced deck and such a request) is never on.
    const bool requested = false;
    SyncProperties::setTwoState(m_flexiSync.get(), synced > 1 && requested);
}

void SyncControl::publishOtherSyncedDeckPlaying()
{
    for (unsigned i = 0; i < m_numberOfDecks; ++i) {
        const kiv::refptr<DeckSyncControl> control = controlOf(int(i));
        const kiv::refptr<TrackDeck> node = control ? control->trackDeck() : nullptr;
        if (!node)
            continue;
        const bool other = isAnyOtherSyncedDeckPlaying(int(i));
        node->setAnyOtherSyncedDeckPlaying(other);
        SyncEvents::AnyOtherSyncedDeckPlaying event;
        event.value = other;
        node->events().push(event);
    }
}
