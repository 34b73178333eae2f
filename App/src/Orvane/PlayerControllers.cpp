#include "Orvane/PlayerControllers.h"

#include "Orvane/Configuration.h"

#include "Files/kivFile.h"
#include "Rovuve/Core/SimplePlayer.h"
#include "Rovuve/Core/ZonePlayerList.h"
#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/Translator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QFileInfo>

#include <cmath>
#include <new>

namespace
{
bool twoState(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    return t && t->state();
}

void setTwoState(const kiv::refptr<Property>& property, bool on)
{
    if (const auto t = property ? property->getTranslator<TwoStateTranslator>() : nullptr)
        t->toggle(on);
}

ExternalControllerTranslator* controllerTranslator(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator() : nullptr;
    return dynamic_cast<ExternalControllerTranslator*>(t.get());
}

float normalised(const kiv::refptr<Property>& property)
{
    ExternalControllerTranslator* t = controllerTranslator(property);
    return t ? t->value() : 0.0f;
}

void setEditable(const kiv::refptr<Property>& property, bool editable)
{
    if (const auto t = property ? property->getTranslator<TwoStateTranslator>() : nullptr)
        t->setEditable(editable);
}

// A network file this large is not streamed for a preview.
constexpr qint64 kLargestNetworkFileBytes = 250000000;

bool isNetworkPath(const QString& path)
{
    return path.startsWith(QLatin1String("net://")) || path.startsWith(QLatin1String("/net:/"));
}

State continuousValue(const char* format, float value, float minimum, float maximum, float grid)
{
    uint8_t* payload = nullptr;
    return State::makeContinuousValue(format, 0, &payload, value, value, minimum, maximum, grid);
}
} // namespace

PreviewController::PreviewController(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                                     kiv::refptr<SimplePlayer> player, std::shared_ptr<kivFileFactory> files)
    : StateNode(parent, name, map, 0)
    , m_player(std::move(player))
    , m_files(std::move(files))
{
    // QML and queued connections carry the reason by its type name.
    qRegisterMetaType<PreviewController::RejectReason>("PreviewController::RejectReason");
    StateMap* m = map.get();
    m_enabled = createProperty("Enabled", State::makeTwoStateWithValue(0, 1, "Off", "On", 0), Observe | Listed);
    createProperty("CurrentTime", State::makeTime(), 0);
    m_percentage = createProperty("PercentageComplete", continuousValue("%d", 0.0f, 0.0f, 1.0f, 0.00001f), 0);
    m_position = createProperty("Position", continuousValue("%d", 0.0f, 0.0f, 1.0f, 0.00001f), Observe);
    m_failedToLoad = createProperty("FailedToLoad", State::makeAction("", ""), 0);
    m_headphonePreview = m->getProperty("/Rovuve/Mixer/HeadphoneChannel/Preview");
    m_mixerUuid = m->getProperty("/Client/SolvarConnect/MixerUuid");
    m_previewSafety = Configuration::boolFromText(StateMap::getPropertyString(m, "/Configuration/PreviewSafety"));
    m_tb31 = Configuration::name(m) == QLatin1String("TB31");
    if (m_previewSafety) {
        m_previewDeck = m->getProperty("/Rovuve/Mixer/PreviewDeck");
        m_previewDeck->addObserver(this);
        const unsigned decks = Configuration::numberOfDecks(m);
        for (unsigned deck = 1; deck <= decks; ++deck) {
            const std::string path = "/Rovuve/Deck" + std::to_string(deck);
            for (auto [list, leaf] : {std::pair{&m_deckVolumes, "/ExternalMixerVolume"},
                                      std::pair{&m_deckPlayStates, "/PlayState"}, std::pair{&m_deckPfls, "/PFL"}}) {
                list->push_back(m->getProperty(path + leaf));
                list->back()->addObserver(this);
            }
        }
    }
    if (m_player)
        m_player->events()->addDeferredHandler<PlayerEvents::TrackEnded>(this, &PreviewController::onTrackEnded);
}

PreviewController::~PreviewController()
{
    if (m_player)
        m_player->events()->removeDeferredHandler<PlayerEvents::TrackEnded>(this, &PreviewController::onTrackEnded);
    for (auto* list : {&m_deckVolumes, &m_deckPlayStates, &m_deckPfls}) {
        for (const kiv::refptr<Property>& property : *list)
            property->removeObserver(this);
    }
    if (m_previewDeck)
        m_previewDeck->removeObserver(this);
}

void PreviewController::togglePlayPause()
{
    if (!m_player)
        return;
    m_playing = !m_playing;
    // The preview is heard on the headphones only while it plays.
    setTwoState(m_headphonePreview, m_playing);
    m_player->playPause();
    emit isPlayingChanged();
}

void PreviewController::stopPreview()
{
    if (m_playing)
        togglePlayPause();
    if (ExternalControllerTranslator* t = controllerTranslator(m_percentage))
        t->setValue(0.0f, 0, 0);
    // A stopped preview holds no track.
    if (m_player)
        m_player->unload();
}

PreviewController::RejectReason PreviewController::safetyCheck() const
{
    if (!m_previewSafety || m_previewDeckIndex < 0 || m_previewDeckIndex >= int(m_deckPlayStates.size()))
        return Accepted;
    const std::size_t deck = std::size_t(m_previewDeckIndex);
    const bool volumeTest = m_tb31 || !StateMap::getPropertyString(stateMap().get(), "/Client/SolvarConnect/MixerUuid")
                                          .toString()
                                          .isEmpty();
    const float volume = normalised(m_deckVolumes[deck]);
    const bool playing = twoState(m_deckPlayStates[deck]);
    if (m_tb31 && !twoState(m_deckPfls[deck]))
        return PFLDisabled;
    if (playing)
        return DeckProtected;
    if (volumeTest && volume > 0.1f)
        return OnAir;
    return Accepted;
}

void PreviewController::previewTrack(const QString& path)
{
    stopPreview();
    if (const RejectReason reason = safetyCheck(); reason != Accepted) {
        emit rejected(reason);
        m_currentPath.clear();
        return;
    }
    if (path.isEmpty() || path == m_currentPath) {
        m_currentPath.clear();
        return;
    }
    m_currentPath = path;
    emit currentPathChanged();
    // An oversized network file would stall the stream: it is not played,
    // and nothing else plays in its place.
    if (isNetworkPath(path) && QFileInfo(path).size() > kLargestNetworkFileBytes)
        return;
    std::unique_ptr<kivAudioFormatReader> reader;
    try {
        reader = createAudioFileReader(m_files ? m_files : std::make_shared<kivFileFactory>(), path);
    } catch (const std::bad_alloc&) {
        reader.reset();
    }
    if (!reader || !m_player) {
        if (const auto failed = m_failedToLoad->getTranslator<TwoStateTranslator>()) {
            failed->sendTrue();
            failed->sendFalse();
        }
        return;
    }
    m_player->load(std::move(reader));
    togglePlayPause();
}

void PreviewController::onTrackEnded(const PlayerEvents::TrackEnded&)
{
    stopPreview();
}

void PreviewController::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_enabled.get()) {
        if (m_playing)
            stopPreview();
    } else if (property == m_position.get()) {
        // The engine's player has no seek of its own yet: a preview plays
        // from its start.
    } else if (m_previewDeck && property == m_previewDeck.get()) {
        const auto deck = property->getTranslator<IntegerTranslator>();
        const int index = deck ? deck->getUnnormalizedInt() : 0;
        if (index >= 0)
            m_previewDeckIndex = index;
        else
            stopPreview();
    } else if (m_previewSafety && m_previewDeckIndex >= 0 && std::size_t(m_previewDeckIndex) < m_deckPlayStates.size()) {
        const std::size_t deck = std::size_t(m_previewDeckIndex);
        if (property == m_deckPlayStates[deck].get() || property == m_deckPfls[deck].get())
            stopPreview();
        else if (property == m_deckVolumes[deck].get() && normalised(m_deckVolumes[deck]) >= 0.1f)
            stopPreview();
    }
}

ZonePlayerController::ZonePlayerController(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                                           kiv::refptr<ZonePlayer> player, ZonePlayerList* list)
    : StateNode(parent, name, map, 0)
    , m_player(std::move(player))
    , m_list(list)
{
    m_active = createProperty("Active", State::makeTwoState("Off", "On", 0), Observe);
    m_previous = createProperty("PreviousTrack", State::makeDefaultAction(), Observe);
    m_next = createProperty("NextTrack", State::makeDefaultAction(), Observe);
    m_play = createProperty("Play", State::makeDefaultAction(), Observe);
    m_playState = createProperty("PlayState", State::makeTwoState("Paused", "Playing", 0), 0);
    m_crossfade = createProperty("ZoneCrossfadeTime", continuousValue("%.0f Sec", 0.25f, 0.0f, 12.0f, 1.0f),
                                 Observe | Listed);
    createProperty("TimeViewMode", State::makeTwoState("RemainingTime", "ElapsedTime", 0), Listed);
    createProperty("CurrentTime", State::makeTime(), Observe | Listed);
    createProperty("RemainingTime", State::makeTime(), Observe | Listed);
    createProperty("ZoneTrackLength", State::makeTime(), Observe | Listed);
    m_zoneActive = map->getProperty("/Rovuve/Mixer/Zone/Active");
    stateChanged(m_crossfade.get());
    setTransportEditable(false);
}

ZonePlayerController::~ZonePlayerController() = default;

void ZonePlayerController::setTransportEditable(bool editable)
{
    for (const kiv::refptr<Property>& property : {m_previous, m_next, m_play})
        setEditable(property, editable);
}

void ZonePlayerController::setTracks(const QStringList& tracks)
{
    m_tracks = tracks;
    m_startIndex = 0;
    emit tracksChanged();
    setTransportEditable(!tracks.isEmpty());
    startFrom(0);
}

void ZonePlayerController::startFrom(int index)
{
    if (!m_list)
        return;
    if (m_tracks.isEmpty() || !twoState(m_active)) {
        m_list->stop();
        m_index = -1;
        setTwoState(m_playState, false);
        emit currentIndexChanged();
        return;
    }
    // The engine's list plays from its first entry: the collection turned
    // round so the chosen track comes first, and the rest follow in order.
    m_startIndex = ((index % m_tracks.size()) + m_tracks.size()) % m_tracks.size();
    m_list->play(m_tracks.mid(m_startIndex) + m_tracks.mid(0, m_startIndex));
    m_index = m_startIndex;
    setTwoState(m_playState, true);
    emit currentIndexChanged();
}

void ZonePlayerController::idle()
{
    if (!m_list || m_index < 0 || m_tracks.isEmpty())
        return;
    const int listIndex = m_list->currentIndex();
    if (m_list->finished() || listIndex < 0) {
        m_index = -1;
        setTwoState(m_playState, false);
        emit currentIndexChanged();
        return;
    }
    const int index = (m_startIndex + listIndex) % m_tracks.size();
    if (index != m_index) {
        m_index = index;
        emit currentIndexChanged();
    }
}

void ZonePlayerController::stateChanged(Property* property)
{
    if (!property)
        return;
    const bool triggered = twoState(kiv::refptr<Property>(property));
    if (property == m_next.get() && triggered) {
        startFrom(m_index < 0 ? 0 : m_index + 1);
        setTwoState(m_next, false);
    } else if (property == m_previous.get() && triggered) {
        startFrom(m_index < 0 ? 0 : m_index - 1);
        setTwoState(m_previous, false);
    } else if (property == m_play.get() && triggered) {
        if (m_player && m_index >= 0) {
            m_player->playPause();
            setTwoState(m_playState, !twoState(m_playState));
        }
        setTwoState(m_play, false);
    } else if (property == m_active.get()) {
        const bool active = twoState(m_active);
        setTwoState(m_zoneActive, active);
        startFrom(active ? std::max(0, m_index) : 0);
    } else if (property == m_crossfade.get()) {
        const auto t = property->getTranslator<NormalizedFloatTranslator>();
        if (t && m_list)
            m_list->setCrossfadeSeconds(t->unnormalized());
    }
}
