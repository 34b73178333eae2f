// The deck control's side of a track load: the request, the two results of
// the load thread, the metadata, the failure paths and the unload.
#include "Rovuve/Loading/TrackDeckControl.h"

#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/Loading/TrackDeckControlValues.h"
#include "Rovuve/Transport/AutoLoopControl.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QStorageInfo>
#include <QThread>

using namespace TrackDeckControlValues;
using Worker = TrackDeckControlLoadWorker;

namespace {
Q_LOGGING_CATEGORY(deckLog, "kiv.orvane.engine.trackdeck")
Q_LOGGING_CATEGORY(engineLog, "kiv.orvane.engine")
// "CurrentKeyCents" of a deck without a key: the middle of its range.
constexpr float kCentredCents = 0.5f;

const char* errorName(Worker::PreparationError error)
{
    const char* key = QMetaEnum::fromType<Worker::PreparationError>().valueToKey(error);
    return key ? key : "?";
}
} // namespace

void TrackDeckControl::loadTrack(Property* trackName)
{
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread()) {
        const kiv::refptr<Property> held(trackName);
        QMetaObject::invokeMethod(this, [this, held] { loadTrack(held.get()); }, Qt::QueuedConnection);
        return;
    }
    if (m_restoringTrackName)
        return;
    const QString path = textOf(trackName);
    if (path.isEmpty())
        return;
    qCInfo(deckLog).noquote() << "[ Deck" << m_deckIndex + 1 << "] Track loading: " + path;

    m_readerTimer.start();
    setTwoState(property("SongLoading"), true);
    setTwoState(stateMap()->getProperty("/Qml/ShowLoadToDeckMenu"), false);

    auto info = kiv::makeRef<ReaderPreparationInfo>();
    info->path = path;
    info->force = true;
    info->requestId = ++m_lastRequestId;
    m_currentRequestId = info->requestId;
    m_loadWorker->clearAbort();
    emit m_loadWorker->notifyReaderCreation(info);

    const int slash = path.lastIndexOf(QLatin1Char('/'));
    setText(property("FileName"), slash < 0 ? path : path.mid(slash + 1));

    const kiv::refptr<Property> networkId = stateMap()->getProperty("/Network/NetworkId");
    const auto id = propertyTranslator<StringTranslator>(networkId);
    if (Worker::isNetworkPath(path) || !id) {
        setText(property("TrackNetworkPath"), path);
    } else {
        const QString root = QStorageInfo(path).rootPath();
        const QString name = id->text();
        const QString unit = name.size() >= 2 ? name.mid(1, name.size() - 2) : QString();
        const QString device = QStringLiteral("(Unknown)");
        const QString rest = root.size() > 1 && path.startsWith(root) ? path.mid(root.size()) : path;
        setText(property("TrackNetworkPath"),
                QStringLiteral("net://") + unit + QLatin1Char('/') + device +
                    (rest.startsWith(QLatin1Char('/')) ? rest : QLatin1Char('/') + rest));
    }
}

bool TrackDeckControl::isSupportedSuffix(const QString& path)
{
    const QString pattern = QStringLiteral(".") + QFileInfo(path).suffix();
    if (!m_supportedFileTypes.isEmpty())
        return m_supportedFileTypes.contains(pattern, Qt::CaseInsensitive);
    // Before the client has published its list, the decoders' own list
    // decides.
    for (const std::string& extension : supportedAudioFileExtensions()) {
        const QString known = QString::fromStdString(extension);
        const QString dotted = known.startsWith(QLatin1Char('.')) ? known : QLatin1Char('.') + known;
        if (dotted.compare(pattern, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TrackDeckControl::onFinishedReaderCreation(kiv::refptr<ReaderPreparationInfo> info)
{
    if (!info)
        return;
    if (info->requestId != m_currentRequestId) {
        qCInfo(deckLog) << "[ Deck" << m_deckIndex + 1 << "] dropping the reader result of an earlier load"
                        << info->path;
        return;
    }
    if (info->status == Worker::Failed) {
        handleFailedPreparation(info->error);
        return;
    }
    if (info->status != Worker::Succeeded)
        return;
    m_readerTimer.stop();

    // A result the deck cannot use fails with a code of its own, so the
    // user interface never shows the code of an earlier failure.
    if (!info->trackData || !info->trackData->audioReader()) {
        qCWarning(deckLog).noquote() << "Failed to create a reader in the reader for " + info->path +
                                            " in the reader creation thread.";
        handleFailedPreparation(Worker::FAILED_TO_CREATE_READER);
        return;
    }
    if (!isSupportedSuffix(info->path)) {
        handleFailedPreparation(Worker::FAILED_TO_CREATE_READER);
        return;
    }
    if (twoState(stateMap()->getProperty("/Configuration/HideBrowserOnTrackLoad").get()))
        setTwoState(stateMap()->getProperty("/GUI/ShowBrowseView"), false);

    if (!m_loadedTrackPath.isEmpty()) {
        // The previous track goes now; "SongLoading" and "TrackName" stay, as
        // the unload sees the track it is making room for.
        m_trackDataToUnload = m_trackData;
        unloadTrack();
    }
    m_trackData = info->trackData;
    // The reader that proved the file decodes becomes the deck's own.
    m_validatedReader = std::move(info->reader);
    setText(property("Source"), m_trackData->source());
    onTrackDataLoaded(info->path, m_trackData);
    // Every loaded track starts in forward play.
    if (twoState(property("Direction").get()))
        setTwoState(property("Direction"), false);
}

void TrackDeckControl::onTrackDataLoaded(QString path, kiv::refptr<ITrackData> trackData)
{
    if (m_trackData && m_trackData != trackData)
        disconnect(m_trackData.get(), nullptr, this, nullptr);
    m_trackData = std::move(trackData);
    m_trackDataComplete = false;
    if (!m_trackData) {
        qCWarning(engineLog) << "_pTrackName was cleared before TrackData got received.";
        return;
    }
    const QString requested = textOf(property("TrackName").get());
    if (!requested.isEmpty() && requested != path) {
        qCWarning(engineLog) << "TrackDeckControl::onTrackDataLoaded" << m_deckIndex << "unexpected path"
                             << requested << path;
        return;
    }
    resetTuneToDefault();
    m_played = false;
    m_trackData->setInUse(true);
    ITrackData* data = m_trackData.get();
    connect(data, &ITrackData::detectionStopped, this, &TrackDeckControl::onTrackDataDetectionStopped,
            Qt::UniqueConnection);
    connect(data, &ITrackData::detectionFinished, this, &TrackDeckControl::onTrackDataDetectionFinished,
            Qt::UniqueConnection);
    connect(data, &ITrackData::detectionError, this, &TrackDeckControl::onTrackDataDetectionError,
            Qt::UniqueConnection);
    connect(data, &ITrackData::trackChanged, this, &TrackDeckControl::onTrackDataChanged, Qt::UniqueConnection);
    onTrackDataChanged();
    m_lastDisplayedRatio = -99.0;

    auto load = kiv::makeRef<TrackDeckLoadInfo>();
    load->trackData = m_trackData;
    load->reader = std::move(m_validatedReader);
    load->requestId = m_currentRequestId;
    m_loadWorker->clearAbort();
    emit m_loadWorker->notifyLoadTrackToTrackDeck(load);
}

void TrackDeckControl::onTrackDataChanged()
{
    if (!m_trackData)
        return;
    ITrackData& data = *m_trackData;
    setText(property("FileName"), QFileInfo(data.path()).fileName());
    setText(property("ArtistName"), data.artist());
    setText(property("SongName"), data.title());
    setText(property("Genre"), data.genre());
    setText(property("GlowmarkGuid"), data.glowmarkGuid());
    const double bpm = data.metaDataBpm();
    setText(property("MetaDataBPM"), bpm < 0.0 ? QString() : QString::number(bpm, 'f', 1));
    if (!data.hasAlbumArt())
        setText(property("AlbumArtPath"), QStringLiteral("qrc:/AlbumArtPlaceholder.png"));
    writeOriginalKey(data.keyText());
    writeSetOriginalKey(data.keyText());
    setInteger(property("Rating"), data.rating());
    m_keyRefreshPending = true;
    m_lengthInSamples32 = static_cast<uint32_t>(data.lengthInSamples());
    m_fileBytes32 = static_cast<uint32_t>(data.fileBytes());
    m_cachedSampleRate = data.sampleRate();
}

void TrackDeckControl::onFinishedLoadTrackToTrackDeck(kiv::refptr<TrackDeckLoadInfo> info)
{
    if (!info || info->requestId != m_currentRequestId) {
        qCInfo(deckLog) << "[ Deck" << m_deckIndex + 1 << "] dropping the installation result of an earlier load";
        return;
    }
    m_currentRequestId = 0;
    if (info->status == Worker::Failed || !info->trackData) {
        m_loadWorker->abortLoads();
        m_readerTimer.stop();
        m_trackDataComplete = false;
        if (m_performance)
            m_performance->unbindTrack();
        if (m_trackData) {
            disconnect(m_trackData.get(), nullptr, this, nullptr);
            m_trackData->setInUse(false);
            m_trackData.reset();
        }
        clearMetadata();
        setTwoState(property("SongLoading"), false);
        setTwoState(property("SongLoadingComplete"), false);
        fire(property("SongLoadingFailed"));
        m_playCueControl->processEventOnStateMachine(PlayCueControl::Machine::UnloadTrack{});
        setInteger(property("ShowFileLoadError"), kInstallationFailedCode);
        return;
    }

    const kiv::refptr<ITrackData> trackData = info->trackData;
    int keyMode = 0;
    TimeStretchingEvents::KeyInfoChanged keyInfo;
    keyInfo.keyIndex = trackData->key();
    keyInfo.keyOption = trackData->analysedKeyCode(keyMode);
    m_trackDeck->events().push(keyInfo);

    // A track without analysis is sent to the analyzer now.
    const bool analysing = requestAnalysis(trackData) || trackData->isAnalysing();
    if (analysing) {
        if (static_cast<int>(trackData->metaDataBpm()) != -1)
            setTwoState(property("SongImportedBPM"), true);
    } else {
        setSongAnalyzed(trackData->isAnalysed());
    }
    if (trackData->key() != -1)
        setTwoState(property("SongImportedKey"), true);

    m_trackDataComplete = true;
    m_loadedTrackPath = trackData->path();
    fire(property("TrackData"));
    setTwoState(property("TrackData"), false);
    setInteger(property("TrackBytes"), static_cast<int>(m_fileBytes32 & 0x7fffffffu));
    setInteger(property("TrackLength"), static_cast<int>(m_lengthInSamples32 & 0x7fffffffu));
    setText(property("TrackLengthFormatted"), formatDuration(trackData->length()));
    setDouble(property("SampleRate"), m_cachedSampleRate);
    const double bpm = trackData->metaDataBpm();
    setText(property("MetaDataBPM"), bpm < 0.0 ? QString() : QString::number(bpm, 'f', 1));

    // Two decks that play one track follow each other's edits.
    linkWithDecksHolding(trackData);
    setKeyLock(m_keyLockEnabled);
    setTwoState(property("SongLoaded"), true);
    fire(property("SongLoadingComplete"));
    setTwoState(property("SongLoadingFailed"), false);
    setTwoState(property("SongLoading"), false);

    // The transport learns of the track whatever other deck controls exist.
    handOverToTransport(trackData);
    // The track's audio is in the deck's queue: loop edits land on it.
    loopControlsTrackLoaded(trackData);
    m_trackDeck->events().push(TrackDeckEvents::LoadingProcessed{});
}

void TrackDeckControl::handOverToTransport(const kiv::refptr<ITrackData>& trackData)
{
    PlayCueControl& transport = *m_playCueControl;
    transport.reconnectTrackData(trackData);
    if (m_performance)
        m_performance->bindTrack(trackData);
    transport.setTrackBounds(0, static_cast<uint64_t>(std::max<int64_t>(trackData->lengthInSamples(), 0)));
    transport.resetCuePoint();
    transport.processEventOnStateMachine(PlayCueControl::Machine::LoadTrack{});
    qCInfo(deckLog).noquote() << "[ Deck" << m_deckIndex + 1 << "] Done loading:" << trackData->path();
    if (transport.trackData() == trackData && trackData->isAnalysed())
        transport.onTrackDataDetectionFinished();
}

void TrackDeckControl::setSongAnalyzed(bool analyzed)
{
    setTwoState(property("SongAnalyzed"), analyzed);
    if (m_loopControl)
        m_loopControl->autoLoops()->setTrackAnalysed(analyzed);
}

void TrackDeckControl::clearMetadata()
{
    for (const char* name : {"Source", "ArtistName", "SongName", "FileName", "Genre", "AlbumArtPath", "GlowmarkGuid",
                             "CurrentKey", "PrevKey", "NextKey", "MetaDataBPM"})
        setText(property(name), QString());
    writeOriginalKey(QString());
    writeSetOriginalKey(QString());
    setInteger(property("KeyOffset"), 0);
    setInteger(property("Rating"), 0);
}

void TrackDeckControl::handleFailedPreparation(Worker::PreparationError error)
{
    // No failure may read as success.
    if (error == Worker::SUCCESS)
        error = Worker::FAILED_TO_CREATE_READER;
    qCWarning(deckLog) << "void TrackDeckControl::handleFailedPreparation(TrackDeckControlLoadWorker::PreparationError)"
                       << "preparation failed";
    abortLoading();
    qCWarning(deckLog) << "Loading error code: " << errorName(error);
    setInteger(property("ShowFileLoadError"), error);
}

void TrackDeckControl::abortLoading()
{
    m_loadWorker->abortLoads();
    m_currentRequestId = 0;
    m_readerTimer.stop();
    fire(m_rejectedContentFlash);
    setTwoState(property("SongLoading"), false);
    setTwoState(property("SongLoadingComplete"), false);
    fire(property("SongLoadingFailed"));
    // The deck keeps showing (and playing) the track it had.
    m_restoringTrackName = true;
    setText(property("TrackName"), m_loadedTrackPath);
    m_restoringTrackName = false;
}

void TrackDeckControl::onReaderTimeout()
{
    qCWarning(engineLog) << "Could not get reader in appropriate time. Aborting loading!";
    handleFailedPreparation(Worker::READER_CREATION_TIMEOUT);
}

void TrackDeckControl::unloadTrack()
{
    // Properties and the decoder belong to the control's thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { unloadTrack(); }, Qt::QueuedConnection);
        return;
    }
    const bool makingRoom = static_cast<bool>(m_trackDataToUnload);
    if (!makingRoom && !m_trackData && textOf(property("TrackName").get()).isEmpty()) {
        setTwoState(property("Unload"), false);
        return;
    }
    unlinkFromOtherDecks();
    // A deck that took part in sync leaves it now; whether it did decides,
    // once the audio side has let the track go, whether the speed slider
    // takes over the deck's speed again.
    DeckSyncControlInjection* sync = m_trackDeck->syncControl();
    m_deckSynced = sync && sync->isSynced();
    if (m_deckSynced)
        sync->updateSyncState();
    const kiv::refptr<StateMap> map = stateMap();
    if (m_slicerControl)
        setTwoState(map->getProperty(m_slicerControl->getPath() + "/Active"), false);
    // The deck's loop-edit switches of the screen; nothing is created for a
    // screen that has none.
    for (const char* end : {"In", "Out"}) {
        const std::string path = "/GUI/TrackDeckEditLoop" + std::string(end) + std::to_string(m_deckIndex + 1);
        if (map && map->hasProperty(path))
            setTwoState(map->getProperty(path).get(), false);
    }
    setTwoState(property("Unload"), false);

    const QString leavingPath = m_loadedTrackPath;
    kiv::refptr<ITrackData> leaving = makingRoom ? std::move(m_trackDataToUnload) : m_trackData;
    m_trackDataToUnload.reset();
    m_loadedTrackPath.clear();
    if (!makingRoom) {
        // An unload on its own abandons a load in flight too.
        m_loadWorker->abortLoads();
        m_currentRequestId = 0;
        m_readerTimer.stop();
        setTwoState(property("SongLoading"), false);
        m_restoringTrackName = true;
        setText(property("TrackName"), QString());
        setText(property("TrackNetworkPath"), QString());
        m_restoringTrackName = false;
    }
    // Cue, loop and grid edits stop here; they never reach the next track.
    if (m_performance)
        m_performance->unbindTrack();

    // From here on no value is written back to the leaving track.
    m_trackDataComplete = false;
    for (const char* name : {"Source", "ArtistName", "SongName", "FileName", "Genre", "AlbumArtPath", "GlowmarkGuid"})
        setText(property(name), QString());
    setText(m_albumArt, QString());
    for (const char* flag : {"SongLoaded", "SongLoadingComplete", "SongLoadingFailed"})
        setTwoState(property(flag), false);
    setSongAnalyzed(false);
    for (const char* flag : {"SongImportedBPM", "SongImportedKey", "SlipMode", "SlipModeActive", "ShowMultiChannelMixer"})
        setTwoState(property(flag), false);

    resetTuneToDefault();
    setText(property("CurrentKey"), QString());
    writeOriginalKey(QString());
    writeSetOriginalKey(QString());
    setText(property("PrevKey"), QString());
    setText(property("NextKey"), QString());
    setInteger(property("KeyOffset"), 0);
    if (const auto cents = propertyTranslator<NormalizedFloatTranslator>(property("CurrentKeyCents")))
        cents->setValue(kCentredCents);
    setInteger(property("Rating"), 0);
    setText(property("MetaDataBPM"), QString());
    // The next track's key is taken afresh; a track without a key then
    // shows none rather than the leaving track's.
    m_lastTrackKey = -1;
    m_keyBase = 0;
    m_keyMode = 0;
    m_keyRatio = 1.0;
    // An empty deck cannot lead key sync.
    if (m_manualKeyMaster) {
        if (const auto master = propertyTranslator<StringListTranslator>(m_manualKeyMasterDeck))
            master->setIndex(0);
        m_manualKeyMaster = false;
    }

    if (leaving) {
        // Loop edits made from here on would reach the next track.
        loopControlsTrackLeaving();
        disconnect(leaving.get(), nullptr, this, nullptr);
        leaving->setInUse(false);
        m_trackData.reset();
        m_trackDeck->unloadTrack();
        fire(property("TrackData"));
        setTwoState(property("TrackData"), false);
        qCInfo(deckLog).noquote() << "[ Deck" << m_deckIndex + 1 << "] Track unloaded: " + leavingPath;
        m_playCueControl->processEventOnStateMachine(PlayCueControl::Machine::UnloadTrack{});
        // The empty deck keeps the key lock the user chose.
        setKeyLock(m_keyLockEnabled);
    }
    m_trackData.reset();
}

// IDLE THREAD: the deck's audio side has given the track up.
void TrackDeckControl::onTrackUnloaded(const TrackDeckEvents::UnLoad&)
{
    // A synced deck's speed is the sync's until it leaves it.
    if (!m_deckSynced && m_speedSliderRefresh)
        m_speedSliderRefresh();
}
