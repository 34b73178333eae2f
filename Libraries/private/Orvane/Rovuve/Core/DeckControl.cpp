#include "Rovuve/Core/DeckControl.h"

#include "kivUtils/MonotonicClock.h"

#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/DeckGridTempoLink.h"
#include "Rovuve/Core/DeckScratchControls.h"
#include "Rovuve/Core/DeckTimeDisplaySource.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/Core/MixerChannelControl.h"
#include "Rovuve/Core/MixerControl.h"
#include "Rovuve/Core/OrvaneTimer.h"
#include "Rovuve/Core/SmallEngineControls.h"
#include "Rovuve/Loading/Deck.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/Loading/TrackDeckControl.h"
#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/Sync/SpeedSliderControl.h"
#include "Rovuve/Sync/GlobalSyncControl.h"
#include "Rovuve/Sync/NetworkSyncControlBase.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/Transport/PlayCueSyncLink.h"
#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kOnAirModePath = "/Client/Preferences/Profile/Application/OnAirMode";
constexpr const char* kRemoteStartStopPath = "/Client/Preferences/Profile/Application/RemoteStartStop";
constexpr const char* kLockPlayingDeckPath = "/Client/Preferences/Profile/Application/LockPlayingDeck";
constexpr const char* kAutoPflPath = "/Client/Preferences/EnableAutoPFLSelect";
constexpr const char* kTypeEntries[] = {"Track Deck", "Clip Deck", "BPC Deck"};
// The jog shows this grey when the deck is on air with its fader down.
const QColor kOffAirJogColor(215, 215, 215, 255);
constexpr float kFaderDownLevel = 0.1f;

State normalizedFloat(float value)
{
    uint8_t* payload = nullptr;
    return State::makeContinuousValue("%f", 0, &payload, value, value, 0.0f, 1.0f, 0.0f);
}

std::string deckNumber(int index)
{
    return std::to_string(index + 1);
}

bool isOn(Property* property)
{
    return ControlHelpers::twoState(property);
}

void trigger(Property* property)
{
    ControlHelpers::setTwoState(property, true);
}

QString textOf(Property* property)
{
    const auto t = property ? property->getTranslator<StringTranslator>() : nullptr;
    return t ? t->text() : QString();
}

bool isConfiguration(StateMap* map, const char* name)
{
    return EngineConfiguration::text(map, "Name") == QLatin1String(name);
}

} // namespace

// The play/cue machine's view of the deck's sync: the deck's sync control and
// the engine's, each reached through a weak link, so that a late call after
// the engine went does nothing.
class DeckPlayCueSyncLink : public PlayCueSyncLink, public kiv::refcounted
{
public:
    explicit DeckPlayCueSyncLink(DeckControl* deck) : m_deck(static_cast<SyncDeck*>(deck)) {}

    bool isSynced() override { return syncState() != kSyncOff; }
    int syncState() override
    {
        const kiv::refptr<DeckSyncControl> sync = deckSync();
        return sync ? sync->syncState() : kSyncOff;
    }
    void switchToTempoSync() override
    {
        if (const kiv::refptr<DeckSyncControl> sync = deckSync())
            sync->switchToTempoSync();
    }
    bool shouldTakeMasterRole() override
    {
        const kiv::refptr<TrackDeckSyncControl> sync = trackSync();
        return sync && sync->shouldTakeMasterRole();
    }
    void takeMasterRole() override
    {
        if (const kiv::refptr<DeckSyncControl> sync = deckSync())
            sync->takeMasterRole();
    }
    void releaseMasterRoleAndElect() override
    {
        if (const kiv::refptr<TrackDeckSyncControl> sync = trackSync())
            sync->releaseMasterRoleAndElect();
    }
    void requestGroupPhase(double) override
    {
        if (const kiv::refptr<DeckSyncControl> sync = deckSync())
            sync->requestPhaseResetToNextPlaybackPosition();
    }
    bool isAnyOtherSyncedDeckPlaying(int deckIndex) override
    {
        const kiv::refptr<SyncControl> sync = engineSync();
        return sync && sync->isAnyOtherSyncedDeckPlaying(deckIndex);
    }
    int masterSource() override
    {
        const kiv::refptr<SyncControl> sync = engineSync();
        return sync ? int(sync->masterSource()) : 0;
    }
    void publishOtherSyncedDeckPlaying() override
    {
        if (const kiv::refptr<SyncControl> sync = engineSync())
            sync->publishOtherSyncedDeckPlaying();
    }
    void updateNetworkSyncState() override {}
    void updateDeckSyncStates() override
    {
        if (const kiv::refptr<SyncControl> sync = engineSync())
            sync->updateDeckSyncStates();
    }

private:
    kiv::refptr<DeckSyncControl> deckSync()
    {
        const kiv::refptr<SyncDeck> deck = m_deck.lock<SyncDeck>();
        return deck ? deck->deckSyncControl() : nullptr;
    }
    kiv::refptr<TrackDeckSyncControl> trackSync()
    {
        return kiv::refptr<TrackDeckSyncControl>(dynamic_cast<TrackDeckSyncControl*>(deckSync().get()));
    }
    kiv::refptr<SyncControl> engineSync()
    {
        const kiv::refptr<DeckSyncControl> sync = deckSync();
        return sync ? sync->syncControl() : nullptr;
    }

    kiv::WeakLink m_deck;
};

DeckControl::DeckControl(MixerControl* mixerControl, StateNode* engineNode, int index, kiv::refptr<StateMap> map,
                         OrvaneTimer* timer)
    : RefcountedStateNode(engineNode, "Deck" + deckNumber(index), map)
    , m_index(index)
    , m_mixerControl(mixerControl)
    , m_engineTimer(timer)
{
    StateMap* m = map.get();
    m_speedSlider = kiv::makeRef<SpeedSliderControl>(this, map, index, this);

    m_sync = createProperty("Sync", State::makeAction("Off", "On"), 30);
    m_unSync = createProperty("UnSync", State::makeAction("No Action", "Trigger Action"), 14);
    m_syncMode = createProperty("SyncMode", State::fromQStringListWithIndex({"Off", "TempoSync", "BeatOrBarSync"}, 0, 0, 0),
                                31);
    createProperty("SyncLEDState", State::makeTwoState("Off", "On", 0), 18);
    m_deckIsMaster = createProperty("DeckIsMaster", State::makeTwoState("Off", "On", 0), 22);
    m_setDeckToSyncMaster = createProperty("SetDeckToSyncMaster", State::makeAction("No Action", "Trigger Action"), 14);
    QStringList fileTypes;
    if (const auto clientTypes = m->getProperty("/Client/SupportedFileTypes")->getTranslator<StringListTranslator>())
        fileTypes = clientTypes->entries();
    if (!EngineConfiguration::flag(m, "LockDeckType"))
        fileTypes << ".jdrumset" << ".drumset" << ".jclipset" << ".clipset";
    m_supportedFileTypes = createProperty("SupportedFileTypes", State::fromQStringList(fileTypes, 0), 0);
    m_deckFaderVolume = createProperty("DeckFaderVolume", normalizedFloat(1.0f), 24);
    m_externalMixerVolume = createProperty("ExternalMixerVolume", normalizedFloat(1.0f), 27);
    m_color = createProperty("Color", State::makeColor(QColor(Qt::white)), 19);
    m_jogColor = createProperty("JogColor", State::makeColor(QColor(Qt::white)), 18);
    for (const char* name : {"TF33", "TF34", "TF27", "TF28"}) {
        if (isConfiguration(m, name)) {
            kiv::refptr<RedirectProperty> redirect = getRedirectProperty(m, getPath() + "/CurrentColor");
            redirect->retarget(m_jogColor->path());
            m_currentColor = redirect;
        }
    }
    m_onAirMode = m->getProperty(kOnAirModePath);
    m_onAirMode->addObserver(this);

    m_trackDeckControl = kiv::makeRef<TrackDeckControl>(this, "Track", map);
    addChild(m_trackDeckControl.get());
    // Grid edits hand the speed slider the track's new tempo and sync the
    // deck's.
    if (DeckPerformanceControls* performance = m_trackDeckControl->performanceControls())
        performance->setTempoLink(makeDeckGridTempoLink(this, index));
    // An unloaded deck that was not synced plays at its own slider's speed.
    {
        const kiv::WeakLink self(static_cast<kiv::Irefcounted*>(static_cast<SyncDeck*>(this)));
        m_trackDeckControl->setSpeedSliderRefresh([self] {
            const kiv::refptr<SyncDeck> deck = self.lock<SyncDeck>();
            if (const kiv::refptr<SpeedSliderControl> slider = deck ? deck->speedSlider() : nullptr)
                slider->refreshSpeed();
        });
    }
    // The deck's beat handler keeps the engine timer's bar phase of the deck.
    if (OrvaneTimer* engineTimer = timer)
        m_trackDeckControl->setBarPhaseSink(
            [engineTimer](int deck, float phase) { engineTimer->setBarPhase(unsigned(deck), phase); });

    // Without key lock the deck's key rises and falls with its speed.
    m_trackDeckControl->setSpeedRatioSource([slider = kiv::WeakLink(m_speedSlider)] {
        const kiv::refptr<SpeedSliderControl> s = slider.lock<SpeedSliderControl>();
        return s ? s->speed() : 1.0;
    });

    m_scratchControl = kiv::makeRef<DeckScratchControl>(
        this, map, EngineConfiguration::flag(m, "Player") || EngineConfiguration::flag(m, "Console"),
        &m_trackDeckControl->trackDeck()->events());
    m_scratchControl->setInjection(kiv::refptr<TrackDeckControlInjection>(m_trackDeckControl.get()));
    m_trackDeckControl->trackDeck()->attachPositionProperties(*m);
    m_trackPosition = fetch(deckPath("/Track/TrackPosition"));
    m_timeSource = std::make_shared<DeckTimeDisplaySource>(*this);
    m_timeDisplay = kiv::makeRef<TimeDisplayControl>(m_trackDeckControl.get(), map, m_timeSource);
    m_playCueSyncLink = kiv::makeRef<DeckPlayCueSyncLink>(this);
    if (const kiv::refptr<PlayCueControl> playCue = m_trackDeckControl->playCue())
        playCue->setSyncLink(m_playCueSyncLink.get());

    m_currentDeck = m_trackDeckControl;
    m_currentDeck->setActive(true);
    if (MixerChannelControl* channel = mixerControl ? mixerControl->channelControl(unsigned(index)) : nullptr)
        channel->registerDsp(TrackDeckType, m_trackDeckControl->trackDeck());

    m_subMixControl = kiv::makeRef<DeckSubMixControl>(this, map, index);
    addChild(m_subMixControl.get());

    const bool lockType = EngineConfiguration::flag(m, "LockDeckType");
    m_type = createProperty("Type", State::fromQStringListWithIndex({kTypeEntries[0], kTypeEntries[1], kTypeEntries[2]},
                                                                    0, 0, 0),
                            lockType ? 31 : 29);
    if (lockType) {
        m_typeFilter = kiv::makeRef<SimpleFilter>(false);
        m_type->addFilter(m_typeFilter.get());
    }
    const std::string mixerChannel = "/Rovuve/Mixer/Channel" + deckNumber(index);
    m_dspType = m->getProperty(mixerChannel + "/DSPType");

    m_loadToDeck = createProperty("LoadToDeck", State::makeStringLiteralFlagged(""), Observe | ForceDefault);
    m_unload = createProperty("Unload", State::makeAction("Off", "On"), Observe);
    m_trackUnload = fetch(deckPath("/Track/Unload"));
    m_drumClear = fetch(deckPath("/BPC/ClearDeck"));
    m_clipClear = fetch(deckPath("/Sampler/ClearDeck"));
    m_trackName = fetch(deckPath("/Track/TrackName"));
    m_albumArt = createProperty("AlbumArt", State::makeStringFromBytes("", 0), 0);
    m_trackPlayPause = fetch(deckPath("/Track/PlayPause"));
    m_trackPlayState = fetch(deckPath("/Track/PlayPauseLEDState"));
    m_clipPlay = fetch(deckPath("/Sampler/GlobalPlay"));
    m_drumPlay = fetch(deckPath("/BPC/Play"));
    m_autoPflDeckIndex = fetch("/Rovuve/Mixer/AutoPFLDeckIndex");
    m_play = createProperty("Play", State::makeTwoState("Pause", "Play", 0), Observe | ForceDefault | FlagA);
    m_playState = createProperty("PlayState", State::makeTwoState("Pause", "Play", 0), ForceDefault | FlagB);
    m_remoteFilter = kiv::makeRef<SimpleFilter>(false);
    m_remoteStart = createProperty("RemoteStart", State::makeAction("", ""), Observe);
    m_remoteStop = createProperty("RemoteStop", State::makeAction("", ""), Observe);
    m_remoteStart->addFilter(m_remoteFilter.get());
    m_remoteStop->addFilter(m_remoteFilter.get());
    m_remoteStartStop = m->getProperty(kRemoteStartStopPath);
    m_remoteStartStop->addObserver(this);
    m_rejectedContentFlash = createProperty("RejectedContentFlash", State::makeAction("Off", "On"), 18);
    const std::string ledPath = deckPath("/Track/PlayPauseLEDState");
    m_playStatePath = createProperty("PlayStatePath", State::makeStringLiteralFlagged(ledPath.c_str()), 19);
    m_playStateSource = m_trackPlayState;
    m_playStateSource->addObserver(this);

    createProperty("PreparingDownload", State::makeTwoState("No", "Yes", 0), 0);
    createProperty("Downloading", State::makeTwoState("No", "Yes", 0), 0);
    createProperty("DownloadProgress", State::makeInteger(0, 0, 100), ForceDefault);
    createProperty("PlayAfterDownload", State::makeTwoState("No", "Yes", 0), 0);

    m_drumLoadAll = fetch(deckPath("/BPC/LoadAll"));
    m_clipLoadAll = fetch(deckPath("/Sampler/LoadAll"));
    m_beatNumber = createProperty("BeatNumber", State::makeInteger(-1, -1, 3), ForceDefault);
    m_onBeatWithOtherDecks = createProperty("OnBeatWithOtherDecks", State::makeTwoState("No", "Yes", 0), ForceDefault);

    if (EngineConfiguration::flag(m, "ChannelVolumeControl")) {
        m_channelVolume = m->getProperty(mixerChannel + "/Volume/Level");
        m_channelPostCrossfade = m->getProperty(mixerChannel + "/Crossfader/PostCrossfadeLevel");
        m_channelVolume->addObserver(this);
        m_channelPostCrossfade->addObserver(this);
    }
    if (isConfiguration(m, "TB31"))
        m_pfl = createProperty("PFL", State::makeTwoState("Off", "On", 0), Observe | ForceDefault);
    m_mixerUuid = m->getProperty("/Client/SolvarConnect/MixerUuid");
}

DeckControl::~DeckControl()
{
    for (Property* observed : {m_onAirMode.get(), m_remoteStartStop.get(), m_playStateSource.get(),
                               m_channelVolume.get(), m_channelPostCrossfade.get()}) {
        if (observed)
            observed->removeObserver(this);
    }
    if (m_remoteStart)
        m_remoteStart->removeFilter(m_remoteFilter.get());
    if (m_remoteStop)
        m_remoteStop->removeFilter(m_remoteFilter.get());
    if (m_type && m_typeFilter)
        m_type->removeFilter(m_typeFilter.get());
    m_timeDisplay.reset();
    m_timeSource.reset();
    m_currentDeck.reset();
    m_subMixControl.reset();
    if (m_scratchControl)
        m_scratchControl->detachFromDeck();
    m_scratchControl.reset();
    m_trackDeckControl.reset();
    m_speedSlider.reset();
    m_playCueSyncLink.reset();
}

std::string DeckControl::deckPath(const char* rest) const
{
    return "/Rovuve/Deck" + deckNumber(m_index) + rest;
}

kiv::refptr<Property> DeckControl::fetch(const std::string& path) const
{
    return stateMap()->getProperty(path);
}

kiv::refptr<Property> DeckControl::deckProperty(const char* name) const
{
    return stateMap()->getProperty(deckPath("/") + name);
}

void DeckControl::attachSyncControl(SyncControl* syncControl)
{
    m_syncControl = kiv::WeakLink(static_cast<kiv::Irefcounted*>(syncControl));
}

int DeckControl::typeForPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return TrackDeckType;
    for (const char* drum : {".jdrumset", ".drumset"}) {
        if (QString::fromLatin1(drum).endsWith(suffix))
            return DrumDeckType;
    }
    for (const char* clip : {".jclipset", ".clipset"}) {
        if (QString::fromLatin1(clip).endsWith(suffix))
            return SamplerDeckType;
    }
    return TrackDeckType;
}

void DeckControl::setDeckType(int type)
{
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        kiv::refptr<DeckControl> self(this);
        m_engineTimer->postTask([self, type] { self->applyDeckType(type); });
        return;
    }
    applyDeckType(type);
}

void DeckControl::applyDeckType(int type)
{
    // A drum deck has no buses of its own: the redirects stay where they are.
    if (type == TrackDeckType)
        m_subMixControl->pointAt(DeckSubMixControl::TrackDeck);
    else if (type == SamplerDeckType)
        m_subMixControl->pointAt(DeckSubMixControl::SamplerDeck);
    if (type == m_deckType)
        return;
    ControlHelpers::setInteger(m_dspType.get(), type);
    const kiv::refptr<Deck> previous = m_currentDeck;
    m_deckType = type;
    switch (type) {
    case TrackDeckType:
        m_currentDeck = m_trackDeckControl;
        ControlHelpers::setTwoState(m_play.get(), false);
        ControlHelpers::setText(m_playStatePath.get(), QString::fromStdString(m_trackPlayState->path()));
        break;
    case SamplerDeckType:
    case DrumDeckType:
        // No clip or drum deck on this product: the track deck stays the
        // player, so requests still reach something that exists.
        ControlHelpers::setText(m_playStatePath.get(),
                                QString::fromStdString(deckPath(type == SamplerDeckType ? "/Sampler/GlobalPlayState"
                                                                                        : "/BPC/PlayState")));
        break;
    default:
        ControlHelpers::setText(m_playStatePath.get(), QString());
        break;
    }
    if (previous != m_currentDeck) {
        if (previous)
            previous->setActive(false);
        m_currentDeck->setActive(true);
    }
    if (const kiv::refptr<SyncControl> sync = lockSyncControl(m_syncControl))
        sync->updateDeckSyncStates();
}

void DeckControl::translatorChanged(Property* property, kiv::refptr<Translator>)
{
    // A property of another node that gets its translator after the deck
    // observed it brings its first value this way.
    stateChanged(property);
}

void DeckControl::stateChanged(Property* property)
{
    if (property == m_type.get()) {
        setDeckType(ControlHelpers::listIndex(property));
    } else if (property == m_playStatePath.get()) {
        followPlayStatePath();
    } else if (property == m_playStateSource.get()) {
        const bool on = isOn(property);
        if (m_playState && isOn(m_play.get()) != on) {
            m_mirrorEcho = true;
            ControlHelpers::setTwoState(m_play.get(), on);
            m_mirrorEcho = false;
        }
        ControlHelpers::setTwoState(m_playState.get(), on);
    } else if (property == m_loadToDeck.get()) {
        onLoadRequest();
    } else if (property == m_unload.get()) {
        if (!isOn(property))
            return;
        if (m_deckType == TrackDeckType)
            trigger(m_trackUnload.get());
        else if (m_deckType == DrumDeckType)
            trigger(m_drumClear.get());
        else if (m_deckType == SamplerDeckType)
            trigger(m_clipClear.get());
        ControlHelpers::setTwoState(m_unload.get(), false);
    } else if (property == m_play.get()) {
        if (!m_playEcho)
            onPlayChanged();
    } else if (property == m_remoteStart.get()) {
        if (!isOn(property))
            return;
        if (!isOn(m_playState.get()))
            ControlHelpers::setTwoState(m_play.get(), true);
        ControlHelpers::setTwoState(m_remoteStart.get(), false);
    } else if (property == m_remoteStop.get()) {
        if (!isOn(property))
            return;
        if (isOn(m_playState.get()))
            ControlHelpers::setTwoState(m_play.get(), false);
        ControlHelpers::setTwoState(m_remoteStop.get(), false);
    } else if (property == m_remoteStartStop.get()) {
        m_remoteFilter->setAccept(isOn(property));
    } else if (property == m_color.get() || property == m_onAirMode.get()) {
        updateJogColor();
    } else if (property == m_externalMixerVolume.get()) {
        updateJogColor();
        updatePreviewDeck();
    } else if (m_channelVolume && property == m_channelVolume.get()) {
        if (const auto t = m_deckFaderVolume->getTranslator<NormalizedFloatTranslator>())
            t->setValue(ControlHelpers::normalized(property));
    } else if (m_channelPostCrossfade && property == m_channelPostCrossfade.get()) {
        if (const auto t = m_externalMixerVolume->getTranslator<NormalizedFloatTranslator>())
            t->setValue(ControlHelpers::normalized(property));
    } else if (property == m_mixerUuid.get()) {
        if (textOf(property).isEmpty()) {
            if (const auto t = m_externalMixerVolume->getTranslator<NormalizedFloatTranslator>())
                t->setValue(1.0f);
        }
    } else if ((m_pfl && property == m_pfl.get()) || property == m_playState.get()) {
        updatePreviewDeck();
    }
}

void DeckControl::followPlayStatePath()
{
    if (m_playStateSource)
        m_playStateSource->removeObserver(this);
    const QString path = textOf(m_playStatePath.get());
    m_playStateSource = path.isEmpty() ? nullptr : fetch(path.toStdString());
    if (m_playStateSource)
        m_playStateSource->addObserver(this);
}

void DeckControl::onLoadRequest()
{
    const QString path = textOf(m_loadToDeck.get());
    if (isOn(m_playState.get()) && StateMap::getPropertyString(stateMap().get(), kLockPlayingDeckPath).toString()
                                       == QLatin1String("On"))
        return;
    if (path.isEmpty())
        return;
    if (!EngineConfiguration::flag(stateMap().get(), "LockDeckType")) {
        const int wanted = typeForPath(path);
        if (ControlHelpers::listIndex(m_type.get()) != wanted)
            ControlHelpers::setListIndex(m_type.get(), wanted);
    }
    switch (m_deckType) {
    case DrumDeckType:
        ControlHelpers::setText(m_drumLoadAll.get(), path);
        break;
    case SamplerDeckType:
        ControlHelpers::setText(m_clipLoadAll.get(), path);
        break;
    default:
        ControlHelpers::setInteger(fetch(deckPath("/Track/TrackLoadSource")).get(), 1);
        if (const auto name = m_trackName->getTranslator<StringTranslator>())
            name->setString(path);
        if (isOn(fetch(kAutoPflPath).get()))
            ControlHelpers::setInteger(m_autoPflDeckIndex.get(), m_index);
        break;
    }
}

void DeckControl::onPlayChanged()
{
    const bool play = isOn(m_play.get());
    if (isOn(fetch(deckPath("/Downloading")).get()) || isOn(fetch(deckPath("/PreparingDownload")).get())) {
        const kiv::refptr<Property> after = fetch(deckPath("/PlayAfterDownload"));
        ControlHelpers::setTwoState(after.get(), !isOn(after.get()));
        m_playEcho = true;
        ControlHelpers::setTwoState(m_play.get(), !play);
        m_playEcho = false;
        return;
    }
    applyPlayRequest(m_deckType, play);
    const kiv::refptr<Property> state =
        textOf(m_playStatePath.get()).isEmpty() ? nullptr : fetch(textOf(m_playStatePath.get()).toStdString());
    const auto twoState = state ? state->getTranslator<TwoStateTranslator>() : nullptr;
    if (twoState && twoState->state() != isOn(m_play.get())) {
        m_playEcho = true;
        applyPlayRequest(m_deckType, twoState->state());
        m_playEcho = false;
    }
}

void DeckControl::applyPlayRequest(int type, bool play)
{
    if (m_mirrorEcho)
        return;
    if (type == SamplerDeckType || type == DrumDeckType) {
        Property* target = type == SamplerDeckType ? m_clipPlay.get() : m_drumPlay.get();
        if (isOn(m_playState.get()) != play)
            trigger(target);
        return;
    }
    if (isOn(m_trackPlayState.get()) != play) {
        ControlHelpers::setTwoState(m_trackPlayPause.get(), true);
        ControlHelpers::setTwoState(m_trackPlayPause.get(), false);
    }
}

void DeckControl::updateJogColor()
{
    const auto color = m_color->getTranslator<ColorTranslator>();
    QColor jog = color ? color->color() : QColor(Qt::white);
    if (isOn(m_onAirMode.get()) && ControlHelpers::normalized(m_externalMixerVolume.get(), 1.0f) < kFaderDownLevel)
        jog = kOffAirJogColor;
    if (const auto target = m_jogColor->getTranslator<ColorTranslator>())
        target->setColor(jog);
}

void DeckControl::updatePreviewDeck()
{
    if (!m_pfl || !m_mixerControl)
        return;
    const float x = ControlHelpers::normalized(m_externalMixerVolume.get(), 1.0f);
    if (x < kFaderDownLevel && isOn(m_pfl.get()) && !isOn(m_playState.get()))
        m_mixerControl->addPreviewDeckCandidate(m_index);
    else {
        std::vector<int>& candidates = m_mixerControl->previewDeckCandidates();
        candidates.erase(std::remove(candidates.begin(), candidates.end(), m_index), candidates.end());
        if (!candidates.empty())
            m_mixerControl->addPreviewDeckCandidate(candidates.front());
        else
            ControlHelpers::setInteger(fetch("/Rovuve/Mixer/PreviewDeck").get(), -1);
    }
}

bool DeckControl::isPlaying()
{
    if (m_deckType != TrackDeckType)
        return isOn(m_playState.get());
    return isOn(m_trackPlayState.get()) || (m_currentDeck && (m_currentDeck->isPlaying() || m_currentDeck->isHeld()));
}

bool DeckControl::isTrackLoaded()
{
    const kiv::refptr<TrackDeck> deck = trackDeck();
    // The deck's own track pointer belongs to the audio thread.
    return deck && deck->hasTrack();
}

bool DeckControl::isReadyForSync()
{
    return m_trackDeckControl && m_trackDeckControl->isReadyForSync();
}

bool DeckControl::isTrackSyncable()
{
    const kiv::refptr<TrackDeck> deck = trackDeck();
    return isTrackLoaded() && deck->tempo() > 0.0;
}

void DeckControl::updateAudibleTime()
{
    if (!isPlaying()) {
        m_audibleSince = -1.0;
        return;
    }
    if (m_audibleSince < 0.0)
        m_audibleSince = monotonicRawSeconds();
}

float DeckControl::audibleSeconds()
{
    return m_audibleSince < 0.0 ? 0.0f : float(monotonicRawSeconds() - m_audibleSince);
}

int DeckControl::keyCode(int& mode, double& ratio)
{
    if (m_deckType != TrackDeckType || !m_trackDeckControl || !isTrackLoaded())
        return SyncDeck::keyCode(mode, ratio);
    return m_trackDeckControl->keyCode(mode, ratio);
}

double DeckControl::currentBeatPosition()
{
    const kiv::refptr<TrackDeck> deck = trackDeck();
    return deck ? deck->positionInfo().stackPosition : 0.0;
}

kiv::refptr<TrackDeck> DeckControl::trackDeck()
{
    return m_trackDeckControl ? m_trackDeckControl->trackDeck() : nullptr;
}

kiv::refptr<DeckSyncControl> DeckControl::deckSyncControl()
{
    const kiv::refptr<SyncControl> sync = lockSyncControl(m_syncControl);
    return sync ? sync->deckSyncControl(m_index) : nullptr;
}

void DeckControl::applyTempo(double bpm)
{
    if (m_currentDeck && m_currentDeck != m_trackDeckControl) {
        m_currentDeck->setTempo(bpm);
        return;
    }
    // The track deck plays at the slider's tempo over the track's own: the
    // ratio of the two is the playback speed.
    const kiv::refptr<TrackDeck> deck = trackDeck();
    const double original = m_speedSlider ? m_speedSlider->baseTempo() : 0.0;
    if (!deck || !(original > 0.0) || !std::isfinite(bpm))
        return;
    BeatGridEvents::OriginalTempoChanged originalTempo;
    originalTempo.originalTempo = original;
    deck->events().push(originalTempo);
    PlaybackEvents::PlaybackTempoChange tempo;
    tempo.tempo = bpm;
    tempo.originalTempo = original;
    deck->events().push(tempo);
}

DeckBeatInfo DeckControl::beatInfo()
{
    return m_currentDeck ? m_currentDeck->beatInfo() : DeckBeatInfo{};
}

void DeckControl::updateTimeDisplay()
{
    // The slicer's request for fixed mode waits for the periodic update.
    if (m_trackDeckControl)
        m_trackDeckControl->updateLoopControls();
    if (!m_timeDisplay)
        return;
    if (!isTrackLoaded()) {
        // An unloaded deck must not go on showing the former track's times.
        if (m_timeDisplayShowsTrack) {
            m_timeDisplay->reset();
            m_timeDisplayShowsTrack = false;
        }
        return;
    }
    m_timeDisplayShowsTrack = true;
    m_timeDisplay->setBeatPosition(m_timeSource->playPositionBeat());
    m_timeDisplay->update();
}

void DeckControl::publishPlayPosition()
{
    // The deck records its position in frames at this rate.
    constexpr double kRecordRate = 44100.0;
    const kiv::refptr<TrackDeck> deck = trackDeck();
    if (!deck || !isTrackLoaded())
        return;
    const double ms = deck->positionInfo().recordedFrame / kRecordRate * 1000.0;
    if (std::isfinite(ms))
        ControlHelpers::setInteger(m_trackPosition.get(), int(std::clamp(ms, -2.0e9, 2.0e9)));
}
