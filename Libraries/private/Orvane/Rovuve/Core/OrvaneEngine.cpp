#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/Q7OrvanePathHandler.h"

#include "Rovuve/Core/BeatInfoSenderControl.h"
#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/TrackDeckBeatInfo.h"
#include "Rovuve/Core/DeckAudibleTimeCalculator.h"
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/DeckDoubleControl.h"
#include "Rovuve/Core/DeckScratchControls.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/Core/MasterControl.h"
#include "Rovuve/Core/Mixer.h"
#include "Rovuve/Core/MixerChannelControl.h"
#include "Rovuve/Core/MixerControl.h"
#include "Rovuve/Core/SilenceControl.h"
#include "Rovuve/Core/SimplePlayer.h"
#include "Rovuve/Core/SmallEngineControls.h"
#include "Rovuve/Core/TrackSkipFilter.h"
#include "Rovuve/Core/ZonePlayerList.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/Loading/TrackDeckControl.h"
#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/Sync/BeatKeeperControl.h"
#include "Rovuve/Sync/DeckSyncControl.h"
#include "Rovuve/Sync/GlobalSyncControl.h"
#include "Rovuve/Sync/NetworkSyncControlBase.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/TrackData/Modifiers/DeckPairing.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/StateSharing/StateFiles.h"
#include "kivUtils/BlockTrace.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "Network/Network.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QDir>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace {

constexpr unsigned kFormatBlockFrames = 512;
Q_LOGGING_CATEGORY(lcEngine, "orvane.engine")

} // namespace

OrvaneEngine::OrvaneEngine(kiv::refptr<StateMap> map, kiv::refptr<OrvaneTimer> timer)
    : RefcountedStateNode(nullptr, "Rovuve", map), OrvaneTimer::TimeReceiver(timer.get()), m_timer(std::move(timer))
{
    m_deckCount = EngineConfiguration::numberOfDecks(map.get());
    m_initialized = createProperty("OrvaneInitialized", State::makeTwoState("No", "Yes", 0), 0);
    m_midiPanic = createProperty("MidiPanic", State::makeTwoState("No", "Yes", 0), 0);
    m_configuration = createProperty("Configuration", State::makeString(), 0);
    ControlHelpers::setText(m_configuration.get(), EngineConfiguration::text(map.get(), "Name"));
    m_idleTimer.setInterval(kIdleIntervalMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &OrvaneEngine::idleSlot);
}

OrvaneEngine::~OrvaneEngine()
{
    QMutexLocker lock(&m_mutex);
    m_idleTimer.stop();
    disconnect(&m_idleTimer, nullptr, this, nullptr);
    lock.unlock();
    if (m_timer)
        m_timer->removeReceiver(this);
    if (m_pathHandlerRegistered)
        Q7OrvanePathHandler::unregisterFactory();
    m_legacyControl.reset();
    if (m_deckPairing)
        m_deckPairing->partAll();
    m_deckPairing.reset();
    m_instantDoubleControls.clear();
    m_beatInfoSenderControl.reset();
    m_beatInfoSender.reset();
    m_beatKeeperControl.reset();
    m_deckDoubleControl.reset();
    m_syncControl.reset();
    m_gigTimerControl.reset();
    m_masterControl.reset();
    m_deckControls.clear();
    m_autoPlayControl.reset();
    m_mixerControl.reset();
    m_mixer.reset();
    m_zonePlayerList.reset();
    m_zonePlayer.reset();
    m_silenceControl.reset();
}

void OrvaneEngine::setupControls()
{
    kiv::refptr<StateMap> map = stateMap();
    StateMap* m = map.get();
    m_timer->initialize(this);
    m_timer->addReceiver(this);
    // No Qt events are processed while the controls are built: a quit
    // request delivered in the middle would be lost before the event loop
    // runs, and half-built controls would see queued calls.
    const bool kivDj = EngineConfiguration::text(m, "Name") == QLatin1String("KIVDJ");
    if (kivDj) {
        if (const auto types = m->getProperty("/Client/SupportedFileTypes")->getTranslator<StringListTranslator>())
            types->setEntries(types->entries() << ".jclipset" << ".clipset" << ".jdrumset" << ".drumset");
    }
    m_controlStates = makeChildStateNode(this, "ControlStates", map);
    m_controlStatesForFaders = makeChildStateNode(this, "ControlStatesForFaders", map);
    m_deckControls.reserve(m_deckCount);
    createProperty("NumQuickCues", State::makeInteger(8, 0, 8), ForceDefault);

    if (EngineConfiguration::flag(m, "HasMixer") || m_deckCount > 0) {
        if (EngineConfiguration::flag(m, "Preview"))
            m_previewPlayer = kiv::makeRef<SimplePlayer>(std::make_shared<EventManager>());
        if (EngineConfiguration::flag(m, "ZoneOut")) {
            m_zonePlayer = kiv::makeRef<ZonePlayer>(std::make_shared<EventManager>());
            m_zonePlayerList = std::make_unique<ZonePlayerList>(m_zonePlayer, [](const QString& path) {
                return createAudioFileReader(std::make_shared<kivFileFactory>(), path);
            });
        }
        m_mixerControl = kiv::makeRef<MixerControl>(this, map, m_previewPlayer, m_zonePlayer);
        m_mixer = m_mixerControl->mixer();
        m_mixer->setSampleRate(float(m_sampleRate.load()));
        // The mode as configured or restored selects the routine from the
        // start, so a four-deck console renders on its channel workers.
        m_mixer->setRoutine(Mixer::routineFor(
            ControlHelpers::twoState(map->getProperty("/Rovuve/Mixer/InternalMixerMode").get()), m_deckCount));
    }
    m_autoPlayControl = kiv::makeRef<AutoPlayControl>();
    for (unsigned i = 0; i < m_deckCount; ++i) {
            auto deck = kiv::makeRef<DeckControl>(m_mixerControl.get(), this, int(i), map, m_timer.get());
        m_deckControls.push_back(deck);
        addChild(deck.get());
    }
    for (const kiv::refptr<DeckControl>& deck : m_deckControls)
        deck->scratchControl()->setSampleRate(float(m_sampleRate.load()));
    // Decks that load the same track link up through these.
    const auto deckLinks = std::make_shared<TrackDeckLinks>(m_deckControls.size());
    for (const kiv::refptr<DeckControl>& deck : m_deckControls)
        if (const kiv::refptr<TrackDeckControl> track = deck->trackDeckControl())
            track->joinDeckLinks(deckLinks);
    m_controlsCreated = true;
    if (m_mixerControl)
        addChild(m_mixerControl.get());

    m_masterControl = kiv::makeRef<MasterControl>(this, map, this, m_timer.get());
    const double startMasterTempo = ControlHelpers::unnormalized(m->getProperty("/Rovuve/Master/MasterTempo").get(), -1.0f);
    addChild(m_masterControl.get());
    m_gigTimerControl = kiv::makeRef<GigTimerControl>(this, map);
    addChild(m_gigTimerControl.get());

    m_mixerModeProperty = createProperty("MixerMode", State::makeTwoStatePreference("External", "Internal"), Listed);
    m_saveState = createProperty("SaveState", State::makeAction("", ""), Observe | ForceDefault);
    const kiv::refptr<Property> ping = m->getProperty("/Ping");
    ping->set(State::allocate(StateType::Ping, 8), true);
    const kiv::refptr<Property> autoSetup = m->getProperty("/Client/Preferences/AutoSetupKnownDevices");
    if (autoSetup->getTranslator() && ControlHelpers::twoState(autoSetup.get())) {
        const kiv::refptr<Property> detect = m->getProperty("/Rovuve/ControllerDevicesControl/AutoDetect");
        if (const auto action = detect->getTranslator<ActionTriggerTranslator>())
            action->setIndex(1);
    }
    // Controls made from here on start from their own values, whatever the
    // state file held.
    m->releaseDeSerializer();

    std::vector<kiv::refptr<SyncDeck>> syncDecks(m_deckControls.begin(), m_deckControls.end());
    m_syncControl = kiv::makeRef<SyncControl>(this, map, syncDecks);
    for (const kiv::refptr<DeckControl>& deck : m_deckControls)
        deck->attachSyncControl(m_syncControl.get());
    m_syncUpdater = kiv::makeRef<kiv::SyncUpdater>();
    m_syncControl->initialize(m_syncUpdater);
    for (unsigned d = 0; d < m_deckCount && m_mixerControl; ++d) {
        if (auto* control = dynamic_cast<TrackDeckSyncControl*>(m_syncControl->deckSyncControl(int(d)).get()))
            control->setMixerChannelControl(m_mixerControl->channelControl(d));
    }
    m_deckDoubleControl = kiv::makeRef<DeckDoubleControl>(this, map, m_deckControls, m_syncControl);
    m_deckPairing = std::make_unique<DeckPairing>();
    if (m_mixer) {
        m_mixer->setSampleRate(float(m_sampleRate.load()));
        // Installs each channel's registered source (the deck's player).
        for (unsigned d = 0; MixerChannelControl* channel = m_mixerControl->channelControl(d); ++d)
            channel->setDspType(channel->currentType());
    }
    m_beatKeeperControl = kiv::makeRef<BeatKeeperControl>(this, map, syncDecks, m_syncControl);

    // Every control now sees the settled value of each property it observes.
    m->announceAll();

    m_deckCountProperty =
        createProperty("DeckCount", State::makeInteger(int32_t(m_deckCount), 1, int32_t(std::max(1u, m_deckCount))), Listed);
    // With the device link, linked units can follow this unit's decks.
    if (m_network) {
        m_beatInfoSender = kiv::makeRef<networkService::BeatInfoSender>(m_network);
        std::vector<kiv::refptr<networkService::BeatInfoInterface>> beatInfoDecks;
        for (const kiv::refptr<DeckControl>& deck : m_deckControls) {
            const kiv::refptr<TrackDeckControl> control = deck->trackDeckControl();
            beatInfoDecks.push_back(kiv::makeRef<TrackDeckBeatInfo>(control ? control->trackDeck().get() : nullptr));
        }
        m_beatInfoSender->setDecks(std::move(beatInfoDecks));
        m_beatInfoSenderControl = kiv::makeRef<BeatInfoSenderControl>(this, map, m_beatInfoSender);
        addChild(m_beatInfoSenderControl.get());
        m_beatInfoSender->start();
    }
    m_syncControl->createNetworkSyncControl();
    for (const kiv::refptr<DeckControl>& deck : m_deckControls)
        m_instantDoubleControls.push_back(kiv::makeRef<EngineShellControl>(deck.get(), "InstantDouble", map));

    m_audioDecks.clear();
    for (const kiv::refptr<DeckControl>& deck : m_deckControls) {
        const kiv::refptr<TrackDeckControl> control = deck->trackDeckControl();
        m_audioDecks.push_back(control ? control->trackDeck().get() : nullptr);
    }
    m_audibleTimes.clear();
    for (unsigned d = 0; d < m_deckControls.size(); ++d) {
        MixerChannelControl* channel = m_mixerControl ? m_mixerControl->channelControl(d) : nullptr;
        m_audibleTimes.push_back(kiv::makeRef<DeckAudibleTimeCalculator>(channel, m_deckControls[d].get()));
    }

    m_idleTimer.setInterval(kIdleIntervalMs);
    m_idleTimer.start();
    m_running = true;
    m_timer->setRunTasksEnabled(true);
    ControlHelpers::setTwoState(m_initialized.get(), true);
    m_silenceControl = kiv::makeRef<SilenceControl>(map);
    m_missedDeadlinesProperty = map->getProperty(kMissedDeadlinesPath);
    m_missedDeadlinesProperty->set(State::makeInteger(0, 0, std::numeric_limits<int32_t>::max()), true);
    m_lastMissedLog = std::chrono::steady_clock::now();
    m_legacyControl = kiv::makeRef<LegacyControl>(this, map, m_deckCount);
    // The plug-in host opens its samples and loops through this engine's
    // content locations from now on.
    Q7OrvanePathHandler::registerFactory(map);
    m_pathHandlerRegistered = true;
    if (startMasterTempo > 0.0)
        m_masterControl->setPendingMasterTempo(startMasterTempo);
}

LegacyControl::LegacyControl(StateNode* engineNode, kiv::refptr<StateMap> map, unsigned deckCount)
    : RefcountedStateNode(engineNode, "", map)
{
    for (unsigned d = 1; d <= deckCount; ++d) {
        const std::string deck = "/Rovuve/Deck" + std::to_string(d);
        getRedirectProperty(map.get(), deck + "/Track/CurrentBPM")->retarget(deck + "/CurrentBPM");
    }
}

void OrvaneEngine::setAudioFormat(unsigned sampleRate, unsigned blockFrames)
{
    for (const kiv::refptr<DeckAudibleTimeCalculator>& audible : m_audibleTimes)
        audible->setSampleRate(double(sampleRate));
    if (double(sampleRate) == m_sampleRate.load() && m_maxBlockFrames.load() >= blockFrames)
        return;
    m_sampleRate.store(double(sampleRate));
    m_maxBlockFrames.store(kFormatBlockFrames);
    if (m_mixer)
        m_mixer->setSampleRate(float(sampleRate));
}

void OrvaneEngine::idle()
{
    // A rate the audio thread accepted is applied here, where describing the
    // chains may allocate.
    if (const uint32_t rate = m_pendingRate.exchange(0))
        setAudioFormat(rate, m_maxBlockFrames.load());
    m_timer->publishFlashStates();
    if (!m_running)
        return;
    m_timer->setIdleThread(std::this_thread::get_id());
    if (m_mixerControl)
        m_mixerControl->update();
    for (const kiv::refptr<DeckControl>& deck : m_deckControls) {
        deck->publishPlayPosition();
        deck->updateTimeDisplay();
        deck->updateAudibleTime();
        // The key a deck shows and hands to key sync follows its track's
        // key (an analysis may bring one) and the speed it plays at.
        if (const kiv::refptr<TrackDeckControl> track = deck->trackDeckControl())
            track->updateKeyDisplay();
        if (deck->scratchControl())
            deck->scratchControl()->update();
    }
    for (const kiv::refptr<DeckAudibleTimeCalculator>& audible : m_audibleTimes)
        audible->publishPlaying();
    stateMap()->processDeferredNotifications();
    if (m_syncControl)
        m_syncControl->update();
    if (m_beatKeeperControl) {
        m_beatKeeperControl->collectBeats();
        m_beatKeeperControl->update();
    }
    if (m_deckDoubleControl)
        m_deckDoubleControl->update();
    updateDeckPairs();
    if (m_masterControl)
        m_masterControl->publishPendingMasterTempo();
    m_timer->deliver();
    if (m_silenceControl)
        m_silenceControl->publish();
    publishMissedDeadlines(std::chrono::steady_clock::now());
}

// AUDIO THREAD (output)
void OrvaneEngine::outputDeadlineMissed()
{
    m_missedDeadlines.fetch_add(1, std::memory_order_relaxed);
}

void OrvaneEngine::publishMissedDeadlines(std::chrono::steady_clock::time_point now)
{
    if (!m_missedDeadlinesProperty)
        return;
    const uint64_t missed = m_missedDeadlines.load(std::memory_order_relaxed);
    if (const auto t = m_missedDeadlinesProperty->getTranslator<IntegerTranslator>()) {
        const float shown = float(std::min<uint64_t>(missed, uint64_t(std::numeric_limits<int32_t>::max())));
        if (t->getUnnormalized() != shown)
            t->setUnnormalized(shown);
    }
    if (now - m_lastMissedLog < std::chrono::minutes(1))
        return;
    if (missed > m_missedAtLastLog)
        qCWarning(lcEngine).nospace() << "Missed audio deadlines in the last minute: " << (missed - m_missedAtLastLog)
                                      << " (" << missed << " since start)";
    m_missedAtLastLog = missed;
    m_lastMissedLog = now;
}

void OrvaneEngine::stateChanged(Property* property)
{
    if (property == m_saveState.get() && ControlHelpers::twoState(property))
        saveState();
}

bool OrvaneEngine::saveState()
{
    const QVariant folder = StateMap::getPropertyString(stateMap().get(), "/Client/Locations/StatePath");
    if (!folder.isValid() || folder.toString().isEmpty()) {
        qCWarning(lcEngine) << "No state location: the engine state is not written";
        return false;
    }
    StateSerializer serializer(stateMap());
    const QString file = QDir(folder.toString()).filePath(QString::fromLatin1(kStateFileName));
    return serializer.writeFile(file, {QString::fromStdString(getPath() + "/")}, QCoreApplication::applicationVersion());
}

void OrvaneEngine::idleAndProcessEvents()
{
    idle();
    QCoreApplication::processEvents();
}

kiv::refptr<RefcountedStateNode> OrvaneEngine::makeChildStateNode(StateNode* parent, const std::string& name,
                                                                  kiv::refptr<StateMap> map)
{
    auto node = kiv::makeRef<RefcountedStateNode>(parent, name, std::move(map));
    if (parent)
        parent->addChild(node.get());
    return node;
}

void OrvaneEngine::timeUpdated(OrvaneTimer*, double, double delta)
{
    m_smoothedDelta = 0.6 * m_smoothedDelta + 0.4 * delta;
    ControlHelpers::setTwoState(m_midiPanic.get(), m_panicThreshold <= m_smoothedDelta);
}

// AUDIO THREAD
bool OrvaneEngine::setSampleRate(uint32_t rate)
{
    if (rate == 0)
        return false;
    m_pendingRate.store(rate);
    return true;
}

void OrvaneEngine::deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable*)
{
    constexpr int kDeviceListReplaced = 6;
    if (int(type) != kDeviceListReplaced)
        return;
    // The job holds the engine, so a late run never meets a destroyed one.
    kiv::refptr<OrvaneEngine> self(this);
    QThreadPool::globalInstance()->start([self] {
        QMutexLocker lock(&self->m_mutex);
        while (self->m_deviceChangePending.load() >= 1)
            self->m_deviceChangePending.store(0);
    });
    m_deviceChangePending.store(1);
}

// AUDIO THREAD
void OrvaneEngine::processMidi(kivDevice*, int32_t, const kivMidiMessage*) {}

// AUDIO THREAD
void OrvaneEngine::processAudio(void*, int32_t, float**, int32_t outputChannels, float** outputs, int32_t frames)
{
    m_audioCallbackRan.store(true, std::memory_order_relaxed);
    // The input side has its own call; the engine's routines take no card
    // input. Without outputs or frames there is nothing to keep in step.
    if (!outputs || outputChannels <= 0 || frames <= 0)
        return;
    kiv::BlockTrace& trace = kiv::BlockTrace::instance();
    trace.beginBlock(uint32_t(frames));
    snapshotNetworkBeatInfo();
    // Only the longest block is remembered here: preparing the chains for it
    // allocates, which the rate change on the idle pass does.
    if (unsigned(frames) > m_maxBlockFrames.load(std::memory_order_relaxed))
        m_maxBlockFrames.store(unsigned(frames), std::memory_order_relaxed);
    // A doubled deck lines up with its source before any deck's events or
    // audio of this block.
    if (m_deckDoubleControl)
        m_deckDoubleControl->followSources(m_audioDecks);
    for (unsigned d = 0; d < m_audioDecks.size(); ++d) {
        followInstantDouble(d);
        // A queue a control thread holds keeps its events for the next block.
        if (TrackDeck* deck = m_audioDecks[d])
            deck->events().tryProcessEvents();
    }
    const float rate = float(m_sampleRate.load(std::memory_order_relaxed));
    if (m_syncUpdater)
        m_syncUpdater->advanceGroups(frames, rate);
    storeSyncPositions();
    advanceGigTimer(frames);
    trace.mark(kiv::BlockTrace::EventsDone);
    render(outputChannels, outputs, frames);
    if (m_syncUpdater)
        m_syncUpdater->finishGroups(frames);
    // The timer takes the block's duration, or leaves the clock to its
    // fallback after a block too long for it.
    m_timer->audioBlockDone(frames, m_sampleRate.load(std::memory_order_relaxed));
    trace.endBlock();
}

void OrvaneEngine::setNetwork(kiv::refptr<kivNetworkExchange::Network> network)
{
    m_network = std::move(network);
}

// AUDIO THREAD: the block's beat information for the linked units.
void OrvaneEngine::snapshotNetworkBeatInfo()
{
    if (!m_beatInfoSender)
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    m_beatInfoSender->capture(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// AUDIO THREAD: the instant-double controls are shells that never ask for a
// position sync, so no deck follows another here.
void OrvaneEngine::followInstantDouble(unsigned) {}

void OrvaneEngine::updateDeckPairs()
{
    if (!m_deckPairing)
        return;
    std::vector<DeckPairing::Deck> decks;
    decks.reserve(m_deckControls.size());
    for (const kiv::refptr<DeckControl>& deck : m_deckControls) {
        DeckPairing::Deck d;
        if (const kiv::refptr<TrackDeckControl> control = deck ? deck->trackDeckControl() : nullptr) {
            d.track = control->trackData().get();
            if (const kiv::refptr<TrackDeck> node = control->trackDeck())
                d.stack = &node->positionModifiers();
        }
        decks.push_back(std::move(d));
    }
    m_deckPairing->update(decks);
}

// AUDIO THREAD
void OrvaneEngine::storeSyncPositions()
{
    if (!m_syncControl)
        return;
    for (unsigned d = 0; d < m_audioDecks.size(); ++d) {
        if (const TrackDeck* deck = m_audioDecks[d])
            m_syncControl->storeDeckPosition(d, deck->playingPosition());
    }
    double masterTempo = 0.0;
    if (m_syncUpdater) {
        if (kiv::SyncGroup* global = m_syncUpdater->group(0); global && global->hasMaster())
            masterTempo = global->tempo.load(std::memory_order_relaxed);
    }
    m_syncControl->storeAudioMasterTempo(masterTempo);
}

// AUDIO THREAD: each deck's unbroken playing time grows by the block.
void OrvaneEngine::advanceGigTimer(int32_t frames)
{
    for (const kiv::refptr<DeckAudibleTimeCalculator>& audible : m_audibleTimes)
        audible->advance(frames);
}

// AUDIO THREAD
void OrvaneEngine::render(int32_t outputChannels, float** outputs, int32_t frames)
{
    if (!m_mixer)
        return;
    float* left = outputs[0];
    float* right = outputChannels > 1 ? outputs[1] : outputs[0];
    const StereoPair mainPair{{left, right}};
    const StereoPair headphonePair = outputChannels >= 4 ? StereoPair{{outputs[2], outputs[3]}} : StereoPair{};
    // The zone output is the card's pair after the main and headphone pairs
    // and after every deck's pair.
    const int32_t zoneChannel = 2 * int32_t(std::max(2u, m_mixer->channelCount()));
    const StereoPair zonePair =
        outputChannels >= zoneChannel + 2 ? StereoPair{{outputs[zoneChannel], outputs[zoneChannel + 1]}} : StereoPair{};
    StereoPair deckPairs[Mixer::kMaxDecks];
    for (unsigned d = 0; d < m_mixer->channelCount(); ++d) {
        if (int32_t(2 * d + 1) < outputChannels)
            deckPairs[d] = StereoPair{{outputs[2 * d], outputs[2 * d + 1]}};
    }
    Mixer::Block block;
    block.main = &mainPair;
    block.outputPairs = deckPairs;
    block.headphone = &headphonePair;
    block.zone = &zonePair;
    block.frames = frames;
    m_mixer->process(block);
    if (m_silenceControl)
        m_silenceControl->audioBlock(left, right, frames);
}
