#include "Rovuve/Sync/DeckSyncControl.h"

#include "Rovuve/Sync/GlobalSyncControl.h"
#include "Rovuve/Sync/NetworkSyncControlBase.h"
#include "Rovuve/Sync/SpeedSliderControl.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/Sync/SyncDeck.h"
#include "Rovuve/Sync/SyncProperties.h"

#include "Rovuve/Audio/Sync.h"
#include "Rovuve/Audio/SyncDefinitions.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/StringListTranslator.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace SyncControlDefinitions;

namespace {

constexpr int kNoTempoDriver = -1;
constexpr double kDriverWeightBoost = 1000.0;
constexpr double kDriverWeightFloor = 0.01;
constexpr const char* kProfileSyncModePath = "/Client/Preferences/Profile/Application/SyncMode";
constexpr const char* kDriverIndexPath = "/Rovuve/Sync/GlobalSync/TempoDriver/DriverIndex";

template <class E>
void pushTo(const kiv::refptr<TrackDeck>& deck, const E& event)
{
    if (deck)
        deck->events().push(event);
}

} // namespace

// --- DeckTypeChecker ------------------------------------------------------

DeckTypeChecker::DeckTypeChecker(StateMap* map, int deckIndex)
{
    if (map)
        m_dspType = map->getProperty("/Rovuve/Mixer/Channel" + std::to_string(deckIndex + 1) + "/DSPType");
}

bool DeckTypeChecker::isTrackDeck()
{
    const auto t = m_dspType ? m_dspType->getTranslator<StringListTranslator>() : nullptr;
    return t && t->index() == 0;
}

int DeckTypeChecker::channelInput()
{
    const auto t = m_dspType ? m_dspType->getTranslator<StringListTranslator>() : nullptr;
    return t ? t->index() : -1;
}

kiv::refptr<DeckTypeChecker> makeDeckTypeChecker(StateMap* map, int deckIndex)
{
    return kiv::makeRef<DeckTypeChecker>(map, deckIndex);
}

// --- DeckSyncControl ------------------------------------------------------

DeckSyncControl::DeckSyncControl(int syncSource, kiv::refptr<StateMap> map, int deckIndex,
                                 kiv::refptr<kiv::SyncUpdater> updater, SyncControl* syncControl, SyncDeck* deck)
    : RefcountedStateNode(nullptr, "DeckSync" + std::to_string(deckIndex + 1), map)
    , m_deckIndex(deckIndex)
    , m_syncSource(syncSource)
    , m_deck(static_cast<kiv::Irefcounted*>(deck))
    , m_syncUpdater(updater.get())
    , m_syncControl(static_cast<kiv::Irefcounted*>(syncControl))
{
    if (deck) {
        if (const kiv::refptr<TrackDeck> node = deck->trackDeck())
            m_trackDeck = kiv::WeakLink(node);
    }
    m_numberOfDecks = SyncProperties::numberOfDecks(map.get());
    m_channel = makeDeckTypeChecker(map.get(), deckIndex);

    const std::string path = SyncProperties::deckPath(deckIndex);
    m_deckIsMaster = map->getProperty(path + "DeckIsMaster");
    m_sync = map->getProperty(path + "Sync");
    m_sync->addObserver(this);
    m_syncLedState = map->getProperty(path + "SyncLEDState");
    m_syncMode = map->getProperty(path + "SyncMode");
    m_profileSyncMode = map->getProperty(kProfileSyncModePath);
    m_profileSyncMode->addObserver(this);
    m_externalScratchWheelTouch = map->getProperty(path + "Track/ExternalScratchWheelTouch");
    m_externalScratchWheelTouch->addObserver(this);
    m_requestTempoDriver = createProperty("RequestTempoDriver", State::makeTwoState("Off", "On", 0), Observe);
    m_driverIndex = map->getProperty(kDriverIndexPath);
    m_driverIndex->addObserver(this);
    m_motorizedPlatterScratch = map->getProperty(path + "Track/MotorizedPlatterScratch");
    m_motorizedPlatterScratch->addObserver(this);
    m_slipMode = map->getProperty(path + "Track/SlipMode");
    m_slipMode->addObserver(this);

    m_storedSyncMode = computeStoredSyncMode();
    m_slipModeOn = SyncProperties::numeric(m_slipMode.get()) != 0.0;
}

DeckSyncControl::~DeckSyncControl()
{
    for (Property* p : {m_slipMode.get(), m_motorizedPlatterScratch.get(), m_driverIndex.get(),
                        m_externalScratchWheelTouch.get(), m_profileSyncMode.get(), m_sync.get()}) {
        if (p)
            p->removeObserver(this);
    }
}

void DeckSyncControl::stateChanged(Property*) {}

void DeckSyncControl::requestDisableMaster(bool disable)
{
    if (disable)
        m_requestDisableMasterTrue.store(true);
    else
        m_requestDisableMasterFalse.store(true);
}

void DeckSyncControl::requestSwitchToTempoSyncUnlessMaster()
{
    if (!m_isMaster.load())
        requestSwitchToTempoSync();
}

void DeckSyncControl::clearDisableMasterRequest(bool disable)
{
    if (disable)
        m_requestDisableMasterTrue.store(false);
    else
        m_requestDisableMasterFalse.store(false);
}

int DeckSyncControl::keyInfo(kiv::SyncInfo::KeyInfo& info)
{
    const kiv::refptr<SyncDeck> d = deck();
    int mode = 0;
    double ratio = 1.0;
    const int code = d ? d->keyCode(mode, ratio) : 0;
    info.keyIndex = code;
    info.keyOption = mode;
    info.keyRatio = ratio;
    return code;
}

bool DeckSyncControl::isTrackSyncable()
{
    const kiv::refptr<SyncDeck> d = deck();
    return d && d->isTrackSyncable();
}

kiv::refptr<kiv::Syncable> DeckSyncControl::syncable()
{
    return kiv::refptr<kiv::Syncable>(trackDeck());
}

void DeckSyncControl::setSyncState(int state)
{
    if (m_syncState.load() == state)
        return;
    m_syncState.store(state);
    if (const kiv::refptr<NetworkSyncControlBase> network = networkSyncControl())
        network->updateSyncState();
}

void DeckSyncControl::requestPhaseResetToNextPlaybackPosition()
{
    pushTo(trackDeck(), SyncEvents::PhaseResetToNextPlaybackPosition{});
}

bool DeckSyncControl::canBeMaster()
{
    const kiv::refptr<SyncControl> sync = syncControl();
    return isTrackSyncable() && !(sync && sync->masterTempoLocked());
}

kiv::refptr<SyncControl> DeckSyncControl::syncControl() const
{
    return lockSyncControl(m_syncControl);
}

kiv::refptr<SyncDeck> DeckSyncControl::deck() const
{
    return m_deck.lock<SyncDeck>();
}

kiv::refptr<TrackDeck> DeckSyncControl::trackDeck() const
{
    return m_trackDeck.lock<TrackDeck>();
}

kiv::refptr<kiv::SyncUpdater> DeckSyncControl::syncUpdater() const
{
    return m_syncUpdater.lock<kiv::SyncUpdater>();
}

kiv::refptr<GlobalSyncControl> DeckSyncControl::globalSyncControl() const
{
    const kiv::refptr<SyncControl> sync = syncControl();
    return sync ? sync->globalSyncControl() : nullptr;
}

kiv::refptr<NetworkSyncControlBase> DeckSyncControl::networkSyncControl() const
{
    const kiv::refptr<SyncControl> sync = syncControl();
    return sync ? sync->networkSyncControl() : nullptr;
}

int DeckSyncControl::computeStoredSyncMode()
{
    const kiv::refptr<SyncDeck> d = deck();
    if (!d)
        return NoSync;
    if (d->deckType() != SyncDeck::TrackDeckType)
        return Bar;
    // The preference's entries are "Bar", "Beat", "Tempo"; it defaults to "Beat".
    const auto t = m_profileSyncMode ? m_profileSyncMode->getTranslator<StringListTranslator>() : nullptr;
    return t ? t->index() : Beat;
}

kiv::refptr<DeckSyncControl> lockDeckSyncControl(const kiv::WeakLink& link)
{
    return link.lock<DeckSyncControl>();
}

// --- TrackDeckSyncControl -------------------------------------------------

TrackDeckSyncControl::TrackDeckSyncControl(int syncSource, kiv::refptr<StateMap> map, int deckIndex,
                                           kiv::refptr<kiv::SyncUpdater> updater, SyncControl* syncControl,
                                           SyncDeck* deck)
    : DeckSyncControl(syncSource, std::move(map), deckIndex, std::move(updater), syncControl, deck)
{
    if (const kiv::refptr<TrackDeck> node = trackDeck())
        node->setSyncControl(this);
}

TrackDeckSyncControl::~TrackDeckSyncControl()
{
    // The deck keeps a plain pointer: take it back unless another control
    // has replaced it.
    if (const kiv::refptr<TrackDeck> node = trackDeck()) {
        if (node->syncControl() == this)
            node->setSyncControl(nullptr);
    }
}

bool TrackDeckSyncControl::isTrackDeck()
{
    const kiv::refptr<SyncDeck> d = deck();
    return d && d->deckType() == SyncDeck::TrackDeckType;
}

bool TrackDeckSyncControl::channelPlaysDeck()
{
    // A deck without a mixer channel that picks its source always plays.
    const int input = m_channel ? m_channel->channelInput() : -1;
    return input < 0 || input == deckInputIndex();
}

void TrackDeckSyncControl::stateChanged(Property* property)
{
    if (!property || SyncProperties::isAttributeOnlyChange(property))
        return;
    if (property == m_sync.get()) {
        if (SyncProperties::numeric(property) != 0.0)
            onSyncPressed();
    } else if (property == m_profileSyncMode.get()) {
        onProfileSyncModeChanged();
    } else if (property == m_externalScratchWheelTouch.get() || property == m_motorizedPlatterScratch.get()) {
        onScratchTouchChanged();
    } else if (property == m_slipMode.get()) {
        m_slipModeOn = SyncProperties::numeric(property) != 0.0;
    } else if (property == m_requestTempoDriver.get()) {
        if (SyncProperties::twoState(property))
            becomeTempoDriver();
    } else if (property == m_driverIndex.get()) {
        if (SyncProperties::integer(property, kNoTempoDriver) != m_deckIndex)
            m_isTempoDriver = false;
    }
}

void TrackDeckSyncControl::alignGlobalPhaseToDeck()
{
    const kiv::refptr<GlobalSyncControl> global = globalSyncControl();
    const kiv::refptr<SyncDeck> d = deck();
    if (!global || !d)
        return;
    const double beat = d->currentBeatPosition();
    // The clock's beat belongs to the audio thread: it jumps there, at the
    // next block, together with its group. A broken position is refused.
    global->globalSyncable()->requestPhaseJump(beat);
}

void TrackDeckSyncControl::onSyncPressed()
{
    if (!deck())
        return;
    if (!isSynced()) {
        enableSync(m_storedSyncMode, false);
        return;
    }
    if (!isTrackDeck())
        return;
    const kiv::refptr<kiv::Syncable> s = syncable();
    const kiv::refptr<SyncControl> sync = syncControl();
    if (s && s->syncMode() == Tempo && isTrackSyncable() && (m_storedSyncMode == Bar || m_storedSyncMode == Beat)) {
        const bool take = shouldTakeMasterRole();
        bool other = sync && sync->isOtherBeatSyncedDeckPlaying(m_deckIndex);
        if (!other) {
            const kiv::refptr<GlobalSyncControl> global = globalSyncControl();
            other = global && global->followsOutsideClock();
        }
        if (take || !other)
            alignGlobalPhaseToDeck();
        setSyncMode(m_storedSyncMode);
        if (take)
            takeMasterRole();
    }
    if (sync)
        sync->publishOtherSyncedDeckPlaying();
}

void TrackDeckSyncControl::onProfileSyncModeChanged()
{
    if (!deck() || !trackDeck())
        return;
    m_storedSyncMode = computeStoredSyncMode();
    SyncEvents::SyncModeOnActivationChanged event;
    event.value = kiv::SyncDefinitions::Mode(m_storedSyncMode);
    pushTo(trackDeck(), event);
    // A running sync keeps its mode: it goes off, the new mode applies at
    // the next sync-on.
    if (isTrackDeck() && isSynced())
        updateSyncState();
}

void TrackDeckSyncControl::onScratchTouchChanged()
{
    const kiv::refptr<SyncDeck> d = deck();
    if (!d || (!m_externalScratchWheelTouch && !m_motorizedPlatterScratch))
        return;
    if (SyncProperties::numeric(m_externalScratchWheelTouch.get()) == 0.0
        && SyncProperties::numeric(m_motorizedPlatterScratch.get()) == 0.0)
        return;
    if (!d->isPlaying() || m_slipModeOn || !isTrackDeck())
        return;
    releaseMasterRoleAndElect();
    switchToTempoSync();
}

bool TrackDeckSyncControl::shouldTakeMasterRole()
{
    const kiv::refptr<SyncDeck> d = deck();
    const kiv::refptr<SyncControl> sync = syncControl();
    if (!d || !sync || !d->isPlaying() || sync->masterTempoLocked())
        return false;
    const int source = sync->masterSource();
    return !(source < int(m_numberOfDecks) && sync->isAnyDeckMaster());
}

void TrackDeckSyncControl::enableSync(int mode, bool lead)
{
    const kiv::refptr<SyncDeck> d = deck();
    if (!isTrackSyncable() || !channelPlaysDeck() || !d || !trackDeck())
        return;
    const kiv::refptr<SyncControl> sync = syncControl();
    if (isTrackDeck()) {
        d->setGridEditingAvailable(false);
        if (lead || (sync && sync->isAnyOtherSyncedDeckPlaying(m_deckIndex))) {
            const double beat = d->currentBeatPosition();
            if (std::isfinite(beat))
                trackDeck()->requestGroupPhase(beat);
        }
    }
    setSyncMode(mode);
    if (!sync)
        return;
    if (shouldTakeMasterRole()) {
        if (sync->setMasterSource(toSyncSource(m_syncSource)) && channelPlaysDeck())
            followGlobalGroup();
        publishMasterTempo();
    } else {
        const kiv::refptr<GlobalSyncControl> global = globalSyncControl();
        const bool externallyLocked = sync->masterTempoLocked() && global && global->followsOutsideClock();
        if (!sync->isAnyOtherDeckSynced(m_deckIndex) && !externallyLocked)
            publishMasterTempo();
        else if (global)
            sync->setDeckTempo(m_deckIndex, global->masterTempo());
    }
    if (!sync->isAnyOtherDeckSynced(m_deckIndex))
        becomeTempoDriver();
    followGlobalGroup();
    sync->publishOtherSyncedDeckPlaying();
    sync->updateDeckSyncStates();
    sync->updateTempoDriverRequestState();
}

void TrackDeckSyncControl::setSyncMode(int mode)
{
    const kiv::refptr<SyncDeck> d = deck();
    bool led = false;
    int state = Off;
    if (d && d->deckType() != SyncDeck::TrackDeckType) {
        led = true;
        state = BeatOrBarSync;
    } else {
        led = mode < NoSync;
        state = mode == Tempo ? TempoSync : (mode == Bar || mode == Beat) ? BeatOrBarSync : Off;
        if (const kiv::refptr<kiv::Syncable> s = syncable())
            s->setSyncMode(mode);
    }
    setSyncState(state);
    SyncProperties::setListIndex(m_syncMode.get(), state);
    SyncProperties::setTwoState(m_syncLedState.get(), led);
}

void TrackDeckSyncControl::updateSyncState()
{
    const kiv::refptr<SyncDeck> d = deck();
    if (!d || !trackDeck())
        return;
    setSyncState(Off);
    SyncProperties::setListIndex(m_syncMode.get(), Off);
    SyncProperties::setTwoState(m_syncLedState.get(), false);
    if (isTrackDeck()) {
        if (const kiv::refptr<kiv::Syncable> s = syncable())
            s->setSyncMode(m_storedSyncMode);
        if (const kiv::refptr<SpeedSliderControl> slider = d->speedSlider())
            slider->setCurrentBpmEditable(true);
        d->setGridEditingAvailable(true);
    }
    if (channelPlaysDeck())
        leadOwnGroup();
    const kiv::refptr<SyncControl> sync = syncControl();
    if (m_isTempoDriver) {
        m_isTempoDriver = false;
        // The role passes to the synced deck most worth following: playing,
        // with a syncable track, longest master score.
        int best = -1;
        double bestWeight = 0.0;
        if (sync) {
            for (unsigned i = 0; i < sync->numberOfDecks(); ++i) {
                if (int(i) == m_deckIndex)
                    continue;
                const kiv::refptr<DeckSyncControl> other = sync->deckSyncControl(int(i));
                const kiv::refptr<SyncDeck> otherDeck = sync->deck(int(i));
                if (!other || !otherDeck || !other->isSynced())
                    continue;
                const double weight = double(sync->masterScore(int(i)))
                        * (otherDeck->isPlaying() ? kDriverWeightBoost : 1.0)
                        * (otherDeck->isTrackSyncable() ? kDriverWeightBoost : 1.0) * kDriverWeightBoost
                    + kDriverWeightFloor;
                if (weight > bestWeight) {
                    bestWeight = weight;
                    best = int(i);
                }
            }
        }
        if (best >= 0)
            sync->deckSyncControl(best)->becomeTempoDriver();
        else
            SyncProperties::setInteger(m_driverIndex.get(), kNoTempoDriver);
    }
    if (sync)
        sync->updateTempoDriverRequestState();
    releaseMasterRoleAndElect();
    if (sync) {
        sync->publishOtherSyncedDeckPlaying();
        sync->updateDeckSyncStates();
    }
}

bool TrackDeckSyncControl::becomeMaster()
{
    if (!canBeMaster())
        return false;
    const kiv::refptr<SyncDeck> d = deck();
    const kiv::refptr<SpeedSliderControl> slider = d ? d->speedSlider() : nullptr;
    const double tempo = slider ? slider->currentBpm() : 0.0;
    if (!isSynced())
        enableSync(m_storedSyncMode, false);
    SyncProperties::setTwoState(m_deckIsMaster.get(), true);
    m_isMaster.store(true);
    becomeTempoDriver();
    setSyncMode(m_storedSyncMode);
    if (channelPlaysDeck())
        leadGlobalGroup();
    if (const kiv::refptr<SyncControl> sync = syncControl()) {
        sync->publishOtherSyncedDeckPlaying();
        if (slider)
            sync->setDeckTempo(m_deckIndex, tempo);
    }
    return true;
}

void TrackDeckSyncControl::takeMasterRole()
{
    const kiv::refptr<SyncDeck> d = deck();
    const kiv::refptr<SyncControl> sync = syncControl();
    if (!d || !trackDeck() || !sync)
        return;
    bool other = sync->isOtherBeatSyncedDeckPlaying(m_deckIndex);
    if (!other) {
        const kiv::refptr<GlobalSyncControl> global = globalSyncControl();
        other = global && global->followsOutsideClock();
    }
    if (isTrackDeck() && !other)
        alignGlobalPhaseToDeck();
    if (sync->setMasterSource(toSyncSource(m_syncSource))) {
        clearDisableMasterRequest(false);
        clearReleaseAndTempoSyncRequest();
    }
}

void TrackDeckSyncControl::releaseMasterRole()
{
    SyncProperties::setTwoState(m_deckIsMaster.get(), false);
    if (channelPlaysDeck()) {
        stopLeadingGlobalGroup();
        if (isSynced())
            followGlobalGroup();
    }
    m_isMaster.store(false);
    if (m_isTempoDriver)
        SyncProperties::setInteger(m_driverIndex.get(), kNoTempoDriver);
    if (const kiv::refptr<SyncControl> sync = syncControl())
        sync->publishOtherSyncedDeckPlaying();
}

void TrackDeckSyncControl::releaseMasterRoleAndElect()
{
    if (!isMaster())
        return;
    releaseMasterRole();
    if (const kiv::refptr<SyncControl> sync = syncControl())
        sync->electMaster();
}

void TrackDeckSyncControl::switchToTempoSync()
{
    if (!deck() || !isTrackDeck())
        return;
    const kiv::refptr<SyncControl> sync = syncControl();
    const bool wasMaster = isMaster();
    if (wasMaster)
        releaseMasterRole();
    const int state = syncState();
    if (state == BeatOrBarSync)
        setSyncMode(Tempo);
    if (wasMaster && sync)
        sync->electMaster();
    const kiv::refptr<NetworkSyncControlBase> network = networkSyncControl();
    if (state == BeatOrBarSync && sync) {
        sync->publishOtherSyncedDeckPlaying();
        if (network && network->isAnyOtherDeviceSyncedAndPlaying() && network->isNetworkMaster()) {
            network->setNetworkMaster(false);
            network->delegateMaster();
        }
    }
    if (sync && (m_storedSyncMode == Bar || m_storedSyncMode == Beat)
        && !sync->isOtherBeatSyncedDeckPlaying(m_deckIndex) && !(network && network->isAnyOtherDeviceSynced()))
        sync->handOverMaster(toSyncSource(m_syncSource));
}

void TrackDeckSyncControl::becomeTempoDriver()
{
    if (syncState() == Off) {
        m_isTempoDriver = false;
        return;
    }
    if (m_isTempoDriver)
        return;
    SyncProperties::setInteger(m_driverIndex.get(), m_deckIndex);
    m_isTempoDriver = true;
}

void TrackDeckSyncControl::publishMasterTempo()
{
    const kiv::refptr<kiv::Syncable> s = syncable();
    const kiv::refptr<GlobalSyncControl> global = globalSyncControl();
    if (!s || !global)
        return;
    const double t = s->getTempo();
    if (t >= 0.0 && !global->isDistributingMasterTempo())
        global->setMasterTempo(t);
}

void TrackDeckSyncControl::onPlaybackInterrupted()
{
    const kiv::refptr<NetworkSyncControlBase> network = networkSyncControl();
    const kiv::refptr<SyncControl> sync = syncControl();
    if (!network || !sync)
        return;
    if (network->isNetworkMaster() && !m_slipModeOn && !sync->isOtherBeatSyncedDeckPlaying(m_deckIndex)
        && network->isAnyOtherDeviceSyncedAndPlaying()) {
        requestSwitchToTempoSync();
        network->setNetworkMaster(false);
        network->delegateMaster();
    }
}

bool TrackDeckSyncControl::channelMatchesSourceKind()
{
    const kiv::refptr<SyncSourceKindChannel> channel = m_mixerChannel.lock<SyncSourceKindChannel>();
    return channel && channel->sourceKindIndex() == sourceKind();
}

bool TrackDeckSyncControl::isReadyForSync()
{
    const kiv::refptr<SyncDeck> d = deck();
    return d && d->isReadyForSync();
}

bool TrackDeckSyncControl::canLinkSync()
{
    const kiv::refptr<SyncControl> sync = syncControl();
    return sync && isReadyForSync() && !sync->linkingHeld() && m_linkMode == 0;
}

void TrackDeckSyncControl::leadOwnGroup()
{
    const kiv::refptr<kiv::SyncUpdater> updater = syncUpdater();
    const kiv::refptr<TrackDeck> node = trackDeck();
    if (!updater || !node)
        return;
    pushTo(node, SyncEvents::CanHaveSlaves{});
    updater->makeFollower(deckNumber(), node.get());
    updater->makeMaster(deckNumber(), node.get());
}

void TrackDeckSyncControl::followGlobalGroup()
{
    const kiv::refptr<kiv::SyncUpdater> updater = syncUpdater();
    const kiv::refptr<TrackDeck> node = trackDeck();
    if (!updater || !node)
        return;
    updater->makeFollower(SyncControlDefinitions::kGlobalSyncGroup, node.get());
}

void TrackDeckSyncControl::leadGlobalGroup()
{
    const kiv::refptr<kiv::SyncUpdater> updater = syncUpdater();
    const kiv::refptr<TrackDeck> node = trackDeck();
    if (!updater || !node)
        return;
    // A new master leads without a phase request left from its follower days.
    node->dropGroupPhaseRequest();
    SyncEvents::CanHaveSlaves event;
    event.value = true;
    pushTo(node, event);
    updater->makeMaster(SyncControlDefinitions::kGlobalSyncGroup, node.get());
}

void TrackDeckSyncControl::stopLeadingGlobalGroup()
{
    const kiv::refptr<kiv::SyncUpdater> updater = syncUpdater();
    const kiv::refptr<TrackDeck> node = trackDeck();
    if (!updater || !node)
        return;
    pushTo(node, SyncEvents::CanHaveSlaves{});
    updater->dropMaster(SyncControlDefinitions::kGlobalSyncGroup, node.get());
}

void TrackDeckSyncControl::onChannelInputChanged(int input)
{
    const kiv::refptr<kiv::SyncUpdater> updater = syncUpdater();
    const kiv::refptr<TrackDeck> node = trackDeck();
    if (input == deckInputIndex()) {
        if (isSynced() && isMaster())
            leadGlobalGroup();
        else if (isSynced())
            followGlobalGroup();
        else
            leadOwnGroup();
        return;
    }
    if (!updater || !node)
        return;
    updater->dropFollower(deckNumber(), node.get());
    updater->dropFollower(SyncControlDefinitions::kGlobalSyncGroup, node.get());
    stopLeadingGlobalGroup();
    updater->dropMaster(deckNumber(), node.get());
}

bool TrackDeckSyncControl::isPhaseAligned(int mode)
{
    if (!m_status.engaged)
        return true;
    if (mode == Tempo)
        return true;
    if (mode != Bar && mode != Beat)
        throw std::runtime_error("Got invalid sync mode!");
    const double m = mode == Bar ? 4.0 : 1.0;
    if (!m_status.referenceValid || !m_status.deckValid)
        return true;
    const double d = m_status.deckBeat - m_status.referenceBeat;
    const double r = std::floor(d + 0.5);
    const bool equal = std::fabs(d - r) * 1e12 <= std::min(std::fabs(d), std::fabs(r));
    return equal && std::fmod(r, m) == 0.0;
}
