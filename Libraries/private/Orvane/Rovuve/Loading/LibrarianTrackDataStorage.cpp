// The library-bound track data's way to and from the library: loading the
// performance-data row, writing the in-memory data back into it and into
// the track row, the saves, the marks of packed tracks and the reload after
// another writer changed the row.
#include "Rovuve/Loading/LibrarianTrackData.h"

#include "Rovuve/Loading/LibraryRunners.h"
#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/TrackData/KeyNotation.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Track.h"
#include "kivUtils/HandOff.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>

#include <cmath>
#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcTrackDataDatabase)

namespace trackrow
{
int intCategory(const librarian::TrackRow& row, const char* attribute, int absent);
bool boolCategory(const librarian::TrackRow& row, const char* attribute);
bool setBool(librarian::TrackRow& row, const char* attribute, bool on);
bool setInt(librarian::TrackRow& row, const char* attribute, int number);
} // namespace trackrow

using namespace trackrow;

namespace
{
QByteArray bytesOf(const librarian::BlobData& blob)
{
    return QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<int>(blob.size()));
}

librarian::BlobData blobOf(const QByteArray& bytes)
{
    return librarian::BlobData(bytes.begin(), bytes.end());
}

template <class Column>
QByteArray uncompressed(const Column& column)
{
    return column.isNull() ? QByteArray() : qUncompress(bytesOf(column.value()));
}

template <class Column>
void storeCompressed(Column& column, const QByteArray& bytes)
{
    column.set(blobOf(qCompress(bytes)));
}

template <class Column>
bool flagOf(const Column& column)
{
    return !column.isNull() && column.value();
}

// Sets a nullable flag column to false, marking it only when it was true.
template <class Column>
void clearFlag(Column& column)
{
    if (flagOf(column))
        column.set(false);
}

// Marks a packed track's metadata as changed once.
void markPackedMetadata(librarian::TrackRow& row)
{
    if (boolCategory(row, "isPacked"))
        setBool(row, "hasMetadataOfPackedTrackChanged", true);
}
} // namespace

// ---- Loading ----

bool LibrarianTrackData::loadTrackInformationFromPerformanceData(LibrarianPerformanceDataPointer performanceData)
{
    if (!performanceData)
        return false;
    if (countPendingRunner()) {
        {
            // The five loaders each complete one.
            std::lock_guard<std::mutex> lock(m_pendingRunnerLock);
            m_pendingRunnerCount += 4;
        }
        int offset = 0;
        if (const std::shared_ptr<kivAudioFormatReader> reader = audioReader()) {
            if (flagOf(performanceData->hasSeratoValues))
                offset = reader->seratoGridOffset();
            else if (flagOf(performanceData->hasRekordboxValues))
                offset = reader->rekordboxGridOffset();
            else if (flagOf(performanceData->hasTraktorValues))
                offset = reader->traktorGridOffset();
        }
        loadTrackInfoAfterPerformanceDataLoaded(performanceData);
        loadBeatDataAfterPerformanceDataLoaded(performanceData, offset);
        loadWaveformDataAfterPerformanceDataLoaded(performanceData);
        loadQuickCuesAfterPerformanceDataLoaded(performanceData, offset);
        loadLoopRegionsAfterPerformanceDataLoaded(performanceData, offset);
    }
    const bool converted = flagOf(performanceData->hasSeratoValues) || flagOf(performanceData->hasTraktorValues) ||
        flagOf(performanceData->hasRekordboxValues);
    clearFlag(performanceData->hasSeratoValues);
    clearFlag(performanceData->hasRekordboxValues);
    clearFlag(performanceData->hasTraktorValues);
    return converted;
}

void LibrarianTrackData::loadTrackInfoAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData)
{
    if (performanceData) {
        if (performanceData != m_performanceData)
            m_performanceData = performanceData;
        const bool rendered = flagOf(performanceData->isRendered);
        if (flagOf(performanceData->isAnalyzed)) {
            m_detectionState = kAnalysed;
            m_renderingState = rendered ? 2 : 0;
            onNewTrackDataChunk(uncompressed(performanceData->trackData));
        } else {
            m_detectionState = kNotAnalysed;
            m_renderingState = rendered ? 2 : 0;
        }
    }
    completePendingRunner();
}

void LibrarianTrackData::loadBeatDataAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData,
                                                                 int sampleOffset)
{
    if (performanceData && !performanceData->beatData.isNull()) {
        if (performanceData != m_performanceData)
            m_performanceData = performanceData;
        const QByteArray bytes = uncompressed(performanceData->beatData);
        if (kiv::refptr<BeatGrid> grid = BeatGrid::fromByteArray(bytes)) {
            if (sampleOffset != 0)
                for (BeatAnchor& anchor : grid->collection.anchors)
                    anchor.samplePosition += static_cast<double>(sampleOffset);
            m_beatGrid.swap(grid);
            emit beatDataUpdated(bytes);
        } else {
            qCWarning(lcTrackDataDatabase) << "The stored beat grid of" << path() << "cannot be read";
        }
    }
    completePendingRunner();
}

void LibrarianTrackData::loadWaveformDataAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData)
{
    if (performanceData) {
        if (performanceData != m_performanceData)
            m_performanceData = performanceData;
        if (flagOf(performanceData->isAnalyzed)) {
            if (!performanceData->highResolutionWaveFormData.isNull()) {
                m_highResolution = HighResolutionWaveform();
                const QByteArray bytes = uncompressed(performanceData->highResolutionWaveFormData);
                readHighResolutionWaveChunk(m_highResolution, bytes);
                emit highResolutionWaveUpdated(bytes);
            }
            if (!performanceData->overviewWaveFormData.isNull()) {
                m_overview = OverviewWaveform();
                const QByteArray bytes = uncompressed(performanceData->overviewWaveFormData);
                readOverviewWaveChunk(m_overview, bytes);
                emit overviewWaveUpdated(bytes);
            }
        }
    }
    completePendingRunner();
}

void LibrarianTrackData::loadQuickCuesAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData,
                                                                  int sampleOffset)
{
    if (performanceData) {
        if (performanceData != m_performanceData)
            m_performanceData = performanceData;
        if (!performanceData->quickCues.isNull() && !performanceData->quickCues.value().empty()) {
            try {
                CueData::fromByteArray(*m_cueData, uncompressed(performanceData->quickCues));
                if (sampleOffset != 0) {
                    const bool blocked = m_cueData->blockSignals(true);
                    for (uint32_t i = 0; i < m_cueData->quickCues.size(); ++i) {
                        const double position = m_cueData->quickCues[i].position;
                        if (position != -1.0)
                            m_cueData->setQuickCuePosition(i, position + sampleOffset);
                    }
                    m_cueData->blockSignals(blocked);
                }
            } catch (const std::length_error& error) {
                qCWarning(lcTrackDataDatabase) << error.what();
                replaceCueData();
            }
        }
    }
    completePendingRunner();
}

void LibrarianTrackData::loadLoopRegionsAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData,
                                                                    int sampleOffset)
{
    m_skipNextLoopMark = true;
    if (performanceData) {
        if (performanceData != m_performanceData)
            m_performanceData = performanceData;
        if (!performanceData->loops.isNull() && !performanceData->loops.value().empty()) {
            try {
                const auto& blob = performanceData->loops.value();
                LoopData::fromBlob(*m_loopData, std::vector<char>(blob.begin(), blob.end()));
                if (sampleOffset != 0) {
                    if (audioReader()) {
                        const bool blocked = m_loopData->blockSignals(true);
                        for (uint32_t i = 0; i < m_loopData->count(); ++i) {
                            if (!m_loopData->isFilled(i))
                                continue;
                            m_loopData->setLoopIn(i, m_loopData->loopIn(i) + sampleOffset);
                            m_loopData->setLoopOut(i, m_loopData->loopOut(i) + sampleOffset);
                        }
                        m_loopData->blockSignals(blocked);
                    } else {
                        replaceLoopData();
                        m_skipNextLoopMark = false;
                    }
                }
            } catch (const std::length_error& error) {
                qCWarning(lcTrackDataDatabase) << error.what();
                replaceLoopData();
                m_skipNextLoopMark = false;
            }
        }
    }
    completePendingRunner();
}

void LibrarianTrackData::replaceCueData()
{
    CueData* old = m_cueData;
    m_cueData = new CueData;
    m_cueData->moveToThread(thread());
    if (old) {
        disconnect(old, nullptr, this, nullptr);
        old->deleteLater();
    }
    connectCueData();
}

void LibrarianTrackData::replaceLoopData()
{
    LoopData* old = m_loopData;
    m_loopData = new LoopData;
    m_loopData->moveToThread(thread());
    if (old) {
        disconnect(old, nullptr, this, nullptr);
        old->deleteLater();
    }
    connectLoopData();
}

void LibrarianTrackData::connectCueData()
{
    connect(m_cueData, &CueData::changed, this, &LibrarianTrackData::onCueDataChanged);
    connect(m_cueData, &CueData::nameChanged, this, &LibrarianTrackData::onCueDataChanged);
    connect(m_cueData, &CueData::colorChanged, this, &LibrarianTrackData::onCueDataChanged);
    connect(m_cueData, &CueData::mainCueChanged, this, &LibrarianTrackData::onMainCueDataChanged);
}

void LibrarianTrackData::connectLoopData()
{
    connect(m_loopData, &LoopData::changed, this, &LibrarianTrackData::onLoopDataChanged);
    connect(m_loopData, &LoopData::nameChanged, this, &LibrarianTrackData::onLoopDataChanged);
    connect(m_loopData, &LoopData::colorChanged, this, &LibrarianTrackData::onLoopDataChanged);
}

// ---- Writing back ----

void LibrarianTrackData::copyCuesToPerformanceData()
{
    if (m_performanceData && m_cueData)
        storeCompressed(m_performanceData->quickCues, CueData::toByteArray(*m_cueData));
}

void LibrarianTrackData::copyLoopsToPerformanceData()
{
    if (m_performanceData && m_loopData) {
        const std::vector<char> blob = LoopData::toBlob(*m_loopData);
        m_performanceData->loops.set(librarian::BlobData(blob.begin(), blob.end()));
    }
}

bool LibrarianTrackData::storeToPerformanceData(bool asJob, bool notify)
{
    if (m_performanceData) {
        librarian::PerformanceDataRow& row = *m_performanceData;
        TrackDataChunk chunk;
        chunk.sampleRate = sampleRate();
        chunk.sampleCount = lengthInSamples();
        chunk.level = m_detectedFloat;
        chunk.key = m_detectedKey;
        storeCompressed(row.trackData, chunk.toByteArray());
        const bool writable = performanceFileWritable();
        const bool analysed = m_detectionState == kAnalysed;
        if (row.isAnalyzed.isNull() || row.isAnalyzed.value() != analysed)
            row.isAnalyzed.set(analysed && writable);
        const bool rendered = m_renderingState == 2;
        if (row.isRendered.isNull() || row.isRendered.value() != rendered)
            row.isRendered.set(rendered);
        if (m_beatGrid && m_beatGrid->isValid)
            storeCompressed(row.beatData, BeatGrid::toByteArray(*m_beatGrid));
        if (writable) {
            storeCompressed(row.highResolutionWaveFormData, writeWaveform(m_highResolution));
            storeCompressed(row.overviewWaveFormData, writeWaveform(m_overview));
        }
        copyCuesToPerformanceData();
        copyLoopsToPerformanceData();
    }
    return saveTrackData(asJob, notify);
}

bool LibrarianTrackData::saveTrackData(bool asJob, bool notify)
{
    if (!m_performanceData || !m_performanceData->visitColumns())
        return true;
    const std::shared_ptr<librarian::Database> database = m_track ? m_track->database() : nullptr;
    if (!database)
        return true;
    if (asJob) {
        const kiv::refptr<LibrarianTrackDataHost> host = this->host();
        if (!host)
            return true;
        // The job writes a copy: the edits of the next moments change this
        // row on the main thread while the job runs on a worker.
        auto snapshot = std::make_shared<librarian::PerformanceDataRow>();
        librarian::PerformanceDataRow::assignValues(*snapshot, *m_performanceData);
        snapshot->id.set(m_performanceData->id.value());
        switch (host->savePerformanceData(m_librarian, database, snapshot, notify, path())) {
        case LibrarianTrackDataHost::SaveRequest::Queued:
            m_performanceData->clearAllChanged();
            return true;
        case LibrarianTrackDataHost::SaveRequest::Refused:
            return false;
        case LibrarianTrackDataHost::SaveRequest::NoQueue:
            return true;
        }
        return true;
    }
    const std::shared_ptr<librarian::DatabaseConnectionInterface> connection = database->getPerformanceConnection();
    if (!connection)
        return true;
    const int rc = m_performanceData->writeRow(*connection);
    if (rc == 0 && notify && m_librarian && m_track) {
        librarian::TrackNotification::PerformanceDataChanged changed;
        changed.trackId = m_track->getId();
        changed.reload = false;
        m_librarian->notifier()->notify(changed);
    }
    return rc == 0;
}

void LibrarianTrackData::setBeatGrid(kiv::refptr<BeatGrid> grid, bool skipSave, int saveOption)
{
    installGrid(std::move(grid));
    if (skipSave)
        return;
    updateTrackAsPerformanceDataChangedIfPacked(true);
    if (m_track)
        storeToPerformanceData(true, saveOption != 0);
}

void LibrarianTrackData::updatePerformanceDataDelayed(LibrarianPerformanceDataPointer performanceData)
{
    m_performanceData = std::move(performanceData);
    if (m_track)
        storeToPerformanceData(true, true);
    completePendingRunner();
}

void LibrarianTrackData::commitAnalysisToTrack()
{
    if (!m_track || !m_track->database() || m_detectionState != kAnalysed)
        return;
    if (countPendingRunner()) {
        if (m_performanceData) {
            storeToPerformanceData(true, true);
            completePendingRunner();
        } else {
            QPointer<LibrarianTrackData> guard(this);
            const std::weak_ptr<librarian::Librarian> weakLibrarian = m_librarian;
            const int64_t id = m_track->getId();
            libraryrunners::runSerially([guard, weakLibrarian, id] {
                const auto librarian = weakLibrarian.lock();
                LibrarianPerformanceDataPointer row = librarian ? librarian->getOrCreatePerformanceData(id) : nullptr;
                kiv::invokeQueued(guard.data(), [guard, row] {
                    if (guard)
                        guard->updatePerformanceDataDelayed(row);
                });
            });
        }
    }

    librarian::TrackRow row = m_track->row();
    const int detected = m_detectedKey;
    const int stored = intCategory(row, "key", -1);
    if (detected != -1 && (stored == -1 || (detected != stored && !m_importKeys))) {
        setInt(row, "key", detected);
        markPackedMetadata(row);
    }
    if (m_beatGrid) {
        const double average = m_beatGrid->averageBpm();
        const bool same = !row.bpmAnalyzed.isNull() &&
            std::fabs(row.bpmAnalyzed.value() - average) <=
                1e-12 * std::min(std::fabs(row.bpmAnalyzed.value()), std::fabs(average));
        if (!same && std::isfinite(average)) {
            row.bpmAnalyzed.set(average);
            markPackedMetadata(row);
        }
    }
    if (setBool(row, "isAnalyzed", true))
        markPackedMetadata(row);
    const bool available = path().startsWith(QLatin1String("/net:/")) || QFile::exists(path());
    setBool(row, "isAvailable", available);
    if (m_beatGrid && m_beatGrid->sampleRate > 0.0) {
        const double samples = m_beatGrid->beatToSample(m_beatGrid->sampleToBeat(m_beatGrid->lengthInSamples));
        const int seconds = static_cast<int>(std::floor(samples / m_beatGrid->sampleRate + 0.5));
        if (row.length.isNull() || row.length.value() != seconds) {
            row.length.set(seconds);
            row.updateCalculatedLength();
            markPackedMetadata(row);
        }
    }
    const bool rowChanged = row.visitColumns() != 0;
    m_track->setRow(row);
    if (rowChanged || (m_performanceData && m_performanceData->visitColumns()))
        updateTrackAsPerformanceDataChangedIfPacked(false);
    if (rowChanged || m_track->row().visitColumns())
        libraryrunners::saveTrackAsync(m_track);
}

void LibrarianTrackData::updateTrackAsPerformanceDataChangedIfPacked(bool write)
{
    if (!m_track)
        return;
    librarian::TrackRow row = m_track->row();
    if (!boolCategory(row, "isPacked"))
        return;
    if (boolCategory(row, "hasPerfomanceDataOfPackedTrackChanged"))
        return;
    setBool(row, "hasPerfomanceDataOfPackedTrackChanged", true);
    m_track->setRow(row);
    if (write && countPendingRunner())
        libraryrunners::saveTrackAsync(m_track, this, [this] { onUpdateTrackAsPerformanceDataChangedIfPackedFinished(); });
}

void LibrarianTrackData::onUpdateTrackAsPerformanceDataChangedIfPackedFinished()
{
    completePendingRunner();
}

void LibrarianTrackData::onCueDataChanged()
{
    updateTrackAsPerformanceDataChangedIfPacked(true);
    later(kEditSaveDelayMs, [](LibrarianTrackData& data) {
        data.copyCuesToPerformanceData();
        data.saveTrackData(true, true);
    });
    emit cueDataChanged();
}

void LibrarianTrackData::onLoopDataChanged()
{
    if (m_skipNextLoopMark)
        m_skipNextLoopMark = false;
    else
        updateTrackAsPerformanceDataChangedIfPacked(true);
    later(kEditSaveDelayMs, [](LibrarianTrackData& data) {
        data.copyLoopsToPerformanceData();
        data.saveTrackData(true, true);
    });
    emit loopDataChanged();
}

void LibrarianTrackData::onMainCueDataChanged()
{
    bool mark = false;
    {
        QMutexLocker lock(&m_mainCueLock);
        if (m_mainCueSeen)
            mark = true;
        else
            m_mainCueSeen = true;
    }
    if (mark)
        updateTrackAsPerformanceDataChangedIfPacked(true);
    later(kEditSaveDelayMs, [](LibrarianTrackData& data) {
        data.copyCuesToPerformanceData();
        data.saveTrackData(true, true);
    });
}

void LibrarianTrackData::onPerformanceDataChangedRemotely(int64_t universalId)
{
    if (!m_track || m_track->getId() != universalId)
        return;
    later(kRemoteReloadDelayMs, [](LibrarianTrackData& data) { data.reloadChangedPerformanceData(); });
}

void LibrarianTrackData::reloadChangedPerformanceData()
{
    if (!m_librarian)
        return;
    m_performanceData = m_librarian->getOrCreatePerformanceData(m_track ? m_track->getId() : -1);
    if (loadTrackInformationFromPerformanceData(m_performanceData))
        saveTrackData(true, true);
    emit m_cueData->changedRemotely();
    emit m_loopData->changedRemotely();
}

// ---- Metadata edits ----

void LibrarianTrackData::updateMetadata(int rowCode, int tagField, const QVariant& rowValue, const QVariant& tagValue)
{
    // The row changes through the controller's job; this object's getters
    // answer the old value until the row is read again.
    if (!m_track)
        return;
    if (auto host = this->host()) {
        host->updateTrackMetaData(m_track->getId(), rowCode, rowValue);
        host->updateFileMetaData(path(), tagField, tagValue);
    }
}

void LibrarianTrackData::setTitle(const QString& title)
{
    updateMetadata(257, 2, title, title);
}

void LibrarianTrackData::setArtist(const QString& artist)
{
    updateMetadata(258, 1, artist, artist);
}

void LibrarianTrackData::setGenre(const QString& genre)
{
    updateMetadata(267, 8, genre, genre);
}

void LibrarianTrackData::setKey(int key)
{
    const int index = convertKeyNotation(key, KeyNotation::kStored, KeyNotation::kKeyIndex);
    const QString name =
        key < 0 || key > 23 || index < 0 ? QString() : keyNameVariant(unsigned(index), KeyNotation::kStored).toString();
    updateMetadata(261, 6, key, name);
}

void LibrarianTrackData::setRating(int rating)
{
    updateMetadata(262, 7, rating, rating);
}

void LibrarianTrackData::setLastPlayed(int time)
{
    if (!m_track || time == m_lastPlayed)
        return;
    m_lastPlayed = time;
    librarian::TrackRow row = m_track->row();
    auto& played = row.category("timeLastPlayed");
    played.set(librarian::DatabaseValue(static_cast<long long>(time)));
    setBool(row, "trackPlayed", true);
    if (const auto database = m_track->database()) {
        auto& indicator = row.category("playedIndicator");
        indicator.set(librarian::DatabaseValue(static_cast<long long>(database->getCurrentPlayedIndiciator())));
    }
    m_track->setRow(row);
    libraryrunners::saveTrackAsync(m_track);
    if (m_historyMode == 1 || m_historyMode == 2) {
        const std::weak_ptr<librarian::Librarian> weakLibrarian = m_librarian;
        const std::shared_ptr<librarian::Track> track = m_track;
        QThreadPool::globalInstance()->start([weakLibrarian, track, time] {
            static std::mutex historyMutex;
            std::lock_guard<std::mutex> lock(historyMutex);
            if (const auto librarian = weakLibrarian.lock())
                if (const int rc = librarian->addTrackToHistory(track, time); rc != 0)
                    qCWarning(lcTrackDataDatabase) << "Failed addTrackToHistory errorCode:" << rc;
        });
    }
}

void LibrarianTrackData::setBeatGridLocked(bool locked)
{
    if (!m_track)
        return;
    librarian::TrackRow row = m_track->row();
    if (row.isBeatGridLocked.value() == locked)
        return;
    row.isBeatGridLocked.set(locked);
    setBool(row, "hasMetadataOfPackedTrackChanged", true);
    m_track->setRow(row);
    commitAnalysisToTrack();
    // The commit writes the row only for an analysed track; the lock of any
    // other track would otherwise be lost with the object.
    if (m_detectionState != kAnalysed || !m_track->database())
        libraryrunners::saveTrackAsync(m_track);
}
