#include "Rovuve/Transport/PlayCueControl.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QDebug>
#include <QThread>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Changes of flashing, editability or texts rather than of the value.
constexpr int kLastValueChangeKind = 4;
constexpr int kCuePrebufferPurpose = 3;
constexpr const char* kCuePositionPreferenceText = "Cue Position";
constexpr const char* kLockOnText = "On";
constexpr float kRestartAfterSeconds = 0.5f;

bool attributeOnlyChange(Property* property)
{
    const auto controller = property->getTranslator<ExternalControllerTranslator>();
    return controller && controller->lastChangeType() > kLastValueChangeKind;
}

bool twoState(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    return t && t->state();
}

QString listText(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator<StringListTranslator>() : nullptr;
    return t ? t->string() : QString();
}

// Equal within the double epsilon absolutely or 1e-5 relatively.
bool fuzzyEqual(double a, double b)
{
    const double diff = std::fabs(a - b);
    if (diff < std::numeric_limits<double>::epsilon())
        return true;
    const double larger = std::max(std::fabs(a), std::fabs(b));
    return diff / larger <= 1e-5;
}

void setEditable(const kiv::refptr<Property>& property, bool editable)
{
    const auto t = property ? property->getTranslator<ExternalControllerTranslator>() : nullptr;
    if (t)
        t->setEditable(editable);
}

class ScopedTrue
{
public:
    explicit ScopedTrue(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ScopedTrue() { m_flag = false; }
    ScopedTrue(const ScopedTrue&) = delete;
    ScopedTrue& operator=(const ScopedTrue&) = delete;

private:
    bool& m_flag;
};

} // namespace

PlayCueControl::PlayCueControl(StateNode* parent, kiv::refptr<StateMap> map, int deckIndex,
                               kiv::refptr<PlayCueDeck> deck)
    : QObject(nullptr)
    , RefcountedStateNode(parent, std::string(), map)
    , m_deck(std::move(deck))
    , m_deckIndex(deckIndex)
{
    // Every property starts from its initial value, listed or not: a restart
    // must never come back with a button held or an LED lit.
    const int listed = StateNode::Listed | StateNode::ForceDefault;
    const int observed = StateNode::Observe;
    m_playPause = createProperty("PlayPause", State::makeHoldAction("Down", "Up", 0), observed | listed);
    m_playPauseLed = createProperty("PlayPauseLEDState", State::makeTwoState("On", "Off", 0), listed);
    m_playStutter = createProperty("PlayStutter", State::makeHoldAction("Up", "Down", 0), observed | listed);
    m_playStutterLed =
        createProperty("PlayStutterLEDState", State::makeTwoState("Up", "Down", 0), observed | listed);
    m_pause = createProperty("Pause", State::makeHoldAction("Down", "Up", 0), observed | listed);
    m_pauseLed = createProperty("PauseLEDState", State::makeTwoState("Down", "Up", 0), observed | listed);
    m_cueAction =
        createProperty("CueAction", State::makeHoldAction("Button Released", "Button Pressed", 0), observed);
    m_cueLed = createProperty("CueLEDState", State::makeTwoState("Off", "On", 0), observed);
    m_setCuePoint = createProperty("SetCuePoint", State::makeHoldAction("Off", "On", 0), observed);

    const std::string deckPath = "/Rovuve/Deck" + std::to_string(deckIndex + 1);
    m_sync = map->getProperty(deckPath + "/Sync");
    m_syncLed = map->getProperty(deckPath + "/SyncLEDState");

    m_cuePosition = createProperty("CuePosition", State::makeDouble(), 0);
    m_playPauseImmediately = createProperty("PlayPauseImmediately", State::makeAction("On", "Off"), observed);
    m_setSongPosition = createProperty(
        "SetSongPosition", State::makeContinuousValue("%.2f %%", 0, nullptr, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f),
        observed);
    m_playPosition = createProperty(
        "PlayPosition", State::makeContinuousValue("%.2f %%", 0, nullptr, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f), 0);
    m_trackWasPlayed = createProperty("TrackWasPlayed", State::makeTwoState("No", "Yes", 0), 0);
    m_nextTrack = createProperty("NextTrack", State::makeAction("Off", "On"), observed);
    m_previousTrack = createProperty("PreviousTrack", State::makeAction("Off", "On"), observed);
    m_trackEndReached = createProperty("TrackEndReached", State::makeTwoState("No", "Yes", 0), 0);

    const std::string nodePath = getPath();
    m_controlMode = map->getProperty(nodePath + "/ControlMode");
    m_controlMode->addObserver(this);
    m_slipModeActive = map->getProperty(nodePath + "/SlipModeActive");
    m_slipModeActive->addObserver(this);
    m_direction = map->getProperty(nodePath + "/Direction");
    m_songLoading = map->getProperty(deckPath + "/Track/SongLoading");
    m_loadButtonPressed = map->getProperty(deckPath + "/Track/LoadButtonPressed");
    m_lockPlayingDeck = map->getProperty("/Client/Preferences/Profile/Application/LockPlayingDeck");
    m_pausedHotCueBehaviour = map->getProperty("/Client/Preferences/Profile/Application/PausedHotCueBehaviour");
    m_defaultPlayBackPosition =
        map->getProperty("/Client/Preferences/Profile/Application/DefaultPlayBackPosition");
    m_padsView = map->getProperty(deckPath + "/Pads/View");
    m_deckPlay = map->getProperty(deckPath + "/Play");

    m_machine = std::make_unique<Machine>(this);
    m_enabled = true;

    // The deck's transport events change flags, the timer and the state
    // map, so they are taken on the idle thread, never the audio thread.
    if (m_deck) {
        EventManager& events = m_deck->events();
        events.addDeferredHandler(this, &PlayCueControl::onRequestCue);
        events.addDeferredHandler(this, &PlayCueControl::onTriggerQuickCue);
        events.addDeferredHandler(this, &PlayCueControl::onPlay);
        events.addDeferredHandler(this, &PlayCueControl::onStop);
        events.addDeferredHandler(this, &PlayCueControl::onStopImmediately);
        events.addDeferredHandler(this, &PlayCueControl::onUnload);
        events.addDeferredHandler(this, &PlayCueControl::onLoad);
        events.addDeferredHandler(this, &PlayCueControl::onHotCueStateChanged);
    }

    m_playedTimer = new QTimer();
    m_playedTimer->setInterval(kPlayedAfterMs);
    m_playedTimer->setSingleShot(true);
    connect(m_playedTimer, &QTimer::timeout, this, &PlayCueControl::onPlayedTimerTimeout);
}

PlayCueControl::~PlayCueControl()
{
    if (m_deck) {
        EventManager& events = m_deck->events();
        events.removeDeferredHandler(this, &PlayCueControl::onRequestCue);
        events.removeDeferredHandler(this, &PlayCueControl::onTriggerQuickCue);
        events.removeDeferredHandler(this, &PlayCueControl::onPlay);
        events.removeDeferredHandler(this, &PlayCueControl::onStop);
        events.removeDeferredHandler(this, &PlayCueControl::onStopImmediately);
        events.removeDeferredHandler(this, &PlayCueControl::onUnload);
        events.removeDeferredHandler(this, &PlayCueControl::onLoad);
        events.removeDeferredHandler(this, &PlayCueControl::onHotCueStateChanged);
    }
    if (m_controlMode)
        m_controlMode->removeObserver(this);
    if (m_slipModeActive)
        m_slipModeActive->removeObserver(this);
    reconnectTrackData(nullptr);
    m_playedTimer->deleteLater();
}

// ---------------------------------------------------------------------------
// Firing machine events

void PlayCueControl::fire(const Fired& event)
{
    if (QThread::currentThread() != thread()) {
        {
            std::lock_guard lock(m_pendingMutex);
            m_pending.push_back(event);
        }
        QMetaObject::invokeMethod(this, &PlayCueControl::runPendingEvents, Qt::QueuedConnection);
        return;
    }
    if (m_firing) {
        qCDebug(lcPlayStateMachine).noquote()
            << QStringLiteral("void PlayCueControl::processEventOnStateMachine(const EventType&) [with EventType = "
                              "PlayPauseCueStutterMachine::%1]")
                   .arg(QString::fromLatin1(Machine::eventName(event.id)));
        qCDebug(lcPlayStateMachine).noquote() << "Prevented recursive FSM call! Ignoring event.";
        return;
    }
    // Events handed over earlier by other threads go first.
    runPendingEvents();
    deliver(event);
    runPendingEvents();
}

void PlayCueControl::runPendingEvents()
{
    if (m_firing)
        return;
    for (;;) {
        Fired next;
        {
            std::lock_guard lock(m_pendingMutex);
            if (m_pending.empty())
                return;
            next = m_pending.front();
            m_pending.pop_front();
        }
        deliver(next);
    }
}

void PlayCueControl::deliver(const Fired& event)
{
    ScopedTrue firing(m_firing);
    qCDebug(lcPlayStateMachine).noquote() << "[ Deck" << m_deckIndex + 1 << "]"
                                          << "Firing event:" << Machine::eventName(event.id);
    if (event.quickCue) {
        ScopedTrue fromPlaying(m_quickCueFromPlaying);
        m_quickCueFromPlaying = isPlayingOrCueing();
        m_machine->processEvent(event.id, event.index, event.position);
    } else {
        m_machine->processEvent(event.id, event.index, event.position);
    }
    if (event.id == Machine::EventId::PlayStutter && isPlayingOrCueing())
        writeTwoState(m_trackWasPlayed, true);
    updatePlayState();
    if (const kiv::refptr<PlayCueSyncLink> sync = syncLink())
        sync->updateDeckSyncStates();
}

void PlayCueControl::fireQuickCueDown(int index, double position)
{
    leaveSlicerPadView();
    fire(Fired{Machine::EventId::QuickCueDown, index, position, true});
}

void PlayCueControl::fireQuickCueUp(int index, double position)
{
    fire(Fired{Machine::EventId::QuickCueUp, index, position, true});
}

void PlayCueControl::firePauseIfRequested()
{
    if (m_pauseRequested.exchange(false))
        processEventOnStateMachine(Machine::Pause{});
}

void PlayCueControl::updatePlayState()
{
    int code = kPlayStateIdle;
    switch (m_machine->currentState()) {
    case Machine::State::Playing:
        code = kPlayStatePlaying;
        break;
    case Machine::State::Cueing:
        code = kPlayStateCueing;
        break;
    case Machine::State::PausedOnCuePoint:
        code = kPlayStateIdle;
        break;
    default:
        code = m_deck && m_deck->isAlive() && m_deck->isSlipModeOn() ? kPlayStateSlipping : kPlayStateIdle;
        break;
    }
    if (code == m_lastPlayState)
        return;
    m_lastPlayState = code;
    if (ScratchControlAudioInterface* scratch = m_deck ? m_deck->scratchAudioInterface() : nullptr)
        scratch->setPlayState(code);
}

// ---------------------------------------------------------------------------
// The state-map handler

void PlayCueControl::stateChanged(Property* property)
{
    if (!m_enabled || !property || attributeOnlyChange(property))
        return;
    if (property == m_playPause.get()) {
        if (twoState(m_playPause))
            processEventOnStateMachine(Machine::PlayPause{});
    } else if (property == m_playPauseImmediately.get()) {
        if (twoState(m_playPauseImmediately))
            processEventOnStateMachine(Machine::PlayPauseImmediately{});
    } else if (property == m_cueAction.get()) {
        if (m_hotCueActive.load())
            processEventOnStateMachine(Machine::SetCuePoint{});
        else if (twoState(m_cueAction))
            processEventOnStateMachine(Machine::CueDown{});
        else
            processEventOnStateMachine(Machine::CueUp{});
    } else if (property == m_setCuePoint.get()) {
        if (twoState(m_setCuePoint))
            processEventOnStateMachine(Machine::SetCuePoint{});
    } else if (property == m_playStutter.get()) {
        // The played mark follows in the delivery, where the machine's new
        // state is known even when the event came from another thread.
        if (twoState(m_playStutter))
            processEventOnStateMachine(Machine::PlayStutter{});
    } else if (property == m_pause.get()) {
        if (twoState(m_pause))
            processEventOnStateMachine(Machine::Pause{});
    } else if (property == m_setSongPosition.get()) {
        songPositionChanged();
    } else if (property == m_nextTrack.get()) {
        if (twoState(m_nextTrack))
            nextTrack();
    } else if (property == m_previousTrack.get()) {
        if (twoState(m_previousTrack))
            previousTrack();
    } else if (property == m_slipModeActive.get()) {
        if (QThread::currentThread() == thread())
            updatePlayState();
        else
            QMetaObject::invokeMethod(this, &PlayCueControl::updatePlayState, Qt::QueuedConnection);
    }
}

void PlayCueControl::songPositionChanged()
{
    if (!m_deck || !m_deck->isAlive())
        return;
    const kiv::refptr<BeatGrid> grid = m_deck->currentBeatGrid();
    if (!grid)
        return;
    const auto slider = m_setSongPosition->getTranslator<NormalizedFloatTranslator>();
    const double v = slider ? double(slider->value()) : 0.0;
    const double frames = double(m_trackStart) + v * double(m_trackLength);
    leaveSlicerPadView();
    const double beat = grid->sampleToBeat(frames);
    m_deck->prepareAudioAt(beat, PlayCueDeck::kJumpRequestCode);
    m_deck->events().push(JumpEvents::Jump(beat));
}

void PlayCueControl::nextTrack()
{
    writeTwoState(m_nextTrack, false);
    const kiv::refptr<PlayCueAutoPlayLink> autoPlay = kiv::lockWeak<PlayCueAutoPlayLink>(m_autoPlayLink.get());
    if (!autoPlay)
        return;
    const bool reversed = cancelReverse();
    autoPlay->updateTrackCollection();
    // With a single track there is nothing to skip to: start it over.
    if (autoPlay->holdsSingleTrack() && !autoPlay->isDeckEnabled(m_deckIndex)) {
        jumpToTrackStart();
        if (reversed)
            pressPlayUnlessRunning();
        return;
    }
    autoPlay->advance(m_deckIndex, true);
}

void PlayCueControl::previousTrack()
{
    writeTwoState(m_previousTrack, false);
    const kiv::refptr<PlayCueAutoPlayLink> autoPlay = kiv::lockWeak<PlayCueAutoPlayLink>(m_autoPlayLink.get());
    if (!autoPlay || autoPlay->isDeckEnabled(m_deckIndex))
        return;
    const auto position = m_playPosition->getTranslator<NormalizedFloatTranslator>();
    const double playedFrames = std::floor(double(position ? position->value() : 0.0f) * double(m_trackLength));
    const float secondsPlayed = float(playedFrames / kSampleRate);
    const float trackSeconds = float(double(m_trackLength) / kSampleRate);
    // Half a second in, "previous" means the start of this track.
    if (secondsPlayed > kRestartAfterSeconds && trackSeconds > kRestartAfterSeconds) {
        const bool reversed = cancelReverse();
        jumpToTrackStart();
        if (reversed)
            pressPlayUnlessRunning();
        return;
    }
    cancelReverse();
    autoPlay->advance(m_deckIndex, false);
}

bool PlayCueControl::cancelReverse()
{
    if (!twoState(m_direction))
        return false;
    pressPlayPauseIfPlaying();
    writeTwoState(m_direction, false);
    return true;
}

bool PlayCueControl::endReversePlay()
{
    return cancelReverse();
}

void PlayCueControl::pressPlayPauseIfPlaying()
{
    if (!isPlayingOrCueing())
        return;
    // A full press: a button left held would otherwise swallow the write.
    if (const auto t = m_playPause->getTranslator<TwoStateTranslator>()) {
        t->sendTrue();
        t->sendFalse();
    }
}

void PlayCueControl::pressPlayUnlessRunning()
{
    if (isPlayingOrCueing())
        return;
    if (const auto t = m_playPause->getTranslator<TwoStateTranslator>()) {
        t->sendTrue();
        t->sendFalse();
    }
}

void PlayCueControl::writeTwoState(const kiv::refptr<Property>& property, bool on)
{
    const auto t = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    if (t && t->state() != on)
        t->setIndex(on ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Wiring

void PlayCueControl::setSyncLink(PlayCueSyncLink* link)
{
    m_syncLink = kiv::WeakLink(static_cast<kiv::Irefcounted*>(link));
}

void PlayCueControl::setAutoPlayLink(PlayCueAutoPlayLink* link)
{
    m_autoPlayLink = kiv::WeakLink(static_cast<kiv::Irefcounted*>(link));
}

kiv::refptr<PlayCueSyncLink> PlayCueControl::syncLink()
{
    return kiv::lockWeak<PlayCueSyncLink>(m_syncLink.get());
}

void PlayCueControl::setTrackBounds(int64_t start, uint64_t length)
{
    m_trackStart = start;
    m_trackLength = length;
}

std::string PlayCueControl::saveMachineState() const
{
    return m_machine->save();
}

bool PlayCueControl::restoreMachineState(const std::string& saved)
{
    std::unique_ptr<Machine> restored = Machine::restore(saved, this);
    if (!restored)
        return false;
    processEventOnStateMachine(Machine::LeaveCurrentState{});
    m_machine = std::move(restored);
    processEventOnStateMachine(Machine::ReEnterCurrentState{});
    return true;
}

// ---------------------------------------------------------------------------
// Machine access

void PlayCueControl::startPlayback(bool withoutPlayEvent)
{
    const kiv::refptr<PlayCueSyncLink> sync = syncLink();
    if (!sync || !m_deck)
        return;
    if (!withoutPlayEvent)
        m_deck->events().push(PlaybackEvents::Play());
    sync->publishOtherSyncedDeckPlaying();
    sync->updateNetworkSyncState();
}

void PlayCueControl::startPlaybackSynced(bool withoutPlayEvent)
{
    if (const kiv::refptr<PlayCueSyncLink> sync = syncLink()) {
        if (sync->isAnyOtherSyncedDeckPlaying(m_deckIndex))
            sync->switchToTempoSync();
    }
    startPlayback(withoutPlayEvent);
}

void PlayCueControl::stopPlayback(bool immediately)
{
    const kiv::refptr<PlayCueSyncLink> sync = syncLink();
    if (!sync || !m_deck)
        return;
    m_machine->setStoppingPlayback(true);
    if (immediately) {
        m_deck->events().push(PlaybackEvents::StopImmediately());
        if (ScratchControlAudioInterface* scratch = m_deck->scratchAudioInterface())
            scratch->setPlayState(kPlayStateStoppedImmediately);
    } else {
        m_deck->events().push(PlaybackEvents::Stop());
    }
    sync->publishOtherSyncedDeckPlaying();
    m_machine->setStoppingPlayback(false);
}

void PlayCueControl::jumpToTrackStart()
{
    if (!m_deck || !m_deck->isAlive())
        return;
    const kiv::refptr<BeatGrid> grid = m_deck->currentBeatGrid();
    const double beat = grid ? grid->sampleToBeat(0.0) : 0.0;
    m_deck->prepareAudioAt(beat, PlayCueDeck::kJumpRequestCode);
    m_deck->events().push(JumpEvents::Jump(beat));
}

void PlayCueControl::jumpToCuePoint(bool stutter)
{
    const kiv::refptr<PlayCueSyncLink> sync = syncLink();
    if (!sync || !m_deck)
        return;
    const double beat = mainCueBeat();
    if (sync->syncState() == PlayCueSyncLink::kBeatOrBarSync && !sync->isAnyOtherSyncedDeckPlaying(m_deckIndex))
        sync->requestGroupPhase(beat);
    leaveSlicerPadView();
    if (stutter)
        m_deck->events().push(CueEvents::PlayStutter(beat));
    else
        m_deck->events().push(CueEvents::TriggerCue(beat));
}

void PlayCueControl::syncOnStart()
{
    const kiv::refptr<PlayCueSyncLink> sync = syncLink();
    if (!sync)
        return;
    const bool other = sync->isAnyOtherSyncedDeckPlaying(m_deckIndex);
    if (!other && sync->masterSource() != PlayCueSyncLink::kMasterSourceGlobal)
        return;
    if (!sync->isSynced())
        return;
    if (sync->shouldTakeMasterRole()) {
        sync->takeMasterRole();
    } else if (other) {
        sync->releaseMasterRoleAndElect();
        sync->switchToTempoSync();
    }
}

void PlayCueControl::stutterFromCuePointSynced()
{
    syncOnStart();
    jumpToCuePoint(true);
}

void PlayCueControl::returnToCuePoint()
{
    stopPlayback(true);
    jumpToCuePoint(false);
    if (m_deck)
        m_deck->events().push(CueEvents::ReleaseCue(0.0));
    // Refused: a transition is running. Kept so the refusal stays visible
    // in the machine's debug log, as on the unit.
    processEventOnStateMachine(Machine::CueDown{});
}

void PlayCueControl::playFromCuePoint()
{
    jumpToCuePoint(true);
    startPlayback(false);
    syncOnStart();
}

void PlayCueControl::stopAndReleaseQuickCue(double position)
{
    stopPlayback(true);
    if (m_deck)
        m_deck->events().push(CueEvents::ReleaseQuickCue(position));
}

void PlayCueControl::triggerQuickCue(double position)
{
    leaveSlicerPadView();
    if (m_deck)
        m_deck->events().push(CueEvents::TriggerQuickCue(position));
}

void PlayCueControl::releaseQuickCue(double position)
{
    if (m_deck)
        m_deck->events().push(CueEvents::ReleaseQuickCue(position));
}

void PlayCueControl::requestCue()
{
    if (m_deck)
        m_deck->events().push(CueEvents::RequestCue());
}

void PlayCueControl::setTransportEditable(bool editable)
{
    setEditable(m_playPause, editable);
    setEditable(m_playStutter, editable);
    setEditable(m_pause, editable);
    setEditable(m_sync, editable);
    setEditable(m_cueAction, editable);
}

void PlayCueControl::allLedsOff()
{
    writeTwoState(m_playPauseLed, false);
    writeTwoState(m_playStutterLed, false);
    writeTwoState(m_pauseLed, false);
    writeTwoState(m_syncLed, false);
    writeTwoState(m_cueLed, false);
}

void PlayCueControl::setPlayStutterLed(bool on)
{
    writeTwoState(m_playStutterLed, on);
}

void PlayCueControl::setPauseLed(bool on)
{
    writeTwoState(m_pauseLed, on);
}

void PlayCueControl::setPlayLeds(bool on)
{
    writeTwoState(m_playPauseLed, on);
    writeTwoState(m_playStutterLed, on);
}

void PlayCueControl::setCueLed(bool on)
{
    writeTwoState(m_cueLed, on);
}

void PlayCueControl::setCueLedFlashing(bool flashing)
{
    if (const auto t = m_cueLed->getTranslator<TwoStateTranslator>())
        t->setFlashing(flashing);
}

void PlayCueControl::claimMasterIfAlone()
{
    const kiv::refptr<PlayCueSyncLink> sync = syncLink();
    if (sync && sync->isSynced() && !sync->isAnyOtherSyncedDeckPlaying(m_deckIndex))
        sync->takeMasterRole();
}

bool PlayCueControl::startsAtCuePosition()
{
    return !m_scratchedSinceLoad.load() &&
           listText(m_defaultPlayBackPosition) == QLatin1String(kCuePositionPreferenceText);
}

bool PlayCueControl::isPlayingOrCueing()
{
    return m_machine && m_machine->isPlayingOrCueing();
}

bool PlayCueControl::loadAllowed()
{
    if (twoState(m_songLoading))
        return true;
    if (!twoState(m_loadButtonPressed))
        return false;
    if (listText(m_lockPlayingDeck) == QLatin1String(kLockOnText))
        return !isPlayingOrCueing();
    return true;
}

void PlayCueControl::retriggerQuickCue(double position)
{
    triggerQuickCue(position);
}

void PlayCueControl::releaseQuickCueFromSlicer(double position)
{
    leaveSlicerPadView();
    if (m_deck)
        m_deck->events().push(CueEvents::ReleaseQuickCue(position));
}

void PlayCueControl::leaveSlicerPadView()
{
    const auto view = m_padsView ? m_padsView->getTranslator<StringListTranslator>() : nullptr;
    if (!view)
        return;
    const QString shown = view->string();
    if ((shown == QLatin1String("SLICER") || shown == QLatin1String("FIXED")) && view->index() != 0)
        view->setIndex(0);
}

// ---------------------------------------------------------------------------
// Track data and the main cue

double PlayCueControl::mainCueBeat()
{
    if (!m_trackData)
        return 0.0;
    const kiv::refptr<BeatGrid> grid = m_trackData->beatGrid();
    if (!grid)
        return 0.0;
    const CueData* cues = m_trackData->cueData();
    return grid->sampleToBeat(cues ? cues->mainCuePosition : 0.0);
}

void PlayCueControl::reconnectTrackData(kiv::refptr<ITrackData> trackData)
{
    if (m_trackData) {
        disconnect(m_trackData.get(), nullptr, this, nullptr);
        if (CueData* cues = m_trackData->cueData())
            disconnect(cues, nullptr, this, nullptr);
    }
    m_trackData = std::move(trackData);
    if (!m_trackData)
        return;
    if (m_trackData->isAnalysed())
        onTrackDataDetectionFinished();
    else
        connect(m_trackData.get(), &ITrackData::detectionFinished, this,
                &PlayCueControl::onTrackDataDetectionFinished, Qt::UniqueConnection);
}

void PlayCueControl::onTrackDataDetectionFinished()
{
    if (!m_trackData || !m_trackData->beatGrid())
        return;
    if (CueData* cues = m_trackData->cueData()) {
        connect(cues, &CueData::mainCueChanged, this, &PlayCueControl::onCueDataChanged, Qt::UniqueConnection);
        connect(cues, &CueData::changedRemotely, this, [this] { onCueDataChanged(-1); });
    }
    resetCuePoint();
    if (m_deck)
        m_deck->events().push(BeatGridEvents::Analyzed());
    processEventOnStateMachine(Machine::AnalysisFinished{});
}

void PlayCueControl::onCueDataChanged(int deckIndex)
{
    if (!m_trackData)
        return;
    const CueData* cues = m_trackData->cueData();
    if (!cues)
        return;
    const double x = cues->mainCuePosition;
    if (deckIndex == m_deckIndex) {
        if (x != -1.0)
            setCuePoint(false, x);
        else
            resetCuePoint();
        return;
    }
    processEventOnStateMachine(Machine::NewCuePointFromOtherDeck{});
    setCuePositionProperty(x);
}

void PlayCueControl::setCuePoint(bool byUser, double frames)
{
    CueData* cues = m_trackData ? m_trackData->cueData() : nullptr;
    if (cues) {
        if (!fuzzyEqual(frames, cues->mainCuePosition)) {
            cues->mainCuePosition = frames;
            emit cues->mainCueChanged(m_deckIndex);
        }
        if (byUser)
            cues->mainCueSetByUser = true;
    }
    // Through the queue: the stretching stage takes the request in the
    // deck's idle pass. Handed to the deck's handlers from the main thread it
    // would run beside the audio thread's, and reach no idle-pass handler.
    if (m_deck && m_deck->isAlive()) {
        if (const kiv::refptr<BeatGrid> grid = m_deck->currentBeatGrid()) {
            TimeStretchingEvents::CreatePreBufferAt prebuffer;
            prebuffer.beatPosition = grid->sampleToBeat(frames);
            prebuffer.purpose = kCuePrebufferPurpose;
            m_deck->events().push(prebuffer);
        }
    }
    setCuePositionProperty(cues ? cues->mainCuePosition : 0.0);
}

void PlayCueControl::resetCuePoint()
{
    if (!m_trackData)
        return;
    const kiv::refptr<BeatGrid> grid = m_trackData->beatGrid();
    if (!grid)
        return;
    CueData* cues = m_trackData->cueData();
    if (!cues || (cues->mainCuePosition != -1.0 && cues->mainCueSetByUser)) {
        setCuePoint(false, cues ? cues->mainCuePosition : 0.0);
        return;
    }
    const double firstBeat = grid->beatToSample(0.0);
    setCuePoint(false, firstBeat);
    cues->autoMainCuePosition = firstBeat;
    cues->mainCueSetByUser = false;
}

void PlayCueControl::setCuePositionProperty(double frames)
{
    if (const auto t = m_cuePosition->getTranslator<DoubleTranslator>()) {
        if (t->value() != frames)
            t->setValue(frames);
    }
}

void PlayCueControl::onPlayedTimerTimeout()
{
    writeTwoState(m_trackWasPlayed, true);
}

// ---------------------------------------------------------------------------
// Deck events (idle thread)

void PlayCueControl::onUnload(const TrackDeckEvents::UnLoad&)
{
    m_playedTimer->stop();
    m_scratchedSinceLoad.store(false);
    m_hotCueActive.store(false);
}

void PlayCueControl::onLoad(const TrackDeckEvents::Load&)
{
    m_playedTimer->stop();
}

void PlayCueControl::onPlay(const PlaybackEvents::Play&)
{
    m_playedTimer->start();
    m_playing.store(true);
    m_deckAudible.store(true);
}

void PlayCueControl::playbackStopped()
{
    m_playedTimer->stop();
    m_playing.store(false);
    if (m_deck && m_deck->isAlive())
        m_deck->onPlaybackStopped();
    m_deckAudible.store(m_hotCueActive.load());
}

void PlayCueControl::onStop(const PlaybackEvents::Stop&)
{
    playbackStopped();
}

void PlayCueControl::onStopImmediately(const PlaybackEvents::StopImmediately&)
{
    playbackStopped();
}

void PlayCueControl::onHotCueStateChanged(const CueEvents::StateChanged& event)
{
    if (m_playing.load()) {
        m_hotCueActive.store(event.value);
    } else {
        const bool slip = m_deck && m_deck->isAlive() && m_deck->isSlipModeOn();
        // A paused deck that plays its hot cues on (the preference) keeps
        // its cue button for the cue point.
        if (!(twoState(m_pausedHotCueBehaviour) && !slip))
            m_hotCueActive.store(event.value);
    }
    m_deckAudible.store(m_playing.load() || m_hotCueActive.load());
}

void PlayCueControl::onRequestCue(const CueEvents::RequestCue& event)
{
    if (!m_deck || !m_deck->isAlive() || !m_trackData || !m_trackData->beatGrid() || !m_trackData->cueData())
        return;
    const kiv::refptr<BeatGrid> grid = m_deck->currentBeatGrid();
    if (!grid)
        return;
    setCuePoint(true, grid->beatToSample(event.position));
    if (!isPlayingOrCueing() && !m_scratchedSinceLoad.load())
        m_deck->events().push(CueEvents::TriggerCue(mainCueBeat()));
}

void PlayCueControl::onTriggerQuickCue(const CueEvents::TriggerQuickCue&)
{
    if (twoState(m_deckPlay))
        return;
    const bool slip = m_deck && m_deck->isAlive() && m_deck->isSlipModeOn();
    if (!slip && twoState(m_pausedHotCueBehaviour))
        writeTwoState(m_deckPlay, true);
}
