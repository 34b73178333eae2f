#include "Rovuve/Loading/LibrarianTrackData.h"

#include "Rovuve/Loading/AnalysisJob.h"
#include "Rovuve/Loading/AnalysisManager.h"
#include "Rovuve/Loading/LibrarianTrackDataTrackChangeObserver.h"
#include "Rovuve/Loading/LibraryRunners.h"
#include "Rovuve/Loading/Readers/MetaDataReader.h"
#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/TrackData/KeyNotation.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Track.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcTrackDataDatabase, "kiv.orvane.database")

namespace
{
const char* const kNullGuid = "{00000000-0000-0000-0000-000000000000}";
constexpr int kDestroyWaitTries = 100;
constexpr int kDestroyWaitStepMs = 10;
// Asks the metadata reader for the lighting id and no album art.
constexpr int kLightingIdOnly = 0x400000;

QString text(const librarian::TrackRow& row, const char* attribute)
{
    return QString::fromStdString(row.text(attribute));
}

bool sameDouble(double a, double b)
{
    const double difference = std::fabs(a - b);
    if (difference < std::numeric_limits<double>::epsilon())
        return true;
    return difference <= 1e-5 * std::max(std::fabs(a), std::fabs(b));
}
} // namespace

namespace trackrow
{
int intCategory(const librarian::TrackRow& row, const char* attribute, int absent)
{
    const auto& value = row.category(attribute);
    if (value.isNull())
        return absent;
    if (const int* held = std::get_if<int>(&value.value()))
        return *held;
    if (const long long* wide = std::get_if<long long>(&value.value()))
        return static_cast<int>(*wide);
    return absent;
}

bool boolCategory(const librarian::TrackRow& row, const char* attribute)
{
    const auto& value = row.category(attribute);
    if (value.isNull())
        return false;
    if (const bool* held = std::get_if<bool>(&value.value()))
        return *held;
    if (const int* number = std::get_if<int>(&value.value()))
        return *number != 0;
    if (const std::string* word = std::get_if<std::string>(&value.value()))
        return *word == "1" || *word == "true";
    return false;
}

// Sets the category unless it already holds the value; true when it changed.
bool setBool(librarian::TrackRow& row, const char* attribute, bool on)
{
    auto& value = row.category(attribute);
    if (!value.isNull() && boolCategory(row, attribute) == on)
        return false;
    value.set(on);
    return true;
}

bool setInt(librarian::TrackRow& row, const char* attribute, int number)
{
    auto& value = row.category(attribute);
    if (!value.isNull() && intCategory(row, attribute, number + 1) == number)
        return false;
    value.set(number);
    return true;
}
} // namespace trackrow

using namespace trackrow;

LibrarianTrackData::LibrarianTrackData(std::shared_ptr<librarian::Track> track,
                                       std::shared_ptr<librarian::Librarian> librarian, const QString& path,
                                       AnalysisManager* manager, std::shared_ptr<kivFileFactory> fileFactory,
                                       TrackDataFactoryValue factoryValue, kiv::WeakLink host, int historyMode)
    : ITrackData(path, std::move(fileFactory))
    , m_librarian(std::move(librarian))
    , m_track(std::move(track))
    , m_analysisManager(manager)
    , m_cueData(new CueData)
    , m_loopData(new LoopData)
    , m_factoryValue(factoryValue)
    , m_host(std::move(host))
    , m_historyMode(historyMode)
{
    static const bool registered = [] {
        qRegisterMetaType<LibrarianPerformanceDataPointer>("LibrarianPerformanceDataPointer");
        return true;
    }();
    (void)registered;

    // Slots and timers run on the main thread, whichever thread built us.
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread()) {
        moveToThread(app->thread());
        m_cueData->moveToThread(app->thread());
        m_loopData->moveToThread(app->thread());
    }

    const std::shared_ptr<kivAudioFormatReader> reader = audioReader();
    const double start = reader ? static_cast<double>(reader->startPts()) : 0.0;
    m_beatGrid = defaultGrid(start);

    if (m_track) {
        if (librarian::TrackRow row = m_track->row(); row.isExternalTrack.value() && m_librarian)
            if (auto origin = m_librarian->getOriginTrack(m_track); origin && origin != m_track)
                m_track = std::move(origin);
        if (m_librarian)
            m_performanceData = m_librarian->getOrCreatePerformanceData(m_track->getId());
        if (loadTrackInformationFromPerformanceData(m_performanceData))
            saveTrackData(true, true);
        if (m_detectionState == kAnalysed)
            discardStaleAnalysis();
    }

    m_observer = std::make_shared<LibrarianTrackDataTrackChangeObserver>();
    if (m_librarian && m_librarian->notifier())
        m_observer->subscribe(*m_librarian->notifier());

    connect(m_observer.get(), &LibrarianTrackDataTrackChangeObserver::trackChanged, this,
            &LibrarianTrackData::onTrackChanged);
    connect(m_observer.get(), &LibrarianTrackDataTrackChangeObserver::performanceDataChangedRemotely, this,
            &LibrarianTrackData::onPerformanceDataChangedRemotely, Qt::QueuedConnection);
    connect(this, &ITrackData::detectionFinished, this, &LibrarianTrackData::onDetectionFinished);
    connect(this, &ITrackData::detectionStopped, this, &LibrarianTrackData::onDetectionStopped);
    connect(this, &ITrackData::detectionError, this, &LibrarianTrackData::onDetectionError);
    connectCueData();
    connectLoopData();

    triggerMetadataReadingJob();
}

LibrarianTrackData::~LibrarianTrackData()
{
    if (m_loopData)
        disconnect(m_loopData, nullptr, nullptr, nullptr);
    if (m_cueData)
        disconnect(m_cueData, nullptr, nullptr, nullptr);
    disconnect(this, nullptr, nullptr, nullptr);

    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread())
        qWarning() << "LibrarianTrackData deleted from non-main thread!";

    if (m_detectionState == kAnalysing)
        stopAnalysisJob();
    m_detectionState = kNotAnalysed;

    stopRendering();

    bool settled = false;
    for (int attempt = 0; attempt < kDestroyWaitTries && !settled; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(m_pendingRunnerLock);
            if (m_pendingRunnerCount < 1) {
                m_destroying = true;
                settled = true;
            }
        }
        if (!settled)
            QThread::msleep(kDestroyWaitStepMs);
    }
    if (!settled)
        qWarning() << "virtual LibrarianTrackData::~LibrarianTrackData()"
                   << "still awaiting response(s) from AsynchronousLibrarianRunner";

    m_observer.reset();
    delete m_loopData;
    delete m_cueData;
}

// ---- Getters of the row ----

int64_t LibrarianTrackData::trackId()
{
    return m_track ? m_track->getId() : -1;
}

QString LibrarianTrackData::source()
{
    return m_track ? text(m_track->row(), "source") : QString();
}

QString LibrarianTrackData::textColumn()
{
    return m_track ? QString::fromStdString(m_track->row().uri.value()) : QString();
}

bool LibrarianTrackData::hasAlbumArt()
{
    return m_track && !m_track->albumArt().empty();
}

std::vector<char> LibrarianTrackData::albumArt()
{
    if (!m_track)
        return {};
    const std::vector<uint8_t> bytes = m_track->albumArt();
    return std::vector<char>(bytes.begin(), bytes.end());
}

QString LibrarianTrackData::title()
{
    return m_track ? text(m_track->row(), "title") : QString();
}

QString LibrarianTrackData::artist()
{
    return m_track ? text(m_track->row(), "artist") : QString();
}

QString LibrarianTrackData::genre()
{
    return m_track ? text(m_track->row(), "genre") : QString();
}

QString LibrarianTrackData::glowmarkGuid()
{
    return m_lightingGuid.isEmpty() ? QString::fromLatin1(kNullGuid) : m_lightingGuid;
}

QString LibrarianTrackData::keyText()
{
    const int index = key();
    const int notation = KeyNotation::kStored;
    if (index < 0 || index > 23)
        return {};
    return keyNameVariant(static_cast<unsigned>(index), notation).toString();
}

int LibrarianTrackData::key()
{
    return m_track ? intCategory(m_track->row(), "key", -1) : -1;
}

double LibrarianTrackData::metaDataBpm()
{
    if (!m_track)
        return -1.0;
    const librarian::TrackRow row = m_track->row();
    return row.bpm.isNull() ? -1.0 : static_cast<double>(row.bpm.value());
}

int LibrarianTrackData::rating()
{
    return m_track ? intCategory(m_track->row(), "rating", 0) : 0;
}

int LibrarianTrackData::lastPlayed()
{
    if (!m_track)
        return m_lastPlayed;
    const auto& value = m_track->row().category("timeLastPlayed");
    if (value.isNull())
        return m_lastPlayed;
    if (const long long* wide = std::get_if<long long>(&value.value()))
        return static_cast<int>(*wide);
    if (const int* narrow = std::get_if<int>(&value.value()))
        return *narrow;
    return m_lastPlayed;
}

int LibrarianTrackData::length()
{
    if (!m_track || !m_track->database())
        return 0;
    const librarian::TrackRow row = m_track->row();
    return std::max(1, row.length.isNull() ? 0 : row.length.value());
}

kiv::refptr<BeatGrid> LibrarianTrackData::beatGrid()
{
    return m_beatGrid;
}

bool LibrarianTrackData::isBoundToLibrary()
{
    return m_track && m_track->getId() != -1 && m_track->database() != nullptr;
}

int64_t LibrarianTrackData::fileBytes()
{
    if (!m_track) {
        qCWarning(lcTrackDataDatabase) << "LibrarianTrackData::fileBytes: _track is null";
        return 0;
    }
    const librarian::TrackRow row = m_track->row();
    return row.fileBytes.isNull() ? 0 : row.fileBytes.value();
}

bool LibrarianTrackData::isBeatGridLocked()
{
    return m_track && m_track->row().isBeatGridLocked.value();
}

int LibrarianTrackData::pendingRunnerCount() const
{
    std::lock_guard<std::mutex> lock(m_pendingRunnerLock);
    return m_pendingRunnerCount;
}

// ---- Analysis ----

int LibrarianTrackData::analysedKeyCode(int& mode)
{
    static constexpr int kCodes[24] = {0, 9, 7, 4, 2, 11, 9, 6, 4, 1, 11, 8, 6, 3, 1, 10, 8, 5, 3, 0, 10, 7, 5, 2};
    const int k = m_detectedKey;
    if (k == -1) {
        mode = 2;
        return -1;
    }
    mode = (k >= 0 && k <= 23 && k % 2 == 1) ? 2 : 1;
    const int converted = convertKeyNotation(k, KeyNotation::kStored, KeyNotation::kKeyIndex);
    if (converted < 0 || converted > 23)
        return -1;
    return kCodes[converted];
}

bool LibrarianTrackData::performanceFileWritable()
{
    // The same rule that lets an analysis start: a full FAT drive cannot
    // take the waveforms.
    return mayAnalyse() || !m_track;
}

bool LibrarianTrackData::mayAnalyse()
{
    if (!m_track || m_host.expired())
        return false;
    const std::shared_ptr<librarian::Database> database = m_track->database();
    if (!database)
        return true;
    const QString performanceFile =
        QDir(QString::fromStdString(database->folderPath())).filePath(QStringLiteral("p.db"));
    const QFileInfo info(performanceFile);
    if (!info.exists() || info.size() <= kMaxPerformanceFileBytes)
        return true;
    return !libraryrunners::isOnSmallFileSystem(path());
}

bool LibrarianTrackData::startAnalysis(const AnalysisSettings& settings)
{
    QByteArray record = settings.bytes.left(12);
    record.append(QByteArray(12 - record.size(), '\0'));
    m_importKeys = record.at(9) != 0;
    if (m_detectionState != kNotAnalysed)
        return false;
    if (record.at(10) == 0 && !mayAnalyse())
        return false;
    if (!m_analysisManager)
        return false;
    auto* job = new AnalysisJob(path(), record);
    m_analysisJob = job;
    connect(job, &AnalysisJob::started, this, &ITrackData::detectionStarted);
    connect(job, &AnalysisJob::stopped, this, &ITrackData::detectionStopped);
    connect(job, &AnalysisJob::progress, this, &ITrackData::detectionProgress);
    connect(job, &AnalysisJob::finished, this, &ITrackData::detectionFinished);
    connect(job, &AnalysisJob::error, this, [this] { emit detectionError(); });
    connect(job, &AnalysisJob::beatDataChunkReceived, this, &LibrarianTrackData::onBeatDataAnalysis);
    connect(job, &AnalysisJob::trackDataChunkReceived, this, &LibrarianTrackData::onNewTrackDataChunk);
    connect(job, &AnalysisJob::overviewWaveChunkReceived, this, &LibrarianTrackData::onNewOverviewWaveChunk);
    connect(job, &AnalysisJob::highResolutionWaveChunkReceived, this,
            &LibrarianTrackData::onNewHighResolutionWaveChunk);
    m_analysisManager->queueJob(job);
    m_detectionState = kAnalysing;
    return true;
}

void LibrarianTrackData::stopAnalysisJob()
{
    if (!m_analysisManager)
        return;
    if (QThread::currentThread() == m_analysisManager->thread())
        m_analysisManager->onStopAnalysisDeferred(path());
    else
        emit m_analysisManager->stopAnalysisDeferred(path());
}

void LibrarianTrackData::stopAnalysis()
{
    if (m_detectionState != kAnalysing || !m_analysisManager)
        return;
    stopAnalysisJob();
    m_detectionState = kNotAnalysed;
}

void LibrarianTrackData::onDetectionStopped()
{
    m_detectionState = kNotAnalysed;
}

void LibrarianTrackData::onDetectionError()
{
    m_detectionState = kNotAnalysed;
}

void LibrarianTrackData::onBeatDataAnalysis(QByteArray beatDataChunk)
{
    if (isBeatGridLocked() || (m_beatGrid && m_beatGrid->source != 0))
        return;
    kiv::refptr<BeatGrid> grid = BeatGrid::fromByteArray(beatDataChunk);
    if (!grid) {
        qCWarning(lcTrackDataDatabase) << "Analyzer grid of" << path() << "refused";
        return;
    }
    installGrid(grid);
    emit beatDataUpdated(beatDataChunk);
}

void LibrarianTrackData::onNewTrackDataChunk(QByteArray trackDataChunk)
{
    const TrackDataChunk chunk(trackDataChunk);
    m_detectedFloat = chunk.level;
    if (chunk.key != -1)
        m_detectedKey = chunk.key;
    emit trackDataUpdated(trackDataChunk);
}

void LibrarianTrackData::onNewOverviewWaveChunk(QByteArray overviewDataChunk)
{
    if (readOverviewWaveChunk(m_overview, overviewDataChunk)) {
        emit overviewWaveUpdated(overviewDataChunk);
        emit waveformDataChanged();
    }
}

void LibrarianTrackData::onNewHighResolutionWaveChunk(QByteArray highResolutionDataChunk)
{
    if (readHighResolutionWaveChunk(m_highResolution, highResolutionDataChunk)) {
        emit highResolutionWaveUpdated(highResolutionDataChunk);
        emit waveformDataChanged();
    }
}

void LibrarianTrackData::onDetectionFinished()
{
    m_analysisJob = nullptr;
    if (!m_beatGrid) {
        m_detectionState = kNotAnalysed;
        if (m_track)
            storeToPerformanceData(true, true);
        commitAnalysisToTrack();
        return;
    }
    m_detectionState = kAnalysed;
    if (!m_track) {
        commitAnalysisToTrack();
        return;
    }
    // A tagged tempo corrects an analysis that found a constant tempo at a
    // musical ratio of it (half, double, ...): the user's tempo wins.
    const librarian::TrackRow row = m_track->row();
    if (!row.bpm.isNull() && row.bpm.value() >= 1 && row.bpmAnalyzed.isNull() &&
        m_beatGrid->collection.anchors.size() == 2) {
        const double analysed = m_beatGrid->averageBpm();
        const double tagged = static_cast<double>(row.bpm.value());
        double chosen = tagged;
        for (const double ratio : {0.5, 2.0 / 3.0, 0.75, 1.0, 1.25, 4.0 / 3.0, 2.0}) {
            if (std::fabs(analysed * ratio - tagged) <= 1.0) {
                chosen = analysed * ratio;
                break;
            }
        }
        if (tagged >= 30.0 && tagged <= 250.0) {
            m_beatGrid->collection.setConstantTempo(chosen, m_beatGrid->lengthInSamples, m_beatGrid->sampleRate,
                                                    m_beatGrid->sampleOffset);
            m_beatGrid->collection.originalAnchors = m_beatGrid->collection.anchors;
        }
    }
    storeToPerformanceData(true, true);
    commitAnalysisToTrack();
}

void LibrarianTrackData::resetAnalysis()
{
    if (m_detectionState != kAnalysed)
        return;
    m_detectionState = kNotAnalysed;
    clearDetectedKey();
    m_detectedFloat = kDefaultDetectedFloat;
    if (!isBeatGridLocked())
        installGrid(defaultGrid(0.0));
    m_overview = OverviewWaveform();
    m_highResolution = HighResolutionWaveform();
    emit waveformDataChanged();
}

void LibrarianTrackData::discardStaleAnalysis()
{
    // A recording of this unit's sessions that grew after its analysis: the
    // stored grid, cues and loops no longer fit the file.
    if (!m_librarian)
        return;
    const auto device = m_librarian->getDeviceForPath(path().toStdString());
    if (!device)
        return;
    QString root = QString::fromStdString(device->getRootPath());
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    if (!path().startsWith(root + QStringLiteral("Sessions")))
        return;
    const std::shared_ptr<kivAudioFormatReader> reader = audioReader();
    const int64_t length = reader ? reader->lengthInSamples() : 0;
    if (!m_beatGrid || static_cast<uint64_t>(length) == static_cast<uint64_t>(m_beatGrid->lengthInSamples))
        return;
    if (auto host = this->host(); host && m_track)
        host->updateTrackMetaData(m_track->getId(), 261, QVariant(-1));
    for (QuickCue& cue : m_cueData->quickCues) {
        cue.name.clear();
        cue.position = -1.0;
        cue.color = {};
    }
    emit m_cueData->nameChanged();
    emit m_cueData->changed();
    if (!sameDouble(m_cueData->mainCuePosition, m_cueData->autoMainCuePosition)) {
        m_cueData->mainCuePosition = m_cueData->autoMainCuePosition;
        emit m_cueData->mainCueChanged(-1);
    }
    m_cueData->mainCueSetByUser = false;
    for (uint32_t i = 0; i < m_loopData->count(); ++i)
        m_loopData->removeLoopRegion(i);
    resetAnalysis();
    if (auto host = this->host(); host && m_track) {
        const QVector<int64_t> ids{m_track->getId()};
        QMetaObject::invokeMethod(
            this, [link = m_host, ids] {
                if (auto again = link.lock<LibrarianTrackDataHost>())
                    again->reimportTracksMetadata(ids);
            },
            Qt::QueuedConnection);
    }
}

// ---- Rendering ----

void LibrarianTrackData::startRendering(std::shared_ptr<ITrackDataRenderTarget> target, double from, double to)
{
    // Offline rendering of a library track runs through the engine's
    // renderer, which the client owns; a library track data starts none of
    // its own.
    (void)target;
    (void)from;
    (void)to;
}

void LibrarianTrackData::stopRendering()
{
    if (!m_renderingThread)
        return;
    m_renderingThread->quit();
    m_renderingThread->wait();
    delete m_renderingThread;
    m_renderingThread = nullptr;
}

void LibrarianTrackData::onRenderingFinished()
{
    m_renderingState = 2;
    emit renderingFinished();
}

void LibrarianTrackData::onRenderingError()
{
    m_renderingState = 0;
    emit renderingError();
}

void LibrarianTrackData::onRenderingThreadDestroyed(QObject* thread)
{
    if (thread == m_renderingThread)
        m_renderingThread = nullptr;
}

// ---- Small helpers ----

kiv::refptr<BeatGrid> LibrarianTrackData::defaultGrid(double position) const
{
    return BeatGrid::create(44100.0, 0.1, position, false, position);
}

void LibrarianTrackData::installGrid(kiv::refptr<BeatGrid> grid)
{
    m_beatGrid.swap(grid);
    emit beatDataChanged();
}

kiv::refptr<LibrarianTrackDataHost> LibrarianTrackData::host() const
{
    return m_host.lock<LibrarianTrackDataHost>();
}

bool LibrarianTrackData::countPendingRunner()
{
    std::lock_guard<std::mutex> lock(m_pendingRunnerLock);
    if (m_destroying)
        return false;
    ++m_pendingRunnerCount;
    return true;
}

void LibrarianTrackData::completePendingRunner()
{
    std::lock_guard<std::mutex> lock(m_pendingRunnerLock);
    --m_pendingRunnerCount;
}

void LibrarianTrackData::later(int delayMs, std::function<void(LibrarianTrackData&)> work)
{
    kiv::refptr<LibrarianTrackData> self(this);
    QTimer::singleShot(delayMs, this, [self, work = std::move(work)] { work(*self); });
}

void LibrarianTrackData::onTrackChanged(int64_t universalId)
{
    if (m_track && m_track->getId() == universalId)
        emit trackChanged();
}

void LibrarianTrackData::triggerMetadataReadingJob()
{
    const kiv::WeakLink weak(static_cast<kiv::Irefcounted*>(this));
    const QByteArray file = path().toUtf8();
    auto* watcher = new QFutureWatcher<QString>();
    // The result is applied on this object's thread, whichever thread (a
    // deck's load thread, in the constructor) asked for it.
    watcher->moveToThread(thread());
    const QFuture<QString> future = QtConcurrent::run([file] {
        auto files = std::make_shared<kivFileFactory>();
        TrackTagInfo tags;
        kiv::refptr<kivFile> handle = files->createFile(file.constData(), kivFileFactory::kAllowWrapper);
        if (!handle || !handle->open(kivFile::kReadOnly) || !MetaDataReader::readTags(handle, tags, kLightingIdOnly))
            return QString();
        return tags.lightingId;
    });
    QObject::connect(watcher, &QFutureWatcher<QString>::finished, watcher, [weak, watcher] {
        const QString result = watcher->result();
        if (auto data = weak.lock<LibrarianTrackData>(); data && result != data->m_lightingGuid) {
            data->m_lightingGuid = result;
            emit data->trackChanged();
        }
        watcher->deleteLater();
    });
    watcher->setFuture(future);
}
